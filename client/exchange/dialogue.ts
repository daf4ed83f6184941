/** State of the pass phrase dialog; no state means the dialog is closed. */
export interface EtatDialogueSauvegarde {
  readonly mode: "export" | "import";
  readonly phrase: string;
  /** Export only: the phrase typed a second time, so that a typo cannot lock the file for good. */
  readonly confirmationPhrase?: string;
  readonly erreur: string;
  /** Import only: the text of the chosen file. */
  readonly fichierTexte?: string;
  /**
   * Import only, once the file has been decrypted: what the restore will replace, module by
   * module (`null`: absent from the file, left as it is). The user confirms before any write.
   */
  readonly confirmation?: readonly { readonly nom: string; readonly fiches: number | null }[];
  /** Import only, with the confirmation: when the backup was made and for which organisation. */
  readonly origine?: string;
}

export const MESSAGE_PHRASES_DIFFERENTES =
  "Les deux phrases secrètes ne correspondent pas : saisissez deux fois la même phrase.";

/** Export only: the second typing must repeat the first exactly (the phrase is used as typed). */
export const phrasesConcordent = (etat: EtatDialogueSauvegarde): boolean =>
  etat.mode !== "export" || etat.phrase === (etat.confirmationPhrase ?? "");

export const ouvrirExport = (): EtatDialogueSauvegarde => ({
  mode: "export",
  phrase: "",
  confirmationPhrase: "",
  erreur: "",
});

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

/** Typing the second phrase replaces it and clears the error. */
export const saisirConfirmationPhrase = (
  etat: EtatDialogueSauvegarde,
  confirmationPhrase: string,
): EtatDialogueSauvegarde => ({ ...etat, confirmationPhrase, erreur: "" });

/** The restore's confirmation line for one module. */
export const ligneConfirmation = (l: { nom: string; fiches: number | null }): string =>
  l.fiches === null ? `${l.nom} : absent du fichier, laissé tel quel` : `${l.nom} : ${l.fiches} fiche(s)`;
