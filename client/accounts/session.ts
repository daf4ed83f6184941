import type { Compte } from "./compte";
import type { CauseExpiration } from "./veille";

/** Session storage key of the signed-in account's id: survives a reload, not a new start. */
export const CLE_SESSION = "maveko-session-uid";

export const RAISONS_VERROUILLAGE = {
  demarrage: "Saisissez votre code PIN à 6 chiffres pour accéder à vos données locales.",
  manuel: "Session verrouillée manuellement.",
  inactivite: "Verrouillage automatique après 15 minutes d'inactivité.",
  arrierePlan: "Verrouillage automatique après 15 minutes en arrière-plan.",
} as const;

/** What the lock screen shows under its title when no reason was given. */
export const SOUS_TITRE_PAR_DEFAUT = "Session verrouillée — Déverrouillage local par PIN";

/** Messages of a collaborator device whose LAN session ends. */
export const MESSAGES_FIN_SESSION_COLLABORATEUR = {
  inactivite: "Session Wi-Fi expirée après 5 minutes d'inactivité.",
  arrierePlan: "Session Wi-Fi fermée après 5 minutes d'inactivité.",
  manuel: "Vous avez été déconnecté de l'équipe.",
} as const;

/** The text that goes with an expiry: a lock reason on the principal device, else the LAN message. */
export function texteExpiration(cause: CauseExpiration, collaborateur: boolean): string {
  if (collaborateur) return MESSAGES_FIN_SESSION_COLLABORATEUR[cause];
  return RAISONS_VERROUILLAGE[cause];
}

export type EntreeDemarrage =
  | { etat: "assistant" }
  | { etat: "deverrouille"; compte: Compte }
  | { etat: "verrouille"; compte: Compte; raison: string };

/**
 * Entry state of a principal device from its accounts (in primary-key order) and the session
 * marker: no account leads to the assistant whatever the marker says; a marker naming an active
 * account opens unlocked; anything else opens locked on the first account.
 */
export function entreeDemarrage(comptes: readonly Compte[], marqueur: string | null): EntreeDemarrage {
  const premier = comptes[0];
  if (!premier) return { etat: "assistant" };
  const ouvert = marqueur ? comptes.find((c) => c.id === marqueur && c.actif) : undefined;
  if (ouvert) return { etat: "deverrouille", compte: ouvert };
  return { etat: "verrouille", compte: premier, raison: RAISONS_VERROUILLAGE.demarrage };
}
