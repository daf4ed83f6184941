// The principal device's data as the LAN server needs it, in one JSON text.
import { lireInvitationsStockees } from "../accounts/equipe";
import { CLE_TOMBSTONES } from "../db/fiches";
import { base } from "../db/schema";
import { surChangementBase } from "../db/surveillance";
import { lireListeTombstones } from "../db/tombstones";
import { IDENTITE } from "../lib/identite";
import { TABLES_MODULES } from "../modules/modules";
import { lireStructure, type Structure } from "../settings/profil";

/**
 * Accounts whole (the host checks hashes), invitations, every module table without its training
 * records (they never leave the device), deletion markers and the organisation profile: the stored
 * one over the defaults, else `structureEnMemoire`.
 */
export async function construireSnapshot(structureEnMemoire: Structure): Promise<string> {
  const db = base();
  const stockee = (await db.parametres.get("structure"))?.valeur;
  const tables: Record<string, unknown[]> = {};
  for (const table of TABLES_MODULES) {
    tables[table] = (await db.storeModule(table).toArray()).filter((f) => f.est_formation !== true);
  }
  return JSON.stringify({
    app_nom: IDENTITE.nom,
    app_version: IDENTITE.version,
    identifiant_paquet: IDENTITE.identifiantPaquet,
    structure: stockee === undefined ? structureEnMemoire : lireStructure(stockee),
    comptes: await db.comptes.toArray(),
    invitations: await lireInvitationsStockees(),
    tables,
    tombstones: lireListeTombstones((await db.meta.get(CLE_TOMBSTONES))?.valeur),
  });
}

/** The stores a snapshot is built from; a change to any other (the journal, training) leaves it as it is. */
export const STORES_SNAPSHOT: ReadonlySet<string> = new Set([
  "comptes",
  "parametres",
  "meta",
  ...TABLES_MODULES,
]);

/** A change to these stores calls for a fresh snapshot. */
export const changeLeSnapshot = (stores: ReadonlySet<string>): boolean =>
  [...stores].some((s) => STORES_SNAPSHOT.has(s));

export interface SourceSnapshot {
  /** The snapshot text: the last one built while neither the database nor the settings changed. */
  texte(structureEnMemoire: Structure): Promise<string>;
}

/** Counts the database changes that call for a fresh snapshot, from the first snapshot source on. */
let generation = 0;
let suivie = false;
function suivreGeneration(): void {
  if (suivie) return;
  suivie = true;
  surChangementBase((stores) => {
    if (changeLeSnapshot(stores)) generation++;
  });
}

/**
 * Snapshots for a cycle that pushes every 2 seconds: reading thousands of records and turning them
 * into text each time would cost far more than the exchange itself while nothing changes. A change
 * committed during a build makes the next call build again.
 */
export function creerSourceSnapshot(construire = construireSnapshot): SourceSnapshot {
  suivreGeneration();
  let cache: { generation: number; structure: Structure; texte: string } | null = null;
  return {
    async texte(structure) {
      if (cache && cache.generation === generation && cache.structure === structure) return cache.texte;
      const depart = generation;
      const texte = await construire(structure);
      cache = { generation: depart, structure, texte };
      return texte;
    },
  };
}
