// The records port of a collaborator device: the working tables of its LAN session (the host's
// snapshot with this account's queued changes laid over it) and its changes sent to the principal
// device, kept in the offline queue when they cannot go now. Training records stay on the device:
// see `depotSelonMode`.
import type { Depot, ResultatEcriture, TablesFiches } from "../depot/depot";
import { nouvelUuid } from "../lib/uuid";
import { fichesDuMode } from "../modules/selection";
import type { Fiche, Valeurs } from "../modules/types";
import type {
  EtatCollaborateur,
  MutationCollaborateur,
  ReponseMutationCollaborateur,
} from "./session-collaborateur";

export type EnvoyeurMutation = (mutation: MutationCollaborateur) => Promise<ReponseMutationCollaborateur>;

/** Sends changes one after the other, each answered as by `EnvoyeurMutation`, and reads back once. */
export type EnvoyeurMutations = (
  mutations: readonly MutationCollaborateur[],
) => Promise<ReponseMutationCollaborateur[]>;

/** What the port needs of the session. */
export interface SessionDepot {
  /** The working tables as they stand now. */
  readonly tables: () => TablesFiches;
  /** Calls `abonne` after each change of the session's state; returns the unsubscription. */
  readonly ecouter: (abonne: () => void) => () => void;
  readonly envoyer: EnvoyeurMutation;
  /** The sender of a list of changes; one `envoyer` after the other when absent. */
  readonly envoyerLot?: EnvoyeurMutations;
  readonly maintenant?: () => string;
}

/** The port's view of a `SessionCollaborateur`. */
export function sessionDepot(session: {
  readonly etat: EtatCollaborateur;
  readonly ecouter: (abonne: (etat: EtatCollaborateur) => void) => () => void;
  readonly envoyer: EnvoyeurMutation;
  readonly envoyerLot: EnvoyeurMutations;
}): SessionDepot {
  return {
    tables: () => session.etat.tables,
    ecouter: (abonne) => session.ecouter(() => abonne()),
    envoyer: session.envoyer,
    envoyerLot: session.envoyerLot,
  };
}

const texteOu = (v: unknown): string | undefined => (typeof v === "string" && v !== "" ? v : undefined);

/** The record sent to the principal device: new identifiers unless given, the next version. */
function recordEnvoye(
  valeurs: Valeurs,
  baseVersion: number | null,
  maintenant: string,
  creeLe?: string,
): Fiche {
  return {
    ...valeurs,
    id: texteOu(valeurs.id) ?? nouvelUuid(),
    op_uuid: texteOu(valeurs.op_uuid) ?? nouvelUuid(),
    version_enregistrement: (baseVersion ?? 0) + 1,
    cree_le: texteOu(valeurs.cree_le) ?? creeLe ?? maintenant,
    modifie_le: maintenant,
    est_formation: false,
  };
}

function resultatEnvoi(r: ReponseMutationCollaborateur, record: Fiche): ResultatEcriture {
  if (r.conflit) {
    return {
      ok: false,
      conflit: true,
      message: r.message || "Conflit détecté : choisissez la version dans la fenêtre de résolution.",
    };
  }
  if (r.horsLigne) {
    return {
      ok: true,
      fiche: record,
      message:
        r.message || "Hors ligne : fiche enregistrée en brouillon et mise en attente de synchronisation.",
    };
  }
  if (r.ok) return { ok: true, fiche: r.record ?? record, message: r.message };
  return { ok: false, message: r.message || "Enregistrement refusé par l'appareil maître." };
}

/** Real records only: the session's tables hold no training records, and its writes make none. */
export function depotCollaborateur(s: SessionDepot): Depot {
  const horloge = s.maintenant ?? (() => new Date().toISOString());
  const envoyer: EnvoyeurMutation = async (m) => {
    try {
      return await s.envoyer(m);
    } catch {
      return { ok: false };
    }
  };
  return {
    lire: async (table) => fichesDuMode(s.tables()[table] ?? [], false),
    lireTables: async () =>
      Object.fromEntries(Object.entries(s.tables()).map(([t, f]) => [t, fichesDuMode(f, false)])),
    surveiller(tables, _formation, abonne) {
      // The session keeps a table's list as it was while nothing in it changed.
      const vues = (): (readonly Fiche[] | undefined)[] => tables.map((t) => s.tables()[t]);
      let avant = vues();
      return s.ecouter(() => {
        const apres = vues();
        const change = apres.some((l, i) => l !== avant[i]);
        avant = apres;
        if (change) abonne();
      });
    },
    // On a collaborator device an edited record keeps its creation instant.
    async enregistrer(_ctx, table, valeurs, baseVersion, creeLe) {
      const record = recordEnvoye(valeurs, baseVersion, horloge(), creeLe);
      const r = await envoyer({ type: "upsert", table, record, base_version: baseVersion ?? 0 });
      return resultatEnvoi(r, record);
    },
    // Each record is one change, answered on its own; the promise never rejects.
    async creer(_ctx, table, liste) {
      const records = liste.map((valeurs) => recordEnvoye(valeurs, null, horloge()));
      const mutations: MutationCollaborateur[] = records.map((record) => ({
        type: "upsert",
        table,
        record,
        base_version: 0,
      }));
      const envoyerTout: EnvoyeurMutations =
        s.envoyerLot ??
        (async (ms) => {
          const reponses: ReponseMutationCollaborateur[] = [];
          for (const m of ms) reponses.push(await s.envoyer(m));
          return reponses;
        });
      let reponses: ReponseMutationCollaborateur[];
      try {
        reponses = await envoyerTout(mutations);
      } catch {
        reponses = [];
      }
      return records.map((record, i) => resultatEnvoi(reponses[i] ?? { ok: false }, record));
    },
    // One change per id, until one is refused.
    async supprimer(_ctx, table, ids) {
      // A delete kept on the phone is not yet done at the principal device: the user is told which it is.
      let gardee: string | undefined;
      for (const id of ids) {
        const r = await envoyer({ type: "delete", table, id });
        if (!(r.ok || r.horsLigne)) {
          return { ok: false, message: r.message || "Suppression refusée par l'appareil maître." };
        }
        if (r.horsLigne) gardee = r.message || "Hors ligne : suppression mise en attente de synchronisation.";
      }
      return gardee ? { ok: true, message: gardee } : { ok: true };
    },
    ecritureParRequete: () => true,
  };
}
