import { describe, expect, it } from "vitest";
import type { StockageCles } from "../lib/stockage";
import type { Fiche } from "../modules/types";
import type { ApiCollaborateur, Corps, ReponseBrute, ReponseSnapshot } from "./api-collaborateur";
import type { DemandeMutate } from "./contrat-lan";
import { apiCollaborateur } from "./api-collaborateur";
import { detecterCollaborateur, type PageCourante } from "./detection-collaborateur";
import {
  ajouterALaFile,
  CLE_FILE_HORS_LIGNE,
  corpsMutation,
  lireFile,
  tablesDeTravail,
  type ChangementEnFile,
} from "./file-hors-ligne";
import { libelleAppareil } from "./libelle-appareil";
import { CLE_CONFLITS, CLE_REFUS, lireConflitsGardes, lireRefus } from "./refus-conflits";
import {
  CLE_JETON,
  messageGardee,
  SessionCollaborateur,
  type ConflitWifi,
  type EtatCollaborateur,
} from "./session-collaborateur";

const TABLES = ["consultations", "examens"];

function memoire(initial: Record<string, string> = {}): StockageCles & { donnees: Map<string, string> } {
  const donnees = new Map(Object.entries(initial));
  return {
    donnees,
    getItem: (c) => donnees.get(c) ?? null,
    setItem: (c, v) => void donnees.set(c, v),
    removeItem: (c) => void donnees.delete(c),
  };
}

const fiche = (id: string, version = 1, extra: Record<string, unknown> = {}): Fiche =>
  ({ id, version_enregistrement: version, modifie_le: `m${version}`, ...extra }) as Fiche;

const change = (op: string, compte: string, c: Partial<ChangementEnFile> = {}): ChangementEnFile => ({
  op_uuid: op,
  type: "upsert",
  table: "consultations",
  record: fiche(`r-${op}`),
  base_version: 0,
  cree_le: "2026-12-13T10:00:00.000Z",
  compte_id: compte,
  ...c,
});

describe("detection of a collaborator device", () => {
  const reponse = (status: number, corps: unknown, type = "application/json") =>
    new Response(typeof corps === "string" ? corps : JSON.stringify(corps), {
      status,
      headers: { "content-type": type },
    });
  const info = {
    mode_principal: true,
    app_nom: "Ovelune",
    app_version: "1.0.1",
    structure_nom: "Lac",
    revision: 4,
  };
  const cas: [string, Partial<PageCourante>, (() => Promise<Response>) | null, boolean][] = [
    ["native page without invitation", { natif: true, marqueur: true }, null, false],
    ["plain preview, no marker", {}, null, false],
    ["marker and a LAN server", { marqueur: true }, async () => reponse(200, info), true],
    [
      "marker, server says not principal",
      { marqueur: true },
      async () => reponse(200, { mode_principal: false }),
      false,
    ],
    ["marker, answer is a page", { marqueur: true }, async () => reponse(200, "<html>", "text/html"), false],
    [
      "marker, request fails, join path",
      { marqueur: true, chemin: "/rejoindre-equipe" },
      async () => Promise.reject(new Error("x")),
      true,
    ],
    [
      "marker, request fails, no invitation",
      { marqueur: true },
      async () => Promise.reject(new Error("x")),
      false,
    ],
    [
      "native page with an invitation, server down",
      { natif: true, recherche: "?invite=123456" },
      async () => reponse(503, {}),
      true,
    ],
    [
      "invitation, page answer",
      { recherche: "?invite=123456" },
      async () => reponse(200, "<html>", "text/html"),
      false,
    ],
  ];
  it.each(cas)("%s", async (_nom, page, lireInfo, attendu) => {
    let demandes = 0;
    const d = await detecterCollaborateur({
      recherche: "",
      chemin: "/",
      marqueur: false,
      natif: false,
      ...page,
      lireInfo: async () => {
        demandes++;
        if (!lireInfo) throw new Error("pas de requête attendue");
        return lireInfo();
      },
    });
    expect(d.estSecondaire).toBe(attendu);
    if (!lireInfo) expect(demandes).toBe(0);
  });

  it("keeps the server's information and the trimmed invitation", async () => {
    const d = await detecterCollaborateur({
      recherche: "?invite=%20482913%20",
      chemin: "/rejoindre-equipe",
      marqueur: true,
      natif: false,
      lireInfo: async () => reponse(200, info),
    });
    expect(d).toEqual({
      estSecondaire: true,
      inviteParam: "482913",
      app_nom: "Ovelune",
      app_version: "1.0.1",
      structure_nom: "Lac",
      revision: 4,
    });
  });
});

describe("device label", () => {
  it.each([
    ["Mozilla/5.0 (Linux; ANDROID 14; Pixel 8)", "Téléphone / Tablette Android"],
    ["Mozilla/5.0 (iPhone; CPU iPhone OS 17_0 like Mac OS X)", "iPhone / iPad"],
    ["Mozilla/5.0 (iPad; CPU OS 17_0 like Mac OS X)", "iPhone / iPad"],
    ["Mozilla/5.0 (Windows NT 10.0; Win64; x64)", "Ordinateur Windows"],
    ["Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0)", "Ordinateur Mac"],
    ["Mozilla/5.0 (X11; Linux x86_64)", "Navigateur collaborateur"],
  ])("%s", (ua, attendu) => expect(libelleAppareil(ua)).toBe(attendu));
});

