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
