/** Geometry, labels and recommended orientation of the A4 documents, print and preview. */

export type Orientation = "portrait" | "landscape";
export type TypeDocument = "liste" | "fiche" | "vierge" | "contrat";
export type Alignement = "left" | "center" | "right";
export type AlignementVertical = "top" | "middle" | "bottom";
export type Densite = "compact" | "normal" | "confort";

export interface ProfilFormat {
  readonly orientation: Orientation;
  readonly largeurUtilePt: number;
  readonly margePt: number;
  readonly margeCssMm: number;
  readonly maxColonnes: number;
  readonly maxChampsVierge: number;
  readonly taillePolicePt: number;
}

export const FORMATS: Readonly<Record<Orientation, ProfilFormat>> = {
  portrait: {
    orientation: "portrait",
    largeurUtilePt: 539,
    margePt: 28,
    margeCssMm: 12,
    maxColonnes: 6,
    maxChampsVierge: 5,
    taillePolicePt: 9,
  },
  landscape: {
    orientation: "landscape",
    largeurUtilePt: 786,
    margePt: 28,
    margeCssMm: 10,
    maxColonnes: 9,
    maxChampsVierge: 8,
    taillePolicePt: 8.5,
  },
};

export const formatDe = (orientation: Orientation | undefined): ProfilFormat =>
  FORMATS[orientation === "landscape" ? "landscape" : "portrait"];

export const LIBELLE_LONG: Readonly<Record<Orientation, string>> = {
  portrait: "Portrait (A4 vertical)",
  landscape: "Paysage (A4 horizontal)",
};
export const LIBELLE_COURT: Readonly<Record<Orientation, string>> = {
  portrait: "Portrait",
  landscape: "Paysage",
};
export const LIBELLE_PAGE: Readonly<Record<Orientation, string>> = {
  portrait: "A4 Portrait",
  landscape: "A4 Paysage",
};

export const orientationRecommandee = (type: TypeDocument): Orientation =>
  type === "liste" || type === "vierge" ? "landscape" : "portrait";

export const estOrientation = (v: unknown): v is Orientation => v === "portrait" || v === "landscape";
export const estDensite = (v: unknown): v is Densite => v === "compact" || v === "normal" || v === "confort";
export const estAlignement = (v: unknown): v is Alignement => v === "left" || v === "center" || v === "right";
export const estAlignementVertical = (v: unknown): v is AlignementVertical =>
  v === "top" || v === "middle" || v === "bottom";

/** Layout of one table cell; every member optional, resolved against column and table settings. */
export interface DispositionCellule {
  h?: Alignement;
  v?: AlignementVertical;
  pad?: Densite;
}
