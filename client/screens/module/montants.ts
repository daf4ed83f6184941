/**
 * Amount display and numeric entry. `formaterMontant` and `libelleAvecDevise` stand in for the
 * organisation settings' own until they land; callers receive them through `FormatMontant`.
 */

export type FormatMontant = (valeur: unknown, devise?: string) => string;

const DECIMAL_SIMPLE = /^[+-]?(\d+\.?\d*|\.\d+)$/;

function enNombre(valeur: unknown): number {
  if (typeof valeur === "number") return Number.isFinite(valeur) ? valeur : 0;
  if (typeof valeur === "string" && DECIMAL_SIMPLE.test(valeur)) return Number(valeur);
  return 0;
}

/** Thousands separated by ordinary spaces. */
export function grouperMilliers(entier: number): string {
  return String(Math.abs(entier)).replace(/\B(?=(\d{3})+(?!\d))/g, " ");
}

/** Whole amount, halves rounded upward, thousands grouped, then the currency label. */
export const formaterMontant: FormatMontant = (valeur, devise = "FCFA") => {
  const arrondi = Math.floor(enNombre(valeur) + 0.5);
  return `${arrondi < 0 ? "-" : ""}${grouperMilliers(arrondi)} ${devise}`;
};

const GROUPE_DEVISE_SEULE = /\s*\(\s*(FCFA|XAF|XOF|CDF|USD|EUR|F\s?CFA)\s*\)/gi;
const GROUPE_AVEC_DEVISE = /\s*\([^()]*\b(FCFA|XAF|XOF|CDF)\b[^()]*\)/gi;
const echapper = (t: string): string => t.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");

/** A label with its currency groups removed and, for an amount, " (" + currency + ")" appended. */
export function libelleAvecDevise(libelle: string, estMontant: boolean, devise = "FCFA"): string {
  const d = devise.trim();
  let t = libelle;
  if (d !== "") t = t.replace(new RegExp(`\\s*\\(\\s*${echapper(d)}\\s*\\)`, "gi"), "");
  t = t.replace(GROUPE_DEVISE_SEULE, "").replace(GROUPE_AVEC_DEVISE, "");
  t = t.replace(/\s{2,}/g, " ").trim();
  return estMontant && d !== "" ? `${t} (${d})` : t;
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
