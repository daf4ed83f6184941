// Which stores of the page's database changed: every committed read-write transaction of Dexie, in
// this tab or in another one of the same origin, reports the stores it wrote.
import Dexie from "dexie";
import { NOM_BASE } from "./schema";

export type AbonneBase = (stores: ReadonlySet<string>) => void;

const abonnes = new Set<AbonneBase>();
let installe = false;

/** The stores of `nomBase` named by Dexie's change keys ("idb://<base>/<store>/<index>"). */
export function storesModifies(parties: Readonly<Record<string, unknown>>, nomBase: string): Set<string> {
  const prefixe = `idb://${nomBase}/`;
  const stores = new Set<string>();
  for (const cle of Object.keys(parties)) {
    if (!cle.startsWith(prefixe)) continue;
    const store = cle.slice(prefixe.length).split("/", 1)[0];
    if (store) stores.add(store);
  }
  return stores;
}

function installer(): void {
  if (installe) return;
  installe = true;
  Dexie.on("storagemutated", (parties) => {
    const stores = storesModifies(parties, NOM_BASE);
    if (stores.size === 0) return;
    for (const abonne of [...abonnes]) {
      try {
        abonne(stores);
      } catch {
        // One listener's fault must not keep the others from hearing the change.
      }
    }
  });
}

/** Calls `abonne` after each committed change to the database; returns the unsubscription. */
export function surChangementBase(abonne: AbonneBase): () => void {
  installer();
  abonnes.add(abonne);
  return () => {
    abonnes.delete(abonne);
  };
}
