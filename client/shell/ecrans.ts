/** Screens the shell knows, by identifier. */
export type Ecran =
  "accueil" | "module" | "parametres" | "equipe" | "journal" | "formation" | "aide" | "apropos";

export interface DefinitionEcran {
  readonly ecran: Ecran;
  readonly titreDefaut: string;
  readonly afficherBarreContextuelle: boolean;
  readonly afficherBarreInferieure: boolean;
  readonly afficherBoutonAccueil: boolean;
  /** The screen draws the shell's message in a place of its own; the frame then shows none. */
  readonly zoneMessagePropre?: boolean;
}

const secondaire = (ecran: Ecran, titreDefaut: string): DefinitionEcran => ({
  ecran,
  titreDefaut,
  afficherBarreContextuelle: true,
  afficherBarreInferieure: false,
  afficherBoutonAccueil: true,
});

export const REGISTRE_ECRANS: Readonly<Record<Ecran, DefinitionEcran>> = {
  accueil: {
    ecran: "accueil",
    titreDefaut: "Tableau de bord",
    afficherBarreContextuelle: false,
    afficherBarreInferieure: true,
    afficherBoutonAccueil: false,
  },
  module: {
    ecran: "module",
    titreDefaut: "Module métier",
    afficherBarreContextuelle: false,
    afficherBarreInferieure: true,
    afficherBoutonAccueil: true,
    zoneMessagePropre: true,
  },
  parametres: { ...secondaire("parametres", "Paramètres"), zoneMessagePropre: true },
  equipe: { ...secondaire("equipe", "Équipe & Wi-Fi local"), zoneMessagePropre: true },
  journal: secondaire("journal", "Journal d'audit SHA-256"),
  formation: secondaire("formation", "Formation hors ligne"),
  aide: secondaire("aide", "Aide interactive"),
  apropos: secondaire("apropos", "À propos"),
};
