// CSV import: the lines go to the caller's save path in batches, in file order, yielding to the
// page between batches so that the progress moves and a large file never freezes the screen.
import type { DefinitionModule, Valeurs } from "../modules/types";
import {
  analyserCsv,
  completerLigne,
  MESSAGE_CSV_ILLISIBLE,
  MESSAGE_CSV_LECTEUR,
  messageCsvInterrompu,
} from "./csv";

/**
 * Saves lines in order and answers each: a refused line is skipped. Rejects only when nothing of
 * the lines was saved (a local batch is one transaction), so that they may be tried again one by one.
 */
export type CheminEnregistrement = (
  table: string,
  liste: readonly Valeurs[],
) => Promise<readonly { readonly ok: boolean }[]>;

export interface OptionsImport {
  readonly peutEcrire: boolean;
  readonly enregistrer: CheminEnregistrement;
  readonly onProgression?: (faites: number, total: number) => void;
  readonly maintenant?: () => Date;
  /** Lines per batch. */
  readonly lot?: number;
}

/**
 * Lines saved together: large enough that a batch's fixed cost (one transaction, one read of the
 * journal's last entry) fades, small enough that the progress moves several times a second.
 */
export const LOT_IMPORT = 200;
const ceder = (): Promise<void> => new Promise((r) => setTimeout(r, 0));
const compterReussies = (reponses: readonly { readonly ok: boolean }[]): number =>
  reponses.filter((r) => r.ok).length;

/**
 * Saves a batch. When it fails as a whole, nothing of it was saved: its lines are then saved one by
 * one up to the one that fails (`echec`, its place in the batch), so that every line before it stays.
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
  let reussies = 0;
  for (const [i, ligne] of lot.entries()) {
    try {
      reussies += compterReussies(await enregistrer(table, [ligne]));
    } catch {
      return { reussies, echec: i };
    }
  }
  return { reussies };
}

export async function importerTexteCsv(
  module: DefinitionModule,
  lireTexte: () => Promise<string>,
  options: OptionsImport,
): Promise<{ ok: boolean; importees: number; message: string }> {
  if (!options.peutEcrire) return { ok: false, importees: 0, message: MESSAGE_CSV_LECTEUR };
  let analyse: ReturnType<typeof analyserCsv>;
  try {
    analyse = analyserCsv(module, await lireTexte());
  } catch {
    return { ok: false, importees: 0, message: MESSAGE_CSV_ILLISIBLE };
  }
  if (!analyse.ok) return { ok: false, importees: 0, message: analyse.message };
  const { lignes, rangs } = analyse;
  const total = lignes.length;
  const taille = Math.max(1, options.lot ?? LOT_IMPORT);
  const instant = options.maintenant?.() ?? new Date();
  const completer = (l: Valeurs) => completerLigne(module, l, options.maintenant?.() ?? instant);
  let importees = 0;
  options.onProgression?.(0, total);
  for (let debut = 0; debut < total; debut += taille) {
    const lot: Valeurs[] = [];
    // A line that cannot even be completed stops the import after the lines before it are saved.
    let echec: number | undefined;
    for (const ligne of lignes.slice(debut, debut + taille)) {
      try {
        lot.push(completer(ligne));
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
      return { ok: false, importees, message: messageCsvInterrompu(rangs[debut + echec] ?? 0, importees) };
    }
    options.onProgression?.(Math.min(debut + taille, total), total);
    await ceder();
  }
  return { ok: true, importees, message: `${importees} ligne(s) importée(s) depuis le fichier CSV.` };
}
