import type { Alignement, Densite, DispositionCellule, Orientation, TypeDocument } from "./format";
import type { ProfilDocuments } from "./profil-documents";

/** One tabular document: what the PDF, the print page and the A4 preview are all built from. */
export interface DemandeDocument {
  titre: string;
  reference?: string;
  dateDocument: string;
  structure: ProfilDocuments;
  entetes: readonly string[];
  lignes: readonly (readonly string[])[];
  ligneTotaux?: readonly string[];
  alignements?: readonly (Alignement | undefined)[];
  alignementsEntetes?: readonly (DispositionCellule | undefined)[];
  alignementsCellules?: readonly (readonly (DispositionCellule | undefined)[])[];
  largeursColonnes?: readonly string[];
  densiteTableau?: Densite | string;
  signable: boolean;
  /**
   * The last rows (totals row included) that the PDF keeps on the signature's page, so that the
   * signature never stands alone on a page of its own; none when absent.
   */
  lignesAvecSignature?: number;
  orientation?: Orientation;
  typeDocument: TypeDocument;
}
