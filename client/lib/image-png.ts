// Turns any image the web view can decode into PNG, for the PDF library that reads PNG and JPEG only.
import { aConvertirPourPdf } from "./format-image";

export const MESSAGE_IMAGE_PDF_ILLISIBLE =
  "une image du profil (logo, signature ou cachet) est illisible ; importez-la de nouveau en PNG ou JPEG.";

/** The decoded image; an undecodable one rejects with a French message. */
export function decoderImage(dataUrl: string): Promise<HTMLImageElement> {
  return new Promise((resoudre, rejeter) => {
    const image = new Image();
    image.onload = () => resoudre(image);
    image.onerror = () => rejeter(new Error(MESSAGE_IMAGE_PDF_ILLISIBLE));
    image.src = dataUrl;
  });
}

/** Draws the image on a canvas of its own size and reads it back as PNG (transparency kept). */
export async function versPng(dataUrl: string): Promise<string> {
  const image = await decoderImage(dataUrl);
  const { naturalWidth: largeur, naturalHeight: hauteur } = image;
  const toile = document.createElement("canvas");
  toile.width = largeur;
  toile.height = hauteur;
  const ctx = toile.getContext("2d");
  if (!largeur || !hauteur || !ctx) throw new Error(MESSAGE_IMAGE_PDF_ILLISIBLE);
  ctx.drawImage(image, 0, 0);
  return toile.toDataURL("image/png");
}

// The profile's three images come back at every document: convert each once per page life.
const dejaConverties = new Map<string, string>();
const GARDEES = 6;

/** The image itself when PNG or JPEG, else its PNG conversion. */
export async function imagePourPdf(dataUrl: string): Promise<string> {
  if (!aConvertirPourPdf(dataUrl)) return dataUrl;
  const connue = dejaConverties.get(dataUrl);
  if (connue) return connue;
  const png = await versPng(dataUrl);
  if (dejaConverties.size >= GARDEES) dejaConverties.delete(dejaConverties.keys().next().value!);
  dejaConverties.set(dataUrl, png);
  return png;
}
