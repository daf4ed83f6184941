/** Screens the shell knows, by identifier. */
export type Ecran =
  "accueil" | "module" | "parametres" | "equipe" | "journal" | "formation" | "aide" | "apropos";

export interface DefinitionEcran {
  readonly ecran: Ecran;
  readonly titreDefaut: string;
  readonly afficherBarreContextuelle: boolean;
  readonly afficherBarreInferieure: boolean;
  readonly afficherBoutonAccueil: boolean;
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
  },
  parametres: secondaire("parametres", "Paramètres"),
  equipe: secondaire("equipe", "Équipe & Wi-Fi local"),
  journal: secondaire("journal", "Journal d'audit SHA-256"),
  formation: secondaire("formation", "Formation hors ligne"),
  aide: secondaire("aide", "Aide interactive"),
  apropos: secondaire("apropos", "À propos"),
};