describe("offline queue", () => {
  it("reads nothing from a broken storage and drops what cannot be sent", () => {
    const casse: StockageCles = {
      getItem: () => {
        throw new Error("refusé");
      },
      setItem: () => {},
    };
    expect(lireFile(casse)).toEqual([]);
    expect(lireFile(memoire({ [CLE_FILE_HORS_LIGNE]: "{pas du json" }))).toEqual([]);
    const stocke = [
      change("a", "c1"),
      { op_uuid: "b", type: "upsert", table: "t" },
      3,
      { ...change("d", "c1"), type: "delete", record: undefined, id: "r9" },
    ];
    expect(
      lireFile(memoire({ [CLE_FILE_HORS_LIGNE]: JSON.stringify(stocke) })).map((c) => c.op_uuid),
    ).toEqual(["a", "d"]);
  });

  it("replaces a change queued again with the same op_uuid, at the end", () => {
    const file = ajouterALaFile(
      ajouterALaFile([change("a", "c1"), change("b", "c1")], change("a", "c1", { base_version: 3 })),
      change("c", "c1"),
    );
    expect(file.map((c) => [c.op_uuid, c.base_version])).toEqual([
      ["b", 0],
      ["a", 3],
      ["c", 0],
    ]);
  });

  it("lays queued changes over the host's tables, oldest first", () => {
    const hote = { consultations: [fiche("r1"), fiche("r2")], autre: [fiche("x")] };
    const tables = tablesDeTravail(TABLES, hote, [
      change("a", "c1", { record: fiche("r2", 2, { motif: "modifié" }) }),
      change("b", "c1", { record: fiche("r3") }),
      change("c", "c1", { type: "delete", record: undefined, id: "r1" }),
      change("d", "c1", { table: "examens", record: fiche("e1") }),
    ]);
    expect(tables.consultations?.map((f) => [f.id, f.motif])).toEqual([
      ["r3", undefined],
      ["r2", "modifié"],
    ]);
    expect(tables.examens?.map((f) => f.id)).toEqual(["e1"]);
    expect(Object.keys(tables)).toEqual(TABLES);
  });

  it("keeps the author tag on this device", () => {
    const corps = corpsMutation(change("a", "c1", { base_version: 4 }), true);
    expect(corps).not.toHaveProperty("compte_id");
    expect(corps).toMatchObject({ op_uuid: "a", type: "upsert", base_version: 4, force: true });
  });
});

/** The host as the collaborator sees it: records with versions, 409 on a stale base, scripted faults. */
class HoteFictif implements ApiCollaborateur {
  tables: Record<string, Fiche[]> = { consultations: [fiche("r1", 5, { motif: "hôte" })] };
  envois: Corps[] = [];
  reseauCoupe = false;
  /** op_uuid → answer to give instead of applying the change. */
  pannes = new Map<string, ReponseBrute>();
  revoque = "";
  sessions: Record<string, string> = { "jeton-awa": "c-awa", "jeton-bea": "c-bea" };

  async rejoindre(): Promise<Corps> {
    return {};
  }
  async sel(): Promise<Corps> {
    return {};
  }
  async connexion(): Promise<Corps> {
    return {};
  }
  async snapshot(token: string): Promise<ReponseSnapshot> {
    if (this.revoque) return { ok: false, revoque: true, erreur: this.revoque };
    if (this.reseauCoupe) return { ok: false, erreur: "Réseau Wi-Fi temporairement inaccessible." };
    const id = this.sessions[token] ?? "";
    return {
      ok: true,
      corps: {
        ok: true,
        compte: { id, identifiant: id.slice(2), nom_complet: id, role: "gestionnaire", actif: true },
        structure: { nomOrganisme: "Maternité du Lac" },
        tables: structuredClone(this.tables),
      },
    };
  }
  async ecrire(_token: string, corps: Corps): Promise<ReponseBrute> {
    const panne = this.pannes.get(String(corps.op_uuid));
    if (panne) return panne;
    if (this.revoque) return { statut: 401, corps: { ok: false, erreur: this.revoque } };
    if (this.reseauCoupe) return { statut: null, corps: null };
    this.envois.push(corps);
    const table = (this.tables[String(corps.table)] ??= []);
    if (corps.type === "delete") {
      this.tables[String(corps.table)] = table.filter((f) => f.id !== corps.id);
      return { statut: 200, corps: { ok: true } };
    }
    const record = corps.record as Fiche;
    const i = table.findIndex((f) => f.id === record.id);
    const courante = i >= 0 ? Number(table[i]?.version_enregistrement) : 0;
    const base = typeof corps.base_version === "number" ? corps.base_version : undefined;
    if (i >= 0 && base !== undefined && corps.force !== true && base < courante) {
      return {
        statut: 409,
        corps: { ok: false, conflit: true, current: table[i], erreur: "Conflit de version." },
      };
    }
    const stocke = {
      ...record,
      version_enregistrement: Math.max(courante, base ?? 0) + 1,
      modifie_le: `h${this.envois.length}`,
    };
    if (i >= 0) table[i] = stocke;
    else table.push(stocke);
    return { statut: 200, corps: { ok: true, record: stocke } };
  }
  async deconnexion(): Promise<void> {}
}

