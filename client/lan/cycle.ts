// The principal device's LAN exchange: pull the collaborators' changes, write them through the
// one record write path, take the host's account and invitation changes, push a fresh snapshot.
import { lireIdentifiantsLan, type Compte, type IdentifiantsLan } from "../accounts/compte";
import { enregistrerStatutsLan } from "../accounts/equipe";
import { lireStatutsLan, type Invitation } from "../accounts/invitations";
import { enregistrerIdentifiantsLan, lireComptes } from "../accounts/operations";
import { enregistrerFiche, supprimerFiches } from "../db/fiches";
import { surChangementBase } from "../db/surveillance";
import type { EtatServeurWifi, ServeurWifi } from "../lib/host/wifi";
import { TABLES_MODULES } from "../modules/modules";
import type { Valeurs } from "../modules/types";
import type { Structure } from "../settings/profil";
import { changeLeSnapshot, creerSourceSnapshot, type SourceSnapshot } from "./snapshot";

export interface ResultatCycleLan {
  /** Collaborator changes written here; the shell recounts when there were any. */
  readonly fichesEcrites: number;
  /** The accounts as stored, when collaborators' first accesses were stored. */
  readonly comptes: Compte[] | null;
  /** The whole invitation list, when the host's statuses were stored. */
  readonly invitations: Invitation[] | null;
  readonly sessions: unknown[];
  readonly revision: number;
}

/**
 * Account and invitation changes pulled from the host and not stored yet. The host clears its
 * flags when pulled, so a collaborator's first-access credentials exist nowhere else until stored.
 */
export interface EnAttenteLan {
  identifiants: Map<string, IdentifiantsLan>;
  statuts: Map<string, string> | null;
}

export const rienEnAttente = (): EnAttenteLan => ({ identifiants: new Map(), statuts: null });

const estObjet = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null;

/**
 * One run. The host empties its queue when pulled, so a mutation that cannot be written is
 * skipped and the others still go through: aborting the run would lose them. Mutations on
 * tables that are not module tables are skipped like any other unknown shape.
 *
 * Account and invitation changes join `enAttente` and leave it once stored. While they cannot be
 * stored the run pushes nothing (a snapshot would give the host back the accounts without the new
 * credentials) and throws, so the next run tries again.
 */
export async function executerCycleLan(
  serveur: ServeurWifi,
  snapshot: () => Promise<string>,
  enAttente: EnAttenteLan = rienEnAttente(),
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

  enAttente.identifiants = lireIdentifiantsLan(tire.comptes_maj, enAttente.identifiants);
  if (Array.isArray(tire.invitations_maj)) {
    enAttente.statuts = lireStatutsLan(tire.invitations_maj, enAttente.statuts ?? undefined);
  }
  let comptes: Compte[] | null = null;
  if (enAttente.identifiants.size > 0) {
    await enregistrerIdentifiantsLan(enAttente.identifiants);
    enAttente.identifiants = new Map();
    comptes = await lireComptes().catch(() => null);
  }
  let invitations: Invitation[] | null = null;
  if (enAttente.statuts) {
    invitations = await enregistrerStatutsLan(enAttente.statuts);
    enAttente.statuts = null;
  }

  await serveur.pousserSnapshot(await snapshot());
  return {
    fichesEcrites,
    comptes,
    invitations,
    sessions: Array.isArray(tire.sessions) ? tire.sessions : [],
    revision: Number(tire.revision) || 0,
  };
}

/**
 * The status shown after a run: the host's sessions and revision. The same object when they did
 * not change, so that a quiet cycle does not redraw the screens every 2 seconds.
 */
export function etatApresCycle(etat: EtatServeurWifi, r: ResultatCycleLan): EtatServeurWifi {
  if (etat.revision === r.revision && JSON.stringify(etat.sessions) === JSON.stringify(r.sessions))
    return etat;
  return { ...etat, sessions: r.sessions, revision: r.revision };
}

export interface CycleLan {
  /** The 2-second tick: skipped while a run is going. */
  tic(): Promise<ResultatCycleLan | null>;
  /** After a local change: a run at once, or one more as soon as the current run ends. */
  demander(): Promise<ResultatCycleLan | null>;
}

/**
 * The cycle's runner: runs never overlap, failures end a run silently (the next tick retries), and
 * every finished run is handed to `surResultat`. The snapshot text is reused while neither the
 * database nor the settings in memory change.
 */
export function creerCycleLan(options: {
  readonly serveur: ServeurWifi;
  readonly structure: () => Structure;
  readonly surResultat?: (r: ResultatCycleLan) => void;
  readonly source?: SourceSnapshot;
}): CycleLan {
  const { serveur, structure, surResultat } = options;
  const source = options.source ?? creerSourceSnapshot();
  const enAttente = rienEnAttente();
  let courant: Promise<ResultatCycleLan | null> | null = null;
  let suivant: Promise<ResultatCycleLan | null> | null = null;

  const lancer = (): Promise<ResultatCycleLan | null> => {
    const run = (async () => {
      try {
        const r = await executerCycleLan(serveur, () => source.texte(structure()), enAttente);
        surResultat?.(r);
        return r;
      } catch {
        return null;
      } finally {
        courant = null;
      }
    })();
    courant = run;
    return run;
  };

  return {
    tic: () => (courant ? Promise.resolve(null) : lancer()),
    demander() {
      if (!courant) return lancer();
      // However many changes arrive during a run, one more run carries them all.
      suivant ??= courant.then(() => {
        suivant = null;
        return courant ?? lancer();
      });
      return suivant;
    },
  };
}

export const INTERVALLE_CYCLE_MS = 2000;

/**
 * Keeps the cycle going while the server runs: every 2 seconds, and at once when a record, the
 * settings, an account or an invitation changes, so that collaborators see it without waiting
 * for the next tick. Returns the stop.
 */
export function entretenirCycleLan(cycle: CycleLan, intervalleMs = INTERVALLE_CYCLE_MS): () => void {
  const minuterie = setInterval(() => void cycle.tic(), intervalleMs);
  const desabonner = surChangementBase((stores) => {
    if (changeLeSnapshot(stores)) void cycle.demander();
  });
  return () => {
    clearInterval(minuterie);
    desabonner();
  };
}
