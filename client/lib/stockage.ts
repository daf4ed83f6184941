/**
 * Web storage that may be missing or throw (private modes, quotas, refused access): every
 * failure reads as "nothing stored" and a failed write is ignored.
 */
export interface StockageCles {
  getItem(cle: string): string | null;
  setItem(cle: string, valeur: string): void;
  removeItem?(cle: string): void;
}

export function lireCle(stockage: StockageCles | undefined, cle: string): string | null {
  try {
    return stockage?.getItem(cle) ?? null;
  } catch {
    return null;
  }
}

/** Writes `valeur`, or removes the key when it is `null`. */
export function ecrireCle(stockage: StockageCles | undefined, cle: string, valeur: string | null): void {
  essayerEcrireCle(stockage, cle, valeur);
}

/** As `ecrireCle`, saying whether the storage took it: a caller that tells the user a change is kept must check. */
export function essayerEcrireCle(
  stockage: StockageCles | undefined,
  cle: string,
  valeur: string | null,
): boolean {
  try {
    if (!stockage) return false;
    if (valeur === null) stockage.removeItem?.(cle);
    else stockage.setItem(cle, valeur);
    return true;
  } catch {
    // A full or refused storage only loses what it would have kept.
    return false;
  }
}

/** The page's local or session storage; reading the property itself may throw in some contexts. */
export function stockageWeb(nom: "localStorage" | "sessionStorage"): StockageCles | undefined {
  try {
    return (globalThis as Partial<Record<typeof nom, StockageCles>>)[nom];
  } catch {
    return undefined;
  }
}
