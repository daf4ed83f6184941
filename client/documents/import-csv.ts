// CSV import: one record write per line through the caller's save path, yielding to the page
// between lines so that a large file never freezes the screen.
import type { DefinitionModule, Valeurs } from "../modules/types";
import { analyserCsv, completerLigne, MESSAGE_CSV_ILLISIBLE, MESSAGE_CSV_LECTEUR } from "./csv";

export type CheminEnregistrement = (table: string, valeurs: Valeurs) => Promise<{ ok: boolean }>;

export interface OptionsImport {
  readonly peutEcrire: boolean;
  readonly enregistrer: CheminEnregistrement;
  readonly onProgression?: (faites: number, total: number) => void;
  readonly maintenant?: () => Date;
}

/** Lines written between two yields to the event loop. */
const LOT = 25;
const ceder = (): Promise<void> => new Promise((r) => setTimeout(r, 0));

export async function importerTexteCsv(
  module: DefinitionModule,
  lireTexte: () => Promise<string>,
  options: OptionsImport,
): Promise<{ ok: boolean; importees: number; message: string }> {
  if (!options.peutEcrire) return { ok: false, importees: 0, message: MESSAGE_CSV_LECTEUR };
  let importees = 0;
  try {
    const analyse = analyserCsv(module, await lireTexte());
    if (!analyse.ok) return { ok: false, importees: 0, message: analyse.message };
    const total = analyse.lignes.length;
    options.onProgression?.(0, total);
    for (let i = 0; i < total; i += 1) {
      const valeurs = completerLigne(module, analyse.lignes[i]!, options.maintenant?.() ?? new Date());
      const r = await options.enregistrer(module.table, valeurs);
      if (r.ok) importees += 1;
      if ((i + 1) % LOT === 0 || i + 1 === total) {
        options.onProgression?.(i + 1, total);
        await ceder();
      }
    }
  } catch {
    return { ok: false, importees, message: MESSAGE_CSV_ILLISIBLE };
  }
  return { ok: true, importees, message: `${importees} ligne(s) importée(s) depuis le fichier CSV.` };
}
