// Backup export and restore against the local database, and the dialog's submit steps.
import { base64DepuisTexte } from "../documents/base64";
import { enregistrerFichier, type ResultatEnregistrement } from "../documents/sortie-fichier";
import { lireTablesModules } from "../db/fiches";
import { ajouterAuJournal } from "../db/journal";
import { base } from "../db/schema";
import { avecCause } from "../lib/echec";
import { MODULES } from "../modules/modules";
import { chiffrerSauvegarde, dechiffrerSauvegarde } from "./chiffrement";
import {
  MESSAGE_ECHEC_SAUVEGARDE,
  MESSAGE_PHRASE_COURTE,
  MESSAGE_RESTAURATION_IMPOSSIBLE,
  MIME_JSON,
  PREFIXE_SAUVEGARDE_CREEE,
  construireContenu,
  lireContenuSauvegarde,
  messageRestauration,
  nomFichierSauvegarde,
  phraseAcceptable,
  serialiserEnveloppe,
  type BilanRestauration,
  type ContenuLu,
} from "./sauvegarde";

export type Enregistreur = (
  nomFichier: string,
  mime: string,
  base64: string,
  ouvrirApres?: boolean,
) => Promise<ResultatEnregistrement>;

export { lireTablesModules };

/**
 * Replaces the module tables present in the content and the stored profile, and journals the
 * restore. Every record is checked before the first write, and the writes are one transaction
 * over the five tables, `parametres` and `journal`: a restore is applied whole or not at all.
 */
export async function restaurerSauvegarde(contenu: unknown, utilisateur: string): Promise<BilanRestauration> {
  return ecrireRestauration(lireContenuSauvegarde(contenu), utilisateur);
}

async function ecrireRestauration(contenu: ContenuLu, utilisateur: string): Promise<BilanRestauration> {
  const db = base();
  const stores = MODULES.map((m) => db.storeModule(m.table));
  return db.transaction("rw", [...stores, db.parametres, db.journal], async () => {
    let tablesRestaurees = 0;
    let lignesRestaurees = 0;
    for (const { table, fiches } of contenu.tables) {
      const store = stores[MODULES.findIndex((m) => m.table === table)];
      if (!store) continue;
      await store.clear();
      await store.bulkPut(fiches as unknown as Parameters<typeof store.bulkPut>[0]);
      tablesRestaurees += 1;
      lignesRestaurees += fiches.length;
    }
    const { structure } = contenu;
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
  | { readonly ok: false; readonly erreur: string; readonly annule?: true };

/** The steps of an export, as the dialog names them while it works. */
export type EtapeExport = "lecture" | "chiffrement" | "enregistrement";

/**
 * Export: content from the profile as the client holds it (unsaved edits included) and every
 * table, encrypted and handed to the file output routine. The dialog closes whatever the
 * routine answers; only a failure before the hand-over keeps it open.
 */
export async function exporterSauvegarde(
  structure: unknown,
  phrase: string,
  options: {
    enregistrer?: Enregistreur;
    maintenant?: () => number;
    /** Told each step as it starts. */
    etape?: (etape: EtapeExport) => void;
    /** Asked before the file is handed over: false once the user has cancelled. */
    continuer?: () => boolean;
  } = {},
): Promise<IssueDialogue> {
  if (!phraseAcceptable(phrase)) return { ok: false, erreur: MESSAGE_PHRASE_COURTE };
  const enregistrer = options.enregistrer ?? enregistrerFichier;
  const ms = (options.maintenant ?? Date.now)();
  let resultat: ResultatEnregistrement;
  try {
    options.etape?.("lecture");
    const contenu = construireContenu(structure, await lireTablesModules(), ms);
    options.etape?.("chiffrement");
    const texte = serialiserEnveloppe(await chiffrerSauvegarde(contenu, phrase));
    if (options.continuer && !options.continuer()) return { ok: false, erreur: "", annule: true };
    options.etape?.("enregistrement");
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
 * First half of a restore: parse, decrypt and check every record; nothing is written. Every
 * failure reads the same to the user, so the message says nothing about which step failed.
 */
export async function dechiffrerFichierSauvegarde(
  fichierTexte: string,
  phrase: string,
): Promise<
  { readonly ok: true; readonly contenu: ContenuLu } | { readonly ok: false; readonly erreur: string }
> {
  if (!phraseAcceptable(phrase)) return { ok: false, erreur: MESSAGE_PHRASE_COURTE };
  try {
    const clair = await dechiffrerSauvegarde(JSON.parse(fichierTexte) as unknown, phrase);
    return { ok: true, contenu: lireContenuSauvegarde(clair) };
  } catch (e) {
    return avecCause({ ok: false, erreur: MESSAGE_RESTAURATION_IMPOSSIBLE }, e);
  }
}

/** Second half, once the user has confirmed: the writes, in one transaction. */
export async function restaurerContenu(contenu: ContenuLu, utilisateur: string): Promise<IssueDialogue> {
  try {
    const bilan = await ecrireRestauration(contenu, utilisateur || "proprietaire");
    return bilan.structure
      ? { ok: true, message: messageRestauration(bilan), structure: bilan.structure }
      : { ok: true, message: messageRestauration(bilan) };
  } catch (e) {
    return avecCause({ ok: false, erreur: MESSAGE_RESTAURATION_IMPOSSIBLE }, e);
  }
}

/** Both halves without a confirmation in between. */
export async function importerSauvegarde(
  fichierTexte: string,
  phrase: string,
  utilisateur: string,
): Promise<IssueDialogue> {
  const lu = await dechiffrerFichierSauvegarde(fichierTexte, phrase);
  return lu.ok ? restaurerContenu(lu.contenu, utilisateur) : lu;
}
