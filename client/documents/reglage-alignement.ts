// What the alignment toolbar of the module screen shows and changes, without any rendering.
import type { TypeChamp } from "../modules/types";
import type { DispositionCellule } from "./format";
import {
  definirCellule,
  definirColonne,
  definirDensite,
  LIGNE_ENTETE,
  PADDING_ECRAN,
  resoudreCellule,
  type DispositionTableau,
} from "./mise-en-page";

export type PorteeAlignement = "cellule" | "colonne";

/** One cell of the on-screen list: `ligne` is a record id, or null for the header cell. */
export interface CibleAlignement {
  readonly ligne: string | null;
  readonly colonne: string;
  /** Position of the row from 1 in the shown list (body cells). */
  readonly position?: number;
  readonly libelleColonne: string;
  readonly type?: TypeChamp | string;
}

const ligneDe = (cible: Pick<CibleAlignement, "ligne">): string => cible.ligne ?? LIGNE_ENTETE;

export function texteCible(cible: CibleAlignement | null): string {
  if (!cible) return "Cliquez sur une cellule du tableau";
  if (cible.ligne === null) return `En-tête · ${cible.libelleColonne}`;
  return `Ligne ${cible.position ?? ""} · ${cible.libelleColonne}`;
}

/** The values the toolbar highlights: the target's resolved layout, else left, middle and the density. */
export function reglageAffiche(
  disposition: DispositionTableau,
  cible: CibleAlignement | null,
): Required<DispositionCellule> {
  if (!cible) return { h: "left", v: "middle", pad: disposition.densiteGlobale };
  return resoudreCellule(disposition, ligneDe(cible), cible.colonne, cible.type);
}

/**
 * A toolbar value merged into the target's column or cell entry; without a target only a
 * padding acts, as the global density. Null when the press changes nothing.
 */
export function appliquerReglage(
  disposition: DispositionTableau,
  cible: CibleAlignement | null,
  portee: PorteeAlignement,
  partiel: DispositionCellule,
): DispositionTableau | null {
  if (!cible) return partiel.pad ? definirDensite(disposition, partiel.pad) : null;
  return portee === "colonne"
    ? definirColonne(disposition, cible.colonne, partiel)
    : definirCellule(disposition, ligneDe(cible), cible.colonne, partiel);
}

/** CSS of one list cell under the layout. */
export function styleCelluleEcran(
  disposition: DispositionTableau,
  ligne: string | null,
  colonne: string,
  type: TypeChamp | string | undefined,
): { textAlign: "left" | "center" | "right"; verticalAlign: "top" | "middle" | "bottom"; padding: string } {
  const r = resoudreCellule(disposition, ligne ?? LIGNE_ENTETE, colonne, type);
  return { textAlign: r.h, verticalAlign: r.v, padding: PADDING_ECRAN[r.pad] };
}
