import type { Table } from "dexie";
import { base, type StoreFixe } from "./schema";
import type { EntreeCle } from "./types";

/**
 * Plain access for the restore, the sync import, the accounts and the settings, which store
 * objects as they come. Module records written by a user go through `enregistrerFiche`.
 */
export type NomStore = Exclude<StoreFixe, "journal"> | string;

type Objet = Record<string, unknown>;

function store(nom: NomStore): Table<Objet, string> {
  const db = base();
  if (nom === "journal") throw new Error("Le journal d'audit ne s'écrit que par ajout chaîné.");
  if (["comptes", "parametres", "meta", "formation"].includes(nom)) return db.table(nom);
  return db.storeModule(nom) as unknown as Table<Objet, string>;
}

export const lireStore = async (nom: NomStore): Promise<Objet[]> => store(nom).toArray();
export const lireObjet = async (nom: NomStore, cle: string): Promise<Objet | undefined> =>
  store(nom).get(cle);
export const ecrireObjet = async (nom: NomStore, objet: Objet): Promise<string> => store(nom).put(objet);
export const ecrireObjets = async (nom: NomStore, objets: readonly Objet[]): Promise<void> => {
  await store(nom).bulkPut([...objets]);
};
export const supprimerObjet = async (nom: NomStore, cle: string): Promise<void> => store(nom).delete(cle);
export const supprimerObjets = async (nom: NomStore, cles: readonly string[]): Promise<void> =>
  store(nom).bulkDelete([...cles]);
export const viderStore = async (nom: NomStore): Promise<void> => store(nom).clear();

const lireValeur = async (table: Table<EntreeCle, string>, cle: string): Promise<unknown> =>
  (await table.get(cle))?.valeur;

export const lireMeta = (cle: string): Promise<unknown> => lireValeur(base().meta, cle);
export const ecrireMeta = async (cle: string, valeur: unknown): Promise<void> => {
  await base().meta.put({ cle, valeur });
};
export const lireParametre = (cle: string): Promise<unknown> => lireValeur(base().parametres, cle);
export const ecrireParametre = async (cle: string, valeur: unknown): Promise<void> => {
  await base().parametres.put({ cle, valeur });
};
