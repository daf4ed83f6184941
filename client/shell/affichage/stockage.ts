/** Local storage as the display preferences use it: every failure reads as "nothing stored". */
export type Stockage = Pick<Storage, "getItem" | "setItem">;

export function lire(stockage: Stockage | undefined, cle: string): string | null {
  try {
    return stockage?.getItem(cle) ?? null;
  } catch {
    return null;
  }
}

export function ecrire(stockage: Stockage | undefined, cle: string, valeur: string): void {
  try {
    stockage?.setItem(cle, valeur);
  } catch {
    // A full or refused storage only loses the preference, never the page.
  }
}

export function stockageLocal(): Stockage | undefined {
  try {
    return globalThis.localStorage;
  } catch {
    return undefined;
  }
}
