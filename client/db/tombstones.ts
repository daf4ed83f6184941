import type { Tombstone } from "./types";

export const MAX_TOMBSTONES = 2000;

/** The key under which a record has at most one marker. */
export const cleTombstone = (t: Pick<Tombstone, "table" | "id">): string => `${t.table}|${t.id}`;
const cle = cleTombstone;

const estTombstone = (v: unknown): v is Tombstone =>
  typeof v === "object" &&
  v !== null &&
  typeof (v as Tombstone).table === "string" &&
  typeof (v as Tombstone).id === "string";

/** Reads the stored list; anything but an array reads as empty, and malformed items are skipped. */
export function lireListeTombstones(valeur: unknown): Tombstone[] {
  return Array.isArray(valeur) ? valeur.filter(estTombstone) : [];
}

/**
 * Ordered-map merge keyed table|id: a key already present keeps its place and takes the new
 * value, a new key goes to the end, and only the newest `max` entries are kept.
 */
export function fusionnerTombstones(
  existants: readonly Tombstone[],
  nouveaux: readonly Tombstone[],
  max: number = MAX_TOMBSTONES,
): Tombstone[] {
  const carte = new Map<string, Tombstone>();
  for (const t of existants) carte.set(cle(t), t);
  for (const t of nouveaux) carte.set(cle(t), t);
  const valeurs = [...carte.values()];
  return valeurs.slice(Math.max(0, valeurs.length - max));
}

/** The list without the markers of those records of the table. */
export function retirerTombstones(
  liste: readonly Tombstone[],
  table: string,
  ids: { has(id: string): boolean },
): Tombstone[] {
  return liste.filter((t) => t.table !== table || !ids.has(t.id));
}
