import { lireEntreesRecentes, verifierJournal } from "../../db/journal";
import type { EntreeJournal, ResultatVerification } from "../../db/types";

export const TITRE_JOURNAL = "Journal d'audit chaîné (SHA-256)";
export const LIBELLE_VERIFIER = "Vérifier l'intégrité SHA-256";
export const NOMBRE_ENTREES_AFFICHEES = 80;
export const COLONNES_JOURNAL = ["Horodatage UTC", "Utilisateur", "Action", "Cible", "Empreinte"] as const;

/** Date, space, hours, minutes and seconds of an ISO instant. */
export const horodatageAffiche = (horodatage: string): string => horodatage.replace("T", " ").slice(0, 19);

export const empreinteCourte = (hash: string): string => hash.slice(0, 12);

export function messageVerification(r: ResultatVerification): string {
  return r.intact
    ? `Chaîne SHA-256 intacte (${r.total} entrées).`
    : `Anomalie détectée à l'index ${r.anomalieIndex}.`;
}

const texteErreur = (e: unknown): string => (e instanceof Error ? e.message : String(e));

export type ChargementJournal = { ok: true; entrees: EntreeJournal[] } | { ok: false; message: string };

/** The newest entries, newest first, read when the screen is entered. */
export async function chargerJournal(): Promise<ChargementJournal> {
  try {
    return { ok: true, entrees: await lireEntreesRecentes(NOMBRE_ENTREES_AFFICHEES) };
  } catch (e) {
    return { ok: false, message: `Lecture du journal impossible : ${texteErreur(e)}` };
  }
}

/** Runs the chain verification and gives the banner text. */
export async function lancerVerification(): Promise<string> {
  try {
    return messageVerification(await verifierJournal());
  } catch (e) {
    return `Vérification du journal impossible : ${texteErreur(e)}`;
  }
}
