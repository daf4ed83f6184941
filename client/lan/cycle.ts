// The principal device's LAN exchange: pull the collaborators' changes, write them through the
// one record write path, take the host's account and invitation changes, push a fresh snapshot.
import { lireIdentifiantsLan, type Compte, type IdentifiantsLan } from "../accounts/compte";
import { enregistrerStatutsLan } from "../accounts/equipe";
import { lireStatutsLan, type Invitation } from "../accounts/invitations";
import { enregistrerIdentifiantsLan, lireComptes } from "../accounts/operations";
import {
  ecrireOperations,
  oublierOperationsAppliquees,
  type OperationFiche,
  type ResultatOperation,
} from "../db/fiches";
import { surChangementBase } from "../db/surveillance";
import { MAX_CONFIRMATIONS, type EtatServeurWifi, type ServeurWifi } from "../lib/host/wifi";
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
  /** Pulled changes that failed again and again or cannot be written at all, for the owner to see. */
  readonly nonEcrites: readonly ModificationNonEcrite[];
  /** Pulled changes kept here to be written by a later run. */
  readonly enAttente: number;
  /** The host's last durable-write failure ("" when none), when its status could be read. */
  readonly erreurStockage: string;
}

/** A collaborator's change this device has not stored, and why. */
export interface ModificationNonEcrite {
  readonly opUuid: string;
  readonly table: string;
  readonly id: string;
  readonly utilisateur: string;
  readonly erreur: string;
  /** Failed writes so far; 0 for a change that cannot be written at all (refused for good). */
  readonly echecs: number;
}

/** Failed writes after which a change is shown to the owner (it is still retried). */
export const ECHECS_AVANT_SIGNALEMENT = 3;
/** Changes stored per transaction: a long backlog is written, and confirmed, a part at a time. */
export const CHANGEMENTS_PAR_LOT = 500;
/** Refused changes remembered for the owner's screen. */
const MAX_REFUSEES = 50;

/** A pulled change waiting to be stored, with its failures so far. */
interface ChangementRecu {
  readonly opUuid: string;
  readonly operation: OperationFiche;
  readonly id: string;
  echecs: number;
  erreur: string;
}

/**
 * What pulled data waits here until stored. The host hands over account and invitation changes
 * once, so a collaborator's first-access credentials exist nowhere else until stored; collaborators'
 * changes it keeps until confirmed, but an older mobile shell hands them over once too.
 */
export interface EnAttenteLan {
  identifiants: Map<string, IdentifiantsLan>;
  statuts: Map<string, string> | null;
  /** Pulled changes not stored yet, by `op_uuid`, oldest first. */
  changements: Map<string, ChangementRecu>;
  /** Changes refused for good (their `op_uuid`s confirmed to the host), newest last. */
  refusees: ModificationNonEcrite[];
}

export const rienEnAttente = (): EnAttenteLan => ({
  identifiants: new Map(),
  statuts: null,
  changements: new Map(),
  refusees: [],
});

const estObjet = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null;
const texte = (v: unknown): string => (typeof v === "string" ? v : "");
const messageErreur = (e: unknown): string =>
  e instanceof Error ? e.message || e.name : typeof e === "string" ? e : "Erreur inconnue";

/** A pulled mutation as a write, or why it can never be written. */
export function lireMutation(
  m: Record<string, unknown>,
): { operation: OperationFiche; id: string } | { refus: string } {
  const table = texte(m.table);
  if (!TABLES_MODULES.includes(table)) return { refus: `Table inconnue ou interdite : « ${table} ».` };
  const utilisateur = texte(m.utilisateur) || "collab_wifi";
  const operation = texte(m.op_uuid);
  if (m.type === "upsert" && estObjet(m.record)) {
    const valeurs = m.record as Valeurs;
    return {
      operation: { type: "upsert", table, valeurs, utilisateur, operation },
      id: texte(valeurs.id) || String(valeurs.id ?? ""),
    };
  }
  if (m.type === "delete" && texte(m.id)) {
    return {
      operation: { type: "delete", table, ids: [texte(m.id)], utilisateur, operation },
      id: texte(m.id),
    };
  }
  return { refus: "Modification reçue illisible (type ou contenu manquant)." };
}