function monter(hote: ApiCollaborateur, local = memoire(), session = memoire()) {
  const etats: EtatCollaborateur[] = [];
  const conflits: ConflitWifi[] = [];
  // The clock only moves when a test moves it.
  const horloge = { ms: Date.parse("2026-12-13T10:00:00.000Z") };
  let n = 0;
  const s = new SessionCollaborateur({
    api: hote,
    session,
    local,
    tablesModules: TABLES,
    uuid: () => `uuid-${++n}`,
    maintenant: () => new Date(horloge.ms),
    surChangement: (e) => etats.push(e),
    surConflits: (c) => conflits.push(...c),
  });
  return { s, local, session, etats, conflits, horloge };
}

const upsert = (id: string, base: number, extra: Record<string, unknown> = {}) => ({
  type: "upsert" as const,
  table: "consultations",
  record: fiche(id, base + 1, extra),
  base_version: base,
});

describe("collaborator session", () => {
  it("queues offline writes, replays oldest first and keeps the rest after a network failure", async () => {
    const hote = new HoteFictif();
    const { s, local, horloge } = monter(hote);
    await s.ouvrir("jeton-awa", { id: "c-awa", identifiant: "awa" }, {});
    hote.reseauCoupe = true;
    for (const id of ["n1", "n2", "n3"]) {
      const r = await s.envoyer(upsert(id, 0));
      expect(r).toMatchObject({
        ok: true,
        horsLigne: true,
        message: "Hors ligne : opération mise en brouillon local et sera synchronisée au retour du Wi-Fi.",
      });
    }
    expect(s.etat).toMatchObject({ enLigne: false, enAttente: 3 });
    expect(s.etat.tables.consultations?.map((f) => f.id)).toEqual(["n3", "n2", "n1", "r1"]);

    // The network is back for the first change only.
    hote.reseauCoupe = false;
    const [, deuxieme] = lireFile(local);
    hote.pannes.set(deuxieme?.op_uuid ?? "", { statut: null, corps: null });
    horloge.ms += 60_000;
    await s.synchroniser();
    expect(lireFile(local).map((c) => c.record?.id)).toEqual(["n2", "n3"]);
    expect(hote.envois.map((c) => (c.record as Fiche).id)).toEqual(["n1"]);
    expect(s.etat).toMatchObject({ enLigne: false, enAttente: 2 });

    hote.pannes.clear();
    // The tick waits out the retry delay; the user's "Synchroniser" would not.
    await s.synchroniser();
    expect(lireFile(local)).toHaveLength(2);
    horloge.ms += 8000;
    await s.synchroniser();
    expect(lireFile(local)).toEqual([]);
    expect(hote.tables.consultations?.map((f) => f.id)).toEqual(["r1", "n1", "n2", "n3"]);
    expect(s.etat).toMatchObject({ enLigne: true, enAttente: 0 });
  });

  it("drops role refusals during replay and hands conflicts to the dialog", async () => {
    const hote = new HoteFictif();
    const local = memoire();
    const file = [
      change("refus", "c-awa", { record: fiche("n1") }),
      change("conflit", "c-awa", { record: fiche("r1", 4, { motif: "téléphone" }), base_version: 3 }),
      change("ok", "c-awa", { record: fiche("n2") }),
    ];
    local.setItem(CLE_FILE_HORS_LIGNE, JSON.stringify(file));
    const { s, conflits } = monter(hote, local);
    hote.pannes.set("refus", {
      statut: 403,
      corps: { ok: false, erreur: "Rôle Lecteur : accès strictement en lecture seule." },
    });
    await s.ouvrir("jeton-awa", { id: "c-awa", identifiant: "awa" }, {});
    await s.synchroniser();
    expect(lireFile(local)).toEqual([]);
    expect(conflits).toEqual([
      {
        table: "consultations",
        id: "r1",
        local: fiche("r1", 4, { motif: "téléphone" }),
        distant: hote.tables.consultations?.[0],
        source: "wifi",
      },
    ]);
  });

  it("answers a 409 with a conflict, and the local choice wins with a forced upsert", async () => {
    const hote = new HoteFictif();
    const { s, conflits, local } = monter(hote);
    await s.ouvrir("jeton-awa", { id: "c-awa", identifiant: "awa" }, {});
    const r = await s.envoyer(upsert("r1", 3, { motif: "téléphone", op_uuid: "op-edit" }));
    expect(r).toEqual({
      ok: false,
      conflit: true,
      message: "Conflit de version détecté (HTTP 409) : choisissez la version à conserver.",
    });
    expect(conflits).toHaveLength(1);
    const conflit = conflits[0] as ConflitWifi;
    expect(conflit.distant.version_enregistrement).toBe(5);

    // A stale queued edit of the same record goes with the choice; another record's stays.
    local.setItem(
      CLE_FILE_HORS_LIGNE,
      JSON.stringify([change("vieux", "c-awa", { record: fiche("r1", 2) }), change("autre", "c-awa")]),
    );
    hote.reseauCoupe = true;
    await s.resoudre(conflit, "local");
    expect(lireFile(local).map((c) => c.op_uuid)).toEqual(["autre", "uuid-1"]);
    hote.reseauCoupe = false;
    local.setItem(CLE_FILE_HORS_LIGNE, "[]");
    await s.resoudre(conflit, "local");
    const force = hote.envois.at(-1);
    expect(force).toMatchObject({ type: "upsert", base_version: 5, force: true, op_uuid: "uuid-2" });
    expect((force?.record as Fiche).motif).toBe("téléphone");
    expect(hote.tables.consultations?.[0]).toMatchObject({ motif: "téléphone", version_enregistrement: 6 });
    expect(s.etat.tables.consultations?.[0]?.motif).toBe("téléphone");
  });

  it("sends a list of changes in order and reads the snapshot once, after the last", async () => {
    const hote = new HoteFictif();
    let lectures = 0;
    const lire = hote.snapshot.bind(hote);
    hote.snapshot = (token) => ((lectures += 1), lire(token));
    const { s } = monter(hote);
    await s.ouvrir("jeton-awa", { id: "c-awa", identifiant: "awa" }, {});
    lectures = 0;
    const r = await s.envoyerLot([upsert("n1", 0), upsert("r1", 2), upsert("n2", 0)]);
    expect(r.map((x) => [x.ok, x.conflit ?? false])).toEqual([
      [true, false],
      [false, true],
      [true, false],
    ]);
    expect(hote.envois.map((c) => (c.record as Fiche).id)).toEqual(["n1", "r1", "n2"]);
    expect(lectures).toBe(1);
    expect(s.etat.tables.consultations?.map((f) => f.id).sort()).toEqual(["n1", "n2", "r1"]);
    // Offline, the list is queued and nothing is read back.
    hote.reseauCoupe = true;
    lectures = 0;
    const horsLigne = await s.envoyerLot([upsert("n3", 0), upsert("n4", 0)]);
    expect(horsLigne.map((x) => x.horsLigne)).toEqual([true, true]);
    expect(lectures).toBe(0);
    expect(s.etat.enAttente).toBe(2);
  });

  it("ends the session with the host's message on a 401, and keeps the queue", async () => {
    const hote = new HoteFictif();
    const { s, local, session, horloge } = monter(hote);
    await s.ouvrir("jeton-awa", { id: "c-awa", identifiant: "awa" }, {});
    expect(session.getItem(CLE_JETON)).toBe("jeton-awa");
    hote.reseauCoupe = true;
    await s.envoyer(upsert("n1", 0));
    hote.reseauCoupe = false;
    // Past the retry delay, the queued change goes first and meets the revocation.
    horloge.ms += 60_000;
    hote.revoque = "Ce compte a été révoqué par le Propriétaire.";
    const r = await s.envoyer(upsert("n2", 0));
    expect(r).toEqual({ ok: false, message: "Ce compte a été révoqué par le Propriétaire." });
    expect(s.etat).toMatchObject({
      token: null,
      compte: null,
      tables: {},
      message: "Ce compte a été révoqué par le Propriétaire.",
    });
    expect(session.getItem(CLE_JETON)).toBeNull();
    expect(lireFile(local).map((c) => c.record?.id)).toEqual(["n1"]);
    expect(await s.envoyer(upsert("n3", 0))).toEqual({ ok: false, message: "Session Wi-Fi non active." });
  });

  it("replays only the signed-in account's changes; the others wait for their author", async () => {
    const hote = new HoteFictif();
    const local = memoire();
    local.setItem(
      CLE_FILE_HORS_LIGNE,
      JSON.stringify([change("a1", "c-awa"), change("b1", "c-bea"), change("a2", "c-awa")]),
    );
    const bea = monter(hote, local);
    await bea.s.ouvrir("jeton-bea", { id: "c-bea", identifiant: "bea" }, {});
    expect(bea.s.etat.enAttente).toBe(1);
    expect(bea.s.etat.tables.consultations?.map((f) => f.id)).toEqual(["r-b1", "r1"]);
    await bea.s.synchroniser();
    expect(hote.envois.map((c) => c.op_uuid)).toEqual(["b1"]);
    expect(lireFile(local).map((c) => c.op_uuid)).toEqual(["a1", "a2"]);
    await bea.s.deconnecter("Vous avez été déconnecté de l'équipe.");
    expect(lireFile(local).map((c) => c.op_uuid)).toEqual(["a1", "a2"]);

    const awa = monter(hote, local);
    await awa.s.ouvrir("jeton-awa", { id: "c-awa", identifiant: "awa" }, {});
    await awa.s.synchroniser();
    expect(hote.envois.map((c) => c.op_uuid)).toEqual(["b1", "a1", "a2"]);
    expect(lireFile(local)).toEqual([]);
  });

  it("restores the session from the tab's token, or shows why it cannot", async () => {
    const hote = new HoteFictif();
    const session = memoire({ [CLE_JETON]: "jeton-awa" });
    const ok = monter(hote, memoire(), session);
    await ok.s.restaurer();
    expect(ok.s.etat.compte?.id).toBe("c-awa");
    expect(ok.s.etat.structure.nomOrganisme).toBe("Maternité du Lac");
    expect(ok.s.etat.tables.consultations?.map((f) => f.id)).toEqual(["r1"]);

    hote.revoque = "Session révoquée par le Propriétaire.";
    const non = monter(hote, memoire(), session);
    await non.s.restaurer();
    expect(non.s.etat).toMatchObject({ compte: null, message: "Session révoquée par le Propriétaire." });
    expect(session.getItem(CLE_JETON)).toBeNull();
  });

  it("keeps the same tables while the host's records do not change", async () => {
    const hote = new HoteFictif();
    const { s } = monter(hote);
    await s.ouvrir("jeton-awa", { id: "c-awa", identifiant: "awa" }, {});
    const avant = s.etat.tables;
    await s.rafraichir();
    expect(s.etat.tables).toBe(avant);
    await s.envoyer(upsert("n1", 0));
    expect(s.etat.tables).not.toBe(avant);
    expect(s.etat.tables.examens).toBe(avant.examens);
  });
});

