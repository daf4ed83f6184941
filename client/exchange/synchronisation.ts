// Sync package export and import, incoming deletion markers and conflict resolution on the database.
import { base64DepuisTexte } from "../documents/base64";
import { enregistrerFichier } from "../documents/sortie-fichier";
import { CLE_TOMBSTONES, lireTablesModules, lireTombstones } from "../db/fiches";
import { maintenantIso } from "../db/horloge";
import { ajouterAuJournal } from "../db/journal";
import { base } from "../db/schema";
import { fusionnerTombstones as fusionnerListes, lireListeTombstones } from "../db/tombstones";
import type { Tombstone } from "../db/types";
import { avecCause } from "../lib/echec";
import { nouvelUuid } from "../lib/uuid";
import { versionDe } from "../lib/version-enregistrement";
import { MODULES, TABLES_MODULES } from "../modules/modules";
import type { Enregistreur } from "./operations-sauvegarde";
import {
  MESSAGE_PAQUET_INVALIDE,
  construirePaquet,
  fusionnerEnregistrements,
  lirePaquet,
  messageConflitResolu,
  messageExportPaquet,
  messageImportPaquet,
  nomFichierPaquet,
  serialiserPaquet,
  type ChoixConflit,
  type Conflit,
} from "./paquet";
import { MIME_JSON } from "./sauvegarde";

/** Builds the package of this device and hands it to the file output routine. No journal entry. */
export async function exporterPaquet(
  appareilEmetteur: string,
  options: { enregistrer?: Enregistreur; maintenant?: () => number } = {},
): Promise<{ ok: boolean; message: string }> {
  const ms = (options.maintenant ?? Date.now)();
  const tables = await lireTablesModules();
  const tombstones = await lireTombstones();
  const paquet = construirePaquet(appareilEmetteur, tables, tombstones, ms);
  const r = await (options.enregistrer ?? enregistrerFichier)(
    nomFichierPaquet(ms),
    MIME_JSON,
    base64DepuisTexte(serialiserPaquet(paquet)),
    false,
  );
  return { ok: r.ok, message: r.ok ? messageExportPaquet(tombstones.length, r.message) : r.message };
}

/** Merges markers into the stored list (same key keeps its place, newest 2000 kept) and returns it. */
export async function fusionnerTombstones(liste: readonly Tombstone[]): Promise<Tombstone[]> {
  const db = base();
  return db.transaction("rw", db.meta, async () => {
    const stockee = await db.meta.get(CLE_TOMBSTONES);
    const fusion = fusionnerListes(lireListeTombstones(stockee?.valeur), liste);
    await db.meta.put({ cle: CLE_TOMBSTONES, valeur: fusion });
    return fusion;
  });
}

type Base = ReturnType<typeof base>;
type StoresModules = ReturnType<Base["storeModule"]>[];

const storesModules = (db: Base): StoresModules => MODULES.map((m) => db.storeModule(m.table));

/** The markers' work inside a transaction that already holds the five tables, `meta` and `journal`. */
async function appliquerMarqueurs(
  db: Base,
  stores: StoresModules,
  liste: readonly Tombstone[],
  utilisateur: string,
): Promise<number> {
  let supprimes = 0;
  for (const t of liste) {
    const store = stores[TABLES_MODULES.indexOf(t.table)];
    if (!store || !t.id) continue;
    if ((await store.get(t.id)) !== undefined) {
      await store.delete(t.id);
      supprimes += 1;
    }
  }
  const stockee = await db.meta.get(CLE_TOMBSTONES);
  await db.meta.put({
    cle: CLE_TOMBSTONES,
    valeur: fusionnerListes(lireListeTombstones(stockee?.valeur), liste),
  });
  if (supprimes > 0) {
    await ajouterAuJournal(db.journal, utilisateur, "SYNC_TOMBSTONES", "sync_locale", `nb=${supprimes}`);
  }
  return supprimes;
}

