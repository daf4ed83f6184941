// CSV import: the file read and decoded, then its lines written through the caller's save path in
// batches, in file order, yielding to the page between batches so that the progress moves and a
// large file never freezes the screen.
import { avecCause } from "../lib/echec";
import type { DefinitionModule, Valeurs } from "../modules/types";
import { completerLigne, MESSAGE_CSV_ILLISIBLE, messageCsvInterrompu } from "./csv";
import { decoderCsv, type EncodageCsv } from "./csv-decodage";

/**
 * Saves lines in order and answers each: a refused line is skipped. Rejects only when nothing of
 * the lines was saved (a local batch is one transaction), so that they may be tried again in parts.
 */
export type CheminEnregistrement = (
  table: string,
  liste: readonly Valeurs[],
) => Promise<readonly { readonly ok: boolean }[]>;

/** Larger files are refused before they are read: a practice's lists stay far below. */
export const TAILLE_MAX_CSV = 20 * 1024 * 1024;
export const MESSAGE_CSV_TROP_GROS =
  "Ce fichier CSV dépasse 20 Mo : découpez-le en plusieurs fichiers avant de l'importer.";

/** A file's text, decoded from its bytes, or the message that says why it cannot be read. */
export async function lireFichierCsv(
  fichier: Blob,
): Promise<{ ok: true; texte: string; encodage: EncodageCsv } | { ok: false; message: string }> {
  if (fichier.size > TAILLE_MAX_CSV) return { ok: false, message: MESSAGE_CSV_TROP_GROS };
  try {
    const decode = decoderCsv(new Uint8Array(await fichier.arrayBuffer()));
    return decode ? { ok: true, ...decode } : { ok: false, message: MESSAGE_CSV_ILLISIBLE };
  } catch (e) {
    return avecCause({ ok: false, message: MESSAGE_CSV_ILLISIBLE }, e);
  }
}

export interface LigneAImporter {
  readonly valeurs: Valeurs;
  /** Row in the file, named when the import stops there. */
  readonly rang: number;
}

export interface OptionsEcriture {
  readonly enregistrer: CheminEnregistrement;
  readonly onProgression?: (faites: number, total: number) => void;
  readonly maintenant?: () => Date;
  /** Lines per batch; by default the size follows the measured speed (see `tailleSuivante`). */
  readonly lot?: number;
  /** The first and smallest batch of the measured sizing. */
  readonly premierLot?: number;
  /** Milliseconds, for the batch sizing. */
  readonly horloge?: () => number;
}

export interface ResultatImport {
  readonly ok: boolean;
  readonly importees: number;
  readonly message: string;
}

/**
 * Batch sizing: the first batch is a few hundred lines, so that the progress moves within a fraction
 * of a second; the next ones take about `DUREE_LOT_MS` at the speed measured so far. A batch's fixed
 * cost (one transaction flushed to disk, one read of the journal's last entry) is then paid about
 * twice a second whatever the size of the file, and a thousand lines go in two transactions.
 * Batches stay below `LOT_MAX`: one very large transaction was slower per line than two halves.
 */
export const PREMIER_LOT = 200;
export const LOT_MAX = 1000;
export const DUREE_LOT_MS = 500;

export function tailleSuivante(lignesFaites: number, dureeMs: number, premier = PREMIER_LOT): number {
  if (lignesFaites <= 0) return premier;
  const parLigne = Math.max(dureeMs, 1) / lignesFaites;
  return Math.min(LOT_MAX, Math.max(premier, Math.round(DUREE_LOT_MS / parLigne)));
}

/** First batch towards the principal device, where each line is one request over the network. */
export const PREMIER_LOT_DISTANT = 20;

const ceder = (): Promise<void> => new Promise((r) => setTimeout(r, 0));
const compterReussies = (reponses: readonly { readonly ok: boolean }[]): number =>
  reponses.filter((r) => r.ok).length;

/**
 * Saves a batch. When it fails as a whole, nothing of it was saved: its first half is then tried,
 * and so on down to the failing line, so that every line before it is saved with a few
 * transactions rather than one per line. `echec` is the failing line's place in the batch.
 */
async function enregistrerLot(
  enregistrer: CheminEnregistrement,
  table: string,
  lot: readonly Valeurs[],
): Promise<{ reussies: number; echec?: number }> {
  try {
    return { reussies: compterReussies(await enregistrer(table, lot)) };
  } catch {
    if (lot.length === 1) return { reussies: 0, echec: 0 };
  }
  const milieu = Math.ceil(lot.length / 2);
  const debut = await enregistrerLot(enregistrer, table, lot.slice(0, milieu));
  if (debut.echec !== undefined) return debut;
  const fin = await enregistrerLot(enregistrer, table, lot.slice(milieu));
  return {
    reussies: debut.reussies + fin.reussies,
    echec: fin.echec === undefined ? undefined : milieu + fin.echec,
  };
}

/**
 * Writes the lines as new records, in order, each completed with its automatic and computed values.
 * A line refused by the save path is skipped; a failing save stops the import, and the lines before
 * it stay saved.
 */
export async function ecrireLignesCsv(
  module: DefinitionModule,
  lignes: readonly LigneAImporter[],
  options: OptionsEcriture,
): Promise<ResultatImport> {
  const total = lignes.length;
  const horloge = options.horloge ?? (() => performance.now());
  const instant = options.maintenant?.() ?? new Date();
  const completer = (l: Valeurs) => completerLigne(module, l, options.maintenant?.() ?? instant);
  let importees = 0;
  let debut = 0;
  let duree = 0;
  options.onProgression?.(0, total);
  while (debut < total) {
    const taille = Math.max(1, options.lot ?? tailleSuivante(debut, duree, options.premierLot));
    const tranche = lignes.slice(debut, debut + taille);
    const depart = horloge();
    const lot: Valeurs[] = [];
    // A line that cannot even be completed stops the import after the lines before it are saved.
    let echec: number | undefined;
    for (const ligne of tranche) {
      try {
        lot.push(completer(ligne.valeurs));
      } catch {
        echec = lot.length;
        break;
      }
    }
    if (lot.length > 0) {
      const r = await enregistrerLot(options.enregistrer, module.table, lot);
      importees += r.reussies;
      echec = r.echec ?? echec;
    }
    if (echec !== undefined) {
      return { ok: false, importees, message: messageCsvInterrompu(tranche[echec]?.rang ?? 0, importees) };
    }
    duree += horloge() - depart;
    debut += tranche.length;
    options.onProgression?.(debut, total);
    if (debut < total) await ceder();
  }
  return { ok: true, importees, message: messageImportTermine(importees) };
}

export const messageImportTermine = (importees: number): string =>
  `${importees} ligne(s) importée(s) depuis le fichier CSV.`;
