// The records port: where the module tables' records are read, watched, saved and deleted. The
// application chooses one implementation when it starts (the local database, or on a collaborator
// device the LAN session) and hands it down; screens and features only call it.
import type { Fiche, Valeurs } from "../modules/types";

export interface ContexteEcriture {
  /** Journal user: the current account's `identifiant`. */
  readonly utilisateur: string;
  readonly formation: boolean;
}

export interface ResultatEcriture {
  readonly ok: boolean;
  readonly fiche?: Fiche;
  readonly message?: string;
  readonly conflit?: boolean;
}

export type TablesFiches = Readonly<Record<string, readonly Fiche[]>>;

export interface Depot {
  /** One module table's records of the mode (training or real); rejects when they cannot be read. */
  lire(table: string, formation: boolean): Promise<Fiche[]>;
  /** Every module table's records of the mode, by table. */
  lireTables(formation: boolean): Promise<TablesFiches>;
  /** Calls `abonne` after records of one of `tables` may have changed; returns the unsubscription. */
  surveiller(tables: readonly string[], formation: boolean, abonne: () => void): () => void;
  /**
   * Saves one record. `baseVersion` is the record's version when its form opened (null for a new
   * one) and `creeLe` its creation instant, which an edit keeps.
   */
  enregistrer(
    ctx: ContexteEcriture,
    table: string,
    valeurs: Valeurs,
    baseVersion: number | null,
    creeLe?: string,
  ): Promise<ResultatEcriture>;
  /**
   * Saves new records in list order (a CSV import), one answer each. Where the records are local
   * they share one transaction and the promise rejects when it fails, with nothing of the list stored.
   */
  creer(ctx: ContexteEcriture, table: string, liste: readonly Valeurs[]): Promise<ResultatEcriture[]>;
  supprimer(ctx: ContexteEcriture, table: string, ids: readonly string[]): Promise<ResultatEcriture>;
  /** Each record written costs a request to another device: callers keep their batches small. */
  ecritureParRequete(formation: boolean): boolean;
  /** Stores the example records that are missing, where this store can hold them. */
  readonly chargerExemples?: (utilisateur: string) => Promise<void>;
}

/**
 * Real records from `reel`, training records from `formation`: a collaborator device practises on
 * its own database while its real records live on the principal device.
 */
export function depotSelonMode(reel: Depot, formation: Depot): Depot {
  const selon = (enFormation: boolean): Depot => (enFormation ? formation : reel);
  return {
    lire: (table, f) => selon(f).lire(table, f),
    lireTables: (f) => selon(f).lireTables(f),
    surveiller: (tables, f, abonne) => selon(f).surveiller(tables, f, abonne),
    enregistrer: (ctx, table, valeurs, baseVersion, creeLe) =>
      selon(ctx.formation).enregistrer(ctx, table, valeurs, baseVersion, creeLe),
    creer: (ctx, table, liste) => selon(ctx.formation).creer(ctx, table, liste),
    supprimer: (ctx, table, ids) => selon(ctx.formation).supprimer(ctx, table, ids),
    ecritureParRequete: (f) => selon(f).ecritureParRequete(f),
    chargerExemples: reel.chargerExemples,
  };
}
