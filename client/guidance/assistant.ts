import { estPin } from "../accounts/compte";
import type { ChoixAssistant } from "../settings/profil";

/** Local storage key of the assistant's draft. The PIN is never part of it. */
export const CLE_BROUILLON = "maveko-assistant-draft-v1";

export interface BrouillonAssistant extends ChoixAssistant {
  readonly etape: 1 | 2;
  readonly identifiant: string;
}

export const BROUILLON_INITIAL: BrouillonAssistant = {
  etape: 1,
  identifiant: "proprietaire",
  nomOrganisme: "",
  paysCode: "CG",
  villeSignature: "Brazzaville",
  signataireNom: "",
  signataireFonction: "Le Directeur",
};

const TEXTES = [
  "identifiant",
  "nomOrganisme",
  "paysCode",
  "villeSignature",
  "signataireNom",
  "signataireFonction",
] as const;

/** The stored draft over the initial values: each member taken only when it has the right type. */
export function lireBrouillon(texte: string | null | undefined): BrouillonAssistant {
  let brut: unknown = null;
  try {
    brut = texte ? JSON.parse(texte) : null;
  } catch {
    brut = null;
  }
  if (typeof brut !== "object" || brut === null) return BROUILLON_INITIAL;
  const o = brut as Record<string, unknown>;
  const brouillon: Record<string, unknown> = { ...BROUILLON_INITIAL };
  for (const cle of TEXTES) if (typeof o[cle] === "string") brouillon[cle] = o[cle];
  if (typeof o.etape === "number") brouillon.etape = o.etape === 2 ? 2 : 1;
  return brouillon as unknown as BrouillonAssistant;
}

/** What is written after every change: exactly the draft's members, so no PIN can slip in. */
export const ecrireBrouillon = (b: BrouillonAssistant): string =>
  JSON.stringify({
    etape: b.etape,
    identifiant: b.identifiant,
    nomOrganisme: b.nomOrganisme,
    paysCode: b.paysCode,
    villeSignature: b.villeSignature,
    signataireNom: b.signataireNom,
    signataireFonction: b.signataireFonction,
  });

/** A refusal of the assistant, tied to the step-1 field it is about (`null`: none, such as a storage failure). */
export interface ErreurAssistant {
  readonly champ: "identifiant" | "pin" | null;
  readonly message: string;
}

/** The checks before finishing, in order: the identifier, then the PIN. */
export function erreurEtape1(
  identifiant: string,
  pin: string,
  messages: { readonly identifiantVide: string; readonly pinInvalide: string },
): ErreurAssistant | null {
  if (!identifiant.trim()) return { champ: "identifiant", message: messages.identifiantVide };
  if (!estPin(pin)) return { champ: "pin", message: messages.pinInvalide };
  return null;
}

/** After a keystroke: an error about a field goes as soon as that field is right. */
export function erreurApresSaisie(
  erreur: ErreurAssistant | null,
  identifiant: string,
  pin: string,
): ErreurAssistant | null {
  if (erreur?.champ === "identifiant" && identifiant.trim()) return null;
  if (erreur?.champ === "pin" && estPin(pin)) return null;
  return erreur;
}
