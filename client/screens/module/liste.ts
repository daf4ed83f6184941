/** The visible list of a module: search, status filter, sort, indicators, labels and totals. */
import { valeursIndicateurs } from "../../modules/modules";
import { fichesComptees } from "../../modules/selection";
import type { DefinitionChamp, DefinitionModule, Fiche, ValeurIndicateur } from "../../modules/types";
import { cleTriDate } from "../../lib/dates";
import type { CelluleTable } from "./proprietes";

export type SensTri = "asc" | "desc";
export const FILTRE_TOUS = "TOUS";

export interface EtatListe {
  readonly recherche: string;
  readonly filtreStatut: string;
  readonly triColonne: string | null;
  readonly triSens: SensTri;
  readonly scrollY: number;
}

// Kept for the life of the page, per module id.
const etatsListe = new Map<string, EtatListe>();

export function etatListeMemorise(module: DefinitionModule): EtatListe {
  return (
    etatsListe.get(module.id) ?? {
      recherche: "",
      filtreStatut: FILTRE_TOUS,
      triColonne: module.triDefaut.colonne || null,
      triSens: module.triDefaut.sens ?? "desc",
      scrollY: 0,
    }
  );
}

export function memoriserEtatListe(moduleId: string, etat: EtatListe): void {
  etatsListe.set(moduleId, etat);
}

export function oublierEtatsListe(): void {
  etatsListe.clear();
}

/** Accents and case ignored: NFD, combining marks dropped, lower case, trimmed. */
export function normaliser(texte: string): string {
  return texte
    .normalize("NFD")
    .replace(/[\u0300-\u036f]/g, "")
    .toLowerCase()
    .trim();
}

const texteDe = (v: unknown): string => (v === undefined || v === null ? "" : String(v));

// The searchable text of a record is computed once per stored object.
const textesRecherche = new WeakMap<object, string>();
function texteRecherche(fiche: Fiche): string {
  let t = textesRecherche.get(fiche);
  if (t === undefined) {
    t = normaliser(Object.values(fiche).map(texteDe).join(" "));
    textesRecherche.set(fiche, t);
  }
  return t;
}

/** Records in load order: last modified first (text comparison of the ISO instants). */
export function ordonnerParModification(fiches: readonly Fiche[]): Fiche[] {
  return [...fiches].sort((a, b) => {
    const ma = texteDe(a.modifie_le);
    const mb = texteDe(b.modifie_le);
    return ma < mb ? 1 : ma > mb ? -1 : 0;
  });
}

/** Columns sorted and summed as numbers. */
export function estColonneNumerique(champ: DefinitionChamp | undefined): boolean {
  if (!champ) return false;
  if (champ.type === "montant" || champ.type === "entier") return true;
  return champ.type === "calcule" && /total|reste|valeur|montant|cout|recette/.test(champ.cle);
}

/** Amount cells of the desktop table and the sheet (formatted with the currency). */
export function estChampMontant(champ: DefinitionChamp | undefined): boolean {
  return !!champ && (champ.type === "montant" || champ.type === "calcule");
}

const nombreTri = (v: unknown): number => {
  if (v === undefined || v === null || v === "") return 0;
  const n = Number(v);
  return Number.isFinite(n) ? n : 0;
};

const collateur = new Intl.Collator("fr");

export interface CriteresListe {
  readonly recherche: string;
  readonly filtreStatut: string;
  readonly triColonne: string | null;
  readonly triSens: SensTri;
}

/** Filter then stable sort; `fiches` must already be in load order. */
export function listeVisible(module: DefinitionModule, fiches: readonly Fiche[], c: CriteresListe): Fiche[] {
  const recherche = normaliser(c.recherche);
  const gardees = fiches.filter(
    (f) =>
      (c.filtreStatut === FILTRE_TOUS || texteDe(f.statut) === c.filtreStatut) &&
      (recherche === "" || texteRecherche(f).includes(recherche)),
  );
  if (!c.triColonne) return gardees;
  const cle = c.triColonne;
  const champ = module.champs.find((ch) => ch.cle === cle);
  const signe = c.triSens === "desc" ? -1 : 1;
  const indices = gardees.map((_, i) => i);
  if (estColonneNumerique(champ)) {
    const cles = gardees.map((f) => nombreTri(f[cle]));
    indices.sort((a, b) => signe * ((cles[a] ?? 0) - (cles[b] ?? 0)) || a - b);
  } else {
    const cles = gardees.map((f) => (champ?.type === "date" ? cleTriDate(texteDe(f[cle])) : texteDe(f[cle])));
    indices.sort((a, b) => signe * collateur.compare(cles[a] ?? "", cles[b] ?? "") || a - b);
  }
  return indices.map((i) => gardees[i] as Fiche);
}

