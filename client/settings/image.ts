/** Longest side an uploaded image keeps: enough for an A4 header or signature block. */
export const COTE_MAX_IMAGE_PX = 600;

/**
 * Size an image is stored at: unchanged when it fits, else scaled to `max` on its longer side
 * with the ratio kept. Every copy of the profile (snapshots every 2 s, backups) carries the
 * images, so a 10 MB photo must not travel whole.
 */
export function dimensionsReduites(
  largeur: number,
  hauteur: number,
  max = COTE_MAX_IMAGE_PX,
): { largeur: number; hauteur: number; reduite: boolean } {
  const cote = Math.max(largeur, hauteur);
  if (!(cote > max)) return { largeur, hauteur, reduite: false };
  const echelle = max / cote;
  return {
    largeur: Math.max(1, Math.round(largeur * echelle)),
    hauteur: Math.max(1, Math.round(hauteur * echelle)),
    reduite: true,
  };
}

/** JPEG stays JPEG (photos); everything else becomes PNG so a signature keeps its transparency. */
export const typeSortie = (typeSource: string): "image/jpeg" | "image/png" =>
  typeSource === "image/jpeg" ? "image/jpeg" : "image/png";
