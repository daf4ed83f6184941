// Loads pdfmake and its fonts on the first document only, as two chunks fetched in parallel.
import { imagePourPdf } from "../lib/image-png";
import { base64DepuisOctets } from "./base64";
import { avecExtensionPdf } from "./contenu";
import type { DemandeDocument } from "./demande";
import { definitionDocument, type DefinitionPdf } from "./definition-pdf";
import { enregistrerFichier, type ResultatEnregistrement } from "./sortie-fichier";

/** The PDF document as a byte stream, laid out synchronously by `getStream()`. */
interface FluxPdf {
  on(evenement: "data", rappel: (morceau: Uint8Array) => void): void;
  on(evenement: "end", rappel: () => void): void;
  on(evenement: "error", rappel: (e: unknown) => void): void;
  end(): void;
}

interface BibliothequePdf {
  createPdf(
    definition: DefinitionPdf,
    dispositions: undefined,
    polices: Record<string, Record<string, string>>,
    vfs: Record<string, string>,
  ): { getStream(): FluxPdf };
}

interface PdfCharge {
  readonly bibliotheque: BibliothequePdf;
  readonly vfs: Record<string, string>;
  readonly polices: Record<string, Record<string, string>>;
}

const FICHIERS_POLICE = {
  normal: "Roboto-Regular.ttf",
  bold: "Roboto-Medium.ttf",
  italics: "Roboto-Italic.ttf",
  bolditalics: "Roboto-MediumItalic.ttf",
} as const;

/** One family, each style falling back to the regular file when its own is missing. */
export function policesRoboto(vfs: Record<string, string>): Record<string, Record<string, string>> {
  const roboto: Record<string, string> = {};
  for (const [style, fichier] of Object.entries(FICHIERS_POLICE)) {
    roboto[style] = fichier in vfs ? fichier : FICHIERS_POLICE.normal;
  }
  return { Roboto: roboto };
}

const defaut = (m: unknown): unknown => (m as { default?: unknown }).default ?? m;

let chargement: Promise<PdfCharge> | null = null;

export function chargerPdf(): Promise<PdfCharge> {
  chargement ??= Promise.all([import("pdfmake/build/pdfmake"), import("pdfmake/build/vfs_fonts")])
    .then(([lib, polices]) => {
      const bibliotheque = defaut(lib) as BibliothequePdf;
      const brut = defaut(polices) as Record<string, unknown>;
      const vfs = (
        "Roboto-Regular.ttf" in brut ? brut : ((brut.pdfMake as { vfs?: unknown } | undefined)?.vfs ?? brut)
      ) as Record<string, string>;
      return { bibliotheque, vfs, polices: policesRoboto(vfs) };
    })
    .catch((e: unknown) => {
      // A failed fetch is tried again on the next document.
      chargement = null;
      throw e;
    });
  return chargement;
}

/**
 * Gives every image of a definition in a form the library embeds: PNG and JPEG stay, anything
 * else (a WebP logo chosen earlier, or one that came with a backup or a snapshot) becomes PNG.
 * Works on the definition in place; each caller builds a fresh one per document.
 */
async function preparerImages(noeud: unknown): Promise<void> {
  if (Array.isArray(noeud)) {
    for (const enfant of noeud) await preparerImages(enfant);
    return;
  }
  if (noeud === null || typeof noeud !== "object") return;
  const objet = noeud as Record<string, unknown>;
  for (const [cle, valeur] of Object.entries(objet)) {
    if (cle === "image" && typeof valeur === "string" && valeur.startsWith("data:")) {
      objet[cle] = await imagePourPdf(valeur);
    } else await preparerImages(valeur);
  }
}

const enErreur = (e: unknown): Error => (e instanceof Error ? e : new Error(String(e)));

/**
 * Renders a definition to Base64. The stream path lays the document out synchronously, so a
 * definition the library refuses throws here and rejects, instead of failing inside the
 * library's own promise callback where no caller would ever hear of it.
 */
export async function rendrePdf(definition: DefinitionPdf): Promise<string> {
  const { bibliotheque, vfs, polices } = await chargerPdf();
  await preparerImages(definition);
  return new Promise<string>((resoudre, rejeter) => {
    try {
      const flux = bibliotheque.createPdf(definition, undefined, polices, vfs).getStream();
      const morceaux: Uint8Array[] = [];
      flux.on("data", (m) => morceaux.push(m));
      flux.on("error", (e) => rejeter(enErreur(e)));
      flux.on("end", () => {
        const octets = new Uint8Array(morceaux.reduce((n, m) => n + m.length, 0));
        let position = 0;
        for (const m of morceaux) {
          octets.set(m, position);
          position += m.length;
        }
        resoudre(base64DepuisOctets(octets));
      });
      flux.end();
    } catch (e) {
      rejeter(enErreur(e));
    }
  });
}

export async function rendreDemande(
  demande: DemandeDocument,
): Promise<{ ok: true; base64: string; definition: DefinitionPdf }> {
  const definition = definitionDocument(demande);
  return { ok: true, base64: await rendrePdf(definition), definition };
}

export const MIME_PDF = "application/pdf";

/** Builds, renders and saves through the file output routine. Building or rendering errors propagate. */
export async function enregistrerDemandePdf(
  demande: DemandeDocument,
  nomFichier: string,
  ouvrirApres = false,
): Promise<ResultatEnregistrement & { definition: DefinitionPdf }> {
  const { base64, definition } = await rendreDemande(demande);
  const resultat = await enregistrerFichier(avecExtensionPdf(nomFichier), MIME_PDF, base64, ouvrirApres);
  return { ...resultat, definition };
}
