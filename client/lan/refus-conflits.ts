// What a phone keeps beside its offline queue, per account: the changes the principal device refused
// for good (with its reason, until the user has read them) and the version conflicts not yet settled.
// Pure logic over a storage that may fail; readers never throw and put right what they had to drop.
import { ecrireCle, essayerEcrireCle, lireCle, type StockageCles } from "../lib/stockage";
import type { Fiche } from "../modules/types";
import type { ChangementEnFile } from "./file-hors-ligne";

export const CLE_REFUS = "maveko-wifi-refused-v1";
export const CLE_CONFLITS = "maveko-wifi-conflicts-v1";

/** Oldest refusals go first beyond this: the list is for reading, not an archive. */
export const TAILLE_MAX_REFUS = 200;
/** One per record at most; beyond this the oldest is dropped (the record stays as the host has it). */
export const TAILLE_MAX_CONFLITS = 500;

/** A change the principal device will never take, and why. */
export interface RefusEnregistre {
  readonly op_uuid: string;
  readonly compte_id: string;
  readonly type: "upsert" | "delete";
  readonly table: string;
  /** The record's identifier. */
  readonly id: string;
  /** What the user had entered (upsert only), so that it can still be read. */
  readonly record?: Fiche;
  readonly statut: number;
  readonly erreur: string;
  /** When the change was made, and when the host refused it (ISO 8601). */
  readonly cree_le: string;
  readonly refuse_le: string;
}

/** A version conflict met by one of this account's changes, kept until the user chooses. */
export interface ConflitGarde {
  readonly compte_id: string;
  readonly table: string;
  readonly id: string;
  readonly local: Record<string, unknown>;
  readonly distant: Record<string, unknown>;
  readonly source: "wifi";
  readonly garde_le: string;
}

type Objet = Record<string, unknown>;
const estObjet = (v: unknown): v is Objet => typeof v === "object" && v !== null && !Array.isArray(v);
const texte = (v: unknown): string => (typeof v === "string" ? v : "");

function lireRefusUn(v: unknown): RefusEnregistre | null {
  if (!estObjet(v)) return null;
  const op_uuid = texte(v.op_uuid);
  const table = texte(v.table);
  const id = texte(v.id);
  const type = v.type === "upsert" || v.type === "delete" ? v.type : null;
  if (!op_uuid || !table || !id || !type) return null;
  const statut = Number(v.statut);
  return {
    op_uuid,
    compte_id: texte(v.compte_id),
    type,
    table,
    id,
    ...(type === "upsert" && estObjet(v.record) ? { record: v.record as Fiche } : {}),
    statut: Number.isInteger(statut) && statut >= 0 && statut < 1000 ? statut : 0,
    erreur: texte(v.erreur),
    cree_le: texte(v.cree_le),
    refuse_le: texte(v.refuse_le),
  };
}

function lireConflitUn(v: unknown): ConflitGarde | null {
  if (!estObjet(v)) return null;
  const table = texte(v.table);
  const id = texte(v.id);
  if (!table || !id || !estObjet(v.local) || !estObjet(v.distant)) return null;
  return {
    compte_id: texte(v.compte_id),
    table,
    id,
    local: v.local,
    distant: v.distant,
    source: "wifi",
    garde_le: texte(v.garde_le),
  };
}

/**
 * A stored list, element by element. What cannot be read is dropped and the list written back
 * without it, so that a damaged entry is reported once rather than on every read.
 */
function lireListe<T>(
  stockage: StockageCles | undefined,
  cle: string,
  lireUn: (v: unknown) => T | null,
): T[] {
  const brut = lireCle(stockage, cle);
  if (brut === null) return [];
  let valeur: unknown;
  try {
    valeur = JSON.parse(brut);
  } catch {
    valeur = null;
  }
  const elements = Array.isArray(valeur) ? valeur : [];
  const lus = elements.map(lireUn).filter((x): x is T => x !== null);
  if (!Array.isArray(valeur) || lus.length !== elements.length) {
    ecrireCle(stockage, cle, lus.length > 0 ? JSON.stringify(lus) : null);
  }
  return lus;
}

const ecrireListe = (stockage: StockageCles | undefined, cle: string, liste: readonly unknown[]): boolean =>
  essayerEcrireCle(stockage, cle, liste.length > 0 ? JSON.stringify(liste) : null);

export const lireRefus = (stockage: StockageCles | undefined): RefusEnregistre[] =>
  lireListe(stockage, CLE_REFUS, lireRefusUn);

export const lireConflitsGardes = (stockage: StockageCles | undefined): ConflitGarde[] =>
  lireListe(stockage, CLE_CONFLITS, lireConflitUn);

export const ecrireRefus = (stockage: StockageCles | undefined, liste: readonly RefusEnregistre[]): boolean =>
  ecrireListe(stockage, CLE_REFUS, liste);

export const ecrireConflitsGardes = (
  stockage: StockageCles | undefined,
  liste: readonly ConflitGarde[],
): boolean => ecrireListe(stockage, CLE_CONFLITS, liste);

/** The refusal of a queued change, newest last; one entry per `op_uuid`. */
export function ajouterRefus(
  liste: readonly RefusEnregistre[],
  c: ChangementEnFile,
  statut: number,
  erreur: string,
  maintenant: string,
): RefusEnregistre[] {
  const refus: RefusEnregistre = {
    op_uuid: c.op_uuid,
    compte_id: c.compte_id,
    type: c.type,
    table: c.table,
    id: (c.type === "upsert" ? c.record?.id : c.id) ?? "",
    ...(c.type === "upsert" && c.record ? { record: c.record } : {}),
    statut,
    erreur,
    cree_le: c.cree_le,
    refuse_le: maintenant,
  };
  return [...liste.filter((r) => r.op_uuid !== c.op_uuid), refus].slice(-TAILLE_MAX_REFUS);
}

const memeFiche = (
  a: { compte_id: string; table: string; id: string },
  compteId: string,
  table: string,
  id: string,
) => a.compte_id === compteId && a.table === table && a.id === id;

/** A conflict kept, replacing an older one on the same record: its newest local version counts. */
export function garderConflit(liste: readonly ConflitGarde[], c: ConflitGarde): ConflitGarde[] {
  return [...liste.filter((x) => !memeFiche(x, c.compte_id, c.table, c.id)), c].slice(-TAILLE_MAX_CONFLITS);
}

/** The conflict on this record is settled (either way). */
export const retirerConflit = (
  liste: readonly ConflitGarde[],
  compteId: string,
  table: string,
  id: string,
): ConflitGarde[] => liste.filter((x) => !memeFiche(x, compteId, table, id));

/** This account's entries only: a browser shared by several people shows each person their own. */
export const duCompte = <T extends { readonly compte_id: string }>(
  liste: readonly T[],
  compteId: string,
): T[] => (compteId ? liste.filter((x) => x.compte_id === compteId) : []);
