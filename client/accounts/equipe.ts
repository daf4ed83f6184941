// The owner's team operations: collaborator accounts, invitations, revoke and reactivate, codes
// checked by hand. Each one stores its change and its journal entry in one transaction and
// answers with a French message; nothing is thrown at the screen.
import { ajouterAuJournal } from "../db/journal";
import { maintenantIso } from "../db/horloge";
import { base } from "../db/schema";
import { nouvelUuid } from "../lib/uuid";
import { LONGUEUR_MIN_MOT_DE_PASSE, estPin, lireCompte, type Compte } from "./compte";
import {
  CLE_INVITATIONS,
  ajouterInvitation,
  consommerCode,
  creerInvitation,
  fusionnerStatutsLan,
  lireInvitations,
  verifierInvitation,
  type Invitation,
} from "./invitations";
import { genererSelHex, hacherSecret } from "./secret";

export type RoleCollaborateur = "gestionnaire" | "operateur" | "lecteur";

export const ROLES_COLLABORATEUR: readonly { role: RoleCollaborateur; libelle: string }[] = [
  { role: "gestionnaire", libelle: "Gestionnaire (écriture + suppression + audit)" },
  { role: "operateur", libelle: "Opérateur (saisie, sans suppression)" },
  { role: "lecteur", libelle: "Lecteur (consultation seule)" },
];

export const MESSAGES_EQUIPE = {
  formulaireIncomplet:
    "Saisissez le nom complet, l'identifiant, un mot de passe initial (6 caractères min.) et un PIN initial à 6 chiffres.",
  identifiantExistant: "Cet identifiant existe déjà sur cet appareil.",
  codeInvalide: "Saisissez le code d'invitation à 6 chiffres.",
  codeInconnu: "Aucun code d'invitation correspondant trouvé sur cet appareil maître.",
  compteInconnu: "Ce compte n'existe plus sur cet appareil.",
  proprietaireIntouchable: "Le compte Propriétaire ne peut être ni révoqué ni invité.",
  compteRevoque: "Ce compte est révoqué : réactivez-le avant de l'inviter.",
  echec: "Opération impossible sur la base locale : ",
} as const;

export interface SaisieCollaborateur {
  readonly nomComplet: string;
  readonly identifiant: string;
  readonly motDePasse: string;
  readonly pin: string;
  readonly role: string;
  readonly telephone: string;
}

export type Resultat<T> = ({ ok: true } & T) | { ok: false; message: string };

/** User name of the journal entries the team screen writes. */
export const utilisateurJournal = (compte: Pick<Compte, "identifiant"> | null | undefined): string =>
  compte?.identifiant || "proprietaire";

const roleCollaborateur = (role: string): RoleCollaborateur =>
  ROLES_COLLABORATEUR.find((r) => r.role === role)?.role ?? "operateur";

const echec = (e: unknown) => ({
  ok: false as const,
  message: MESSAGES_EQUIPE.echec + (e instanceof Error ? e.message : String(e)),
});

export const lireInvitationsStockees = async (): Promise<Invitation[]> =>
  lireInvitations((await base().meta.get(CLE_INVITATIONS))?.valeur);

/** Replaces the whole list. */
export async function remplacerInvitations(liste: unknown): Promise<Invitation[]> {
  const invitations = lireInvitations(liste);
  await base().meta.put({ cle: CLE_INVITATIONS, valeur: invitations });
  return invitations;
}

/**
 * Lays the LAN server's invitation statuses over the stored list, in one transaction so that an
 * invitation created or a code validated meanwhile is kept. Answers the list as stored.
 */
export async function enregistrerStatutsLan(statuts: ReadonlyMap<string, string>): Promise<Invitation[]> {
  const db = base();
  return db.transaction("rw", db.meta, async () => {
    const liste = lireInvitations((await db.meta.get(CLE_INVITATIONS))?.valeur);
    const fusion = fusionnerStatutsLan(liste, statuts);
    if (fusion.some((i, n) => i !== liste[n])) await db.meta.put({ cle: CLE_INVITATIONS, valeur: fusion });
    return fusion;
  });
}

async function memoriserInvitation(invitation: Invitation): Promise<Invitation[]> {
  const db = base();
  const liste = ajouterInvitation(lireInvitations((await db.meta.get(CLE_INVITATIONS))?.valeur), invitation);
  await db.meta.put({ cle: CLE_INVITATIONS, valeur: liste });
  return liste;
}

/**
 * Creates a collaborator with one fresh salt for both secrets, its first invitation on `baseLien`,
 * and the journal entry "AJOUT_COLLABORATEUR". The identifier is checked against the screen's
 * list and again against the store inside the transaction, so a second tab cannot add a twin.
 */
