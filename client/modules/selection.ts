import type { Fiche } from "./types";

/** Records shown: the snapshot table on a collaborator device, else the local store; one mode only. */
export function fichesDuMode(fiches: readonly Fiche[], formation: boolean, depuisSnapshot: boolean): Fiche[] {
  if (depuisSnapshot) return fiches.filter((f) => f.est_formation !== true);
  return fiches.filter((f) => (f.est_formation === true) === formation);
}

/** What indicators count: the real records, or the examples when only examples are there. */
export function fichesComptees<T extends { est_exemple?: unknown }>(fiches: readonly T[]): readonly T[] {
  const reelles = fiches.filter((f) => f.est_exemple !== true);
  return reelles.length > 0 ? reelles : fiches;
}
