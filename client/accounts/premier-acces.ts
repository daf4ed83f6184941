import { LONGUEUR_MIN_MOT_DE_PASSE, estPin } from "./compte";

export interface SaisiePremierAcces {
  readonly motDePasseInitial: string;
  readonly pinInitial: string;
  readonly nouveauMotDePasse: string;
  readonly confirmationMotDePasse: string;
  readonly nouveauPin: string;
  readonly confirmationPin: string;
  /** False for an account without a password, which skips the "different password" rule. */
  readonly aUnMotDePasse: boolean;
}

/** The first rule a collaborator's first-access choice breaks, as its message; null when none. */
export function verifierPremierAcces(s: SaisiePremierAcces): string | null {
  // Length in UTF-16 code units, the way the web view counts a string.
  if (s.nouveauMotDePasse.length < LONGUEUR_MIN_MOT_DE_PASSE)
    return "Votre nouveau mot de passe personnel doit contenir au moins 6 caractères.";
  if (s.confirmationMotDePasse !== s.nouveauMotDePasse)
    return "La confirmation du nouveau mot de passe ne correspond pas.";
  if (s.aUnMotDePasse && s.nouveauMotDePasse === s.motDePasseInitial)
    return "Choisissez un mot de passe différent du mot de passe initial.";
  if (!estPin(s.nouveauPin)) return "Votre nouveau PIN personnel doit comporter exactement 6 chiffres.";
  if (s.confirmationPin !== s.nouveauPin) return "La confirmation du nouveau PIN ne correspond pas.";
  if (s.nouveauPin === s.pinInitial) return "Choisissez un PIN personnel différent du PIN initial.";
  return null;
}