const nonEcrite = (c: ChangementRecu): ModificationNonEcrite => ({
  opUuid: c.opUuid,
  table: c.operation.table,
  id: c.id,
  utilisateur: c.operation.utilisateur,
  erreur: c.erreur,
  echecs: c.echecs,
});

/** Adds the pulled changes not held yet, in the host's order; returns the refused ones' `op_uuid`s. */
function recevoir(mutations: unknown, enAttente: EnAttenteLan): string[] {
  const refusees: string[] = [];
  for (const m of Array.isArray(mutations) ? mutations : []) {
    // Without an `op_uuid` a change can be neither applied once only nor confirmed: the host never
    // sends one, so it is left out.
    if (!estObjet(m) || !texte(m.op_uuid)) continue;
    const opUuid = texte(m.op_uuid);
    if (enAttente.changements.has(opUuid)) continue;
    const lue = lireMutation(m);
    if ("refus" in lue) {
      refusees.push(opUuid);
      if (!enAttente.refusees.some((r) => r.opUuid === opUuid)) {
        enAttente.refusees.push({
          opUuid,
          table: texte(m.table),
          id: texte(m.id) || (estObjet(m.record) ? texte(m.record.id) : ""),
          utilisateur: texte(m.utilisateur) || "collab_wifi",
          erreur: lue.refus,
          echecs: 0,
        });
        enAttente.refusees.splice(0, Math.max(0, enAttente.refusees.length - MAX_REFUSEES));
      }
      continue;
    }
    enAttente.changements.set(opUuid, { opUuid, ...lue, echecs: 0, erreur: "" });
  }
  return refusees;
}

/**
 * Stores `lot` in one transaction; when that fails, each change alone, in order, so that one change
 * that cannot be written keeps none of the others waiting. A change to a record whose earlier change
 * failed (`bloques`, keyed table|id) waits with it, so that the two are never stored out of order.
 * Returns the changes stored (or found already stored) and the number of writes made.
 */
async function stocker(
  lot: readonly ChangementRecu[],
  bloques: Set<string>,
): Promise<{ stockes: ChangementRecu[]; ecrits: number }> {
  const cle = (c: ChangementRecu) => `${c.operation.table}|${c.id}`;
  const libres = lot.filter((c) => !bloques.has(cle(c)));
  const compter = (r: readonly ResultatOperation[]) => r.filter((x) => x.type !== "deja-appliquee").length;
  const echouer = (c: ChangementRecu, e: unknown) => {
    c.echecs++;
    c.erreur = messageErreur(e);
    bloques.add(cle(c));
  };
  if (libres.length === 0) return { stockes: [], ecrits: 0 };
  try {
    return { stockes: libres, ecrits: compter(await ecrireOperations(libres.map((c) => c.operation))) };
  } catch (e) {
    if (libres.length === 1) {
      echouer(libres[0]!, e);
      return { stockes: [], ecrits: 0 };
    }
  }
  const stockes: ChangementRecu[] = [];
  let ecrits = 0;
  for (const c of libres) {
    if (bloques.has(cle(c))) continue;
    try {
      ecrits += compter(await ecrireOperations([c.operation]));
      stockes.push(c);
    } catch (e) {
      echouer(c, e);
    }
  }
  return { stockes, ecrits };
}

/**
 * Tells the host which pulled changes are stored here (or refused for good), so that it stops handing
 * them out, then forgets them as applied: the host will not send them again. A confirmation that
 * fails is repeated by a later run, as the host sends the same changes again.
 */
async function confirmer(
  serveur: ServeurWifi,
  opUuids: readonly string[],
  stockes: readonly string[],
): Promise<void> {
  for (let i = 0; i < opUuids.length; i += MAX_CONFIRMATIONS) {
    const part = opUuids.slice(i, i + MAX_CONFIRMATIONS);
    const r = await serveur.confirmerMutations(part).catch(() => null);
    // A shell that cannot confirm hands each change over once: it will not come again either.
    if (r && (r.ok || r.restantes === null)) {
      const confirmes = new Set(part);
      await oublierOperationsAppliquees(stockes.filter((o) => confirmes.has(o))).catch(() => undefined);
    }
  }
}

