import { lireTablesModules } from "../db/fiches";
import { MODULES } from "../modules/modules";

export type Compteurs = Readonly<Record<string, number>>;

/** Non-training records per module, from given tables (a collaborator's snapshot) or the database. */
export function compterDans(
  tables: Readonly<Record<string, readonly Record<string, unknown>[] | undefined>>,
): Compteurs {
  const compteurs: Record<string, number> = {};
  for (const module of MODULES) {
    compteurs[module.id] = (tables[module.table] ?? []).filter((f) => f.est_formation !== true).length;
  }
  return compteurs;
}

export async function compterFiches(): Promise<Compteurs> {
  return compterDans(await lireTablesModules());
}

export const totalCompteurs = (c: Compteurs): number => Object.values(c).reduce((a, b) => a + b, 0);
