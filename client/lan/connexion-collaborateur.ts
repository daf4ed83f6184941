// The join screen's two steps, without React: validate an invitation code, then sign in (with the
// first-access change when the account asks for it). Hashes are computed here, never the secrets sent.
import { estPin, LONGUEUR_MIN_MOT_DE_PASSE } from "../accounts/compte";
import { verifierPremierAcces } from "../accounts/premier-acces";
import { avecCause } from "../lib/echec";
import type { ApiCollaborateur } from "./api-collaborateur";
import type { DemandeLogin, Lu, RetourRejoindre } from "./contrat-lan";

export const MESSAGES_CONNEXION = {
  codeInvalide: "Saisissez le code d'invitation à 6 chiffres fourni par le Propriétaire.",
  codeRefuse: "Code d'invitation refusé par l'appareil maître.",
  injoignable: "Impossible de joindre l'appareil maître sur le réseau Wi-Fi local.",
  identifiantVide: "Saisissez votre identifiant collaborateur.",
  pinInvalide: "Saisissez votre code PIN à 6 chiffres.",
  compteIntrouvable: "Compte collaborateur introuvable sur l'appareil maître.",
  premierAccesDetecte:
    "Premier accès détecté : définissez votre nouveau mot de passe personnel et votre nouveau PIN à 6 chiffres ci-dessous.",
  motDePasseVide: "Saisissez votre mot de passe.",
  connexionRefusee: "Connexion refusée par l'appareil maître.",
  communication: "Erreur de communication avec l'appareil maître sur le Wi-Fi local.",
} as const;

/** What the sign-in tab knows of the account, from a join or a salt look-up. */
export interface CompteConnu {
  readonly identifiant: string;
  /** Display name after a join ("" otherwise). */
  readonly nom: string;
  /** Null until the salt is known. */
  readonly sel: string | null;
  readonly aMotDePasse: boolean;
  readonly premierAcces: boolean;
  /** The invitation code used to join, else "". */
  readonly codeInvite: string;
}

/** "Connexion directe" from scratch: a password assumed, no first access. */
export const COMPTE_DIRECT: CompteConnu = {
  identifiant: "",
  nom: "",
  sel: null,
  aMotDePasse: true,
  premierAcces: false,
  codeInvite: "",
};

export interface SaisieConnexion {
  readonly identifiant: string;
  readonly motDePasse: string;
  readonly pin: string;
  readonly nouveauMotDePasse: string;
  readonly confirmationMotDePasse: string;
  readonly nouveauPin: string;
  readonly confirmationPin: string;
}

export interface OutilsConnexion {
  readonly api: ApiCollaborateur;
  readonly hacher: (secret: string, selHex: string) => Promise<string>;
  readonly nouveauSel: () => string;
  readonly deviceLabel: string;
}

const nonVide = (v: unknown): string | undefined => (typeof v === "string" && v !== "" ? v : undefined);

export type IssueInvitation =
  | { readonly ok: false; readonly erreur: string }
  | { readonly ok: true; readonly compte: CompteConnu; readonly message: string };

export async function validerInvitation(code: string, outils: OutilsConnexion): Promise<IssueInvitation> {
  const propre = code.trim();
  if (!/^\d{6}$/.test(propre)) return { ok: false, erreur: MESSAGES_CONNEXION.codeInvalide };
  let r: Lu<RetourRejoindre>;
  try {
    r = await outils.api.rejoindre(propre, outils.deviceLabel);
  } catch (e) {
    return avecCause({ ok: false, erreur: MESSAGES_CONNEXION.injoignable }, e);
  }
  const identifiant = nonVide(r.identifiant);
  const sel = nonVide(r.sel_hex);
  if (r.ok !== true || !identifiant || !sel) {
    return { ok: false, erreur: nonVide(r.erreur) ?? MESSAGES_CONNEXION.codeRefuse };
  }
  const nom = nonVide(r.nom_complet) ?? identifiant;
  const premierAcces = r.premier_acces === true;
  return {
    ok: true,
    compte: {
      identifiant,
      nom,
      sel,
      aMotDePasse: r.a_mot_de_passe === true,
      premierAcces,
      codeInvite: propre,
    },
    message: premierAcces
      ? `Invitation validée pour ${nom}. Connectez-vous et personnalisez immédiatement votre mot de passe et votre PIN.`
      : `Invitation validée pour ${nom}. Saisissez vos identifiants.`,
  };
}

