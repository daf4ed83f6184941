// The organisation profile and amount formatting as documents read them. Until the settings
// feature is on this branch both come from here; swap this file's body for its imports then.

/** The members of the organisation profile that documents, print and summaries read. */
export interface ProfilDocuments {
  readonly nomOrganisme: string;
  readonly niveaux?: readonly string[];
  readonly devise: string;
  readonly mentionsDroite?: string;
  readonly villeSignature?: string;
  readonly signataireTitre?: string;
  readonly signataireNom?: string;
  readonly signataireFonction?: string;
  readonly afficherLogo?: boolean;
  readonly apposerSignature?: boolean;
  readonly apposerCachet?: boolean;
  readonly logoDataUrl?: string;
  readonly signatureDataUrl?: string;
  readonly cachetDataUrl?: string;
}

export type FormateurMontant = (valeur: unknown, devise?: string) => string;

const DECIMAL_SIMPLE = /^[+-]?(?:\d+(?:\.\d*)?|\.\d+)$/;

/** "1 500 FCFA": nearest integer with halves upward, groups of three, "-" for negatives. */
export const formaterMontant: FormateurMontant = (valeur, devise = "FCFA") => {
  let n = 0;
  if (typeof valeur === "number" && Number.isFinite(valeur)) n = valeur;
  else if (typeof valeur === "string" && DECIMAL_SIMPLE.test(valeur.trim())) n = Number(valeur.trim());
  const arrondi = Math.round(n) + 0;
  const groupes = String(Math.abs(arrondi)).replace(/\B(?=(\d{3})+(?!\d))/g, " ");
  return `${arrondi < 0 ? "-" : ""}${groupes} ${devise}`;
};

export const texteProfil = (v: unknown): string => (typeof v === "string" ? v : "");

/** The signatory's title and name joined, empty parts skipped. */
export const nomSignataire = (p: ProfilDocuments): string =>
  [texteProfil(p.signataireTitre).trim(), texteProfil(p.signataireNom).trim()].filter(Boolean).join(" ");

export const logoApplicable = (p: ProfilDocuments): boolean => p.afficherLogo === true && !!p.logoDataUrl;
export const signatureApplicable = (p: ProfilDocuments): boolean =>
  p.apposerSignature === true && !!p.signatureDataUrl;
export const cachetApplicable = (p: ProfilDocuments): boolean =>
  p.apposerCachet === true && !!p.cachetDataUrl;
