import { ajouterAuJournal } from "../db/journal";
import { maintenantIso } from "../db/horloge";
import { base } from "../db/schema";
import { lireStore } from "../db/stores";
import { nouvelUuid } from "../lib/uuid";
import type { Structure } from "../settings/profil";
import { avecIdentifiantsLan, estPin, lireCompte, type Compte, type IdentifiantsLan } from "./compte";
import { verifierDeverrouillage, type ResultatDeverrouillage } from "./deverrouillage";
import { CLE_ESSAIS, lireEssais, type EssaisParCompte } from "./essais";
import { genererSelHex, hacherSecret } from "./secret";
import { ecrireCle, lireCle, stockageWeb as stockage } from "../lib/stockage";
import { CLE_SESSION } from "./session";

export const lireMarqueurSession = (s = stockage("sessionStorage")): string | null => lireCle(s, CLE_SESSION);

/** Opens the session of `compte` in this tab (owner set-up, unlock). */
export const ouvrirSession = (compte: Compte, s = stockage("sessionStorage")): void =>
  ecrireCle(s, CLE_SESSION, compte.id);

export interface EtatVerrouillage {
  readonly verrouille: true;
  readonly raisonVerrouillage: string;
}

/**
 * Locks the session: forgets the marker so a reload asks for the PIN, and gives the shell the
 * locked flag and the reason to show. The current account stays current.
 */
export function verrouillerSession(raison: string, s = stockage("sessionStorage")): EtatVerrouillage {
  ecrireCle(s, CLE_SESSION, null);
  return { verrouille: true, raisonVerrouillage: raison };
}

/** Every account, in primary-key order; records that cannot stand for a user are skipped. */
export async function lireComptes(): Promise<Compte[]> {
  const comptes: Compte[] = [];
  for (const objet of await lireStore("comptes")) {
    const compte = lireCompte(objet);
    if (compte) comptes.push(compte);
  }
  return comptes;
}

export const MESSAGES_ASSISTANT = {
  identifiantVide: "L'identifiant Propriétaire est obligatoire.",
  pinInvalide: "Le code PIN doit comporter exactement 6 chiffres.",
  dejaInitialise:
    "Cet appareil a déjà un compte Propriétaire : rechargez la page pour le déverrouiller avec son code PIN.",
  echec: "Impossible de créer le compte Propriétaire : ",
} as const;

export type ResultatCreation = { ok: true; compte: Compte } | { ok: false; message: string };

/**
 * Creates the owner, stores the profile and journals "INITIALISATION" in one transaction, then
 * opens the session. Refused when an account already exists: a second tab finishing its own
 * assistant must not add a second owner.
 */
export async function creerProprietaire(
  identifiant: string,
  pin: string,
  structure: Structure,
): Promise<ResultatCreation> {
  const id = identifiant.trim();
  if (!id) return { ok: false, message: MESSAGES_ASSISTANT.identifiantVide };
  if (!estPin(pin)) return { ok: false, message: MESSAGES_ASSISTANT.pinInvalide };
  try {
    const sel = genererSelHex();
    // Hashed before the transaction: an awaited Web Crypto call would let IndexedDB commit it.
    const pinHash = await hacherSecret(pin, sel);
    const compte: Compte = {
      id: nouvelUuid(),
      identifiant: id,
      nom_affiche: id,
      nom_complet: structure.signataireNom || id,
      role: "proprietaire",
      sel_hex: sel,
      pin_hash_hex: pinHash,
      actif: true,
      cree_le: maintenantIso(),
    };
    const db = base();
    const cree = await db.transaction("rw", [db.comptes, db.parametres, db.journal], async () => {
      if ((await db.comptes.count()) > 0) return false;
      await db.comptes.add({ ...compte });
      await db.parametres.put({ cle: "structure", valeur: structure });
      await ajouterAuJournal(db.journal, id, "INITIALISATION", "appareil_maitre", structure.nomOrganisme);
      return true;
    });
    if (!cree) return { ok: false, message: MESSAGES_ASSISTANT.dejaInitialise };
    ouvrirSession(compte);
    return { ok: true, compte };
  } catch (e) {
    return { ok: false, message: MESSAGES_ASSISTANT.echec + (e instanceof Error ? e.message : String(e)) };
  }
}

/**
 * Stores the credentials collaborators chose at their first access on the LAN, in one transaction;
 * accounts unknown here or already personalised are left alone. Answers how many were stored.
 */
export async function enregistrerIdentifiantsLan(
  identifiants: ReadonlyMap<string, IdentifiantsLan>,
): Promise<number> {
  if (identifiants.size === 0) return 0;
  const db = base();
  return db.transaction("rw", db.comptes, async () => {
    let stockes = 0;
    for (const [id, valeurs] of identifiants) {
      const stocke = await db.comptes.get(id);
      const maj = stocke ? avecIdentifiantsLan(stocke, valeurs) : null;
      if (!maj) continue;
      await db.comptes.put(maj);
      stockes++;
    }
    return stockes;
  });
}

export const lireEssaisStockes = (s = stockage("localStorage")): EssaisParCompte =>
  lireEssais(lireCle(s, CLE_ESSAIS));

/**
 * One lock-screen submission with the real hash and the stored wrong-PIN count. The count is
 * written back whatever the outcome, so a reload in the middle of a wait keeps the wait.
 */
export async function tenterDeverrouillage(
  saisieCompte: string,
  pin: string,
  comptes: readonly Compte[],
  s = stockage("localStorage"),
): Promise<ResultatDeverrouillage> {
  const essais = lireEssaisStockes(s);
  const resultat = await verifierDeverrouillage({
    saisieCompte,
    pin,
    comptes,
    essais,
    maintenant: Date.now(),
    hacher: hacherSecret,
  });
  if (resultat.essais !== essais) {
    ecrireCle(s, CLE_ESSAIS, Object.keys(resultat.essais).length ? JSON.stringify(resultat.essais) : null);
  }
  return resultat;
}
