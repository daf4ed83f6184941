/** State of the pass phrase dialog; no state means the dialog is closed. */
export interface EtatDialogueSauvegarde {
  readonly mode: "export" | "import";
  readonly phrase: string;
  readonly erreur: string;
  /** Import only: the text of the chosen file. */
  readonly fichierTexte?: string;
}

export const ouvrirExport = (): EtatDialogueSauvegarde => ({ mode: "export", phrase: "", erreur: "" });

export const ouvrirImport = (fichierTexte: string): EtatDialogueSauvegarde => ({
  mode: "import",
  phrase: "",
  erreur: "",
  fichierTexte,
});

/** Typing replaces the phrase and clears the error. */
export const saisirPhrase = (etat: EtatDialogueSauvegarde, phrase: string): EtatDialogueSauvegarde => ({
  ...etat,
  phrase,
  erreur: "",
});
