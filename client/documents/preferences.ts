// Orientation and table layout preferences in local storage; every access is guarded, so a
// missing or full storage only means defaults on read and skipped writes.
import type { Orientation, TypeDocument } from "./format";
import {
  CLE_DISPOSITIONS,
  CLE_ORIENTATIONS,
  dispositionParDefaut,
  lireDispositions,
  lireOrientations,
  memoriserOrientation,
  normaliserDisposition,
  ORIENTATIONS_PAR_DEFAUT,
  type DispositionTableau,
  type PreferencesOrientation,
} from "./mise-en-page";

export interface Stockage {
  getItem(cle: string): string | null;
  setItem(cle: string, valeur: string): void;
  removeItem(cle: string): void;
}

function stockageLocal(): Stockage | null {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
}

function lire(cle: string, stockage: Stockage | null): string | null {
  try {
    return stockage?.getItem(cle) ?? null;
  } catch {
    return null;
  }
}

function ecrire(cle: string, valeur: string | null, stockage: Stockage | null): void {
  try {
    if (valeur === null) stockage?.removeItem(cle);
    else stockage?.setItem(cle, valeur);
  } catch {
    // storage full or refused: the change stays on screen until reload
  }
}

export function lireOrientationsStockees(stockage = stockageLocal()): PreferencesOrientation {
  return lireOrientations(lire(CLE_ORIENTATIONS, stockage));
}

export function orientationStockee(type: TypeDocument, stockage = stockageLocal()): Orientation {
  return lireOrientationsStockees(stockage)[type];
}

export function memoriserOrientationStockee(
  type: TypeDocument,
  orientation: Orientation,
  stockage = stockageLocal(),
): PreferencesOrientation {
  const prefs = memoriserOrientation(lireOrientationsStockees(stockage), type, orientation);
  ecrire(CLE_ORIENTATIONS, JSON.stringify(prefs), stockage);
  return prefs;
}

export function reinitialiserOrientations(stockage = stockageLocal()): PreferencesOrientation {
  ecrire(CLE_ORIENTATIONS, null, stockage);
  return { ...ORIENTATIONS_PAR_DEFAUT };
}

export function lireDisposition(moduleId: string, stockage = stockageLocal()): DispositionTableau {
  return lireDispositions(lire(CLE_DISPOSITIONS, stockage))[moduleId] ?? dispositionParDefaut();
}

export function enregistrerDisposition(
  moduleId: string,
  disposition: DispositionTableau,
  stockage = stockageLocal(),
): DispositionTableau {
  const propre = normaliserDisposition(disposition);
  const toutes = lireDispositions(lire(CLE_DISPOSITIONS, stockage));
  ecrire(CLE_DISPOSITIONS, JSON.stringify({ ...toutes, [moduleId]: propre }), stockage);
  return propre;
}

export function reinitialiserDisposition(moduleId: string, stockage = stockageLocal()): DispositionTableau {
  return enregistrerDisposition(moduleId, dispositionParDefaut(), stockage);
}
