// CSV import: one record write per line through the caller's save path, yielding to the page
// between batches so that a large file never freezes the screen.
import type { DefinitionModule, Valeurs } from "../modules/types";
import { analyserCsv, completerLigne, MESSAGE_CSV_ILLISIBLE, MESSAGE_CSV_LECTEUR } from "./csv";

export type CheminEnregistrement = (table: string, valeurs: Valeurs) => Promise<{ ok: boolean }>;

export interface OptionsImport {
  readonly peutEcrire: boolean;
  readonly enregistrer: CheminEnregistrement;
  readonly onProgression?: (faites: number, total: number) => void;
  /**
   * Runs the writes of one batch; the local path commits a batch in one transaction so that the
   * disk is flushed once per batch rather than once per line. Without it each write stands alone.
   */
  readonly lot?: (ecritures: () => Promise<void>) => Promise<void>;
  readonly maintenant?: () => Date;
}

/** Lines queued together between two yields to the event loop. */
const LOT = 25;
const ceder = (): Promise<void> => new Promise((r) => setTimeout(r, 0));

export async function importerTexteCsv(
  module: DefinitionModule,
  lireTexte: () => Promise<string>,
  options: OptionsImport,
): Promise<{ ok: boolean; importees: number; message: string }> {
  if (!options.peutEcrire) return { ok: false, importees: 0, message: MESSAGE_CSV_LECTEUR };
  let importees = 0;
  // Lines of the running batch already written; they stay only when the batch is not one transaction.
  let reussies = 0;
  try {
    const analyse = analyserCsv(module, await lireTexte());
    if (!analyse.ok) return { ok: false, importees: 0, message: analyse.message };
    const total = analyse.lignes.length;
    options.onProgression?.(0, total);
    const instant = options.maintenant?.() ?? new Date();
    const lot = options.lot ?? ((ecritures) => ecritures());
    for (let debut = 0; debut < total; debut += LOT) {
      const lignes = analyse.lignes.slice(debut, debut + LOT);
      // One after the other, in file order: each write chains its journal entry on the previous one.
      await lot(async () => {
        reussies = 0;
        for (const ligne of lignes) {
          const valeurs = completerLigne(module, ligne, options.maintenant?.() ?? instant);
          if ((await options.enregistrer(module.table, valeurs)).ok) reussies += 1;
        }
      });
      importees += reussies;
      reussies = 0;
      options.onProgression?.(Math.min(debut + LOT, total), total);
      await ceder();
    }
  } catch {
    return { ok: false, importees: importees + (options.lot ? 0 : reussies), message: MESSAGE_CSV_ILLISIBLE };
  }
  return { ok: true, importees, message: `${importees} ligne(s) importée(s) depuis le fichier CSV.` };
}
