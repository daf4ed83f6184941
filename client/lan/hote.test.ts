import "fake-indexeddb/auto";
import { beforeEach, describe, expect, it } from "vitest";
import { remplacerInvitations } from "../accounts/equipe";
import { CLE_TOMBSTONES } from "../db/fiches";
import { lireJournal } from "../db/journal";
import { base, supprimerBase } from "../db/schema";
import { etatWifiParDefaut, type EtatServeurWifi, type ServeurWifi } from "../lib/host/wifi";
import { TABLES_MODULES } from "../modules/modules";
import { STRUCTURE_DEFAUT } from "../settings/profil";
import {
  MESSAGES_HOTE,
  baseDesLiens,
  basculerServeur,
  libelleNonEcrite,
  lireSessions,
  revoquerAppareil,
} from "./hote";
import { construireSnapshot } from "./snapshot";

/** Stands for the native host's LAN commands, recording what the panel asked of it. */
class HoteEnregistreur implements ServeurWifi {
  appels: string[] = [];
  snapshots: string[] = [];
  echec: string | null = null;
  private async appel(nom: string) {
    this.appels.push(nom);
    if (this.echec) throw this.echec;
  }
  async demarrer(snapshotJson: string, port = 0): Promise<EtatServeurWifi> {
    await this.appel(`demarrer:${port}`);
    this.snapshots.push(snapshotJson);
    return { ...etatWifiParDefaut(), actif: true, ip: "192.168.1.10", url_base: "http://192.168.1.10:47820" };
  }
  async arreter() {
    await this.appel("arreter");
    return { ok: true as const };
  }
  async lireEtat() {
    return etatWifiParDefaut();
  }
  async pousserSnapshot() {
    return { ok: true, revision: 1 };
  }
  async tirerMutations() {
    return { mutations: [], comptes_maj: [], invitations_maj: [], sessions: [], revision: 0 };
  }
  async confirmerMutations() {
    return { ok: true, restantes: 0 };
  }
  async revoquerSession(token: string) {
    await this.appel(`revoquer:${token}`);
    return { ok: true as const };
  }
}

const SESSION = {
  token: "abcdef0123456789".repeat(4),
  compte_id: "c-1",
  identifiant: "fatou.n",
  nom_complet: "Fatou Ndiaye",
  role: "operateur",
  device_label: "Téléphone / Tablette Android",
  derniere_activite_ms: 1_700_000_000_000,
};

beforeEach(() => supprimerBase());

describe("host panel", () => {
  const options = (serveur: ServeurWifi, etat: EtatServeurWifi, natif = true) => ({
    serveur,
    etat,
    natif,
    snapshot: async () => '{"instantane":1}',
    utilisateur: "maman.awa",
  });

  it("starts on port 47820 with the snapshot, then stops, journaling both", async () => {
    const hote = new HoteEnregistreur();
    const demarre = await basculerServeur(options(hote, etatWifiParDefaut()));
    expect(demarre).toMatchObject({
      ok: true,
      message:
        "Partage Wi-Fi local actif sur http://192.168.1.10:47820. Vos collaborateurs peuvent scanner le QR Code ou ouvrir le lien d'invitation.",
    });
    expect(hote.snapshots).toEqual(['{"instantane":1}']);
    expect(baseDesLiens(demarre.etat, "http://127.0.0.1:5173")).toBe("http://192.168.1.10:47820");
    const arrete = await basculerServeur(options(hote, demarre.etat));
    expect(arrete).toEqual({ ok: true, etat: etatWifiParDefaut(), message: MESSAGES_HOTE.arrete });
    expect(baseDesLiens(arrete.etat, "http://127.0.0.1:5173")).toBe("http://127.0.0.1:5173");
    expect(hote.appels).toEqual(["demarrer:47820", "arreter"]);
    expect((await lireJournal()).map((e) => [e.action, e.cible, e.details])).toEqual([
      ["DEMARRAGE_WIFI_LOCAL", "http://192.168.1.10:47820", "actif"],
      ["ARRET_WIFI_LOCAL", "serveur_lan", "arrete"],
    ]);
  });

  it("refuses in a plain browser and reports a host failure, keeping the state", async () => {
    const hote = new HoteEnregistreur();
    const etat = etatWifiParDefaut();
    expect(await basculerServeur(options(hote, etat, false))).toEqual({
      ok: false,
      etat,
      message: MESSAGES_HOTE.navigateur,
    });
    hote.echec = "Démarrage du serveur Wi-Fi impossible : port occupé";
    expect(await basculerServeur(options(hote, etat))).toEqual({
      ok: false,
      etat,
      message:
        "Impossible de basculer le serveur Wi-Fi local : Démarrage du serveur Wi-Fi impossible : port occupé",
    });
    expect(await lireJournal()).toEqual([]);
  });

  it("revokes one device, journals a token prefix only and drops its row", async () => {
    const hote = new HoteEnregistreur();
    const autre = { ...SESSION, token: "f".repeat(64) };
    const etat = { ...etatWifiParDefaut(), actif: true, sessions: [SESSION, autre] };
    const r = await revoquerAppareil(hote, etat, lireSessions(etat.sessions)[0]!, "maman.awa");
    expect(r.message).toBe(
      "Appareil « fatou.n (Téléphone / Tablette Android) » déconnecté et révoqué immédiatement.",
    );
    expect(r.etat.sessions).toEqual([autre]);
    expect(hote.appels).toEqual([`revoquer:${SESSION.token}`]);
    expect((await lireJournal()).map((e) => [e.action, e.cible, e.details])).toEqual([
      ["REVOCATION_APPAREIL_WIFI", "fatou.n (Téléphone / Tablette Android)", "abcdef0123"],
    ]);
  });

  it("reads the host's session list forgivingly", () => {
    const lues = lireSessions([
      SESSION,
      { identifiant: "sans-jeton" },
      null,
      { token: "t", derniere_activite_ms: "x" },
    ]);
    expect(lues.map((s) => [s.token, s.identifiant, s.device_label, s.derniere_activite_ms])).toEqual([
      [SESSION.token, "fatou.n", "Téléphone / Tablette Android", 1_700_000_000_000],
      ["t", "", "", 0],
    ]);
    expect(lireSessions(undefined)).toEqual([]);
  });
});

