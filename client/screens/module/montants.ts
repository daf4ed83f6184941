/** Numeric entry of the module screen; amounts are shown with the organisation settings' formatter. */
import { formaterMontant, libelleAvecDevise } from "../../settings/montants";

export { formaterMontant, libelleAvecDevise };

export type FormatMontant = (valeur: unknown, devise?: string) => string;

/** Thousands separated by ordinary spaces. */
export function grouperMilliers(entier: number): string {
  return String(Math.abs(entier)).replace(/\B(?=(\d{3})+(?!\d))/g, " ");
}

/**
 * Typed text of an amount or whole-number box to the stored value: spaces go, the first comma
 * becomes a point, then only digits and "-" stay (so a decimal separator joins the digits).
 */
export function nettoyerSaisieNombre(texte: string): number | "" {
  const garde = texte
    .replace(/[\s\u00a0\u202f]/g, "")
    .replace(",", ".")
    .replace(/[^\d-]/g, "");
  if (garde === "" || garde === "-") return "";
  const n = Number(garde);
  return Number.isFinite(n) ? n : "";
}

/** What a numeric box shows: the stored value while focused, else the whole part grouped. */
export function afficherNombre(valeur: unknown, focus: boolean): string {
  if (valeur === undefined || valeur === null || valeur === "") return "";
  if (focus) return String(valeur);
  const n =
    typeof valeur === "number"
      ? valeur
      : typeof valeur === "string" && valeur.trim() !== ""
        ? Number(valeur)
        : NaN;
  if (!Number.isFinite(n)) return String(valeur);
  return `${n < 0 ? "-" : ""}${grouperMilliers(Math.trunc(Math.abs(n)))}`;
}
