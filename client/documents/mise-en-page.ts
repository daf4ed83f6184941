import type { TypeChamp } from "../modules/types";
import { alignementParDefaut } from "./alignement";
import {
  estAlignement,
  estAlignementVertical,
  estDensite,
  estOrientation,
  type Densite,
  type DispositionCellule,
  type Orientation,
  type TypeDocument,
} from "./format";

export const CLE_ORIENTATIONS = "maveko-doc-orientation-v1";
export const CLE_DISPOSITIONS = "maveko-table-align-v1";
/** Row id of header cells in cell keys. */
export const LIGNE_ENTETE = "__header__";

export interface PreferencesOrientation {
  fiche: Orientation;
  liste: Orientation;
  vierge: Orientation;
  contrat: Orientation;
  derniere: Orientation;
}

export const ORIENTATIONS_PAR_DEFAUT: Readonly<PreferencesOrientation> = {
  fiche: "portrait",
  liste: "landscape",
  vierge: "landscape",
  contrat: "portrait",
  derniere: "portrait",
};

/** Stored orientations, repaired member by member; anything unreadable gives the defaults. */
export function lireOrientations(brut: string | null | undefined): PreferencesOrientation {
  const resultat = { ...ORIENTATIONS_PAR_DEFAUT };
  if (!brut) return resultat;
  let objet: unknown;
  try {
    objet = JSON.parse(brut);
  } catch {
    return resultat;
  }
  if (typeof objet !== "object" || objet === null) return resultat;
  for (const cle of Object.keys(resultat) as (keyof PreferencesOrientation)[]) {
    const v = (objet as Record<string, unknown>)[cle];
    if (estOrientation(v)) resultat[cle] = v;
  }
  return resultat;
}

export function memoriserOrientation(
  prefs: PreferencesOrientation,
  type: TypeDocument,
  orientation: Orientation,
): PreferencesOrientation {
  return { ...prefs, [type]: orientation, derniere: orientation };
}

export interface DispositionTableau {
  densiteGlobale: Densite;
  colonnes: Record<string, DispositionCellule>;
  cellules: Record<string, DispositionCellule>;
}

export const dispositionParDefaut = (): DispositionTableau => ({
  densiteGlobale: "normal",
  colonnes: {},
  cellules: {},
});

export const cleCellule = (ligne: string, colonne: string): string => `${ligne}::${colonne}`;

const estObjet = (v: unknown): v is Record<string, unknown> =>
  typeof v === "object" && v !== null && !Array.isArray(v);

function normaliserCellule(brut: unknown): DispositionCellule | null {
  if (!estObjet(brut)) return null;
  const cellule: DispositionCellule = {};
  if (estAlignement(brut.h)) cellule.h = brut.h;
  if (estAlignementVertical(brut.v)) cellule.v = brut.v;
  if (estDensite(brut.pad)) cellule.pad = brut.pad;
  return Object.keys(cellule).length > 0 ? cellule : null;
}

function normaliserEntrees(brut: unknown): Record<string, DispositionCellule> {
  const resultat: Record<string, DispositionCellule> = {};
  if (!estObjet(brut)) return resultat;
  for (const [cle, valeur] of Object.entries(brut)) {
    const cellule = normaliserCellule(valeur);
    if (cellule) resultat[cle] = cellule;
  }
  return resultat;
}

/** Keeps only valid members; an entry left empty is dropped, never the whole layout. */
export function normaliserDisposition(brut: unknown): DispositionTableau {
  if (!estObjet(brut)) return dispositionParDefaut();
  return {
    densiteGlobale: estDensite(brut.densiteGlobale) ? brut.densiteGlobale : "normal",
    colonnes: normaliserEntrees(brut.colonnes),
    cellules: normaliserEntrees(brut.cellules),
  };
}

/** The stored layouts of every module, each normalised; unreadable storage gives none. */
export function lireDispositions(brut: string | null | undefined): Record<string, DispositionTableau> {
  if (!brut) return {};
  let objet: unknown;
  try {
    objet = JSON.parse(brut);
  } catch {
    return {};
  }
  if (!estObjet(objet)) return {};
  const resultat: Record<string, DispositionTableau> = {};
  for (const [module, disposition] of Object.entries(objet)) {
    resultat[module] = normaliserDisposition(disposition);
  }
  return resultat;
}

export function definirCellule(
  disposition: DispositionTableau,
  ligne: string,
  colonne: string,
  partiel: DispositionCellule,
): DispositionTableau {
  const cle = cleCellule(ligne, colonne);
  return {
    ...disposition,
    cellules: { ...disposition.cellules, [cle]: { ...disposition.cellules[cle], ...partiel } },
  };
}

export function definirColonne(
  disposition: DispositionTableau,
  colonne: string,
  partiel: DispositionCellule,
): DispositionTableau {
  return {
    ...disposition,
    colonnes: { ...disposition.colonnes, [colonne]: { ...disposition.colonnes[colonne], ...partiel } },
  };
}

export function definirDensite(disposition: DispositionTableau, densite: Densite): DispositionTableau {
  return { ...disposition, densiteGlobale: densite };
}

/** Complete layout of one cell: its own setting, else its column's, else the defaults. */
export function resoudreCellule(
  disposition: DispositionTableau,
  ligne: string,
  colonne: string,
  type: TypeChamp | string | undefined,
): Required<DispositionCellule> {
  const c = disposition.cellules[cleCellule(ligne, colonne)];
  const k = disposition.colonnes[colonne];
  return {
    h: c?.h ?? k?.h ?? alignementParDefaut(colonne, type),
    v: c?.v ?? k?.v ?? "middle",
    pad: c?.pad ?? k?.pad ?? disposition.densiteGlobale ?? "normal",
  };
}

export function nombreReglages(disposition: DispositionTableau): number {
  return (
    Object.keys(disposition.cellules).length +
    Object.keys(disposition.colonnes).length +
    (disposition.densiteGlobale !== "normal" ? 1 : 0)
  );
}

/** On-screen padding of a density (vertical then horizontal), in CSS pixels. */
export const PADDING_ECRAN: Readonly<Record<Densite, string>> = {
  compact: "6px 9px",
  normal: "10px 12px",
  confort: "14px 16px",
};

export const paddingEcran = (densite: unknown): string =>
  PADDING_ECRAN[estDensite(densite) ? densite : "normal"];
