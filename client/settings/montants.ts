const DECIMAL_SIMPLE = /^[+-]?(?:\d+(?:\.\d*)?|\.\d+)$/;

function enNombre(valeur: unknown): number {
  if (typeof valeur === "number") return Number.isFinite(valeur) ? valeur : 0;
  if (typeof valeur === "string") {
    const texte = valeur.trim();
    return DECIMAL_SIMPLE.test(texte) ? Number(texte) : 0;
  }
  return 0;
}

/**
 * "1 500 FCFA": nearest integer with halves upward, groups of three separated by ordinary
 * spaces, "-" for negatives. Anything that is not a number or plain decimal text counts as 0.
 */
export function formaterMontant(valeur: unknown, devise = "FCFA"): string {
  const arrondi = Math.round(enNombre(valeur));
  // BigInt keeps every digit where toString would switch to exponent notation.
  const chiffres = (arrondi < 0 ? -BigInt(arrondi) : BigInt(arrondi)).toString();
  const groupes = chiffres.replace(/\B(?=(\d{3})+(?!\d))/g, " ");
  return `${arrondi < 0 ? "-" : ""}${groupes} ${devise}`;
}

const echapper = (texte: string): string => texte.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");

/**
 * A field label with the currency of the profile: brackets naming a currency are removed, then
 * an amount gets " (devise)" once, so "Frais (FCFA)" never reads "Frais (FCFA) (CDF)".
 */
export function libelleAvecDevise(libelle: string, estMontant: boolean, devise?: string): string {
  const label = (devise ?? "FCFA").trim();
  let texte = libelle;
  if (label) texte = texte.replace(new RegExp(`\\s*\\(\\s*${echapper(label)}\\s*\\)`, "gi"), "");
  texte = texte.replace(/\s*\(\s*(?:FCFA|XAF|XOF|CDF|USD|EUR|F\s?CFA)\s*\)/gi, "");
  texte = texte.replace(/\s*\([^()]*(?:FCFA|XAF|XOF|CDF)[^()]*\)/gi, "");
  texte = texte.replace(/ +/g, " ").trim();
  return estMontant && label ? `${texte} (${label})` : texte;
}
