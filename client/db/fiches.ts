import { nouvelUuid } from "../lib/uuid";
import { MODULES } from "../modules/modules";
import type { Fiche, Valeurs } from "../modules/types";
import { maintenantIso } from "./horloge";
import { ajouterAuJournalLot, entreesChainees, hashPrecedent, type ActeJournal } from "./journal";
import { ecritureEnLot } from "./lot";
import { base } from "./schema";
import { lireStore } from "./stores";
import { MAX_TOMBSTONES, cleTombstone, lireListeTombstones } from "./tombstones";
import type { Tombstone } from "./types";

export const CLE_TOMBSTONES = "tombstones_sync";

const vide = (v: unknown): boolean => v === undefined || v === null || v === "";
const texteOuNouveau = (v: unknown): string => (vide(v) ? nouvelUuid() : String(v));

/** A write never removes a member: a value left undefined keeps the stored one. */
const sansIndefinis = (valeurs: Valeurs): Valeurs =>
  Object.fromEntries(Object.entries(valeurs).filter(([, v]) => v !== undefined));

/** `meta` key of the collaborators' changes applied here and not yet confirmed to the host. */
export const CLE_OPERATIONS_APPLIQUEES = "operations_wifi_appliquees";
/**
 * Bound of that list, oldest dropped first. It holds only changes stored since the last confirmation
 * the host accepted, so it stays near one cycle's worth; the bound guards against a host that never
 * confirms.
 */
export const MAX_OPERATIONS_APPLIQUEES = 10_000;

/**
 * One change for the write path. `operation`, when given, names a change received from elsewhere
 * (a collaborator's `op_uuid`): it is applied at most once, and recorded as applied in the same
 * transaction as the write it makes.
 */
export type OperationFiche =
  | {
      readonly type: "upsert";
      readonly table: string;
      readonly valeurs: Valeurs;
      readonly utilisateur: string;
      readonly operation?: string;
    }
  | {
      readonly type: "delete";
      readonly table: string;
      readonly ids: readonly string[];
      readonly utilisateur: string;
      readonly operation?: string;
    };

/**
 * What became of one change: an upsert gives the record as stored (`appliquee` false when it already
 * carried that `op_uuid`); a received change already applied is left out.
 */
export type ResultatOperation =
  | { readonly type: "upsert"; readonly fiche: Fiche; readonly appliquee: boolean }
  | { readonly type: "delete"; readonly nombre: number }
  | { readonly type: "deja-appliquee" };

const lireTextes = (v: unknown): string[] =>
  Array.isArray(v) ? v.filter((x): x is string => typeof x === "string") : [];

/**
 * The one write path of records: each upsert versioned, idempotent on `op_uuid`, its tombstone lifted
 * and its change journaled; each delete leaving a tombstone per id and one journal entry. The list is
 * applied in order, across any module tables, in one transaction, so that a failure stores nothing of
 * it, and with one read of the records it names, of the tombstones and of the journal's last entry.
 * Training writes neither journal nor touch tombstones.
 */
