import type { Depot } from "../depot/depot";
import { MODULES } from "../modules/modules";

export type Compteurs = Readonly<Record<string, number>>;

/** Non-training records per module, from given tables. */
export function compterDans(
  tables: Readonly<Record<string, readonly Record<string, unknown>[] | undefined>>,
): Compteurs {
  const compteurs: Record<string, number> = {};
  for (const module of MODULES) {
    compteurs[module.id] = (tables[module.table] ?? []).filter((f) => f.est_formation !== true).length;
  }
  return compteurs;
}

export async function compterFiches(depot: Depot): Promise<Compteurs> {
  return compterDans(await depot.lireTables(false));
}

export const totalCompteurs = (c: Compteurs): number => Object.values(c).reduce((a, b) => a + b, 0);