/** A header click: the same column toggles the direction, another starts ascending. */
export function triApresClic(
  colonne: string | null,
  sens: SensTri,
  cle: string,
): { triColonne: string; triSens: SensTri } {
  if (colonne === cle) return { triColonne: cle, triSens: sens === "asc" ? "desc" : "asc" };
  return { triColonne: cle, triSens: "asc" };
}

/** Indicators on the visible list without its examples, or on the examples when only they show. */
export function indicateursVisibles(
  module: DefinitionModule,
  visibles: readonly Fiche[],
): readonly ValeurIndicateur[] {
  return valeursIndicateurs(module, fichesComptees(visibles));
}

/** "3 éléments (exemples) · Lecture seule" */
export function ligneCompte(visibles: readonly Fiche[], peutEcrire: boolean): string {
  const n = visibles.length;
  let t = `${n} ${n > 1 ? "éléments" : "élément"}`;
  if (n > 0 && visibles.every((f) => f.est_exemple === true)) t += " (exemples)";
  if (!peutEcrire) t += " · Lecture seule";
  return t;
}

export type CouleurStatut = "vert" | "orange" | "rouge" | "gris" | "bleu";

export function couleurStatut(statut: unknown): CouleurStatut {
  const t = texteDe(statut).toLowerCase();
  const a = (mots: readonly string[]): boolean => mots.some((m) => t.includes(m));
  if (a(["pay", "valid", "term", "actif", "service", "confirm"])) return "vert";
  if (a(["attent", "cours", "bas", "planif", "garage", "suivi"])) return "orange";
  if (a(["annul", "rejet", "retard", "suspend"])) return "rouge";
  if (a(["archiv"])) return "gris";
  return "bleu";
}

const MEMBRES_LIBELLE = [
  "numero_evenement",
  "numero_contrat",
  "immatriculation",
  "nom_complet",
  "designation",
  "libelle",
  "numero_dossier",
  "code_client",
  "code_produit",
  "reference_article",
  "numero",
];

/**
 * The text that names one record in menus and confirmations. The id comes last, after the
 * members named like a reference, so that the five modules get their record number.
 */
export function libelleFiche(fiche: Fiche): string {
  for (const m of MEMBRES_LIBELLE) {
    const v = texteDe(fiche[m]);
    if (v !== "") return v;
  }
  for (const [m, v] of Object.entries(fiche)) {
    if (/^(numero|reference|code)/.test(m) && texteDe(v) !== "") return texteDe(v);
  }
  return texteDe(fiche.id);
}

/** Sum of a phone amount column over the visible records, numbers only, to 2 decimals. */
export function totalColonne(visibles: readonly Fiche[], cle: string): number {
  let somme = 0;
  for (const f of visibles) {
    const v = f[cle];
    const n = typeof v === "number" ? v : typeof v === "string" && v.trim() !== "" ? Number(v) : NaN;
    if (Number.isFinite(n)) somme += n;
  }
  return Math.round(somme * 100) / 100;
}

/** "Tout sélectionner": adds every visible record, or clears the selection when all are checked. */
export function basculerToutSelectionner(
  visibles: readonly Fiche[],
  selection: ReadonlySet<string>,
): Set<string> {
  const tous = visibles.length > 0 && visibles.every((f) => selection.has(f.id));
  return tous ? new Set() : new Set([...selection, ...visibles.map((f) => f.id)]);
}

/** Checks or unchecks one record, leaving the given selection untouched. */
export function basculerSelection(selection: ReadonlySet<string>, id: string): Set<string> {
  const n = new Set(selection);
  if (n.has(id)) n.delete(id);
  else n.add(id);
  return n;
}

/** The checked records still in the list; the same set when none went, so nothing redraws. */
export function selectionParmi(selection: Set<string>, fiches: readonly Fiche[]): Set<string> {
  if (selection.size === 0) return selection;
  const ids = new Set(fiches.map((f) => f.id));
  const restantes = [...selection].filter((id) => ids.has(id));
  return restantes.length === selection.size ? selection : new Set(restantes);
}

/** The layout target as shown: a record no longer in the list counts as none; rows count from 1. */
export function cibleVisible(
  cible: Omit<CelluleTable, "position"> | null,
  visibles: readonly Fiche[],
): CelluleTable | null {
  const position = cible?.ligne ? visibles.findIndex((f) => f.id === cible.ligne) + 1 : 0;
  return cible && (cible.ligne === null || position > 0)
    ? { ...cible, position: position || undefined }
    : null;
}