describe("changes not stored, as the owner reads them", () => {
  const base = { opUuid: "o", table: "consultations_prenatales_ovl", id: "r-1", utilisateur: "fatou.n" };
  it.each([
    [
      { ...base, erreur: "QuotaExceededError", echecs: 3 },
      "Consultations CPN · fiche r-1 · par fatou.n : QuotaExceededError (3 essais en échec, nouvel essai automatique toutes les 2 secondes)",
    ],
    [
      { ...base, table: "comptes", id: "", erreur: "Table inconnue ou interdite : « comptes ».", echecs: 0 },
      "comptes · fiche sans identifiant · par fatou.n : Table inconnue ou interdite : « comptes ». (refusée définitivement)",
    ],
  ])("%o", (m, attendu) => {
    expect(libelleNonEcrite(m)).toBe(attendu);
  });
});

describe("snapshot", () => {
  it("carries accounts whole, invitations, tombstones and every table without training records", async () => {
    const db = base();
    const [premiere] = TABLES_MODULES;
    await db.comptes.put({
      id: "c-1",
      identifiant: "fatou.n",
      sel_hex: "aa",
      pin_hash_hex: "bb",
      actif: true,
    });
    await db
      .storeModule(premiere!)
      .bulkPut([{ id: "r-1", est_formation: false } as never, { id: "r-2", est_formation: true } as never]);
    await remplacerInvitations([{ code: "123456", expire_le: "2026-12-13T09:45:00.000Z" }]);
    const tomb = { table: premiere, id: "r-0", deleted_at: "2026-12-01T00:00:00.000Z", deleted_by: "x" };
    await db.meta.put({ cle: CLE_TOMBSTONES, valeur: [tomb] });

    const s = JSON.parse(await construireSnapshot({ ...STRUCTURE_DEFAUT, nomOrganisme: "En mémoire" }));
    expect(s).toMatchObject({
      app_nom: "MAVEKO Ovelune Pro",
      app_version: "1.0.1",
      identifiant_paquet: "com.maveko.ovelune",
      structure: { nomOrganisme: "En mémoire" },
      comptes: [{ id: "c-1", sel_hex: "aa", pin_hash_hex: "bb" }],
      invitations: [{ code: "123456", expire_le_ms: Date.UTC(2026, 11, 13, 9, 45) }],
      tombstones: [tomb],
    });
    expect(Object.keys(s.tables)).toEqual(TABLES_MODULES);
    expect(s.tables[premiere!].map((f: { id: string }) => f.id)).toEqual(["r-1"]);
    await db.parametres.put({ cle: "structure", valeur: { nomOrganisme: "Stockée" } });
    expect(JSON.parse(await construireSnapshot(STRUCTURE_DEFAUT)).structure.nomOrganisme).toBe("Stockée");
  });
});