describe("HTTP answers of the LAN server", () => {
  const api = (status: number, corps: string | null, type = "application/json") =>
    apiCollaborateur(async () => {
      if (corps === null) throw new TypeError("Failed to fetch");
      return new Response(corps, { status, headers: { "content-type": type } });
    });
  it("hands a write's answer back as it came", async () => {
    const demande: DemandeMutate = { op_uuid: "o1", type: "delete", table: "t", id: "x" };
    expect(await api(503, '{"ok":false,"erreur":"Occupé."}').ecrire("t", demande)).toEqual({
      statut: 503,
      corps: { ok: false, erreur: "Occupé." },
    });
    expect(await api(200, "<html>", "text/html").ecrire("t", demande)).toEqual({ statut: 200, corps: null });
    expect(await api(0, null).ecrire("t", demande)).toEqual({ statut: null, corps: null });
  });
  it.each([
    [
      403,
      '{"ok":false,"erreur":"Ce compte a été révoqué par le Propriétaire."}',
      { ok: false, revoque: true, erreur: "Ce compte a été révoqué par le Propriétaire." },
    ],
    [401, "", { ok: false, revoque: true, erreur: "Session expirée ou révoquée par le Propriétaire." }],
    [0, null, { ok: false, erreur: "Réseau Wi-Fi temporairement inaccessible." }],
  ])("snapshot answered %i", async (status, corps, attendu) => {
    expect(await api(status, corps).snapshot("t")).toEqual(attendu);
  });
});

