import { ecrireCle, lireCle, type StockageCles } from "../../lib/stockage";

export interface PreferencesFormulaire {
  readonly hauteurChampPx: number;
  readonly espacementLibellePx: number;
}

const CLE_LARGE = "maveko-form-affichage";
const CLE_TELEPHONE = "maveko-form-affichage-android";
export const HAUTEUR_MIN = 40;
export const HAUTEUR_MAX = 56;
export const ECART_MIN = 2;
export const ECART_MAX = 16;

export function preferencesParDefaut(telephone: boolean): PreferencesFormulaire {
  return telephone
    ? { hauteurChampPx: 40, espacementLibellePx: 2 }
    : { hauteurChampPx: 44, espacementLibellePx: 8 };
}

export const clePreferences = (telephone: boolean): string => (telephone ? CLE_TELEPHONE : CLE_LARGE);

function borne(valeur: unknown, defaut: number, min: number, max: number): number {
  const n = typeof valeur === "number" && Number.isFinite(valeur) && valeur !== 0 ? valeur : defaut;
  return Math.min(max, Math.max(min, Math.round(n)));
}

export function bornerPreferences(p: PreferencesFormulaire, telephone: boolean): PreferencesFormulaire {
  const defaut = preferencesParDefaut(telephone);
  return {
    hauteurChampPx: borne(p.hauteurChampPx, defaut.hauteurChampPx, HAUTEUR_MIN, HAUTEUR_MAX),
    espacementLibellePx: borne(p.espacementLibellePx, defaut.espacementLibellePx, ECART_MIN, ECART_MAX),
  };
}

function objetStocke(stockage: StockageCles | undefined, cle: string): Record<string, unknown> | null {
  const texte = lireCle(stockage, cle);
  if (texte === null) return null;
  const valeur: unknown = JSON.parse(texte);
  return typeof valeur === "object" && valeur !== null ? (valeur as Record<string, unknown>) : null;
}

function texteStocke(p: PreferencesFormulaire, personnalise: boolean): string {
  return JSON.stringify({ ...p, personnaliseParUtilisateur: personnalise, versionSchema: 2 });
}

/** Reads the account's preferences for the current layout; any failure gives the defaults. */
export function lirePreferences(
  stockage: StockageCles | undefined,
  telephone: boolean,
  compteId?: string,
): PreferencesFormulaire {
  const defaut = preferencesParDefaut(telephone);
  const cle = clePreferences(telephone);
  try {
    const propre = compteId ? objetStocke(stockage, `${cle}-${compteId}`) : null;
    const stocke = propre ?? objetStocke(stockage, cle);
    if (!stocke) return defaut;
    const lues = bornerPreferences(
      {
        hauteurChampPx: stocke.hauteurChampPx as number,
        espacementLibellePx: stocke.espacementLibellePx as number,
      },
      telephone,
    );
    // Sizes of a wide screen that reached a phone without being chosen there become the phone's own.
    if (
      telephone &&
      stocke.personnaliseParUtilisateur !== true &&
      lues.hauteurChampPx === 44 &&
      lues.espacementLibellePx === 8
    ) {
      const texte = texteStocke(defaut, false);
      ecrireCle(stockage, cle, texte);
      if (compteId) ecrireCle(stockage, `${cle}-${compteId}`, texte);
      return defaut;
    }
    return lues;
  } catch {
    return defaut;
  }
}

/** Writes the preferences back, keeping whether the user chose them. */
export function ecrirePreferences(
  stockage: StockageCles | undefined,
  preferences: PreferencesFormulaire,
  telephone: boolean,
  compteId?: string,
): PreferencesFormulaire {
  const bornees = bornerPreferences(preferences, telephone);
  const cle = clePreferences(telephone);
  let personnalise = false;
  try {
    personnalise = objetStocke(stockage, cle)?.personnaliseParUtilisateur === true;
  } catch {
    personnalise = false;
  }
  const texte = texteStocke(bornees, personnalise);
  ecrireCle(stockage, cle, texte);
  if (compteId) ecrireCle(stockage, `${cle}-${compteId}`, texte);
  return bornees;
}