export type IssueConnexion =
  /** Stop with this error; `compte` is what the salt look-up taught, when it ran. */
  | { readonly ok: false; readonly erreur: string; readonly compte?: CompteConnu }
  | { readonly ok: true; readonly token: string; readonly compte: unknown; readonly structure: unknown };

export async function seConnecter(
  saisie: SaisieConnexion,
  connu: CompteConnu,
  outils: OutilsConnexion,
): Promise<IssueConnexion> {
  const identifiant = saisie.identifiant.trim().toLowerCase();
  if (!identifiant) return { ok: false, erreur: MESSAGES_CONNEXION.identifiantVide };
  if (!estPin(saisie.pin)) return { ok: false, erreur: MESSAGES_CONNEXION.pinInvalide };
  let compte = connu;
  try {
    if (compte.sel === null) {
      const r = await outils.api.sel(identifiant);
      const sel = nonVide(r.sel_hex);
      if (r.ok !== true || !sel) {
        return { ok: false, erreur: nonVide(r.erreur) ?? MESSAGES_CONNEXION.compteIntrouvable };
      }
      compte = {
        ...compte,
        sel,
        aMotDePasse: r.a_mot_de_passe === true,
        premierAcces: r.premier_acces === true,
      };
      if (compte.premierAcces && (saisie.nouveauMotDePasse === "" || saisie.nouveauPin === "")) {
        return { ok: false, erreur: MESSAGES_CONNEXION.premierAccesDetecte, compte };
      }
    }
    const sel = compte.sel as string;
    const echec = (erreur: string): IssueConnexion => ({ ok: false, erreur, compte });
    if (compte.aMotDePasse && saisie.motDePasse === "") return echec(MESSAGES_CONNEXION.motDePasseVide);
    if (compte.premierAcces) {
      const regle = verifierPremierAcces({
        motDePasseInitial: saisie.motDePasse,
        pinInitial: saisie.pin,
        nouveauMotDePasse: saisie.nouveauMotDePasse,
        confirmationMotDePasse: saisie.confirmationMotDePasse,
        nouveauPin: saisie.nouveauPin,
        confirmationPin: saisie.confirmationPin,
        aUnMotDePasse: compte.aMotDePasse,
      });
      if (regle) return echec(regle);
    }
    const nouveauPin = compte.premierAcces && estPin(saisie.nouveauPin);
    const nouveauSel = nouveauPin ? outils.nouveauSel() : "";
    const demande: DemandeLogin = {
      identifiant,
      pin_hash_hex: await outils.hacher(saisie.pin, sel),
      mot_de_passe_hash_hex: saisie.motDePasse ? await outils.hacher(saisie.motDePasse, sel) : "",
      code_invite: compte.codeInvite,
      nouveau_sel_hex: nouveauSel,
      nouveau_pin_hash_hex: nouveauPin ? await outils.hacher(saisie.nouveauPin, nouveauSel) : "",
      nouveau_mdp_hash_hex:
        nouveauPin && saisie.nouveauMotDePasse.length >= LONGUEUR_MIN_MOT_DE_PASSE
          ? await outils.hacher(saisie.nouveauMotDePasse, nouveauSel)
          : "",
      device_label: outils.deviceLabel,
    };
    const r = await outils.api.connexion(demande);
    const token = nonVide(r.token);
    if (r.ok !== true || !token || typeof r.compte !== "object" || r.compte === null) {
      return echec(nonVide(r.erreur) ?? MESSAGES_CONNEXION.connexionRefusee);
    }
    return { ok: true, token, compte: r.compte, structure: r.structure };
  } catch (e) {
    return avecCause({ ok: false, erreur: MESSAGES_CONNEXION.communication, compte }, e);
  }
}