describe("snapshot reads", () => {
  it("never let an older answer land after a newer one", async () => {
    const hote = new HoteFictif();
    const { s } = monter(hote);
    await s.ouvrir("jeton-awa", { id: "c-awa", identifiant: "awa" }, {});
    // The first read is slow and sees the host before the write; the write's own read comes after it.
    const lent = hote.snapshot.bind(hote);
    let liberer: () => void = () => {};
    const avant = await lent("jeton-awa");
    hote.snapshot = () => new Promise((r) => (liberer = () => r(avant)));
    const tic = s.rafraichir();
    hote.snapshot = lent;
    const ecriture = s.envoyer(upsert("n1", 0));
    await new Promise((r) => setTimeout(r, 0));
    expect(hote.tables.consultations?.map((f) => f.id)).toEqual(["r1", "n1"]);
    liberer();
    await Promise.all([tic, ecriture]);
    expect(s.etat.tables.consultations?.map((f) => f.id)).toEqual(["r1", "n1"]);
  });
});

/** The host of `HoteFictif`, whose answer to one `op_uuid` is a scripted HTTP response read by the real client. */
function hoteAvecReponse(hote: HoteFictif, op: string, reponse: () => Response): ApiCollaborateur {
  const api = apiCollaborateur(async (_url, init) => {
    const corps = JSON.parse(String(init?.body)) as Corps;
    if (corps.op_uuid === op) return reponse();
    const r = await hote.ecrire("", corps);
    return new Response(JSON.stringify(r.corps), { status: r.statut ?? 500 });
  });
  return Object.assign(Object.create(hote) as HoteFictif, { ecrire: api.ecrire });
}

const json = (status: number, corps: unknown) => () =>
  new Response(JSON.stringify(corps), { status, headers: { "content-type": "application/json" } });
const occupe = "Serveur occupé : trop de données en cours de réception. Réessayez dans un instant.";
const disque = "Espace disque insuffisant sur l'appareil maître : modification non enregistrée.";