export async function creerCollaborateur(
  saisie: SaisieCollaborateur,
  comptes: readonly Compte[],
  baseLien: string,
  utilisateur: string,
): Promise<Resultat<{ compte: Compte; invitation: Invitation; invitations: Invitation[]; message: string }>> {
  const nomComplet = saisie.nomComplet.trim();
  const identifiant = saisie.identifiant.trim().toLowerCase();
  if (
    !nomComplet ||
    !identifiant ||
    saisie.motDePasse.length < LONGUEUR_MIN_MOT_DE_PASSE ||
    !estPin(saisie.pin)
  ) {
    return { ok: false, message: MESSAGES_EQUIPE.formulaireIncomplet };
  }
  const existe = (c: { identifiant?: unknown }) =>
    typeof c.identifiant === "string" && c.identifiant.toLowerCase() === identifiant;
  if (comptes.some(existe)) return { ok: false, message: MESSAGES_EQUIPE.identifiantExistant };
  try {
    const sel = genererSelHex();
    // Hashed before the transaction: an awaited Web Crypto call would let IndexedDB commit it.
    const [pinHash, motDePasseHash] = await Promise.all([
      hacherSecret(saisie.pin, sel),
      hacherSecret(saisie.motDePasse, sel),
    ]);
    const role = roleCollaborateur(saisie.role);
    const compte: Compte = {
      id: nouvelUuid(),
      identifiant,
      nom_affiche: identifiant,
      nom_complet: nomComplet,
      role,
      sel_hex: sel,
      pin_hash_hex: pinHash,
      mot_de_passe_hash_hex: motDePasseHash,
      actif: true,
      premier_acces: true,
      telephone_whatsapp: saisie.telephone.trim(),
      cree_le: maintenantIso(),
    };
    const invitation = creerInvitation(compte, baseLien);
    const db = base();
    const invitations = await db.transaction("rw", [db.comptes, db.meta, db.journal], async () => {
      if ((await db.comptes.toArray()).some(existe)) return null;
      await db.comptes.add({ ...compte });
      const liste = await memoriserInvitation(invitation);
      await ajouterAuJournal(db.journal, utilisateur, "AJOUT_COLLABORATEUR", identifiant, role);
      return liste;
    });
    if (!invitations) return { ok: false, message: MESSAGES_EQUIPE.identifiantExistant };
    return {
      ok: true,
      compte,
      invitation,
      invitations,
      message: `Collaborateur créé (premier accès protégé). Invitation ${invitation.code} valable 15 minutes prête.`,
    };
  } catch (e) {
    return echec(e);
  }
}

/** A fresh invitation for an active collaborator; the older ones stay as they are. No journal entry. */
export async function inviterCollaborateur(
  compte: Compte,
  baseLien: string,
): Promise<Resultat<{ invitation: Invitation; invitations: Invitation[]; message: string }>> {
  if (compte.role === "proprietaire") return { ok: false, message: MESSAGES_EQUIPE.proprietaireIntouchable };
  if (!compte.actif) return { ok: false, message: MESSAGES_EQUIPE.compteRevoque };
  try {
    const invitation = creerInvitation(compte, baseLien);
    const db = base();
    const invitations = await db.transaction("rw", db.meta, () => memoriserInvitation(invitation));
    return {
      ok: true,
      invitation,
      invitations,
      message: `Nouvelle invitation 15 minutes générée pour ${compte.nom_complet} : code ${invitation.code}.`,
    };
  } catch (e) {
    return echec(e);
  }
}

/**
 * Revokes an active collaborator or reactivates a revoked one, from the stored record so that a
 * stale screen cannot undo a change made elsewhere. The owner is never switched off.
 */
export async function basculerAcces(
  idCompte: string,
  utilisateur: string,
): Promise<Resultat<{ compte: Compte; message: string }>> {
  try {
    const db = base();
    const resultat = await db.transaction("rw", [db.comptes, db.journal], async () => {
      const stocke = await db.comptes.get(idCompte);
      const compte = stocke ? lireCompte(stocke) : null;
      if (!stocke || !compte) return { ok: false as const, message: MESSAGES_EQUIPE.compteInconnu };
      if (compte.role === "proprietaire") {
        return { ok: false as const, message: MESSAGES_EQUIPE.proprietaireIntouchable };
      }
      const actif = !compte.actif;
      await db.comptes.put({ ...stocke, actif });
      await ajouterAuJournal(
        db.journal,
        utilisateur,
        actif ? "REACTIVATION_COLLAB" : "REVOCATION_COLLAB",
        compte.identifiant,
        compte.role,
      );
      return { ok: true as const, compte: { ...compte, actif } };
    });
    if (!resultat.ok) return resultat;
    const { compte } = resultat;
    return {
      ok: true,
      compte,
      message: compte.actif
        ? `Compte ${compte.identifiant} réactivé.`
        : `Accès de ${compte.identifiant} révoqué immédiatement.`,
    };
  } catch (e) {
    return echec(e);
  }
}

/**
 * The owner confirms a code by hand: the newest invitation with that code is checked, then every
 * invitation with it is marked used and "INVITATION_VALIDEE" is journaled under the collaborator.
 */
export async function validerCodeInvitation(
  saisie: string,
): Promise<Resultat<{ invitation: Invitation; invitations: Invitation[]; message: string }>> {
  const code = saisie.trim();
  if (!/^\d{6}$/.test(code)) return { ok: false, message: MESSAGES_EQUIPE.codeInvalide };
  try {
    const db = base();
    return await db.transaction("rw", [db.meta, db.journal], async () => {
      const liste = lireInvitations((await db.meta.get(CLE_INVITATIONS))?.valeur);
      const invitation = liste.find((i) => i.code === code);
      if (!invitation) return { ok: false as const, message: MESSAGES_EQUIPE.codeInconnu };
      const verification = verifierInvitation(invitation, code, Date.now());
      if (!verification.valide) return { ok: false as const, message: verification.raison };
      const invitations = consommerCode(liste, code);
      await db.meta.put({ cle: CLE_INVITATIONS, valeur: invitations });
      await ajouterAuJournal(db.journal, invitation.identifiant, "INVITATION_VALIDEE", code, "15min_ok");
      return {
        ok: true as const,
        invitation,
        invitations,
        message: `Invitation ${code} vérifiée et validée pour ${invitation.nom_complet} (${invitation.identifiant}). Ce collaborateur peut se connecter.`,
      };
    });
  } catch (e) {
    return echec(e);
  }
}
