// Backup file format: the content object, the envelope around its ciphertext and their readers.
import { IDENTITE } from "../lib/identite";
import { MODULES } from "../modules/modules";

export const ITERATIONS_SAUVEGARDE = 600_000;
/**
 * Highest count a file may ask for. The derivation cannot be interrupted once started, so a file
 * asking for billions of rounds would hold the page for hours.
 */
export const ITERATIONS_MAX = 10_000_000;
export const OCTETS_SEL = 16;
export const OCTETS_IV = 12;
export const LONGUEUR_MIN_PHRASE = 6;
export const MIME_JSON = "application/json";

export const MESSAGE_PHRASE_COURTE_CHIFFREMENT =
  "La phrase de sauvegarde doit contenir au moins 6 caractères.";
export const MESSAGE_PHRASE_COURTE = "La phrase secrète doit contenir au moins 6 caractères.";
export const MESSAGE_ECHEC_SAUVEGARDE = "Échec de la sauvegarde.";
export const MESSAGE_RESTAURATION_IMPOSSIBLE = "Phrase secrète incorrecte ou fichier de sauvegarde invalide.";
export const PREFIXE_SAUVEGARDE_CREEE = "Sauvegarde chiffrée AES-256-GCM créée. ";

/** Members of the encrypted file, in the order they are written. */
export interface EnveloppeSauvegarde {
  version: 1;
  algorithme: "AES-256-GCM";
  kdf: "PBKDF2-SHA-256";
  iterations: number;
  sel: number[];
  iv: number[];
  donnees: number[];
}

/** The plaintext: identity, instant, profile, then one array per module table in module order. */
export type ContenuSauvegarde = {
  application: string;
  exporte_le: string;
  structure: unknown;
} & Record<string, unknown>;

/** Counted in characters as the user sees them, so a phrase of accented letters is not favoured. */
export const longueurPhrase = (phrase: string): number => Array.from(phrase).length;

export const phraseAcceptable = (phrase: string | undefined | null): boolean =>
  typeof phrase === "string" && longueurPhrase(phrase) >= LONGUEUR_MIN_PHRASE;

export const nomFichierSauvegarde = (ms: number): string =>
  `${IDENTITE.prefixeHwid.toLowerCase()}-sauvegarde-${ms}.maveko.json`;

/** The content with its members in the file's order, whatever order the tables were read in. */
export function construireContenu(
  structure: unknown,
  tables: Readonly<Record<string, readonly unknown[]>>,
  maintenantMs: number,
): ContenuSauvegarde {
  const contenu: ContenuSauvegarde = {
    application: IDENTITE.identifiantPaquet,
    exporte_le: new Date(maintenantMs).toISOString(),
    structure,
  };
  for (const m of MODULES) contenu[m.table] = [...(tables[m.table] ?? [])];
  return contenu;
}

export function construireEnveloppe(
  sel: Uint8Array,
  iv: Uint8Array,
  donnees: Uint8Array,
  iterations = ITERATIONS_SAUVEGARDE,
): EnveloppeSauvegarde {
  return {
    version: 1,
    algorithme: "AES-256-GCM",
    kdf: "PBKDF2-SHA-256",
    iterations,
    sel: Array.from(sel),
    iv: Array.from(iv),
    donnees: Array.from(donnees),
  };
}

/** Two-space indentation, no trailing newline. */
export const serialiserEnveloppe = (e: EnveloppeSauvegarde): string => JSON.stringify(e, null, 2);

export interface EnveloppeLue {
  sel: Uint8Array<ArrayBuffer>;
  iv: Uint8Array<ArrayBuffer>;
  donnees: Uint8Array<ArrayBuffer>;
  iterations: number;
}

function octets(valeur: unknown, membre: string, longueur?: number): Uint8Array<ArrayBuffer> {
  if (!Array.isArray(valeur)) throw new Error(`Membre « ${membre} » absent ou illisible.`);
  if (longueur !== undefined && valeur.length !== longueur) {
    throw new Error(`Membre « ${membre} » de longueur inattendue.`);
  }
  const sortie = new Uint8Array(valeur.length);
  valeur.forEach((o, i) => {
    if (typeof o !== "number" || !Number.isInteger(o) || o < 0 || o > 255) {
      throw new Error(`Membre « ${membre} » : octet invalide.`);
    }
    sortie[i] = o;
  });
  return sortie;
}

