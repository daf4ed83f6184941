// The principal device's data as the LAN server needs it, in one JSON text.
import { lireInvitationsStockees } from "../accounts/equipe";
import { CLE_TOMBSTONES } from "../db/fiches";
import { base } from "../db/schema";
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
