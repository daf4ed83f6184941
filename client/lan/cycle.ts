// The principal device's LAN exchange: pull the collaborators' changes, write them through the
// one record write path, take the host's account and invitation changes, push a fresh snapshot.
import type { Compte } from "../accounts/compte";
import { remplacerInvitations } from "../accounts/equipe";
import type { Invitation } from "../accounts/invitations";
import { appliquerComptesMaj, lireComptes } from "../accounts/operations";
import { enregistrerFiche, supprimerFiches } from "../db/fiches";
import type { ServeurWifi } from "../lib/host/wifi";
import { TABLES_MODULES } from "../modules/modules";
import type { Valeurs } from "../modules/types";
import type { Structure } from "../settings/profil";
import { construireSnapshot } from "./snapshot";

export interface ResultatCycleLan {
  /** Collaborator changes written here; the shell recounts when there were any. */
  readonly fichesEcrites: number;
  /** The accounts as stored, when the host sent account changes. */
  readonly comptes: Compte[] | null;
  /** The whole invitation list, when the host sent one. */
  readonly invitations: Invitation[] | null;
  readonly sessions: unknown[];
  readonly revision: number;
}

const estObjet = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null;

/**
 * One run. The host empties its queue when pulled, so a mutation that cannot be written is
 * skipped and the others still go through: aborting the run would lose them. Mutations on
 * tables that are not module tables are skipped like any other unknown shape.
 */
export async function executerCycleLan(
  serveur: ServeurWifi,
  structure: Structure,
): Promise<ResultatCycleLan> {
  const tire = await serveur.tirerMutations();
  let fichesEcrites = 0;
  for (const m of Array.isArray(tire.mutations) ? tire.mutations : []) {
    if (!estObjet(m) || typeof m.table !== "string" || !TABLES_MODULES.includes(m.table)) continue;
    const utilisateur = typeof m.utilisateur === "string" && m.utilisateur ? m.utilisateur : "collab_wifi";
    try {
      if (m.type === "upsert" && estObjet(m.record)) {
        await enregistrerFiche(m.table, m.record as Valeurs, utilisateur);
        fichesEcrites++;
      } else if (m.type === "delete" && typeof m.id === "string" && m.id) {
        await supprimerFiches(m.table, [m.id], utilisateur);
        fichesEcrites++;
      }
    } catch {
      // Left out; the collaborator still sees it on the host until the next snapshot.
    }
  }
  let comptes: Compte[] | null = null;
  if (Array.isArray(tire.comptes_maj) && tire.comptes_maj.length > 0) {
    await appliquerComptesMaj(tire.comptes_maj);
    comptes = await lireComptes();
  }
  const invitations = Array.isArray(tire.invitations_maj)
    ? await remplacerInvitations(tire.invitations_maj)
    : null;
  await serveur.pousserSnapshot(await construireSnapshot(structure));
  return {
    fichesEcrites,
    comptes,
    invitations,
    sessions: Array.isArray(tire.sessions) ? tire.sessions : [],
    revision: Number(tire.revision) || 0,
  };
}

/** A cycle runner that skips a run while the previous one is still going; failures end a run silently. */
export function creerCycleLan(
  serveur: ServeurWifi,
  structure: () => Structure,
): () => Promise<ResultatCycleLan | null> {
  let enCours = false;
  return async () => {
    if (enCours) return null;
    enCours = true;
    try {
      return await executerCycleLan(serveur, structure());
    } catch {
      return null;
    } finally {
      enCours = false;
    }
  };
}
