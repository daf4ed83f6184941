// The calendar file through the file output routine.
import { base64DepuisTexte } from "../documents/base64";
import { enregistrerFichier } from "../documents/sortie-fichier";
import { evenementsAgenda, fichierAgenda, nomFichierAgenda } from "./exports";
import { MIME_ICS } from "./ics";
import type { Suivi } from "./suivi";

export const MESSAGE_AGENDA_VIDE = "Aucune consultation planifiée ni aucun rappel à venir à exporter.";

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
