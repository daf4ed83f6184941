import type { DefinitionChamp, TypeChamp } from "../modules/types";
import type { Alignement } from "./format";

const NUMERIQUE_CALCULE = [
  "total",
  "reste",
  "valeur",
  "montant",
  "cout",
  "recette",
  "solde",
  "net",
  "brut",
  "prix",
  "part",
  "ecart",
  "arriere",
  "avance",
  "moyenne",
  "note",
  "taux",
  "qte",
  "quantite",
  "nb",
  "nombre",
];
const NUMERIQUE_AUTRE = [
  "montant",
  "prix",
  "total",
  "reste",
  "solde",
  "tarif",
  "cout",
  "recette",
  "salaire",
  "frais",
  "ecolage",
  "acompte",
  "versement",
  "qte",
  "quantite",
  "moyenne",
];
const DEBUTS_CENTRES = [
  "code",
  "ref",
  "reference",
  "numero",
  "num",
  "matricule",
  "immatriculation",
  "prefixe",
  "identifiant",
];
const MONTANT_CALCULE = ["total", "reste", "valeur", "montant", "cout", "recette"];

const contientUn = (texte: string, mots: readonly string[]): boolean => mots.some((m) => texte.includes(m));

/** Alignment of a column without any setting: figures right, dates, statuses and codes centred. */
export function alignementParDefaut(cle: string, type: TypeChamp | string | undefined): Alignement {
  const k = cle.toLowerCase();
  if (type === "montant" || type === "decimal" || type === "entier") return "right";
  if (type === "calcule" ? contientUn(k, NUMERIQUE_CALCULE) : contientUn(k, NUMERIQUE_AUTRE)) return "right";
  if (type === "date" || type === "statut") return "center";
  const debut = k.trim();
  if (DEBUTS_CENTRES.some((m) => debut.startsWith(m)) || /^id(?![a-z0-9])/.test(debut)) return "center";
  if (contientUn(k, ["date", "statut", "etat"])) return "center";
  return "left";
}

/** A field shown as an amount in documents and summaries. */
export function estChampMontant(champ: Pick<DefinitionChamp, "cle" | "type"> | undefined): boolean {
  if (!champ) return false;
  return (
    champ.type === "montant" ||
    (champ.type === "calcule" && contientUn(champ.cle.toLowerCase(), MONTANT_CALCULE))
  );
}

/** The numeric value of an amount: a missing or non-numeric value counts 0. */
export function valeurNumerique(valeur: unknown): number {
  if (valeur === null || valeur === undefined || valeur === "") return 0;
  const n = typeof valeur === "number" ? valeur : Number(valeur);
  return Number.isFinite(n) ? n : 0;
}
