import Dexie, { type Table } from "dexie";
import { IDENTITE } from "../lib/identite";
import { MODULES } from "../modules/modules";
import type { DefinitionModule, Fiche } from "../modules/types";
import type { EntreeCle, EntreeJournal } from "./types";

/** "maveko_" and the package identifier with every character but ASCII letters and digits as "_". */
export const NOM_BASE = `maveko_${IDENTITE.identifiantPaquet.replace(/[^A-Za-z0-9]/g, "_")}`;

/** Module store: primary key, system indexes, then the first four list columns. */
export function schemaModule(module: DefinitionModule): string {
  const noms: string[] = [];
  for (const nom of ["id", "cree_le", "est_exemple", "est_formation", ...module.colonnes.slice(0, 4)]) {
    if (nom && !noms.includes(nom)) noms.push(nom);
  }
  return noms.join(", ");
}

export const SCHEMA: Readonly<Record<string, string>> = {
  comptes: "id, identifiant, role, actif",
  parametres: "cle",
  journal: "id, horodatage, action, cible",
  meta: "cle",
  formation: "id, apprenant_id, module_id, etat",
  ...Object.fromEntries(MODULES.map((m) => [m.table, schemaModule(m)])),
};

export type StoreFixe = "comptes" | "parametres" | "journal" | "meta" | "formation";

export class BaseOvelune extends Dexie {
  declare comptes: Table<Record<string, unknown>, string>;
  declare parametres: Table<EntreeCle, string>;
  declare journal: Table<EntreeJournal, string>;
  declare meta: Table<EntreeCle, string>;
  declare formation: Table<Record<string, unknown>, string>;

  constructor() {
    // Strict durability: a write reported as committed must survive a power cut.
    super(NOM_BASE, { chromeTransactionDurability: "strict" });
    this.version(1).stores(SCHEMA);
  }

  /** The store of a module, refusing any other name. */
  storeModule(table: string): Table<Fiche, string> {
    if (!MODULES.some((m) => m.table === table)) throw new Error(`Table de module inconnue : ${table}`);
    return this.table(table);
  }
}

let instance: BaseOvelune | null = null;

/** The one database of the page, opened on first use. */
export function base(): BaseOvelune {
  instance ??= new BaseOvelune();
  return instance;
}

/** Opens the database at start-up, creating it on first use. */
export async function ouvrirBase(): Promise<BaseOvelune> {
  const db = base();
  await db.open();
  return db;
}

export function fermerBase(): void {
  instance?.close();
  instance = null;
}

/** Closes and deletes the database (tests start from an empty one). */
export async function supprimerBase(): Promise<void> {
  fermerBase();
  await Dexie.delete(NOM_BASE);
}
