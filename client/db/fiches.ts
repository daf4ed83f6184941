import { nouvelUuid } from "../lib/uuid";
import { MODULES } from "../modules/modules";
import type { Fiche, Valeurs } from "../modules/types";
import { maintenantIso } from "./horloge";
import {
  ajouterAuJournal,
  ajouterAuJournalLot,
  entreesChainees,
  hashPrecedent,
  type ActeJournal,
} from "./journal";
import { ecritureEnLot } from "./lot";
import { base } from "./schema";
import { lireStore } from "./stores";
import { fusionnerTombstones, lireListeTombstones, retirerTombstones } from "./tombstones";
import type { Tombstone } from "./types";

export const CLE_TOMBSTONES = "tombstones_sync";

const vide = (v: unknown): boolean => v === undefined || v === null || v === "";
const texteOuNouveau = (v: unknown): string => (vide(v) ? nouvelUuid() : String(v));

/** A write never removes a member: a value left undefined keeps the stored one. */
const sansIndefinis = (valeurs: Valeurs): Valeurs =>
  Object.fromEntries(Object.entries(valeurs).filter(([, v]) => v !== undefined));

/**
 * The one write path of records: each versioned, idempotent on `op_uuid`, its tombstone lifted and
 * its change journaled, in list order and all in one transaction, so that a failure stores nothing
 * of the list. Training writes neither journal nor lift tombstones. A list is written with one read
 * of the records it names, of the tombstones and of the journal's last entry, rather than one each
 * per record.
 */
export async function enregistrerFiches(
  table: string,
  liste: readonly Valeurs[],
  utilisateur: string,
  formation = false,
): Promise<Fiche[]> {
  if (liste.length === 0) return [];
  const demandes = liste.map((valeurs) => ({
    valeurs,
    id: texteOuNouveau(valeurs.id),
    opUuid: texteOuNouveau(valeurs.op_uuid),
  }));
  // Only given ids are looked up: a new UUID cannot name a stored record.
  const aLire = [...new Set(demandes.filter((d) => !vide(d.valeurs.id)).map((d) => d.id))];
  const db = base();
  const store = db.storeModule(table);
  return db.transaction("rw", [store, db.journal, db.meta], async () => {
    const lues = aLire.length > 0 ? await store.bulkGet(aLire) : [];
    // The stored records, then each as written earlier in the list, which a later write builds on.
    const courantes = new Map<string, Fiche | undefined>(aLire.map((id, i) => [id, lues[i]]));
    const aStocker = new Map<string, Fiche>();
    const actes: ActeJournal[] = [];
    const resultats = demandes.map(({ valeurs, id, opUuid }) => {
      const existante = courantes.get(id);
      if (existante && existante.op_uuid === opUuid) return existante;
      const maintenant = maintenantIso();
      const versionPrecedente = Number(existante?.version_enregistrement);
      const version = (Number.isFinite(versionPrecedente) ? versionPrecedente : 0) + 1;
      const fiche: Fiche = {
        ...existante,
        ...sansIndefinis(valeurs),
        id,
        op_uuid: opUuid,
        version_enregistrement: version,
        cree_le: typeof existante?.cree_le === "string" ? existante.cree_le : maintenant,
        modifie_le: maintenant,
        est_formation: formation,
      };
      courantes.set(id, fiche);
      aStocker.set(id, fiche);
      actes.push({
        action: existante ? "MODIFICATION" : "CREATION",
        cible: `${table}:${id}`,
        details: `version=${version}`,
      });
      return fiche;
    });
    if (aStocker.size === 0) return resultats;
    await ecritureEnLot(store.bulkPut([...aStocker.values()]));
    if (!formation) {
      const stockee = await db.meta.get(CLE_TOMBSTONES);
      // A stored value that is not a list is left as it is; the next delete replaces it.
      if (Array.isArray(stockee?.valeur)) {
        const liste = lireListeTombstones(stockee.valeur);
        const restante = retirerTombstones(liste, table, aStocker);
        if (restante.length !== liste.length) {
          await db.meta.put({ cle: CLE_TOMBSTONES, valeur: restante });
        }
      }
      await ajouterAuJournalLot(db.journal, utilisateur, actes);
    }
    return resultats;
  });
}

