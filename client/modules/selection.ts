import type { Fiche } from "./types";

/** Records of one mode only: training records, or the real ones (a snapshot holds no others). */
export function fichesDuMode(fiches: readonly Fiche[], formation: boolean): Fiche[] {
  return fiches.filter((f) => (f.est_formation === true) === formation);
}

/** What indicators count: the real records, or the examples when only examples are there. */
export function fichesComptees<T extends { est_exemple?: unknown }>(fiches: readonly T[]): readonly T[] {
  const reelles = fiches.filter((f) => f.est_exemple !== true);
  return reelles.length > 0 ? reelles : fiches;
}
