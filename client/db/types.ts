/** Deletion marker that lets other devices delete the same record. */
export interface Tombstone {
  table: string;
  id: string;
  deleted_at: string;
  deleted_by: string;
}

/** One entry of the hash-chained audit journal. */
export interface EntreeJournal {
  id: string;
  horodatage: string;
  utilisateur: string;
  action: string;
  cible: string;
  details: string;
  hash_precedent: string;
  hash_courant: string;
}

export type ResultatVerification =
  { intact: true; total: number } | { intact: false; total: number; anomalieIndex: number };

/** Entry of the `meta` and `parametres` stores. */
export interface EntreeCle {
  cle: string;
  valeur: unknown;
}
