import { sha256HexSync } from "../lib/sha256";
import type { EntreeJournal, ResultatVerification } from "./types";

/** Previous hash of the first entry. */
export const HASH_ORIGINE = "0".repeat(64);

type ContenuHache = Pick<
  EntreeJournal,
  "hash_precedent" | "horodatage" | "utilisateur" | "action" | "cible" | "details"
>;

/** The text whose SHA-256 is an entry's `hash_courant`. */
export function texteEntree(e: ContenuHache): string {
  return [e.hash_precedent, e.horodatage, e.utilisateur, e.action, e.cible, e.details].join("|");
}

export function hashEntree(e: ContenuHache): string {
  return sha256HexSync(texteEntree(e));
}

const parId = (a: EntreeJournal, b: EntreeJournal): number => (a.id < b.id ? -1 : a.id > b.id ? 1 : 0);

/**
 * Orders entries that share one `horodatage`. Several appends within one millisecond get equal
 * instants and random ids, so the id order may not be the append order; following the chain
 * inside the group restores it. The order depends on the group alone, so the previous-hash
 * lookup (last group only) and the verification (all groups) always agree. Entries that do not
 * link (a tampered journal) still get a fixed order: chain heads by id, each followed to its end.
 */
export function ordonnerGroupe(groupe: readonly EntreeJournal[]): EntreeJournal[] {
  const tries = [...groupe].sort(parId);
  if (tries.length < 2) return tries;
  const places = new Set<EntreeJournal>();
  const ordre: EntreeJournal[] = [];
  const suivre = (depart: EntreeJournal): void => {
    let e: EntreeJournal | undefined = depart;
    while (e && !places.has(e)) {
      places.add(e);
      ordre.push(e);
      const courant: string = e.hash_courant;
      e = tries.find((s) => !places.has(s) && s.hash_precedent === courant);
    }
  };
  const aUnPredecesseur = (e: EntreeJournal): boolean =>
    tries.some((o) => o !== e && o.hash_courant === e.hash_precedent);
  for (const e of tries) if (!places.has(e) && !aUnPredecesseur(e)) suivre(e);
  for (const e of tries) if (!places.has(e)) suivre(e);
  return ordre;
}

/** The journal in `horodatage` order, ties settled by `ordonnerGroupe`. */
export function ordonnerJournal(entrees: readonly EntreeJournal[]): EntreeJournal[] {
  const triees = [...entrees].sort((a, b) =>
    a.horodatage < b.horodatage ? -1 : a.horodatage > b.horodatage ? 1 : 0,
  );
  const ordre: EntreeJournal[] = [];
  let debut = 0;
  for (let i = 1; i <= triees.length; i++) {
    if (i === triees.length || triees[i]?.horodatage !== triees[debut]?.horodatage) {
      ordre.push(...ordonnerGroupe(triees.slice(debut, i)));
      debut = i;
    }
  }
  return ordre;
}

/** Checks the chain over entries already in journal order; reports the first bad position. */
export function verifierChaine(ordonnees: readonly EntreeJournal[]): ResultatVerification {
  let attendu = HASH_ORIGINE;
  for (const [i, e] of ordonnees.entries()) {
    if (e.hash_precedent !== attendu || hashEntree(e) !== e.hash_courant) {
      return { intact: false, total: ordonnees.length, anomalieIndex: i };
    }
    attendu = e.hash_courant;
  }
  return { intact: true, total: ordonnees.length };
}

/** Builds the entry that follows `precedent` (the hash of the last entry, or the origin). */
export function construireEntree(
  precedent: string,
  id: string,
  horodatage: string,
  utilisateur: string,
  action: string,
  cible: string,
  details: string,
): EntreeJournal {
  const contenu = { hash_precedent: precedent, horodatage, utilisateur, action, cible, details };
  return { id, ...contenu, hash_courant: hashEntree(contenu) };
}
