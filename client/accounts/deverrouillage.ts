import { estPin, type Compte } from "./compte";
import { apresEchec, attenteRestante, messageAttente, type EssaisParCompte } from "./essais";

export const MESSAGES_DEVERROUILLAGE = {
  identifiantVide: "Sélectionnez ou saisissez votre identifiant.",
  pinInvalide: "Saisissez votre code PIN personnel à 6 chiffres.",
  introuvable: "Identifiant introuvable sur cet appareil.",
  revoque: "Ce compte a été révoqué par le Propriétaire.",
  pinIncorrect: "Code PIN incorrect. Veuillez réessayer.",
  verificationImpossible: "Vérification impossible sur cet appareil. Veuillez réessayer.",
} as const;

export interface DemandeDeverrouillage {
  readonly saisieCompte: string;
  readonly pin: string;
  readonly comptes: readonly Compte[];
  readonly essais: EssaisParCompte;
  readonly maintenant: number;
  readonly hacher: (pin: string, selHex: string) => Promise<string>;
}

export type ResultatDeverrouillage =
  | { ok: true; compte: Compte; essais: EssaisParCompte }
  | { ok: false; message: string; viderPin: boolean; essais: EssaisParCompte };

/** The account a lock-screen entry names, active or not, in any case and with spaces around. */
export function trouverCompte(comptes: readonly Compte[], saisie: string): Compte | undefined {
  const cle = saisie.trim().toLowerCase();
  return cle ? comptes.find((c) => c.identifiant.toLowerCase() === cle) : undefined;
}

/**
 * The identifier the lock screen starts on: the account whose session was locked when it is still
 * offered, else the first active account, else the first account.
 */
export function identifiantInitial(comptes: readonly Compte[], idSession?: string | null): string {
  const actifs = comptes.filter((c) => c.actif);
  const session = idSession ? actifs.find((c) => c.id === idSession) : undefined;
  return (session ?? actifs[0] ?? comptes[0])?.identifiant ?? "";
}

/**
 * Checks a lock-screen submission in order: identifier, PIN shape, account, revocation, wait,
 * then the hash. Everything before the hash answers without it, so a revoked account's refusal
 * tells nothing about its PIN and a waiting account costs no hashing.
 */
export async function verifierDeverrouillage(d: DemandeDeverrouillage): Promise<ResultatDeverrouillage> {
  const refus = (message: string, viderPin = false, essais = d.essais): ResultatDeverrouillage => ({
    ok: false,
    message,
    viderPin,
    essais,
  });
  if (!d.saisieCompte.trim()) return refus(MESSAGES_DEVERROUILLAGE.identifiantVide);
  if (!estPin(d.pin)) return refus(MESSAGES_DEVERROUILLAGE.pinInvalide);
  const compte = trouverCompte(d.comptes, d.saisieCompte);
  if (!compte) return refus(MESSAGES_DEVERROUILLAGE.introuvable);
  if (!compte.actif) return refus(MESSAGES_DEVERROUILLAGE.revoque);
  const attente = attenteRestante(d.essais[compte.id], d.maintenant);
  if (attente > 0) return refus(messageAttente(attente), true);
  let hash: string;
  try {
    hash = await d.hacher(d.pin, compte.sel_hex);
  } catch {
    return refus(MESSAGES_DEVERROUILLAGE.verificationImpossible, true);
  }
  if (hash !== compte.pin_hash_hex) {
    const essais = { ...d.essais, [compte.id]: apresEchec(d.essais[compte.id], d.maintenant) };
    return refus(MESSAGES_DEVERROUILLAGE.pinIncorrect, true, essais);
  }
  const essais = { ...d.essais };
  delete essais[compte.id];
  return { ok: true, compte, essais };
}