/**
 * Reads an envelope parsed from a file. `version`, `algorithme` and `kdf` are not checked; a
 * missing or zero iteration count means 600 000, and any other count must be an integer from 1 to
 * 10 000 000.
 */
export function lireEnveloppe(valeur: unknown): EnveloppeLue {
  if (typeof valeur !== "object" || valeur === null || Array.isArray(valeur)) {
    throw new Error("Fichier de sauvegarde illisible.");
  }
  const e = valeur as Record<string, unknown>;
  const brut = e.iterations;
  let iterations = ITERATIONS_SAUVEGARDE;
  if (brut !== undefined && brut !== null && brut !== 0) {
    if (typeof brut !== "number" || !Number.isSafeInteger(brut) || brut < 1 || brut > ITERATIONS_MAX) {
      throw new Error("Nombre d'itérations invalide.");
    }
    iterations = brut;
  }
  return {
    sel: octets(e.sel, "sel"),
    iv: octets(e.iv, "iv"),
    donnees: octets(e.donnees, "donnees"),
    iterations,
  };
}

export interface BilanRestauration {
  tablesRestaurees: number;
  lignesRestaurees: number;
  structure?: Record<string, unknown>;
}

export const messageRestauration = (b: BilanRestauration): string =>
  `Sauvegarde restaurée : ${b.tablesRestaurees} module(s), ${b.lignesRestaurees} fiche(s).`;

export const estObjet = (v: unknown): v is Record<string, unknown> =>
  typeof v === "object" && v !== null && !Array.isArray(v);

/** A decrypted content, checked whole before anything is written. */
export interface ContenuLu {
  /** Module tables present as arrays, in module order; the others are left untouched. */
  readonly tables: readonly { readonly table: string; readonly fiches: Record<string, unknown>[] }[];
  readonly structure?: Record<string, unknown>;
  /** The export instant as the file says it (`exporte_le`), when it is a text. */
  readonly exporteLe?: string;
}

/**
 * Reads a decrypted content. A record that is not an object with a text `id` refuses the whole
 * file, as the sync import does, so that a restore never stops half-way on a bad record.
 */
export function lireContenuSauvegarde(contenu: unknown): ContenuLu {
  if (!estObjet(contenu)) throw new Error("Contenu de sauvegarde illisible.");
  const tables: { table: string; fiches: Record<string, unknown>[] }[] = [];
  for (const m of MODULES) {
    const fiches = contenu[m.table];
    if (!Array.isArray(fiches)) continue;
    for (const f of fiches) {
      if (!estObjet(f) || typeof f.id !== "string" || f.id === "") {
        throw new Error("Fiche sans identifiant texte dans la sauvegarde.");
      }
    }
    tables.push({ table: m.table, fiches: fiches as Record<string, unknown>[] });
  }
  const exporteLe = typeof contenu.exporte_le === "string" ? contenu.exporte_le.slice(0, 64) : undefined;
  return {
    tables,
    ...(estObjet(contenu.structure) ? { structure: contenu.structure } : {}),
    ...(exporteLe !== undefined ? { exporteLe } : {}),
  };
}

const deux = (n: number): string => String(n).padStart(2, "0");

/**
 * Where a backup comes from, for the restore's confirmation: "Sauvegarde du 10/12/2026 à 14:05
 * (heure de cet appareil), organisme « Maternité Espoir »." Unreadable members are said so.
 */
export function origineSauvegarde(c: ContenuLu): string {
  const d = c.exporteLe !== undefined ? new Date(c.exporteLe) : null;
  const quand =
    d && Number.isFinite(d.getTime())
      ? `du ${deux(d.getDate())}/${deux(d.getMonth() + 1)}/${d.getFullYear()} à ${deux(d.getHours())}:${deux(d.getMinutes())} (heure de cet appareil)`
      : "de date inconnue";
  const nom = c.structure?.nomOrganisme;
  const organisme =
    typeof nom === "string" && nom.trim() !== "" ? `organisme « ${nom.trim()} »` : "organisme non renseigné";
  return `Sauvegarde ${quand}, ${organisme}.`;
}

/** What a restore of this content will do to each module, in module order: `null` leaves it as it is. */
export const comptesRestauration = (c: ContenuLu): { nom: string; fiches: number | null }[] =>
  MODULES.map((m) => ({
    nom: m.nomCourt ?? m.nom,
    fiches: c.tables.find((t) => t.table === m.table)?.fiches.length ?? null,
  }));
