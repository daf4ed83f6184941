/** Numeric entry of the module screen; amounts are shown with the organisation settings' formatter. */
import { formaterMontant, libelleAvecDevise } from "../../settings/montants";

export { formaterMontant, libelleAvecDevise };

export type FormatMontant = (valeur: unknown, devise?: string) => string;

/** Thousands separated by ordinary spaces. */
export function grouperMilliers(entier: number): string {
  return String(Math.abs(entier)).replace(/\B(?=(\d{3})+(?!\d))/g, " ");
}

const ESPACES = /[\s\u00a0\u202f]/g;
const ENTIER = /^[-+]?\d+$/;
/** A currency label after the digits, as in an amount pasted from a message ("15 000 FCFA"). */
const DEVISE_FINALE = /(?:F?CFA|XAF|XOF|CDF|EUR|USD|€|\$|F)$/i;

/** The digits of a typed number: spaces and a trailing currency label go, nothing else. */
const chiffresSaisis = (texte: string): string => texte.replace(ESPACES, "").replace(DEVISE_FINALE, "");

/**
 * Typed text of an amount or whole-number box to the form's value: spaces (thousands groups) and a
 * trailing currency label go; empty or a lone "-" is an empty value; a whole number is stored as a number. Anything else, a
 * decimal separator above all, is kept as typed so that the save check refuses it: joining the
 * digits around a comma would store ten times the amount without a word.
 */
export function valeurSaisieNombre(texte: string): number | "" | string {
  const garde = chiffresSaisis(texte);
  if (garde === "" || garde === "-") return "";
  if (!ENTIER.test(garde)) return texte;
  const n = Number(garde);
  return Number.isSafeInteger(n) ? n : texte;
}

/** Whether a form value of an amount or whole-number field can be stored as a number. */
export function estValeurNombre(valeur: unknown): boolean {
  if (typeof valeur === "number") return Number.isFinite(valeur);
  if (typeof valeur !== "string") return false;
  const garde = chiffresSaisis(valeur);
  return garde === "" || (ENTIER.test(garde) && Number.isSafeInteger(Number(garde)));
}

/** The number a value passing `estValeurNombre` stands for. */
export const nombreDeValeur = (valeur: unknown): number =>
  typeof valeur === "number" ? valeur : Number(chiffresSaisis(String(valeur)));

/**
 * Where a caret or selection end goes when a box's text changes between its grouped and its raw
 * form: after as many characters other than spaces as before it. A selection of the whole text
 * stays whole, whatever the two texts.
 */
export function positionCorrespondante(source: string, cible: string, position: number): number {
  if (position >= source.length) return cible.length;
  let avant = 0;
  for (const c of source.slice(0, position)) if (!/[\s\u00a0\u202f]/.test(c)) avant += 1;
  if (avant === 0) return 0;
  let vus = 0;
  for (let i = 0; i < cible.length; i += 1) {
    if (!/[\s\u00a0\u202f]/.test(cible[i] ?? "")) vus += 1;
    if (vus === avant) return i + 1;
  }
  return cible.length;
}

/**
 * What a numeric box shows: the stored value while focused, else the whole part grouped. A text
 * that is not a whole number shows as it is, so that a refused "12.5" never reads as 12.
 */
export function afficherNombre(valeur: unknown, focus: boolean): string {
  if (valeur === undefined || valeur === null || valeur === "") return "";
  if (focus) return String(valeur);
  const n =
    typeof valeur === "number"
      ? valeur
      : typeof valeur === "string" && ENTIER.test(valeur.trim())
        ? Number(valeur.trim())
        : NaN;
  if (!Number.isFinite(n)) return String(valeur);
  return `${n < 0 ? "-" : ""}${grouperMilliers(Math.trunc(Math.abs(n)))}`;
}
