// The follow-up's files: the A4 plan (PDF or print) and the calendar file, each returning the message to show.
import { base64DepuisTexte } from "../documents/base64";
import type { DemandeDocument } from "../documents/demande";
import { LIBELLE_LONG } from "../documents/format";
import { imprimerDemande } from "../documents/impression";
import { enregistrerDemandePdf } from "../documents/pdf";
import { enregistrerFichier } from "../documents/sortie-fichier";
import { evenementsAgenda, fichierAgenda, nomFichierAgenda, nomFichierPlan } from "./exports";
import { MIME_ICS } from "./ics";
import type { Suivi } from "./suivi";

const texteErreur = (e: unknown): string => (e instanceof Error ? e.message : String(e));

export const MESSAGE_AGENDA_VIDE = "Aucune consultation planifiée ni aucun rappel à venir à exporter.";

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

/** The calendar file through the file output routine; nothing is saved when it would be empty. */
export async function exporterAgenda(suivi: Suivi, instant: Date = new Date()): Promise<string> {
  const n = evenementsAgenda(suivi).length;
  if (n === 0) return MESSAGE_AGENDA_VIDE;
  const r = await enregistrerFichier(
    nomFichierAgenda(instant),
    MIME_ICS,
    base64DepuisTexte(fichierAgenda(suivi, instant)),
  );
  return r.ok ? `Agenda exporté (${n} événement(s)). ${r.message}` : r.message;
}
