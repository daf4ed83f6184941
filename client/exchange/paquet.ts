// Sync package format, record merge, conflict items and the conflict queue: pure logic.
import { IDENTITE } from "../lib/identite";
import { versionDe } from "../lib/version-enregistrement";
import { MODULES, moduleParTable } from "../modules/modules";
import type { Tombstone } from "../db/types";
import { estObjet } from "./sauvegarde";

export type Enregistrement = Record<string, unknown> & { id: string };
export type SourceConflit = "paquet" | "wifi";
export type ChoixConflit = "local" | "distant";

/** One pending decision between two versions of the same record. */
export interface Conflit {
  readonly table: string;
  readonly id: string;
  readonly local: Record<string, unknown>;
  readonly distant: Record<string, unknown>;
  readonly source: SourceConflit;
}

export interface PaquetSync {
  version_format: 1;
  appareil_emetteur: string;
  genere_le: string;
  tables: Record<string, Record<string, unknown>[]>;
  tombstones: Tombstone[];
}

export const MESSAGE_PAQUET_INVALIDE = "Fichier de synchronisation invalide.";

export const nomFichierPaquet = (ms: number): string =>
  `sync-${IDENTITE.prefixeHwid.toLowerCase()}-${ms}.json`;

/** Training records never leave the device; example records do. */
export function construirePaquet(
  appareilEmetteur: string,
  tables: Readonly<Record<string, readonly Record<string, unknown>[]>>,
  tombstones: readonly Tombstone[],
  maintenantMs: number,
): PaquetSync {
  const parTable: Record<string, Record<string, unknown>[]> = {};
  for (const m of MODULES)
    parTable[m.table] = (tables[m.table] ?? []).filter((f) => f.est_formation !== true);
  return {
    version_format: 1,
    appareil_emetteur: appareilEmetteur,
    genere_le: new Date(maintenantMs).toISOString(),
    tables: parTable,
    tombstones: [...tombstones],
  };
}

export const serialiserPaquet = (p: PaquetSync): string => JSON.stringify(p, null, 2);

export const messageExportPaquet = (suppressions: number, messageSortie: string): string =>
  `Paquet de synchronisation exporté (incluant ${suppressions} suppression(s)). ${messageSortie}`;

export interface BilanImport {
  ajoutes: number;
  remplaces: number;
  supprimes: number;
  conflits: number;
}

export const messageImportPaquet = (b: BilanImport): string =>
  `Synchronisation : ${b.ajoutes} ajouté(s), ${b.remplaces} mis à jour, ${b.supprimes} supprimé(s), ${b.conflits} conflit(s) à arbitrer.`;

export interface PaquetLu {
  /** Per module table present as an array, in module order. */
  tables: { table: string; fiches: Enregistrement[] }[];
  tombstones: Tombstone[];
}

/**
 * Reads a parsed package, whole, before anything is applied: `tables` must be an object (an array
 * or a missing member is not a package), `tombstones` an array when present, and every record of a
 * module member an object with a text `id`. A module member that is not an array is skipped.
 */
export function lirePaquet(valeur: unknown): PaquetLu {
  if (!estObjet(valeur) || !estObjet(valeur.tables)) throw new Error(MESSAGE_PAQUET_INVALIDE);
  const marqueurs = valeur.tombstones;
  if (marqueurs !== undefined && marqueurs !== null && !Array.isArray(marqueurs)) {
    throw new Error(MESSAGE_PAQUET_INVALIDE);
  }
  const tablesBrutes = valeur.tables;
  const tables: PaquetLu["tables"] = [];
  for (const m of MODULES) {
    const fiches = tablesBrutes[m.table];
    if (!Array.isArray(fiches)) continue;
    for (const f of fiches) {
      if (!estObjet(f) || typeof f.id !== "string" || f.id === "") throw new Error(MESSAGE_PAQUET_INVALIDE);
    }
    tables.push({ table: m.table, fiches: fiches as Enregistrement[] });
  }
  return { tables, tombstones: lireMarqueurs(marqueurs) };
}

const texte = (v: unknown): string => (v === undefined || v === null ? "" : String(v));

/** Incoming markers as stored shapes; odd ones (unknown table, no id) are kept but delete nothing. */
export function lireMarqueurs(valeur: unknown): Tombstone[] {
  if (!Array.isArray(valeur)) return [];
  return valeur.filter(estObjet).map((t) => ({
    table: texte(t.table),
    id: texte(t.id),
    deleted_at: texte(t.deleted_at),
    deleted_by: texte(t.deleted_by),
  }));
}

const IGNORES_COMPARAISON = new Set(["modifie_le", "op_uuid"]);

