/** What the PDF library can embed as it is: PNG and JPEG; anything else must be converted first. */
export type FormatImage = "png" | "jpeg" | "autre";

const ENTETE_BASE64 = /^data:[^,]*;base64,/i;

/**
 * The format of a data URL's image, read from its first bytes rather than its declared type: a
 * WebP saved under an "image/png" label is still WebP to the PDF library.
 */
export function formatImage(dataUrl: string): FormatImage {
  const entete = ENTETE_BASE64.exec(dataUrl);
  if (!entete) return "autre";
  const debut = dataUrl.slice(entete[0].length, entete[0].length + 24).replace(/\s+/g, "");
  // 89 50 4E 47 0D 0A 1A 0A and FF D8 FF, as Base64.
  if (debut.startsWith("iVBORw0KGgo")) return "png";
  if (debut.startsWith("/9j/")) return "jpeg";
  return "autre";
}

/** True when the image must become PNG before it goes into a PDF. */
export const aConvertirPourPdf = (dataUrl: string): boolean => formatImage(dataUrl) === "autre";