/**
 * One run. Pulled changes are stored in batches, one transaction each, in the host's order (one
 * journal entry per change); each is applied at most once, as the applied ones are recorded in
 * the same transaction. A change that cannot be written stays here and is retried by every run,
 * shown to the owner after repeated failures; the host keeps it too until it is confirmed.
 *
 * Account and invitation changes join `enAttente` and leave it once stored. While they cannot be
 * stored the run pushes nothing (a snapshot would give the host back the accounts without the new
 * credentials) and throws, so the next run tries again.
 *
 * `pousser` false (the server is stopped) pulls and stores only.
 */
export async function executerCycleLan(
  serveur: ServeurWifi,
  snapshot: () => Promise<string>,
  enAttente: EnAttenteLan = rienEnAttente(),
  pousser = true,
): Promise<ResultatCycleLan> {
  const tire = await serveur.tirerMutations();
  const refusees = recevoir(tire.mutations, enAttente);
  // Confirmations never fail (a failed one is repeated by a later run): they go on while the run
  // does the rest, so that the next pull is not kept waiting for them.
  const confirmations: Promise<void>[] = [];
  if (refusees.length > 0) confirmations.push(confirmer(serveur, refusees, []));
  let fichesEcrites = 0;
  const enOrdre = [...enAttente.changements.values()];
  const bloques = new Set<string>();
  for (let i = 0; i < enOrdre.length; i += CHANGEMENTS_PAR_LOT) {
    const { stockes, ecrits } = await stocker(enOrdre.slice(i, i + CHANGEMENTS_PAR_LOT), bloques);
    fichesEcrites += ecrits;
    for (const c of stockes) enAttente.changements.delete(c.opUuid);
    const opUuids = stockes.map((c) => c.opUuid);
    if (opUuids.length > 0) confirmations.push(confirmer(serveur, opUuids, opUuids));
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

  const [etat] = await Promise.all([
    serveur.lireEtat(),
    pousser ? snapshot().then((texte) => serveur.pousserSnapshot(texte)) : null,
    ...confirmations,
  ]);
  return {
    fichesEcrites,
    comptes,
    invitations,
    sessions: Array.isArray(tire.sessions) ? tire.sessions : [],
    revision: Number(tire.revision) || 0,
    nonEcrites: [
      ...enAttente.refusees,
      ...[...enAttente.changements.values()]
        .filter((c) => c.echecs >= ECHECS_AVANT_SIGNALEMENT)
        .map(nonEcrite),
    ],
    enAttente: enAttente.changements.size,
    erreurStockage: typeof etat.erreur_stockage === "string" ? etat.erreur_stockage : "",
  };
}

/**
 * The status shown after a run: the host's sessions and revision. The same object when they did
 * not change, so that a quiet cycle does not redraw the screens every 2 seconds.
 */
export function etatApresCycle(etat: EtatServeurWifi, r: ResultatCycleLan): EtatServeurWifi {
  if (
    etat.revision === r.revision &&
    (etat.erreur_stockage ?? "") === r.erreurStockage &&
    JSON.stringify(etat.sessions) === JSON.stringify(r.sessions)
  )
    return etat;
  return { ...etat, sessions: r.sessions, revision: r.revision, erreur_stockage: r.erreurStockage };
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
  /** Whether runs push a snapshot (the server runs); otherwise they pull and store only. */
  readonly pousser?: () => boolean;
}): CycleLan {
  const { serveur, structure, surResultat } = options;
  const pousser = options.pousser ?? (() => true);
  const source = options.source ?? creerSourceSnapshot();
  const enAttente = rienEnAttente();
  let courant: Promise<ResultatCycleLan | null> | null = null;
  let suivant: Promise<ResultatCycleLan | null> | null = null;

  const lancer = (): Promise<ResultatCycleLan | null> => {
    const run = (async () => {
      try {
        const r = await executerCycleLan(serveur, () => source.texte(structure()), enAttente, pousser());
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
