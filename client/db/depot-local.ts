// The records port on this device's own database: the one write path, and Dexie's change reports.
import type { Depot } from "../depot/depot";
import { fichesDuMode } from "../modules/selection";
import type { Fiche, Valeurs } from "../modules/types";
import { genererExemples } from "./exemples";
import { creerFiches, enregistrerFiche, lireTablesModules, supprimerFiches } from "./fiches";
import { lireStore } from "./stores";
import { surChangementBase } from "./surveillance";

/** What the local store is made of; the database's own functions unless a test gives others. */
export interface BaseLocale {
  readonly lireTable: (table: string) => Promise<Fiche[]>;
  readonly lireTables: () => Promise<Record<string, Fiche[]>>;
  readonly surChangement: (abonne: (stores: ReadonlySet<string>) => void) => () => void;
  readonly enregistrer: (
    table: string,
    valeurs: Valeurs,
    utilisateur: string,
    formation: boolean,
  ) => Promise<Fiche>;
  /** New records in one transaction: all stored, or none (the promise rejects). */
  readonly creer: (
    table: string,
    liste: readonly Valeurs[],
    utilisateur: string,
    formation: boolean,
  ) => Promise<Fiche[]>;
  readonly supprimer: (table: string, ids: readonly string[], utilisateur: string) => Promise<number>;
  readonly genererExemples?: (utilisateur: string) => Promise<unknown>;
}

const BASE_DE_LA_PAGE: BaseLocale = {
  lireTable: async (table) => (await lireStore(table)) as Fiche[],
  lireTables: async () => (await lireTablesModules()) as Record<string, Fiche[]>,
  surChangement: surChangementBase,
  enregistrer: enregistrerFiche,
  creer: creerFiches,
  supprimer: supprimerFiches,
  genererExemples,
};

export function depotLocal(b: BaseLocale = BASE_DE_LA_PAGE): Depot {
  const { genererExemples: exemples } = b;
  return {
    lire: async (table, formation) => fichesDuMode(await b.lireTable(table), formation),
    async lireTables(formation) {
      const tables = await b.lireTables();
      return Object.fromEntries(Object.entries(tables).map(([t, f]) => [t, fichesDuMode(f, formation)]));
    },
    // Both modes live in the same stores: any write to one of them may concern either.
    surveiller: (tables, _formation, abonne) =>
      b.surChangement((stores) => {
        if (tables.some((t) => stores.has(t))) abonne();
      }),
    async enregistrer(ctx, table, valeurs) {
      try {
        const fiche = await b.enregistrer(table, valeurs, ctx.utilisateur, ctx.formation);
        return { ok: true, fiche };
      } catch {
        return { ok: false };
      }
    },
    creer: async (ctx, table, liste) =>
      (await b.creer(table, liste, ctx.utilisateur, ctx.formation)).map((fiche) => ({ ok: true, fiche })),
    async supprimer(ctx, table, ids) {
      try {
        await b.supprimer(table, ids, ctx.utilisateur);
        return { ok: true };
      } catch {
        return { ok: false, message: "Suppression non appliquée." };
      }
    },
    ecritureParRequete: () => false,
    chargerExemples: exemples
      ? async (utilisateur) => {
          await exemples(utilisateur);
        }
      : undefined,
  };
}