describe("replaying the queue, answer by answer", () => {
  const coupe = () => {
    throw new TypeError("Failed to fetch");
  };
  const cas: [string, () => Response, "livree" | "refusee" | "conflit" | "gardee", string][] = [
    ["200", json(200, { ok: true, record: fiche("r1", 6) }), "livree", ""],
    ["200 already applied", json(200, { ok: true, idempotent: true }), "livree", ""],
    [
      "400",
      json(400, { ok: false, erreur: "Identifiant d'enregistrement manquant." }),
      "refusee",
      "Identifiant d'enregistrement manquant.",
    ],
    [
      "403",
      json(403, { ok: false, erreur: "Rôle Lecteur : accès strictement en lecture seule." }),
      "refusee",
      "Rôle Lecteur : accès strictement en lecture seule.",
    ],
    [
      "409",
      json(409, { ok: false, conflit: true, current: fiche("r1", 5, { motif: "hôte" }) }),
      "conflit",
      "",
    ],
    [
      "429",
      json(429, { ok: false, erreur: "Trop de tentatives. Réessayez dans 30 secondes." }),
      "gardee",
      "Trop de tentatives. Réessayez dans 30 secondes.",
    ],
    [
      "500",
      () => new Response("boom", { status: 500 }),
      "gardee",
      "L'appareil maître n'a pas pu enregistrer la modification (HTTP 500).",
    ],
    ["503 busy", json(503, { ok: false, erreur: occupe }), "gardee", occupe],
    ["503 disk full", json(503, { ok: false, erreur: disque }), "gardee", disque],
    [
      "unreadable",
      () => new Response('{"ok":tr', { status: 200 }),
      "gardee",
      "Réponse illisible de l'appareil maître.",
    ],
    ["network failure", coupe, "gardee", ""],
  ];
  it.each(cas)("%s", async (_nom, reponse, attendu, alerte) => {
    const hote = new HoteFictif();
    const local = memoire({
      [CLE_FILE_HORS_LIGNE]: JSON.stringify([
        change("premier", "c-awa", { record: fiche("r1", 4, { motif: "téléphone" }), base_version: 3 }),
        change("second", "c-awa", { record: fiche("n2") }),
      ]),
    });
    const { s, conflits } = monter(hoteAvecReponse(hote, "premier", reponse), local);
    await s.ouvrir("jeton-awa", { id: "c-awa", identifiant: "awa" }, {});
    await s.synchroniser();
    const file = lireFile(local).map((c) => c.op_uuid);
    if (attendu === "gardee") {
      // Kept first, in its place, and nothing behind it overtakes it.
      expect(file).toEqual(["premier", "second"]);
      expect(hote.envois).toEqual([]);
      expect(s.etat).toMatchObject({
        enAttente: 2,
        alerte: alerte && `Réponse de l'appareil maître : ${alerte}`,
        enLigne: alerte !== "",
        refus: [],
        conflits: [],
      });
      return;
    }
    expect(file).toEqual([]);
    expect(hote.envois.map((c) => c.op_uuid)).toEqual(["second"]);
    expect(s.etat.alerte).toBe("");
    expect(s.etat.refus.map((r) => [r.op_uuid, r.erreur])).toEqual(
      attendu === "refusee" ? [["premier", alerte]] : [],
    );
    expect(lireRefus(local)).toEqual(s.etat.refus);
    expect(s.etat.conflits.map((c) => c.id)).toEqual(attendu === "conflit" ? ["r1"] : []);
    expect(conflits.map((c) => c.id)).toEqual(attendu === "conflit" ? ["r1"] : []);
  });

  it("lists a refusal with what was entered until the user clears it", async () => {
    const hote = new HoteFictif();
    const local = memoire({
      [CLE_FILE_HORS_LIGNE]: JSON.stringify([
        change("a", "c-awa", {
          record: fiche("n1", 1, { motif: "Visite du 3e mois" }),
          cree_le: "2026-12-13T09:05:00.000Z",
        }),
        change("b", "c-awa", { type: "delete", record: undefined, id: "r1" }),
      ]),
    });
    const { s } = monter(hote, local);
    hote.pannes.set("a", { statut: 400, corps: { ok: false, erreur: "Version d'enregistrement invalide." } });
    hote.pannes.set("b", {
      statut: 403,
      corps: {
        ok: false,
        erreur: "Rôle Opérateur : suppression réservée au Gestionnaire ou au Propriétaire.",
      },
    });
    await s.ouvrir("jeton-awa", { id: "c-awa", identifiant: "awa" }, {});
    await s.synchroniser();
    expect(s.etat.refus.map((r) => [r.type, r.id, r.statut, r.erreur])).toEqual([
      ["upsert", "n1", 400, "Version d'enregistrement invalide."],
      ["delete", "r1", 403, "Rôle Opérateur : suppression réservée au Gestionnaire ou au Propriétaire."],
    ]);
    expect(s.etat.refus[0]?.record?.motif).toBe("Visite du 3e mois");
    s.effacerRefus("a");
    expect(lireRefus(local).map((r) => r.op_uuid)).toEqual(["b"]);
    s.effacerRefus();
    expect(s.etat.refus).toEqual([]);
    expect(local.donnees.has(CLE_REFUS)).toBe(false);
  });
});

it("keeps a refused change queued when the device cannot record the refusal", async () => {
  const hote = new HoteFictif();
  const local = memoire({
    [CLE_FILE_HORS_LIGNE]: JSON.stringify([change("a", "c-awa"), change("b", "c-awa")]),
  });
  const ecrire = local.setItem;
  local.setItem = (c, v) => {
    if (c === CLE_REFUS) throw new DOMException("quota", "QuotaExceededError");
    ecrire(c, v);
  };
  hote.pannes.set("a", { statut: 400, corps: { ok: false, erreur: "Enregistrement manquant." } });
  const { s } = monter(hote, local);
  await s.ouvrir("jeton-awa", { id: "c-awa", identifiant: "awa" }, {});
  await s.synchroniser();
  expect(lireFile(local).map((c) => c.op_uuid)).toEqual(["a", "b"]);
  expect(hote.envois).toEqual([]);
  expect(s.etat.alerte).toContain("Espace de stockage plein sur cet appareil");
});

