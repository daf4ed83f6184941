// Printing: the PDF to the Android print service, the HTML page to the desktop window, which prints
// it in its own orientation, else that page printed from a hidden frame.
import { detecterHote, invoquer, type Hote, type PontBureau } from "../lib/host/detection";
import type { DemandeDocument } from "./demande";
import { definitionDocument, type DefinitionPdf } from "./definition-pdf";
import { LIBELLE_COURT, type Orientation } from "./format";
import { pageImpression } from "./page-impression";
import { rendrePdf } from "./pdf";

const texteErreur = (e: unknown): string => (e instanceof Error ? e.message : String(e));

const DELAI_IMPRESSION_MS = 180;
const DUREE_CADRE_MS = 3000;

export async function imprimerContenu(
  base64Pdf: string,
  html: string,
  titre: string,
  orientation: Orientation,
  hote: Hote = detecterHote(),
): Promise<{ ok: boolean; message: string }> {
  if (hote.genre === "mobile" && typeof hote.plugin.printPdf === "function") {
    try {
      await hote.plugin.printPdf({
        filename: `print-${Date.now()}.pdf`,
        base64: base64Pdf,
        jobName: titre,
        orientation,
      });
      return { ok: true, message: `Service d'impression Android ouvert (${LIBELLE_COURT[orientation]}).` };
    } catch (e) {
      return { ok: false, message: `Impression Android impossible : ${texteErreur(e)}` };
    }
  }
  if (hote.genre === "bureau") {
    const r = await imprimerDansLaFenetre(hote.pont, html, orientation);
    if (r !== null) return r;
  }
  return imprimerParCadre(html);
}

/** The print page written into a hidden frame and printed through the web view's own dialog. */
function imprimerParCadre(html: string): { ok: boolean; message: string } {
  let cadre: HTMLIFrameElement | null = null;
  try {
    cadre = document.createElement("iframe");
    cadre.setAttribute("aria-hidden", "true");
    cadre.style.cssText = "position:fixed;right:0;bottom:0;width:0;height:0;border:0;visibility:hidden";
    document.body.appendChild(cadre);
    const doc = cadre.contentDocument ?? cadre.contentWindow?.document ?? null;
    if (!doc) {
      cadre.remove();
      window.print();
      return { ok: true, message: "Fenêtre d'impression ouverte." };
    }
    doc.open();
    doc.write(html);
    doc.close();
    const cadreFixe = cadre;
    setTimeout(() => {
      try {
        cadreFixe.contentWindow?.focus();
        cadreFixe.contentWindow?.print();
      } catch {
        window.print();
      }
      setTimeout(() => cadreFixe.remove(), DUREE_CADRE_MS);
    }, DELAI_IMPRESSION_MS);
    return { ok: true, message: "Aperçu d'impression A4 envoyé vers l'imprimante." };
  } catch {
    cadre?.remove();
    window.print();
    return { ok: true, message: "Fenêtre d'impression ouverte." };
  }
}

/**
 * The desktop window prints the page itself, in the page's orientation, and answers once its dialog
 * is closed: the message then says whether anything went to the printer. Null when the host has no
 * such command.
 */
export async function imprimerDansLaFenetre(
  pont: PontBureau,
  html: string,
  orientation: Orientation,
): Promise<{ ok: boolean; message: string } | null> {
  try {
    const issue = await invoquer(pont, "imprimer_page", { html, orientation });
    return issue === "annule"
      ? { ok: false, message: "Impression annulée : rien n'a été envoyé à l'imprimante." }
      : { ok: true, message: "Aperçu d'impression A4 envoyé vers l'imprimante." };
  } catch (e) {
    // A host without this command (an older or other desktop host) prints through the frame.
    if (texteErreur(e).startsWith("Commande inconnue")) return null;
    return { ok: false, message: texteErreur(e) };
  }
}

/** Prints a document request; the PDF is rendered only where the print service takes a PDF. */
export async function imprimerDemande(
  demande: DemandeDocument,
  hote: Hote = detecterHote(),
): Promise<{ ok: boolean; message: string; definition: DefinitionPdf }> {
  const orientation = demande.orientation ?? "portrait";
  const definition = definitionDocument({ ...demande, orientation });
  const base64 = hote.genre === "mobile" ? await rendrePdf(definition) : "";
  const html = pageImpression({ ...demande, orientation });
  return { ...(await imprimerContenu(base64, html, demande.titre, orientation, hote)), definition };
}