/** Writes one record through `enregistrerFiches` and returns the stored record. */
export async function enregistrerFiche(
  table: string,
  valeurs: Valeurs,
  utilisateur: string,
  formation = false,
): Promise<Fiche> {
  const [fiche] = await enregistrerFiches(table, [valeurs], utilisateur, formation);
  return fiche!;
}

/**
 * Writes new records (the lines of a CSV import), in list order and in one transaction, by the rules
 * of `enregistrerFiches` for a record that does not exist yet: a new id and operation id each,
 * version 1, "CREATION" journaled unless in training. A new id has no tombstone to lift. The chain's
 * last hash is asked for before the records are queued, so that the entries are hashed while the
 * store writes the records rather than after.
 */
export async function creerFiches(
  table: string,
  liste: readonly Valeurs[],
  utilisateur: string,
  formation = false,
): Promise<Fiche[]> {
  if (liste.length === 0) return [];
  const db = base();
  const store = db.storeModule(table);
  return db.transaction("rw", [store, db.journal], async () => {
    const maintenant = maintenantIso();
    const fiches: Fiche[] = liste.map((valeurs) => ({
      ...sansIndefinis(valeurs),
      id: nouvelUuid(),
      op_uuid: nouvelUuid(),
      version_enregistrement: 1,
      cree_le: maintenant,
      modifie_le: maintenant,
      est_formation: formation,
    }));
    const precedent = formation ? null : hashPrecedent(db.journal);
    const ecriture = ecritureEnLot(store.bulkAdd(fiches));
    // Its failure aborts the transaction and is answered below; it is not left unhandled meanwhile.
    ecriture.catch(() => undefined);
    if (precedent) {
      const actes = fiches.map((f) => ({
        action: "CREATION",
        cible: `${table}:${f.id}`,
        details: "version=1",
      }));
      const entrees = entreesChainees(await precedent, utilisateur, actes);
      await Promise.all([ecriture, ecritureEnLot(db.journal.bulkAdd(entrees))]);
    } else await ecriture;
    return fiches;
  });
}

/** Deletes the records, leaves one tombstone per id given and journals the delete once. */
export async function supprimerFiches(
  table: string,
  ids: readonly string[],
  utilisateur: string,
): Promise<number> {
  if (ids.length === 0) return 0;
  const maintenant = maintenantIso();
  const cles = ids.map(String);
  const db = base();
  const store = db.storeModule(table);
  await db.transaction("rw", [store, db.journal, db.meta], async () => {
    await store.bulkDelete(cles);
    const stockee = await db.meta.get(CLE_TOMBSTONES);
    const nouveaux: Tombstone[] = cles.map((id) => ({
      table,
      id,
      deleted_at: maintenant,
      deleted_by: utilisateur,
    }));
    const liste = fusionnerTombstones(lireListeTombstones(stockee?.valeur), nouveaux);
    await db.meta.put({ cle: CLE_TOMBSTONES, valeur: liste });
    await ajouterAuJournal(db.journal, utilisateur, "SUPPRESSION_GROUPEE", table, `nb=${ids.length}`);
  });
  return ids.length;
}

export async function lireTombstones(): Promise<Tombstone[]> {
  const stockee = await base().meta.get(CLE_TOMBSTONES);
  return lireListeTombstones(stockee?.valeur);
}

/** Every module table read whole, training and example records included. */
export async function lireTablesModules(): Promise<Record<string, Record<string, unknown>[]>> {
  const tables: Record<string, Record<string, unknown>[]> = {};
  for (const m of MODULES) tables[m.table] = await lireStore(m.table);
  return tables;
}
