// The collaborator's offline queue in local storage, and the working tables it is laid over.
// Pure logic: storage is handed in and every failure of it is tolerated.
import { essayerEcrireCle, lireCle, type StockageCles } from "../lib/stockage";
import type { Fiche } from "../modules/types";
import type { DemandeMutate } from "./contrat-lan";

export const CLE_FILE_HORS_LIGNE = "maveko-wifi-offline-queue";

/** Beyond this, an offline change is refused rather than risk a storage that silently drops it. */
export const TAILLE_MAX_FILE = 1000;

/**
 * A change made while the network was away. `compte_id` names the account that made it: a
 * browser shared by several people replays each person's changes only under their own session.
 */
export interface ChangementEnFile {
  readonly op_uuid: string;
  readonly type: "upsert" | "delete";
  readonly table: string;
  readonly record?: Fiche;
  readonly id?: string;
  readonly base_version?: number;
  readonly cree_le: string;
  readonly compte_id: string;
}

export type TablesTravail = Readonly<Record<string, readonly Fiche[]>>;

const texte = (v: unknown): string => (typeof v === "string" ? v : "");
const estObjet = (v: unknown): v is Record<string, unknown> =>
  typeof v === "object" && v !== null && !Array.isArray(v);

/** One stored element as a change, or null when it cannot be sent as one. */
function lireChangement(v: unknown): ChangementEnFile | null {
  if (!estObjet(v)) return null;
  const op_uuid = texte(v.op_uuid);
  const table = texte(v.table);
  if (!op_uuid || !table) return null;
  const commun = { op_uuid, table, cree_le: texte(v.cree_le), compte_id: texte(v.compte_id) };
  if (v.type === "upsert" && estObjet(v.record) && texte(v.record.id)) {
    const base = Number(v.base_version);
    return {
      ...commun,
      type: "upsert",
      record: v.record as Fiche,
      ...(Number.isInteger(base) && base >= 0 ? { base_version: base } : {}),
    };
  }
  if (v.type === "delete" && texte(v.id)) return { ...commun, type: "delete", id: texte(v.id) };
  return null;
}

/** The stored queue, oldest first; unreadable storage or elements count as absent. */
export function lireFile(stockage: StockageCles | undefined): ChangementEnFile[] {
  const brut = lireCle(stockage, CLE_FILE_HORS_LIGNE);
  if (!brut) return [];
  try {
    const v: unknown = JSON.parse(brut);
    if (!Array.isArray(v)) return [];
    return v.map(lireChangement).filter((c): c is ChangementEnFile => c !== null);
  } catch {
    return [];
  }
}

/** False when the storage did not take it (full or refused): the caller must not claim it is kept. */
export function ecrireFile(stockage: StockageCles | undefined, file: readonly ChangementEnFile[]): boolean {
  return essayerEcrireCle(stockage, CLE_FILE_HORS_LIGNE, file.length > 0 ? JSON.stringify(file) : null);
}

/** Appends a change, first removing any queued change with the same `op_uuid`. */
export const ajouterALaFile = (
  file: readonly ChangementEnFile[],
  c: ChangementEnFile,
): ChangementEnFile[] => [...file.filter((x) => x.op_uuid !== c.op_uuid), c];

/** The changes of one account, in queue order; the others wait for their author. */
export const fileDuCompte = (file: readonly ChangementEnFile[], compteId: string): ChangementEnFile[] =>
  compteId ? file.filter((c) => c.compte_id === compteId) : [];

/** Removes delivered (or dropped) changes, keeping everything else in its order. */
export function retirerDeLaFile(
  file: readonly ChangementEnFile[],
  opUuids: ReadonlySet<string>,
): ChangementEnFile[] {
  return file.filter((c) => !opUuids.has(c.op_uuid));
}

/**
 * After a conflict is settled: this account's queued upserts of that record are dropped, except the
 * one named by `sauf` (the choice itself, when it waits in the queue).
 */
export function retirerFiche(
  file: readonly ChangementEnFile[],
  compteId: string,
  table: string,
  id: string,
  sauf = "",
): ChangementEnFile[] {
  return file.filter(
    (c) =>
      c.op_uuid === sauf ||
      !(c.compte_id === compteId && c.table === table && c.type === "upsert" && c.record?.id === id),
  );
}

/** One change applied to a table: an upsert replaces by `id` or goes first, a delete removes. */
export function appliquerChangement(fiches: readonly Fiche[], c: ChangementEnFile): Fiche[] {
  if (c.type === "delete") return fiches.filter((f) => f.id !== c.id);
  const record = c.record;
  if (!record) return [...fiches];
  const i = fiches.findIndex((f) => f.id === record.id);
  if (i < 0) return [record, ...fiches];
  const suivantes = [...fiches];
  suivantes[i] = record;
  return suivantes;
}

/** Every module table from the host's lists (empty when absent), with the queued changes on top. */
export function tablesDeTravail(
  tablesModules: readonly string[],
  hote: Readonly<Record<string, unknown>>,
  file: readonly ChangementEnFile[],
): Record<string, Fiche[]> {
  const tables: Record<string, Fiche[]> = {};
  for (const t of tablesModules) {
    const liste = hote[t];
    tables[t] = Array.isArray(liste) ? liste.filter((f): f is Fiche => estObjet(f) && !!texte(f.id)) : [];
  }
  for (const c of file) {
    const liste = tables[c.table];
    if (liste) tables[c.table] = appliquerChangement(liste, c);
  }
  return tables;
}

/** The request body of a queued change: the author tag stays on this device. */
export function corpsMutation(c: ChangementEnFile, force: boolean): DemandeMutate {
  const commun = { op_uuid: c.op_uuid, type: c.type, table: c.table };
  // Members in the order the host has always received them.
  const cible =
    c.type === "upsert"
      ? { record: c.record, ...(c.base_version !== undefined ? { base_version: c.base_version } : {}) }
      : { id: c.id };
  return { ...commun, ...cible, cree_le: c.cree_le, force };
}
