/** State of the pass phrase dialog; no state means the dialog is closed. */
export interface EtatDialogueSauvegarde {
  readonly mode: "export" | "import";
  readonly phrase: string;
  readonly erreur: string;
  /** Import only: the text of the chosen file. */
  readonly fichierTexte?: string;
  /**
   * Import only, once the file has been decrypted: what the restore will replace, module by
   * module (`null`: absent from the file, left as it is). The user confirms before any write.
   */
  readonly confirmation?: readonly { readonly nom: string; readonly fiches: number | null }[];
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

/** The restore's confirmation line for one module. */
export const ligneConfirmation = (l: { nom: string; fiches: number | null }): string =>
  l.fiches === null ? `${l.nom} : absent du fichier, laissé tel quel` : `${l.nom} : ${l.fiches} fiche(s)`;
