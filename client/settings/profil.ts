/** Organisation profile: one object drives every amount, document header and signature block. */
export type Structure = {
  nomOrganisme: string;
  niveaux: string[];
  paysCode: string;
  devise: string;
  mentionsDroite: string;
  villeSignature: string;
  signataireTitre: string;
  signataireNom: string;
  signataireFonction: string;
  afficherLogo: boolean;
  apposerSignature: boolean;
  apposerCachet: boolean;
  logoDataUrl?: string;
  signatureDataUrl?: string;
  cachetDataUrl?: string;
};

export interface Pays {
  readonly nom: string;
  readonly code: string;
  readonly indicatif: string;
  readonly devise: string;
  readonly deviseAffichee: string;
}

/** In the order of every country list. */
export const PAYS: readonly Pays[] = [
  { nom: "Cameroun", code: "CM", indicatif: "+237", devise: "XAF", deviseAffichee: "FCFA" },
  { nom: "République centrafricaine", code: "CF", indicatif: "+236", devise: "XAF", deviseAffichee: "FCFA" },
  { nom: "République du Congo", code: "CG", indicatif: "+242", devise: "XAF", deviseAffichee: "FCFA" },
  { nom: "Gabon", code: "GA", indicatif: "+241", devise: "XAF", deviseAffichee: "FCFA" },
  { nom: "Tchad", code: "TD", indicatif: "+235", devise: "XAF", deviseAffichee: "FCFA" },
  { nom: "Bénin", code: "BJ", indicatif: "+229", devise: "XOF", deviseAffichee: "FCFA" },
  { nom: "Burkina Faso", code: "BF", indicatif: "+226", devise: "XOF", deviseAffichee: "FCFA" },
  { nom: "Côte d'Ivoire", code: "CI", indicatif: "+225", devise: "XOF", deviseAffichee: "FCFA" },
  { nom: "Mali", code: "ML", indicatif: "+223", devise: "XOF", deviseAffichee: "FCFA" },
  { nom: "Niger", code: "NE", indicatif: "+227", devise: "XOF", deviseAffichee: "FCFA" },
  { nom: "Sénégal", code: "SN", indicatif: "+221", devise: "XOF", deviseAffichee: "FCFA" },
  { nom: "Togo", code: "TG", indicatif: "+228", devise: "XOF", deviseAffichee: "FCFA" },
  {
    nom: "République démocratique du Congo",
    code: "CD",
    indicatif: "+243",
    devise: "CDF",
    deviseAffichee: "CDF",
  },
];

const PAYS_DEFAUT = PAYS[2] as Pays;

/** The entry of `code`; an unknown code stands for the Republic of the Congo. */
export function paysParCode(code: unknown): Pays {
  return PAYS.find((p) => p.code === code) ?? PAYS_DEFAUT;
}

/** How a country reads in the lists: "République du Congo (+242 — FCFA)". */
export const libellePays = (p: Pays): string => `${p.nom} (${p.indicatif} — ${p.deviseAffichee})`;

/** The header mention a country implies, e.g. "Sénégal\nDevise : FCFA (XOF)". */
export const mentionsPays = (p: Pays): string => `${p.nom}\nDevise : ${p.deviseAffichee} (${p.devise})`;

export const STRUCTURE_DEFAUT: Readonly<Structure> = Object.freeze({
  nomOrganisme: "Mon Entreprise",
  niveaux: [],
  paysCode: "CG",
  devise: "FCFA",
  mentionsDroite: "République du Congo\nDevise : FCFA (XAF)",
  villeSignature: "Brazzaville",
  signataireTitre: "",
  signataireNom: "",
  signataireFonction: "Le Responsable",
  afficherLogo: false,
  apposerSignature: false,
  apposerCachet: false,
});

const TEXTES = [
  "nomOrganisme",
  "paysCode",
  "devise",
  "mentionsDroite",
  "villeSignature",
  "signataireTitre",
  "signataireNom",
  "signataireFonction",
] as const;
const DRAPEAUX = ["afficherLogo", "apposerSignature", "apposerCachet"] as const;
const IMAGES = ["logoDataUrl", "signatureDataUrl", "cachetDataUrl"] as const;

/**
 * The defaults overlaid with a stored profile (storage, backup, snapshot). Stored members of the
 * right type win; a member missing or of another type takes its default, so an older or damaged
 * profile still reads whole. Members unknown here are kept for whoever wrote them.
 */
export function lireStructure(stockee: unknown): Structure {
  const s: Structure = { ...STRUCTURE_DEFAUT, niveaux: [] };
  if (typeof stockee !== "object" || stockee === null || Array.isArray(stockee)) return s;
  const o = stockee as Record<string, unknown>;
  const resultat: Record<string, unknown> = { ...o, ...s };
  for (const cle of TEXTES) if (typeof o[cle] === "string") resultat[cle] = o[cle];
  for (const cle of DRAPEAUX) if (typeof o[cle] === "boolean") resultat[cle] = o[cle];
  for (const cle of IMAGES) {
    if (typeof o[cle] === "string") resultat[cle] = o[cle];
    else delete resultat[cle];
  }
  if (Array.isArray(o.niveaux)) resultat.niveaux = o.niveaux.filter((n) => typeof n === "string");
  return resultat as unknown as Structure;
}

/** Choosing a country sets its currency and replaces the header mentions, hand-written ones included. */
export function changerPays(structure: Structure, code: string): Structure {
  const p = paysParCode(code);
  return { ...structure, paysCode: p.code, devise: p.deviseAffichee, mentionsDroite: mentionsPays(p) };
}

export interface ChoixAssistant {
  readonly nomOrganisme: string;
  readonly paysCode: string;
  readonly villeSignature: string;
  readonly signataireNom: string;
  readonly signataireFonction: string;
}

/** The first profile of a device, from what the first-start assistant collected. */
export function structureInitiale(choix: ChoixAssistant): Structure {
  return changerPays(
    {
      ...STRUCTURE_DEFAUT,
      niveaux: [],
      nomOrganisme: choix.nomOrganisme.trim() || "Mon Entreprise",
      villeSignature: choix.villeSignature.trim() || "Brazzaville",
      signataireTitre: "",
      signataireNom: choix.signataireNom.trim(),
      signataireFonction: choix.signataireFonction.trim() || "Le Responsable",
      afficherLogo: false,
      apposerSignature: false,
      apposerCachet: false,
    },
    choix.paysCode,
  );
}
