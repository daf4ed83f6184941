import type { Permissions } from "./roles";

/**
 * Every screen of the shell, declared once: its title, how the frame dresses it, who may open it and
 * where the menus list it. The registry, the menus and the permission check are read from here; the
 * code that draws each screen sits beside it in `ecrans-branches.tsx`, keyed by the same identifiers.
 */
export type Ecran =
  "accueil" | "module" | "parametres" | "equipe" | "journal" | "formation" | "aide" | "apropos";

/** The frame's menus: the main drawer, the side bar, the phone's "Plus" drawer. */
export type Menu = "principal" | "lateral" | "plus";

export interface DefinitionEcran {
  readonly ecran: Ecran;
  readonly titreDefaut: string;
  readonly afficherBarreContextuelle: boolean;
  readonly afficherBarreInferieure: boolean;
  readonly afficherBoutonAccueil: boolean;
  /** The screen draws the shell's message in a place of its own; the frame then shows none. */
  readonly zoneMessagePropre?: boolean;
  /** The permission the account's role needs; none when every role may open it. */
  readonly permission?: keyof Permissions;
  /** Only on the principal device: a collaborator works through its LAN session, not these screens. */
  readonly principalSeulement?: boolean;
  /** Its menu icon and its label in each menu that lists it (a menu with no label leaves it out). */
  readonly menu?: { readonly icone: string; readonly libelles: Partial<Record<Menu, string>> };
}

const secondaire = (ecran: Ecran, titreDefaut: string) => ({
  ecran,
  titreDefaut,
  afficherBarreContextuelle: true,
  afficherBarreInferieure: false,
  afficherBoutonAccueil: true,
});

/** In menu order; the modules' own entries come right after the dashboard. */
export const REGISTRE_ECRANS: Readonly<Record<Ecran, DefinitionEcran>> = {
  accueil: {
    ecran: "accueil",
    titreDefaut: "Tableau de bord",
    afficherBarreContextuelle: false,
    afficherBarreInferieure: true,
    afficherBoutonAccueil: false,
    menu: {
      icone: "accueil",
      libelles: { principal: "Tableau de bord", lateral: "Accueil", plus: "Tableau de bord" },
    },
  },
  module: {
    ecran: "module",
    titreDefaut: "Module métier",
    afficherBarreContextuelle: false,
    afficherBarreInferieure: true,
    afficherBoutonAccueil: true,
    zoneMessagePropre: true,
  },
  parametres: {
    ...secondaire("parametres", "Paramètres"),
    zoneMessagePropre: true,
    permission: "peutGererParametres",
    principalSeulement: true,
    menu: { icone: "parametres", libelles: { principal: "Paramètres", plus: "Paramètres" } },
  },
  equipe: {
    ...secondaire("equipe", "Équipe & Wi-Fi local"),
    zoneMessagePropre: true,
    permission: "peutGererEquipe",
    principalSeulement: true,
    menu: {
      icone: "equipe",
      libelles: { principal: "Équipe & Wi-Fi", lateral: "Équipe", plus: "Équipe & Wi-Fi" },
    },
  },
  journal: {
    ...secondaire("journal", "Journal d'audit SHA-256"),
    permission: "peutVoirAudit",
    principalSeulement: true,
    menu: {
      icone: "journal",
      libelles: { principal: "Journal SHA-256", lateral: "Audit", plus: "Audit SHA-256" },
    },
  },
  formation: {
    ...secondaire("formation", "Formation hors ligne"),
    menu: {
      icone: "formation",
      libelles: { principal: "Formation", lateral: "Formation", plus: "Formation" },
    },
  },
  aide: {
    ...secondaire("aide", "Aide interactive"),
    menu: { icone: "aide", libelles: { principal: "Aide interactive", lateral: "Aide", plus: "Aide" } },
  },
  apropos: {
    ...secondaire("apropos", "À propos"),
    menu: { icone: "info", libelles: { principal: "À propos", lateral: "À propos", plus: "À propos" } },
  },
};

const DECLARATIONS_ECRANS: readonly DefinitionEcran[] = Object.values(REGISTRE_ECRANS);

/** Whether the role and the device allow a screen at all. */
export function ecranAutorise(ecran: Ecran, permissions: Permissions, collaborateur: boolean): boolean {
  const d = REGISTRE_ECRANS[ecran];
  if (d.principalSeulement && collaborateur) return false;
  return d.permission === undefined || permissions[d.permission];
}

export interface EntreeMenuEcran {
  readonly ecran: Ecran;
  readonly libelle: string;
  readonly icone: string;
}

/** The screens one menu lists for this role and device, in declaration order. */
export function entreesMenu(
  menu: Menu,
  permissions: Permissions,
  collaborateur: boolean,
): readonly EntreeMenuEcran[] {
  return DECLARATIONS_ECRANS.flatMap((d) => {
    const libelle = d.menu?.libelles[menu];
    if (!d.menu || libelle === undefined || !ecranAutorise(d.ecran, permissions, collaborateur)) return [];
    return [{ ecran: d.ecran, libelle, icone: d.menu.icone }];
  });
}
