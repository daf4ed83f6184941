// Loads pdfmake and its fonts on the first document only, as two chunks fetched in parallel.
import { avecExtensionPdf } from "./contenu";
import type { DemandeDocument } from "./demande";
import { definitionDocument, type DefinitionPdf } from "./definition-pdf";
import { enregistrerFichier, type ResultatEnregistrement } from "./sortie-fichier";

interface BibliothequePdf {
  createPdf(
    definition: DefinitionPdf,
    dispositions: undefined,
    polices: Record<string, Record<string, string>>,
    vfs: Record<string, string>,
  ): { getBase64(rappel: (base64: string) => void): void };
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

export async function rendrePdf(definition: DefinitionPdf): Promise<string> {
  const { bibliotheque, vfs, polices } = await chargerPdf();
  return new Promise<string>((resoudre, rejeter) => {
    try {
      bibliotheque.createPdf(definition, undefined, polices, vfs).getBase64(resoudre);
    } catch (e) {
      rejeter(e instanceof Error ? e : new Error(String(e)));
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
