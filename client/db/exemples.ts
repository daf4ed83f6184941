import { MODULES, recalculer } from "../modules/modules";
import type { Fiche } from "../modules/types";
import { maintenantIso } from "./horloge";
import { journaliser } from "./journal";
import { base } from "./schema";

export const idExemple = (moduleId: string, n: number): string => `ex-${moduleId}-${n}`;

/**
 * Stores the examples that are missing, one put each, with their computed fields. An example
 * deleted earlier comes back under its old id.
 */
export async function genererExemples(utilisateur: string): Promise<number> {
  const maintenant = maintenantIso();
  const db = base();
  let nombre = 0;
  for (const module of MODULES) {
    const store = db.storeModule(module.table);
    for (const [i, exemple] of module.exemples.entries()) {
      const id = idExemple(module.id, i + 1);
      if (await store.get(id)) continue;
      const fiche: Fiche = {
        ...recalculer(module, { ...exemple }),
        id,
        op_uuid: `op-${id}`,
        version_enregistrement: 1,
        cree_le: maintenant,
        modifie_le: maintenant,
        est_exemple: true,
        est_formation: false,
      };
      await store.put(fiche);
      nombre++;
    }
  }
  await journaliser(utilisateur, "GENERATION_EXEMPLES", "tous_modules", `nb=${nombre}`);
  return nombre;
}

/** Erases the records marked as examples, and only those; no tombstone is left. */
export async function effacerExemples(utilisateur: string): Promise<number> {
  const db = base();
  let nombre = 0;
  for (const module of MODULES) {
    const store = db.storeModule(module.table);
    const ids = (await store.toArray()).filter((f) => f.est_exemple === true).map((f) => f.id);
    if (ids.length > 0) {
      await store.bulkDelete(ids);
      nombre += ids.length;
    }
  }
  await journaliser(utilisateur, "EFFACEMENT_EXEMPLES", "tous_modules", `nb=${nombre}`);
  return nombre;
}
