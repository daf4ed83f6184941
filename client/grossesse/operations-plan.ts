// The A4 plan as a PDF file or a print, each returning the message to show.
import type { DemandeDocument } from "../documents/demande";
import { LIBELLE_LONG } from "../documents/format";
import { imprimerDemande } from "../documents/impression";
import { enregistrerDemandePdf } from "../documents/pdf";
import { nomFichierPlan } from "./exports";

const texteErreur = (e: unknown): string => (e instanceof Error ? e.message : String(e));

export async function enregistrerPlanPdf(
  demande: DemandeDocument,
  ouvrirApres = false,
  instant: Date = new Date(),
): Promise<string> {
  const orientation = demande.orientation ?? "portrait";
  const libelle = LIBELLE_LONG[orientation];
  try {
    const r = await enregistrerDemandePdf(demande, nomFichierPlan(orientation, instant), ouvrirApres);
    if (r.message) return `${r.message} (${libelle})`;
    return r.ok ? `Export PDF terminé (${libelle}).` : "Échec de l'export PDF.";
  } catch (e) {
    return `Erreur export PDF : ${texteErreur(e)}`;
  }
}

export async function imprimerPlan(demande: DemandeDocument): Promise<string> {
  const libelle = LIBELLE_LONG[demande.orientation ?? "portrait"];
  try {
    const r = await imprimerDemande(demande);
    if (r.message) return `${r.message} (${libelle})`;
    return r.ok ? `Impression prête (${libelle}).` : "Impression impossible.";
  } catch (e) {
    return `Erreur impression : ${texteErreur(e)}`;
  }
}
