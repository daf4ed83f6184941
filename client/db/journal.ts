import type { Table } from "dexie";
import { nouvelUuid } from "../lib/uuid";
import { HASH_ORIGINE, construireEntree, ordonnerGroupe, ordonnerJournal, verifierChaine } from "./chaine";
import { maintenantIso } from "./horloge";
import { ecritureEnLot } from "./lot";
import { base } from "./schema";
import type { EntreeJournal, ResultatVerification } from "./types";

/** What one journal entry records; the chain and the instant are added on append. */
export interface ActeJournal {
  readonly action: string;
  readonly cible: string;
  readonly details: string;
  /** Who acted, when not the batch's user (a batch of several collaborators' changes). */
  readonly utilisateur?: string;
}

/**
 * The hash the next entry chains to: that of the journal's last entry, or the origin. Read through a
 * journal table that belongs to the running read-write transaction.
 */
export async function hashPrecedent(journal: Table<EntreeJournal, string>): Promise<string> {
  const dernier = await journal.orderBy("horodatage").last();
  if (!dernier) return HASH_ORIGINE;
  const groupe = await journal.where("horodatage").equals(dernier.horodatage).toArray();
  return ordonnerGroupe(groupe).at(-1)?.hash_courant ?? dernier.hash_courant;
}

/** Entries for the acts, chained in the given order after `precedent`; nothing is stored. */
export function entreesChainees(
  precedent: string,
  utilisateur: string,
  actes: readonly ActeJournal[],
): EntreeJournal[] {
  const entrees: EntreeJournal[] = [];
  let hash = precedent;
  for (const { action, cible, details, utilisateur: auteur } of actes) {
    const entree = construireEntree(
      hash,
      nouvelUuid(),
      maintenantIso(),
      auteur ?? utilisateur,
      action,
      cible,
      details,
    );
    entrees.push(entree);
    hash = entree.hash_courant;
  }
  return entrees;
}

/**
 * Appends entries, chained in the given order, through a journal table that belongs to the running
 * read-write transaction. Everything awaited here is Dexie and the hash is synchronous, so the
 * transaction stays open and the entries are stored together with the changes they record, or not
 * at all. The previous hash is read once, whatever the number of entries.
 */
export async function ajouterAuJournalLot(
  journal: Table<EntreeJournal, string>,
  utilisateur: string,
  actes: readonly ActeJournal[],
): Promise<EntreeJournal[]> {
  if (actes.length === 0) return [];
  const entrees = entreesChainees(await hashPrecedent(journal), utilisateur, actes);
  await ecritureEnLot(journal.bulkAdd(entrees));
  return entrees;
}

/** Appends one entry inside the running read-write transaction (see `ajouterAuJournalLot`). */
export async function ajouterAuJournal(
  journal: Table<EntreeJournal, string>,
  utilisateur: string,
  action: string,
  cible: string,
  details: string,
): Promise<EntreeJournal> {
  const [entree] = await ajouterAuJournalLot(journal, utilisateur, [{ action, cible, details }]);
  return entree!;
}

/**
 * Appends one entry. The lookup of the previous hash and the add share one read-write
 * transaction on `journal`, which IndexedDB runs one at a time: appends started together
 * (a settings save and a LAN event, say) still chain one after the other.
 */
export function journaliser(
  utilisateur: string,
  action: string,
  cible: string,
  details: string,
): Promise<EntreeJournal> {
  const db = base();
  return db.transaction("rw", db.journal, () =>
    ajouterAuJournal(db.journal, utilisateur, action, cible, details),
  );
}

/** The whole journal, oldest first, in the order the chain is verified in. */
export async function lireJournal(): Promise<EntreeJournal[]> {
  return ordonnerJournal(await base().journal.orderBy("horodatage").toArray());
}

/** The `nombre` newest entries, newest first. */
export async function lireEntreesRecentes(nombre: number): Promise<EntreeJournal[]> {
  const journal = base().journal;
  const recentes = await journal.orderBy("horodatage").reverse().limit(nombre).toArray();
  const plusAncienne = recentes.at(-1);
  if (!plusAncienne) return [];
  // The oldest instant read may be shared with entries cut off by the limit: read its group whole.
  const fenetre = await journal.where("horodatage").aboveOrEqual(plusAncienne.horodatage).toArray();
  return ordonnerJournal(fenetre).reverse().slice(0, nombre);
}

export async function verifierJournal(): Promise<ResultatVerification> {
  return verifierChaine(await lireJournal());
}
