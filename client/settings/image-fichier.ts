import { avecCause } from "../lib/echec";
import { aConvertirPourPdf, formatImage } from "../lib/format-image";
import { decoderImage } from "../lib/image-png";
import { dimensionsReduites, typeSortie } from "./image";

export const MESSAGE_IMAGE_ILLISIBLE = "Impossible de charger ce fichier image.";

export type ResultatImage = { ok: true; dataUrl: string } | { ok: false; message: string };

function lireDataUrl(fichier: Blob): Promise<string> {
  return new Promise((resoudre, rejeter) => {
    const lecteur = new FileReader();
    lecteur.onload = () =>
      typeof lecteur.result === "string" ? resoudre(lecteur.result) : rejeter(new Error("lecture"));
    lecteur.onerror = () => rejeter(lecteur.error ?? new Error("lecture"));
    lecteur.readAsDataURL(fichier);
  });
}

/**
 * An uploaded image as a data URL, scaled down to 600 px on its longer side when larger. A PNG
 * or JPEG that already fits is kept byte for byte; any other format (WebP, GIF…) is redrawn as
 * PNG, the PDF library embedding only those two. A file that does not decode as an image is
 * refused, since it could not be printed either.
 */
export async function lireImageReduite(fichier: File): Promise<ResultatImage> {
  try {
    const dataUrl = await lireDataUrl(fichier);
    const image = await decoderImage(dataUrl);
    const cible = dimensionsReduites(image.naturalWidth, image.naturalHeight);
    if (!image.naturalWidth || !image.naturalHeight) return { ok: false, message: MESSAGE_IMAGE_ILLISIBLE };
    if (!cible.reduite && !aConvertirPourPdf(dataUrl)) return { ok: true, dataUrl };
    const toile = document.createElement("canvas");
    toile.width = cible.largeur;
    toile.height = cible.hauteur;
    const ctx = toile.getContext("2d");
    if (!ctx) return { ok: false, message: MESSAGE_IMAGE_ILLISIBLE };
    ctx.imageSmoothingQuality = "high";
    ctx.drawImage(image, 0, 0, cible.largeur, cible.hauteur);
    const type = typeSortie(formatImage(dataUrl) === "jpeg" ? "image/jpeg" : fichier.type);
    return { ok: true, dataUrl: type === "image/jpeg" ? toile.toDataURL(type, 0.9) : toile.toDataURL(type) };
  } catch (e) {
    return avecCause({ ok: false, message: MESSAGE_IMAGE_ILLISIBLE }, e);
  }
}