function egales(a: unknown, b: unknown): boolean {
  if (Object.is(a, b)) return true;
  if (typeof a !== "object" || typeof b !== "object" || a === null || b === null) return false;
  if (Array.isArray(a) !== Array.isArray(b)) return false;
  const ca = Object.keys(a);
  const cb = Object.keys(b);
  if (ca.length !== cb.length) return false;
  return ca.every(
    (k) =>
      Object.hasOwn(b, k) && egales((a as Record<string, unknown>)[k], (b as Record<string, unknown>)[k]),
  );
}

/** Same set of fields with equal values, `modifie_le` and `op_uuid` aside. */
export function memeContenu(a: Record<string, unknown>, b: Record<string, unknown>): boolean {
  const ca = Object.keys(a).filter((k) => !IGNORES_COMPARAISON.has(k));
  const cb = Object.keys(b).filter((k) => !IGNORES_COMPARAISON.has(k));
  if (ca.length !== cb.length) return false;
  return ca.every((k) => Object.hasOwn(b, k) && egales(a[k], b[k]));
}

export interface ResultatFusion {
  ajoutes: Enregistrement[];
  remplaces: Enregistrement[];
  conflits: Conflit[];
}

/** Whole records by version: newer wins, equal and different is left to the user. */
export function fusionnerEnregistrements(
  locales: readonly Record<string, unknown>[],
  entrantes: readonly Enregistrement[],
  table: string,
): ResultatFusion {
  const parId = new Map<string, Record<string, unknown>>();
  for (const f of locales) parId.set(String(f.id), f);
  const resultat: ResultatFusion = { ajoutes: [], remplaces: [], conflits: [] };
  for (const entrante of entrantes) {
    const locale = parId.get(entrante.id);
    if (!locale) {
      resultat.ajoutes.push(entrante);
      continue;
    }
    const vl = versionDe(locale);
    const ve = versionDe(entrante);
    if (ve > vl) resultat.remplaces.push(entrante);
    else if (ve === vl && !memeContenu(locale, entrante)) {
      resultat.conflits.push({ table, id: entrante.id, local: locale, distant: entrante, source: "paquet" });
    }
  }
  return resultat;
}

/** New conflicts join the end of the queue. */
/**
 * New conflicts go at the end; one on a record already listed from the same source replaces it in
 * place (a phone offers its kept conflicts again, each time with the newest versions).
 */
export function ajouterConflits(file: readonly Conflit[], nouveaux: readonly Conflit[]): Conflit[] {
  const cle = (c: Conflit) => `${c.source}|${c.table}|${c.id}`;
  const resultat = [...file];
  for (const c of nouveaux) {
    const i = resultat.findIndex((x) => cle(x) === cle(c));
    if (i >= 0) resultat[i] = c;
    else resultat.push(c);
  }
  return resultat;
}

export const retirerPremierConflit = (file: readonly Conflit[]): Conflit[] => file.slice(1);

export const messageConflitResolu = (id: string, choix: ChoixConflit): string =>
  `Conflit résolu sur ${id.slice(0, 10)} (${choix === "local" ? "version locale conservée" : "version distante appliquée"}).`;

/** Bookkeeping members that the dialog never lists. */
export const CHAMPS_SYSTEME: ReadonlySet<string> = new Set([
  "id",
  "op_uuid",
  "cree_le",
  "modifie_le",
  "version_enregistrement",
  "est_exemple",
  "est_formation",
]);

export interface LigneConflit {
  cle: string;
  libelle: string;
  local: string;
  distant: string;
  differente: boolean;
}

const TIRET = "—";

function enTexte(v: unknown): string {
  if (v === undefined || v === null) return TIRET;
  if (typeof v === "object") return JSON.stringify(v);
  return String(v);
}

/** Rows of the comparison table: local fields in order, then the distant-only ones. */
export function lignesConflit(c: Conflit): LigneConflit[] {
  const champs = moduleParTable(c.table)?.champs ?? [];
  const cles = [...Object.keys(c.local)];
  for (const k of Object.keys(c.distant)) if (!cles.includes(k)) cles.push(k);
  return cles
    .filter((k) => !CHAMPS_SYSTEME.has(k))
    .map((cle) => {
      const local = enTexte(c.local[cle]);
      const distant = enTexte(c.distant[cle]);
      return {
        cle,
        libelle: champs.find((ch) => ch.cle === cle)?.libelle ?? cle,
        local,
        distant,
        differente: local !== distant,
      };
    });
}

export const titreConflits = (n: number): string =>
  `Conflit de synchronisation (${n} restant${n > 1 ? "s" : ""})`;

export const nomModuleDeTable = (table: string): string => moduleParTable(table)?.nom ?? table;