/**
 * Deletes the local records that the markers name (dates are not compared), merges the whole list
 * into the stored one and journals when something was deleted: one transaction, so a package's
 * deletions are applied and recorded together.
 */
export async function appliquerTombstones(liste: readonly Tombstone[], utilisateur: string): Promise<number> {
  if (liste.length === 0) return 0;
  const db = base();
  const stores = storesModules(db);
  return db.transaction("rw", [...stores, db.meta, db.journal], () =>
    appliquerMarqueurs(db, stores, liste, utilisateur),
  );
}

export interface IssueImport {
  ok: boolean;
  message: string;
  conflits: Conflit[];
}

/**
 * Imports a package's text: markers first, then each module merged by version. Records are stored
 * as they came, with no journal entry each and no change to the markers. The whole file is read
 * and checked before the first write, and the writes are one transaction: a package reported
 * invalid has applied nothing.
 */
export async function importerPaquet(texte: string, utilisateur: string): Promise<IssueImport> {
  try {
    const paquet = lirePaquet(JSON.parse(texte) as unknown);
    const db = base();
    const stores = storesModules(db);
    return await db.transaction("rw", [...stores, db.meta, db.journal], async () => {
      const conflits: Conflit[] = [];
      const supprimes =
        paquet.tombstones.length > 0
          ? await appliquerMarqueurs(db, stores, paquet.tombstones, utilisateur || "proprietaire")
          : 0;
      let ajoutes = 0;
      let remplaces = 0;
      for (const { table, fiches } of paquet.tables) {
        const store = stores[TABLES_MODULES.indexOf(table)];
        if (!store) continue;
        const locales = (await store.toArray()) as unknown as Record<string, unknown>[];
        const fusion = fusionnerEnregistrements(locales, fiches, table);
        type Lot = Parameters<typeof store.bulkPut>[0];
        if (fusion.ajoutes.length) await store.bulkPut(fusion.ajoutes as unknown as Lot);
        if (fusion.remplaces.length) await store.bulkPut(fusion.remplaces as unknown as Lot);
        ajoutes += fusion.ajoutes.length;
        remplaces += fusion.remplaces.length;
        conflits.push(...fusion.conflits);
      }
      return {
        ok: true,
        message: messageImportPaquet({ ajoutes, remplaces, supprimes, conflits: conflits.length }),
        conflits,
      };
    });
  } catch (e) {
    // The queue only takes the conflicts of an import that went through.
    return avecCause({ ok: false, message: MESSAGE_PAQUET_INVALIDE, conflits: [] }, e);
  }
}

/**
 * Stores the chosen side with a version above both sides and above what is stored now (the
 * record may have been edited while the dialog waited), a new `op_uuid`, and journals the choice.
 */
export async function resoudreConflit(
  conflit: Conflit,
  choix: ChoixConflit,
  utilisateur: string,
): Promise<{ version: number; message: string }> {
  const db = base();
  const store = db.storeModule(conflit.table);
  const choisie = choix === "local" ? conflit.local : conflit.distant;
  const version = await db.transaction("rw", [store, db.journal], async () => {
    const stockee = await store.get(conflit.id);
    const plafond = Math.max(versionDe(conflit.local), versionDe(conflit.distant));
    const nouvelle = Math.max(plafond, stockee ? versionDe(stockee) : 0) + 1;
    await store.put({
      ...choisie,
      id: conflit.id,
      version_enregistrement: nouvelle,
      op_uuid: nouvelUuid(),
      modifie_le: maintenantIso(),
    } as Parameters<typeof store.put>[0]);
    await ajouterAuJournal(
      db.journal,
      utilisateur || "proprietaire",
      choix === "local" ? "CONFLIT_RESOLU_LOCAL" : "CONFLIT_RESOLU_DISTANT",
      `${conflit.table}:${conflit.id}`,
      `version=${nouvelle}`,
    );
    return nouvelle;
  });
  return { version, message: messageConflitResolu(conflit.id, choix) };
}
