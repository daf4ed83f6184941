import { detecterHote, invoquer, type Hote } from "./detection";

export const PORT_WIFI_PAR_DEFAUT = 47820;

export interface EtatServeurWifi {
  actif: boolean;
  ip: string;
  port: number;
  url_base: string;
  sessions: unknown[];
  revision: number;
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
  revoquerSession(token: string): Promise<{ ok: true }>;
}

function lireJson<T>(texte: unknown): T {
  return JSON.parse(String(texte)) as T;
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
