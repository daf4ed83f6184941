import type { DefinitionChamp } from "../../modules/types";
import type { PlacementChamp } from "./libelles";

/** Average advance of a character of the form's font, in em; capitals and accents included. */
const EM_PAR_CARACTERE = 0.56;
/** Inner padding, border and the drop-down arrow of a select, in em. */
const GARNITURE_SELECT_EM = 2.9;
/** Longest select value that sets a minimum; a longer one may take a full line of its own. */
const CARACTERES_SELECT_MAX = 30;

/**
 * Narrowest width (em of the form's font) at which a field still shows its whole value:
 * a date with its calendar button, a record number, an amount with its currency, the
 * longest choice of a drop-down. Labels and hints wrap, so they do not count here.
 */
export function largeurMinimaleEm(champ: Pick<DefinitionChamp, "cle" | "type" | "options">): number {
  switch (champ.type) {
    case "date":
      return 10;
    case "select":
    case "statut": {
      const plusLong = Math.max(11, ...(champ.options ?? []).map((o) => o.length));
      const n = Math.min(plusLong, CARACTERES_SELECT_MAX);
      return Math.round((n * EM_PAR_CARACTERE + GARNITURE_SELECT_EM) * 100) / 100;
    }
    case "montant":
      return 7.5;
    case "entier":
      return 4.5;
    case "calcule":
      return 9;
    case "textarea":
      return 12;
    case "texte":
      return /^(code|ref|reference|numero|num|matricule)(_|$)/.test(champ.cle.toLowerCase()) ? 9.5 : 8;
  }
}

export interface CaseLigne {
  readonly cle: string;
  /** Share of the line, as a weight for `fr` units. */
  readonly part: number;
  readonly minEm: number;
}

/**
 * Splits a laid-out row into lines that fit `largeurEm`: fields keep their order and their
 * shares; a field goes to the next line when the minimum widths and gaps of the line would
 * no longer fit. A row that fits stays one line, so wide screens keep the planned rows.
 */
export function decouperRangee(
  rangee: readonly PlacementChamp[],
  minEm: (cle: string) => number,
  largeurEm: number,
  ecartEm: number,
): CaseLigne[][] {
  const lignes: CaseLigne[][] = [];
  let ligne: CaseLigne[] = [];
  let somme = 0;
  for (const pl of rangee) {
    const c = { cle: pl.cle, part: pl.pourcentage, minEm: minEm(pl.cle) };
    const besoin = somme + (ligne.length > 0 ? ecartEm : 0) + c.minEm;
    if (ligne.length > 0 && besoin > largeurEm) {
      lignes.push(ligne);
      ligne = [];
      somme = 0;
    }
    somme += (ligne.length > 0 ? ecartEm : 0) + c.minEm;
    ligne.push(c);
  }
  if (ligne.length > 0) lignes.push(ligne);
  return lignes;
}
