import type { Orientation } from "./format";

export const ZOOM_MIN = 0.2;
export const ZOOM_MAX = 2;
export const PAS_ZOOM = 0.12;

export type ModeAjustement = "width" | "page" | "manual";

/** The sheet in CSS pixels: A4 at 96 pixels per inch. */
export const tailleFeuille = (o: Orientation): { w: number; h: number } =>
  o === "landscape" ? { w: 1123, h: 794 } : { w: 794, h: 1123 };

export const lignesParPage = (o: Orientation): number => (o === "landscape" ? 10 : 16);

/** Number of pages: the native pages when there are any, else the slices of rows (at least 1). */
export function nombrePages(nombreLignes: number, o: Orientation, pagesNatives = 0): number {
  if (pagesNatives > 0) return pagesNatives;
  return Math.max(1, Math.ceil(nombreLignes / lignesParPage(o)));
}

export const bornerPage = (page: number, total: number): number =>
  Math.min(Math.max(0, page), Math.max(0, total - 1));

/** Index of the first and past-the-last row of page p. */
export function tranchePage(p: number, o: Orientation): { debut: number; fin: number } {
  const r = lignesParPage(o);
  return { debut: p * r, fin: p * r + r };
}

const arrondi = (v: number, decimales: number): number => {
  const f = 10 ** decimales;
  return Math.round(v * f) / f;
};

export const bornerZoom = (z: number): number => Math.min(ZOOM_MAX, Math.max(ZOOM_MIN, z));

/** The zoom the fit mode asks for; manual keeps the current one. Never enlarges beyond 100 %. */
export function zoomAjuste(
  mode: ModeAjustement,
  zoomActuel: number,
  largeurScene: number,
  hauteurScene: number,
  largeurFeuille: number,
  hauteurContenu: number,
): number {
  const dispoL = Math.max(240, largeurScene - 20);
  const dispoH = Math.max(240, hauteurScene - 20);
  let z = zoomActuel;
  if (mode === "width") z = arrondi(Math.min(1, dispoL / largeurFeuille), 4);
  else if (mode === "page") z = arrondi(Math.min(1, dispoL / largeurFeuille, dispoH / hauteurContenu), 4);
  z = bornerZoom(z);
  return Math.abs(z - zoomActuel) > 0.004 ? z : zoomActuel;
}

export const zoomMoins = (z: number): number => arrondi(Math.max(ZOOM_MIN, z - PAS_ZOOM), 3);
export const zoomPlus = (z: number): number => arrondi(Math.min(ZOOM_MAX, z + PAS_ZOOM), 3);
export const pourcentageZoom = (z: number): string => `${Math.round(z * 100)} %`;

/** Height of a native page image drawn at the sheet's width. */
export const hauteurPageNative = (w: number, largeurPx: number, hauteurPx: number): number =>
  Math.round((w * hauteurPx) / Math.max(1, largeurPx));
