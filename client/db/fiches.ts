import { nouvelUuid } from "../lib/uuid";
import type { Fiche, Valeurs } from "../modules/types";
import { maintenantIso } from "./horloge";
import { ajouterAuJournal } from "./journal";
import { base } from "./schema";
import { fusionnerTombstones, lireListeTombstones, retirerTombstone } from "./tombstones";
import type { Tombstone } from "./types";

export const CLE_TOMBSTONES = "tombstones_sync";

const texteOuNouveau = (v: unknown): string =>
  v === undefined || v === null || v === "" ? nouvelUuid() : String(v);

/** A write never removes a member: a value left undefined keeps the stored one. */
const sansIndefinis = (valeurs: Valeurs): Valeurs =>
  Object.fromEntries(Object.entries(valeurs).filter(([, v]) => v !== undefined));

/**
 * The one write path of a record: versioned, idempotent on `op_uuid`, lifts the record's
 * tombstone and journals the change, all in one transaction. Training writes neither journal
 * nor lift tombstones.
 */
export async function enregistrerFiche(
  table: string,
  valeurs: Valeurs,
  utilisateur: string,
  formation = false,
): Promise<Fiche> {
  const maintenant = maintenantIso();
  const id = texteOuNouveau(valeurs.id);
  const opUuid = texteOuNouveau(valeurs.op_uuid);
  const db = base();
  const store = db.storeModule(table);
  return db.transaction("rw", [store, db.journal, db.meta], async () => {
    const existante = await store.get(id);
    if (existante && existante.op_uuid === opUuid) return existante;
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
    await store.put(fiche);
    if (!formation) {
      const stockee = await db.meta.get(CLE_TOMBSTONES);
      // A stored value that is not a list is left as it is; the next delete replaces it.
      if (Array.isArray(stockee?.valeur)) {
        const liste = lireListeTombstones(stockee.valeur);
        const restante = retirerTombstone(liste, table, id);
        if (restante.length !== liste.length) {
          await db.meta.put({ cle: CLE_TOMBSTONES, valeur: restante });
        }
      }
      await ajouterAuJournal(
        db.journal,
        utilisateur,
        existante ? "MODIFICATION" : "CREATION",
        `${table}:${id}`,
        `version=${version}`,
      );
    }
    return fiche;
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