describe("a direct save the host cannot take now", () => {
  it.each([
    ["busy", json(503, { ok: false, erreur: occupe }), occupe],
    ["disk full", json(503, { ok: false, erreur: disque }), disque],
    [
      "failing",
      () => new Response("", { status: 502 }),
      "L'appareil maître n'a pas pu enregistrer la modification (HTTP 502).",
    ],
  ])("%s: queued, and the user is told so with the host's words", async (_nom, reponse, erreur) => {
    const hote = new HoteFictif();
    const { s, local, horloge } = monter(hoteAvecReponse(hote, "op-1", reponse));
    await s.ouvrir("jeton-awa", { id: "c-awa", identifiant: "awa" }, {});
    const r = await s.envoyer(upsert("n1", 0, { op_uuid: "op-1" }));
    expect(r).toEqual({
      ok: true,
      horsLigne: true,
      record: expect.objectContaining({ id: "n1" }),
      message: `Modification gardée sur cet appareil et renvoyée automatiquement. Réponse de l'appareil maître : ${erreur}`,
    });
    expect(lireFile(local).map((c) => c.op_uuid)).toEqual(["op-1"]);
    expect(s.etat).toMatchObject({
      enLigne: true,
      enAttente: 1,
      alerte: `Réponse de l'appareil maître : ${erreur}`,
    });
    expect(s.etat.tables.consultations?.map((f) => f.id)).toEqual(["n1", "r1"]);
    // Later edits wait behind it rather than overtake it.
    const suivante = await s.envoyer(upsert("n2", 0));
    expect(suivante).toMatchObject({ ok: true, horsLigne: true });
    expect(lireFile(local).map((c) => c.record?.id)).toEqual(["n1", "n2"]);
    expect(hote.envois).toEqual([]);
    // The host recovers: the next tick after the delay sends both, in order.
    const remis = monter(hote, local);
    await remis.s.ouvrir("jeton-awa", { id: "c-awa", identifiant: "awa" }, {});
    horloge.ms += 60_000;
    await remis.s.synchroniser();
    expect(hote.envois.map((c) => (c.record as Fiche).id)).toEqual(["n1", "n2"]);
    expect(lireFile(local)).toEqual([]);
  });

  it("is not claimed kept when the device's storage refuses it", async () => {
    const hote = new HoteFictif();
    const plein: StockageCles = {
      getItem: () => null,
      setItem: () => {
        throw new DOMException("quota", "QuotaExceededError");
      },
    };
    const { s } = monter(hote, plein as ReturnType<typeof memoire>);
    await s.ouvrir("jeton-awa", { id: "c-awa", identifiant: "awa" }, {});
    hote.reseauCoupe = true;
    expect(await s.envoyer(upsert("n1", 0))).toEqual({
      ok: false,
      message:
        "Espace de stockage plein sur cet appareil : la modification n'a pas pu être gardée. Libérez de la place puis recommencez.",
    });
  });
});

describe("retry delay of the automatic replay", () => {
  it("grows while the host stays busy, and the button does not wait", async () => {
    const hote = new HoteFictif();
    let essais = 0;
    const api = hoteAvecReponse(hote, "a", () => (essais++, json(503, { ok: false, erreur: occupe })()));
    const local = memoire({ [CLE_FILE_HORS_LIGNE]: JSON.stringify([change("a", "c-awa")]) });
    const { s, horloge } = monter(api, local);
    await s.ouvrir("jeton-awa", { id: "c-awa", identifiant: "awa" }, {});
    // Ticks every 4 s for a minute: tries at 0, 4, 12, 28 and 60 s (4, 8, 16, 32 s apart).
    for (let t = 0; t <= 60; t += 4) {
      await s.synchroniser();
      horloge.ms += 4000;
    }
    expect(essais).toBe(5);
    await s.synchroniser(true);
    expect(essais).toBe(6);
  });

  it("queues a new save behind the waiting ones without asking the busy host again", async () => {
    const hote = new HoteFictif();
    let essais = 0;
    const api = hoteAvecReponse(hote, "a", () => (essais++, json(503, { ok: false, erreur: occupe })()));
    const local = memoire({ [CLE_FILE_HORS_LIGNE]: JSON.stringify([change("a", "c-awa")]) });
    const { s } = monter(api, local);
    await s.ouvrir("jeton-awa", { id: "c-awa", identifiant: "awa" }, {});
    await s.synchroniser();
    expect(essais).toBe(1);
    const reponses = await s.envoyerLot([upsert("n1", 0), upsert("n2", 0)]);
    expect(essais).toBe(1);
    expect(hote.envois).toEqual([]);
    expect(reponses.map((r) => [r.horsLigne, r.message])).toEqual([
      [true, messageGardee(occupe)],
      [true, messageGardee(occupe)],
    ]);
    expect(lireFile(local).map((c) => c.op_uuid)).toEqual(["a", "uuid-1", "uuid-2"]);
  });
});

