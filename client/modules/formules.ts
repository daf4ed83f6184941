import { dateDuJour } from "../lib/dates";
import type { DefinitionChamp, DefinitionIndicateur, Valeurs } from "./types";

/** Status that keeps a record out of every amount sum (reachable only through an import). */
export const STATUT_ANNULEE = "Annulée";

/** A computed field reads an empty, missing or non-numeric value as 0. */
export function nombreCalcul(valeur: unknown): number {
  if (valeur === null || valeur === undefined || valeur === "") return 0;
  const n = Number(valeur);
  return Number.isFinite(n) ? n : 0;
}

/**
 * An indicator sum reads an empty or missing value as 0 and anything else by plain number
 * conversion, so one non-numeric text makes the sum NaN (shown as 0 by the amount formatting).
 */
export function nombreSomme(valeur: unknown): number {
  if (valeur === null || valeur === undefined || valeur === "") return 0;
  return Number(valeur);
}

const positif = (n: number): number => Math.max(0, n);

/** The larger of 0 and quantity × unit price. */
export const totalQuantitePrix = (v: Valeurs): number =>
  positif(nombreCalcul(v.quantite) * nombreCalcul(v.prix_unitaire));

/** The larger of 0 and (the larger of 0 and quantity × unit price) − amount paid. */
export const resteQuantitePrix = (v: Valeurs): number =>
  positif(totalQuantitePrix(v) - nombreCalcul(v.montant_verse));

/** The larger of 0 and expected amount − amount paid. */
export const resteAttenduVerse = (v: Valeurs): number =>
  positif(nombreCalcul(v.montant_attendu) - nombreCalcul(v.montant_verse));

const nonAnnulee = (f: Valeurs): boolean => f.statut !== STATUT_ANNULEE;

export const sommeMontant = (libelle: string, cle: string): DefinitionIndicateur => ({
  libelle,
  estMontant: true,
  formule: (fiches) => fiches.filter(nonAnnulee).reduce((s, f) => s + nombreSomme(f[cle]), 0),
});

export const compteStatut = (libelle: string, statut: string): DefinitionIndicateur => ({
  libelle,
  formule: (fiches) => fiches.filter((f) => f.statut === statut).length,
});

export const compteTotal = (libelle: string): DefinitionIndicateur => ({
  libelle,
  formule: (fiches) => fiches.length,
});

/** A movement is incoming when its direction, lower-cased, contains "entr". */
export const estEntree = (f: Valeurs): boolean =>
  String(f.type_mouvement ?? "")
    .toLowerCase()
    .includes("entr");

const sommeMouvements = (fiches: readonly Valeurs[], entrees: boolean): number =>
  fiches
    .filter((f) => nonAnnulee(f) && estEntree(f) === entrees)
    .reduce((s, f) => s + nombreSomme(f.montant_mvt), 0);

export const totalEntrees = (libelle: string): DefinitionIndicateur => ({
  libelle,
  estMontant: true,
  formule: (fiches) => sommeMouvements(fiches, true),
});

export const totalSorties = (libelle: string): DefinitionIndicateur => ({
  libelle,
  estMontant: true,
  formule: (fiches) => sommeMouvements(fiches, false),
});

export const soldeNet = (libelle: string): DefinitionIndicateur => ({
  libelle,
  estMontant: true,
  formule: (fiches) => sommeMouvements(fiches, true) - sommeMouvements(fiches, false),
});

export { dateDuJour };

/**
 * Record number: prefix, local year, and the last four decimal digits of the instant in
 * milliseconds. Numbers may repeat (same millisecond, or 10 000 ms apart); nothing checks them.
 */
export const numeroFiche =
  (prefixe: string) =>
  (maintenant: Date): string =>
    `${prefixe}-${String(maintenant.getFullYear()).padStart(4, "0")}-${String(maintenant.getTime()).slice(-4).padStart(4, "0")}`;

/** Field of the record number: required, short, automatic. */
export const champNumero = (cle: string, libelle: string, prefixe: string): DefinitionChamp => ({
  cle,
  libelle,
  type: "texte",
  obligatoire: true,
  court: true,
  auto: numeroFiche(prefixe),
});

/** Date field: required, short, today by default. */
export const champDate = (cle: string, libelle: string): DefinitionChamp => ({
  cle,
  libelle,
  type: "date",
  obligatoire: true,
  court: true,
  auto: dateDuJour,
});

export const champStatut = (options: readonly string[]): DefinitionChamp => ({
  cle: "statut",
  libelle: "Statut",
  type: "statut",
  obligatoire: true,
  court: true,
  options,
});

export const champObservations = (libelle: string): DefinitionChamp => ({
  cle: "observations",
  libelle,
  type: "textarea",
});
