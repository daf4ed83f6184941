// The members of the organisation profile that documents read, and the shared amount formatter.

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

export { formaterMontant } from "../settings/montants";

export const texteProfil = (v: unknown): string => (typeof v === "string" ? v : "");

/** The signatory's title and name joined, empty parts skipped. */
export const nomSignataire = (p: ProfilDocuments): string =>
  [texteProfil(p.signataireTitre).trim(), texteProfil(p.signataireNom).trim()].filter(Boolean).join(" ");

export const logoApplicable = (p: ProfilDocuments): boolean => p.afficherLogo === true && !!p.logoDataUrl;
export const signatureApplicable = (p: ProfilDocuments): boolean =>
  p.apposerSignature === true && !!p.signatureDataUrl;
export const cachetApplicable = (p: ProfilDocuments): boolean =>
  p.apposerCachet === true && !!p.cachetDataUrl;
