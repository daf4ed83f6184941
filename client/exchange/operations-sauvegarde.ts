// Backup export and restore against the local database, and the dialog's submit steps.
import { base64DepuisTexte } from "../documents/base64";
import { enregistrerFichier, type ResultatEnregistrement } from "../documents/sortie-fichier";
import { ajouterAuJournal } from "../db/journal";
import { base } from "../db/schema";
import { lireStore } from "../db/stores";
import { MODULES } from "../modules/modules";
import { chiffrerSauvegarde, dechiffrerSauvegarde } from "./chiffrement";
import {
  MESSAGE_ECHEC_SAUVEGARDE,
  MESSAGE_PHRASE_COURTE,
  MESSAGE_RESTAURATION_IMPOSSIBLE,
  MIME_JSON,
  PREFIXE_SAUVEGARDE_CREEE,
  construireContenu,
  estObjet,
  messageRestauration,
  nomFichierSauvegarde,
  phraseAcceptable,
  serialiserEnveloppe,
  type BilanRestauration,
} from "./sauvegarde";

export type Enregistreur = (
  nomFichier: string,
  mime: string,
  base64: string,
  ouvrirApres?: boolean,
) => Promise<ResultatEnregistrement>;

/** Every module table read whole, training and example records included. */
export async function lireTablesModules(): Promise<Record<string, unknown[]>> {
  const tables: Record<string, unknown[]> = {};
  for (const m of MODULES) tables[m.table] = await lireStore(m.table);
  return tables;
}

/**
 * Replaces the module tables present in the content and the stored profile, and journals the
 * restore. One transaction over the five tables, `parametres` and `journal`: a record that cannot
 * be stored undoes the whole restore instead of leaving a table emptied.
 */
export async function restaurerSauvegarde(contenu: unknown, utilisateur: string): Promise<BilanRestauration> {
  if (!estObjet(contenu)) throw new Error("Contenu de sauvegarde illisible.");
  const db = base();
  const stores = MODULES.map((m) => db.storeModule(m.table));
  return db.transaction("rw", [...stores, db.parametres, db.journal], async () => {
    let tablesRestaurees = 0;
    let lignesRestaurees = 0;
    for (const [i, m] of MODULES.entries()) {
      const fiches = contenu[m.table];
      if (!Array.isArray(fiches)) continue;
      const store = stores[i];
      if (!store) continue;
      await store.clear();
      await store.bulkPut(fiches);
      tablesRestaurees += 1;
      lignesRestaurees += fiches.length;
    }
    const structure = estObjet(contenu.structure) ? contenu.structure : undefined;
    if (structure) await db.parametres.put({ cle: "structure", valeur: structure });
    await ajouterAuJournal(
      db.journal,
      utilisateur,
      "RESTAURATION_SAUVEGARDE",
      "base_locale",
      `tables=${tablesRestaurees};lignes=${lignesRestaurees}`,
    );
    return structure
      ? { tablesRestaurees, lignesRestaurees, structure }
      : { tablesRestaurees, lignesRestaurees };
  });
}

export type IssueDialogue =
  | { readonly ok: true; readonly message: string; readonly structure?: Record<string, unknown> }
  | { readonly ok: false; readonly erreur: string };

/**
 * Export: content from the profile as the client holds it (unsaved edits included) and every
 * table, encrypted and handed to the file output routine. The dialog closes whatever the
 * routine answers; only a failure before the hand-over keeps it open.
 */
export async function exporterSauvegarde(
  structure: unknown,
  phrase: string,
  options: { enregistrer?: Enregistreur; maintenant?: () => number } = {},
): Promise<IssueDialogue> {
  if (!phraseAcceptable(phrase)) return { ok: false, erreur: MESSAGE_PHRASE_COURTE };
  const enregistrer = options.enregistrer ?? enregistrerFichier;
  const ms = (options.maintenant ?? Date.now)();
  let resultat: ResultatEnregistrement;
  try {
    const contenu = construireContenu(structure, await lireTablesModules(), ms);
    const texte = serialiserEnveloppe(await chiffrerSauvegarde(contenu, phrase));
    resultat = await enregistrer(nomFichierSauvegarde(ms), MIME_JSON, base64DepuisTexte(texte), false);
  } catch (e) {
    const message = e instanceof Error ? e.message : "";
    return { ok: false, erreur: message || MESSAGE_ECHEC_SAUVEGARDE };
  }
  return {
    ok: true,
    message: resultat.ok ? PREFIXE_SAUVEGARDE_CREEE + resultat.message : resultat.message,
  };
}

/**
 * Restore: parse, decrypt, then write. Nothing is written before decryption succeeds, and every
 * failure reads the same to the user, so the message says nothing about which step failed.
 */
export async function importerSauvegarde(
  fichierTexte: string,
  phrase: string,
  utilisateur: string,
): Promise<IssueDialogue> {
  if (!phraseAcceptable(phrase)) return { ok: false, erreur: MESSAGE_PHRASE_COURTE };
  try {
    const contenu = await dechiffrerSauvegarde(JSON.parse(fichierTexte) as unknown, phrase);
    const bilan = await restaurerSauvegarde(contenu, utilisateur || "proprietaire");
    return bilan.structure
      ? { ok: true, message: messageRestauration(bilan), structure: bilan.structure }
      : { ok: true, message: messageRestauration(bilan) };
  } catch {
    return { ok: false, erreur: MESSAGE_RESTAURATION_IMPOSSIBLE };
  }
}
