import { detecterHote, invoquer, type Hote } from "./detection";

export const PORT_WIFI_PAR_DEFAUT = 47820;

export interface EtatServeurWifi {
  actif: boolean;
  ip: string;
  port: number;
  url_base: string;
  sessions: unknown[];
  revision: number;
  /** The host's last durable-write failure, "" when its last write succeeded (older hosts omit it). */
  erreur_stockage?: string;
  /** Collaborators' changes the host keeps until this device confirms it stored them. */
  mutations_en_attente?: number;
}

export interface ResultatSnapshotWifi {
  ok: boolean;
  revision: number;
}

export interface MutationsTirees {
  mutations: unknown[];
  comptes_maj: unknown[];
  invitations_maj: unknown[];
  sessions: unknown[];
  revision: number;
}

/**
 * The host's answer to a confirmation. `restantes` is null when the outlet cannot confirm (a mobile
 * shell from before confirmations, which hands each change over once): the caller then keeps what
 * it could not store itself.
 */
export interface ResultatConfirmation {
  ok: boolean;
  restantes: number | null;
}

/** Most `op_uuid`s the host takes in one confirmation. */
export const MAX_CONFIRMATIONS = 10_000;

export function etatWifiParDefaut(): EtatServeurWifi {
  return {
    actif: false,
    ip: "127.0.0.1",
    port: PORT_WIFI_PAR_DEFAUT,
    url_base: "",
    sessions: [],
    revision: 0,
  };
}

/** The LAN server as the client sees it, whatever host carries it. */
export interface ServeurWifi {
  demarrer(snapshotJson: string, port?: number): Promise<EtatServeurWifi>;
  arreter(): Promise<{ ok: true }>;
  lireEtat(): Promise<EtatServeurWifi>;
  pousserSnapshot(snapshotJson: string): Promise<ResultatSnapshotWifi>;
  tirerMutations(): Promise<MutationsTirees>;
  /** Tells the host these pulled changes are stored here, so that it stops handing them out. */
  confirmerMutations(opUuids: readonly string[]): Promise<ResultatConfirmation>;
  revoquerSession(token: string): Promise<{ ok: true }>;
}

function lireJson<T>(texte: unknown): T {
  return JSON.parse(String(texte)) as T;
}

function lireConfirmation(texte: unknown): ResultatConfirmation {
  const r = lireJson<Record<string, unknown>>(texte);
  const restantes = Number(r.restantes);
  return { ok: r.ok === true, restantes: Number.isSafeInteger(restantes) && restantes >= 0 ? restantes : 0 };
}

function serveurBureau(hote: Extract<Hote, { genre: "bureau" }>): ServeurWifi {
  const { pont } = hote;
  return {
    async demarrer(snapshotJson, port = PORT_WIFI_PAR_DEFAUT) {
      return lireJson(await invoquer(pont, "demarrer_serveur_wifi", { port, snapshotJson }));
    },
    async arreter() {
      await invoquer(pont, "arreter_serveur_wifi", {});
      return { ok: true };
    },
    async lireEtat() {
      try {
        return lireJson(await invoquer(pont, "etat_serveur_wifi", {}));
      } catch {
        return etatWifiParDefaut();
      }
    },
    async pousserSnapshot(snapshotJson) {
      return lireJson(await invoquer(pont, "maj_snapshot_wifi", { snapshotJson }));
    },
    async tirerMutations() {
      return lireJson(await invoquer(pont, "tirer_mutations_wifi", {}));
    },
    async confirmerMutations(opUuids) {
      return lireConfirmation(await invoquer(pont, "confirmer_mutations_wifi", { opUuids: [...opUuids] }));
    },
    async revoquerSession(token) {
      await invoquer(pont, "revoquer_session_wifi", { token });
      return { ok: true };
    },
  };
}

function serveurMobile(hote: Extract<Hote, { genre: "mobile" }>): ServeurWifi {
  const { plugin } = hote;
  return {
    async demarrer(snapshotJson, port = PORT_WIFI_PAR_DEFAUT) {
      return lireJson((await plugin.startWifiServer({ port, snapshotJson })).json);
    },
    async arreter() {
      await plugin.stopWifiServer({});
      return { ok: true };
    },
    async lireEtat() {
      try {
        return lireJson((await plugin.wifiServerStatus({})).json);
      } catch {
        return etatWifiParDefaut();
      }
    },
    async pousserSnapshot(snapshotJson) {
      return lireJson((await plugin.updateWifiSnapshot({ snapshotJson })).json);
    },
    async tirerMutations() {
      return lireJson((await plugin.pullWifiMutations({})).json);
    },
    async confirmerMutations(opUuids) {
      if (typeof plugin.confirmWifiMutations !== "function") return { ok: false, restantes: null };
      return lireConfirmation((await plugin.confirmWifiMutations({ opUuids: [...opUuids] })).json);
    },
    async revoquerSession(token) {
      await plugin.revokeWifiSession({ token });
      return { ok: true };
    },
  };
}

function serveurNavigateur(origine: string): ServeurWifi {
  return {
    async demarrer() {
      return { ...etatWifiParDefaut(), url_base: origine };
    },
    async arreter() {
      return { ok: true };
    },
    async lireEtat() {
      return etatWifiParDefaut();
    },
    async pousserSnapshot() {
      return { ok: false, revision: 0 };
    },
    async tirerMutations() {
      return { mutations: [], comptes_maj: [], invitations_maj: [], sessions: [], revision: 0 };
    },
    async confirmerMutations() {
      return { ok: true, restantes: 0 };
    },
    async revoquerSession() {
      return { ok: true };
    },
  };
}

export function serveurWifi(
  hote: Hote = detecterHote(),
  origine = globalThis.location?.origin ?? "",
): ServeurWifi {
  switch (hote.genre) {
    case "bureau":
      return serveurBureau(hote);
    case "mobile":
      return serveurMobile(hote);
    case "navigateur":
      return serveurNavigateur(origine);
  }
}