export async function ecrireOperations(
  operations: readonly OperationFiche[],
  formation = false,
): Promise<ResultatOperation[]> {
  if (operations.length === 0) return [];
  const db = base();
  const tables = [...new Set(operations.map((o) => o.table))];
  const stores = new Map(tables.map((t) => [t, db.storeModule(t)]));
  const maintenantDebut = maintenantIso();
  const preparees = operations.map((o) =>
    o.type === "upsert"
      ? { ...o, id: texteOuNouveau(o.valeurs.id), opUuid: texteOuNouveau(o.valeurs.op_uuid) }
      : { ...o, ids: o.ids.map(String) },
  );
  const suivies = operations.some((o) => o.operation !== undefined);
  return db.transaction("rw", [...stores.values(), db.journal, db.meta], async () => {
    const appliquees = suivies ? lireTextes((await db.meta.get(CLE_OPERATIONS_APPLIQUEES))?.valeur) : [];
    const dejaAppliquees = new Set(appliquees);
    const nouvellesAppliquees: string[] = [];
    // Per table: each record as it stands so far (undefined: none), starting from the stored ones.
    // Only given ids are looked up: a new UUID cannot name a stored record.
    const courantes = new Map<string, Map<string, Fiche | undefined>>();
    for (const [table, store] of stores) {
      const ids = [
        ...new Set(
          preparees.flatMap((o) =>
            o.table === table && o.type === "upsert" && !vide(o.valeurs.id) ? [o.id] : [],
          ),
        ),
      ];
      const lues = ids.length > 0 ? await store.bulkGet(ids) : [];
      courantes.set(table, new Map(ids.map((id, i) => [id, lues[i]])));
    }
    // Per table, what to store: a record, or null for a delete.
    const aEcrire = new Map<string, Map<string, Fiche | null>>(tables.map((t) => [t, new Map()]));
    const marques: ({ retirer: string } | { poser: Tombstone })[] = [];
    const actes: ActeJournal[] = [];

    const resultats = preparees.map((o): ResultatOperation => {
      const recue = o.operation;
      if (recue !== undefined && dejaAppliquees.has(recue)) return { type: "deja-appliquee" };
      if (recue !== undefined) {
        dejaAppliquees.add(recue);
        nouvellesAppliquees.push(recue);
      }
      const etat = courantes.get(o.table)!;
      const ecritures = aEcrire.get(o.table)!;
      if (o.type === "delete") {
        for (const id of o.ids) {
          etat.set(id, undefined);
          ecritures.set(id, null);
          marques.push({
            poser: { table: o.table, id, deleted_at: maintenantDebut, deleted_by: o.utilisateur },
          });
        }
        actes.push({
          action: "SUPPRESSION_GROUPEE",
          cible: o.table,
          details: `nb=${o.ids.length}`,
          utilisateur: o.utilisateur,
        });
        return { type: "delete", nombre: o.ids.length };
      }
      const { id, opUuid } = o;
      const existante = etat.get(id);
      if (existante && existante.op_uuid === opUuid)
        return { type: "upsert", fiche: existante, appliquee: false };
      const maintenant = maintenantIso();
      const versionPrecedente = Number(existante?.version_enregistrement);
      const version = (Number.isFinite(versionPrecedente) ? versionPrecedente : 0) + 1;
      const fiche: Fiche = {
        ...existante,
        ...sansIndefinis(o.valeurs),
        id,
        op_uuid: opUuid,
        version_enregistrement: version,
        cree_le: typeof existante?.cree_le === "string" ? existante.cree_le : maintenant,
        modifie_le: maintenant,
        est_formation: formation,
      };
      etat.set(id, fiche);
      ecritures.set(id, fiche);
      if (!formation) {
        marques.push({ retirer: cleTombstone({ table: o.table, id }) });
        actes.push({
          action: existante ? "MODIFICATION" : "CREATION",
          cible: `${o.table}:${id}`,
          details: `version=${version}`,
          utilisateur: o.utilisateur,
        });
      }
      return { type: "upsert", fiche, appliquee: true };
    });

    for (const [table, ecritures] of aEcrire) {
      if (ecritures.size === 0) continue;
      const store = stores.get(table)!;
      const supprimes = [...ecritures].flatMap(([id, f]) => (f === null ? [id] : []));
      const fiches = [...ecritures.values()].filter((f): f is Fiche => f !== null);
      if (supprimes.length > 0) await store.bulkDelete(supprimes);
      if (fiches.length > 0) await ecritureEnLot(store.bulkPut(fiches));
    }
    if (marques.length > 0) {
      const stockee = await db.meta.get(CLE_TOMBSTONES);
      const pose = marques.some((m) => "poser" in m);
      // A stored value that is not a list is left as it is by writes; a delete replaces it.
      if (pose || Array.isArray(stockee?.valeur)) {
        const liste = lireListeTombstones(stockee?.valeur);
        const carte = new Map(liste.map((t) => [cleTombstone(t), t]));
        let change = pose;
        for (const m of marques) {
          if ("poser" in m) carte.set(cleTombstone(m.poser), m.poser);
          else change = carte.delete(m.retirer) || change;
        }
        if (change) {
          const valeurs = [...carte.values()];
          await db.meta.put({
            cle: CLE_TOMBSTONES,
            valeur: valeurs.slice(Math.max(0, valeurs.length - MAX_TOMBSTONES)),
          });
        }
      }
    }
    await ajouterAuJournalLot(db.journal, "", actes);
    if (nouvellesAppliquees.length > 0) {
      const liste = [...appliquees, ...nouvellesAppliquees];
      await db.meta.put({
        cle: CLE_OPERATIONS_APPLIQUEES,
        valeur: liste.slice(Math.max(0, liste.length - MAX_OPERATIONS_APPLIQUEES)),
      });
    }
    return resultats;
  });
}

/** Writes records of one table through `ecrireOperations`; returns them as stored. */
export async function enregistrerFiches(
  table: string,
  liste: readonly Valeurs[],
  utilisateur: string,
  formation = false,
): Promise<Fiche[]> {
  const resultats = await ecrireOperations(
    liste.map((valeurs) => ({ type: "upsert", table, valeurs, utilisateur })),
    formation,
  );
  return resultats.flatMap((r) => (r.type === "upsert" ? [r.fiche] : []));
}

/** Writes one record through `ecrireOperations` and returns the stored record. */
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
  await ecrireOperations([{ type: "delete", table, ids, utilisateur }]);
  return ids.length;
}

/** The received changes applied here and not yet confirmed to their sender, oldest first. */
export async function lireOperationsAppliquees(): Promise<string[]> {
  return lireTextes((await base().meta.get(CLE_OPERATIONS_APPLIQUEES))?.valeur);
}

/** Forgets applied changes that their sender will not hand out again (it confirmed them). */
export async function oublierOperationsAppliquees(operations: readonly string[]): Promise<void> {
  if (operations.length === 0) return;
  const oubliees = new Set(operations);
  const db = base();
  await db.transaction("rw", db.meta, async () => {
    const liste = lireTextes((await db.meta.get(CLE_OPERATIONS_APPLIQUEES))?.valeur);
    const restante = liste.filter((o) => !oubliees.has(o));
    if (restante.length !== liste.length) {
      await db.meta.put({ cle: CLE_OPERATIONS_APPLIQUEES, valeur: restante });
    }
  });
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