describe("a version conflict met on the phone", () => {
  it("stays kept across « Reporter » and a reload until it is settled", async () => {
    const hote = new HoteFictif();
    const local = memoire({
      [CLE_FILE_HORS_LIGNE]: JSON.stringify([
        change("edit", "c-awa", { record: fiche("r1", 4, { motif: "téléphone" }), base_version: 3 }),
      ]),
    });
    const session = memoire();
    const avant = monter(hote, local, session);
    await avant.s.ouvrir("jeton-awa", { id: "c-awa", identifiant: "awa" }, {});
    await avant.s.synchroniser();
    expect(lireFile(local)).toEqual([]);
    expect(avant.conflits.map((c) => c.id)).toEqual(["r1"]);
    expect(avant.s.etat.conflits).toHaveLength(1);
    // « Reporter » empties only the dialog; the next "Synchroniser" brings it back.
    avant.conflits.length = 0;
    await avant.s.synchroniser();
    expect(avant.conflits).toEqual([]);
    await avant.s.synchroniser(true);
    expect(avant.conflits.map((c) => c.local.motif)).toEqual(["téléphone"]);

    // A reload: the same tab's token and the same device storage.
    const apres = monter(hote, local, session);
    await apres.s.restaurer();
    expect(apres.s.etat.conflits).toHaveLength(1);
    expect(apres.conflits).toEqual([
      {
        table: "consultations",
        id: "r1",
        local: fiche("r1", 4, { motif: "téléphone" }),
        distant: hote.tables.consultations?.[0],
        source: "wifi",
      },
    ]);
    // Another account on this browser does not see it.
    const bea = monter(hote, local);
    await bea.s.ouvrir("jeton-bea", { id: "c-bea", identifiant: "bea" }, {});
    expect([bea.s.etat.conflits, bea.conflits]).toEqual([[], []]);

    await apres.s.resoudre(apres.conflits[0] as ConflitWifi, "local");
    expect(hote.tables.consultations?.[0]).toMatchObject({ motif: "téléphone", version_enregistrement: 6 });
    expect(apres.s.etat.conflits).toEqual([]);
    expect(lireConflitsGardes(local)).toEqual([]);
  });

  it("keeps the conflict when the choice cannot be sent or queued", async () => {
    const hote = new HoteFictif();
    const local = memoire();
    const { s, conflits } = monter(hote, local);
    await s.ouvrir("jeton-awa", { id: "c-awa", identifiant: "awa" }, {});
    await s.envoyer(upsert("r1", 3, { motif: "téléphone" }));
    const conflit = conflits[0] as ConflitWifi;
    hote.pannes.set("uuid-2", {
      statut: 403,
      corps: { ok: false, erreur: "Rôle Lecteur : accès strictement en lecture seule." },
    });
    await expect(s.resoudre(conflit, "local")).rejects.toThrow(
      "Rôle Lecteur : accès strictement en lecture seule.",
    );
    expect(lireConflitsGardes(local)).toHaveLength(1);
    // Taking the host's version settles it.
    await s.resoudre(conflit, "distant");
    expect(lireConflitsGardes(local)).toEqual([]);
    expect(s.etat.conflits).toEqual([]);
  });
});

describe("stored refusals and conflicts", () => {
  it("read bad data as nothing, keep what is readable and write the repair back", () => {
    const bon = {
      op_uuid: "a",
      compte_id: "c1",
      type: "upsert",
      table: "t",
      id: "r1",
      statut: 400,
      erreur: "x",
      cree_le: "",
      refuse_le: "",
    };
    const local = memoire({
      [CLE_REFUS]: JSON.stringify([
        bon,
        { op_uuid: "b" },
        7,
        { ...bon, op_uuid: "c", statut: "n/a", record: [1] },
      ]),
      [CLE_CONFLITS]: "{pas du json",
    });
    expect(lireRefus(local).map((r) => [r.op_uuid, r.statut, r.record])).toEqual([
      ["a", 400, undefined],
      ["c", 0, undefined],
    ]);
    expect(JSON.parse(local.donnees.get(CLE_REFUS) ?? "[]")).toHaveLength(2);
    expect(lireConflitsGardes(local)).toEqual([]);
    expect(local.donnees.has(CLE_CONFLITS)).toBe(false);
    const casse: StockageCles = {
      getItem: () => {
        throw new Error("refusé");
      },
      setItem: () => {},
    };
    expect([lireRefus(casse), lireConflitsGardes(casse)]).toEqual([[], []]);
  });

  it("leave the queue's stored shape as it was", () => {
    const ancienne = [
      {
        op_uuid: "a",
        type: "upsert",
        table: "t",
        record: { id: "r1" },
        base_version: 2,
        cree_le: "c",
        compte_id: "c1",
      },
    ];
    const local = memoire({ [CLE_FILE_HORS_LIGNE]: JSON.stringify(ancienne) });
    expect(lireFile(local)).toEqual(ancienne);
  });
});
