import "fake-indexeddb/auto";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { lireInvitationsStockees, remplacerInvitations } from "../accounts/equipe";
import { creerInvitation } from "../accounts/invitations";
import { enregistrerFiche, lireOperationsAppliquees, lireTombstones } from "../db/fiches";
import { journaliser, lireJournal, verifierJournal } from "../db/journal";
import { base, supprimerBase } from "../db/schema";
import { etatWifiParDefaut, type MutationsTirees, type ServeurWifi } from "../lib/host/wifi";
import { TABLES_MODULES } from "../modules/modules";
import { STRUCTURE_DEFAUT } from "../settings/profil";
import {
  CHANGEMENTS_PAR_LOT,
  ECHECS_AVANT_SIGNALEMENT,
  creerCycleLan,
  entretenirCycleLan,
  etatApresCycle,
  executerCycleLan,
  rienEnAttente,
  type ResultatCycleLan,
} from "./cycle";
import { construireSnapshot, creerSourceSnapshot } from "./snapshot";

const TABLE = TABLES_MODULES[0] as string;

type Tirage = Partial<MutationsTirees> & Record<string, unknown>;

/** Stands for the host: one pull answer per call (the last one repeats), the pushed snapshots kept. */
function hote(tirages: Tirage | Tirage[], attente?: () => Promise<void>) {
  const liste = Array.isArray(tirages) ? tirages : [tirages];
  const pousses: string[] = [];
  let tires = 0;
  const serveur: ServeurWifi = {
    demarrer: async () => etatWifiParDefaut(),
    arreter: async () => ({ ok: true }),
    lireEtat: async () => etatWifiParDefaut(),
    pousserSnapshot: async (json) => {
      pousses.push(json);
      return { ok: true, revision: 9 };
    },
    tirerMutations: async () => {
      const tire = liste[Math.min(tires, liste.length - 1)];
      tires++;
      await attente?.();
      return {
        mutations: [],
        comptes_maj: null,
        invitations_maj: null,
        sessions: [],
        revision: 0,
        ...tire,
      } as unknown as MutationsTirees;
    },
    confirmerMutations: async () => ({ ok: true, restantes: 0 }),
    revoquerSession: async () => ({ ok: true }),
  };
  return { serveur, pousses, tirages: () => tires };
}

const snapshot = () => construireSnapshot(STRUCTURE_DEFAUT);
const poussee = (pousses: string[], n = -1) => JSON.parse(pousses.at(n) ?? "{}");

beforeEach(() => supprimerBase());

describe("LAN exchange cycle", () => {
  it("writes the collaborators' changes under their names, refuses what it must never write, and pushes", async () => {
    await base()
      .storeModule(TABLE)
      .put({ id: "r-9", op_uuid: "o-0", version_enregistrement: 1 } as never);
    const { serveur, pousses } = hote({
      mutations: [
        {
          type: "upsert",
          table: TABLE,
          op_uuid: "o-1",
          record: { id: "r-1", op_uuid: "o-1" },
          utilisateur: "fatou.n",
        },
        { type: "upsert", table: "comptes", op_uuid: "o-2", record: { id: "pirate", role: "proprietaire" } },
        { type: "delete", table: "table_inconnue", id: "x" },
        { type: "autre", table: TABLE },
        "pas un objet",
        { type: "delete", table: TABLE, op_uuid: "o-3", id: "r-9" },
      ],
      sessions: [{ token: "t" }],
      revision: 7,
    });
    const confirmees: string[][] = [];
    serveur.confirmerMutations = async (ops) => {
      confirmees.push([...ops]);
      return { ok: true, restantes: 0 };
    };
    const r = await executerCycleLan(serveur, snapshot);
    expect(r).toEqual({
      fichesEcrites: 2,
      comptes: null,
      invitations: null,
      sessions: [{ token: "t" }],
      revision: 7,
      // Refused for good: confirmed so that the host stops showing it, and shown to the owner.
      nonEcrites: [
        {
          opUuid: "o-2",
          table: "comptes",
          id: "pirate",
          utilisateur: "collab_wifi",
          erreur: "Table inconnue ou interdite : « comptes ».",
          echecs: 0,
        },
      ],
      enAttente: 0,
      erreurStockage: "",
    });
    expect(confirmees).toEqual([["o-2"], ["o-1", "o-3"]]);
    expect((await base().storeModule(TABLE).toArray()).map((f) => [f.id, f.version_enregistrement])).toEqual([
      ["r-1", 1],
    ]);
    expect(await base().comptes.count()).toBe(0);
    expect(await lireTombstones()).toMatchObject([{ table: TABLE, id: "r-9", deleted_by: "collab_wifi" }]);
    expect((await lireJournal()).map((e) => [e.utilisateur, e.action])).toEqual([
      ["fatou.n", "CREATION"],
      ["collab_wifi", "SUPPRESSION_GROUPEE"],
    ]);
    expect(poussee(pousses).tables[TABLE]).toHaveLength(1);
  });

  it("takes only a first access's credentials from the host's accounts, never `actif` or the role", async () => {
    const collaborateur = {
      id: "c-1",
      identifiant: "fatou.n",
      role: "operateur",
      sel_hex: "aa",
      pin_hash_hex: "pin-initial",
      mot_de_passe_hash_hex: "mdp-initial",
      premier_acces: true,
      // Revoked here within the two seconds that followed her first sign-in on the host.
      actif: false,
    };
    const proprietaire = {
      id: "c-0",
      identifiant: "awa",
      role: "proprietaire",
      sel_hex: "00",
      pin_hash_hex: "neuf",
      actif: true,
    };
    const dejaPersonnalise = {
      ...collaborateur,
      id: "c-2",
      identifiant: "ali",
      premier_acces: false,
      actif: true,
    };
    await base().comptes.bulkPut([proprietaire, collaborateur, dejaPersonnalise]);
    const nouveaux = {
      sel_hex: "cc",
      pin_hash_hex: "pin-perso",
      mot_de_passe_hash_hex: "mdp-perso",
      premier_acces: false,
    };
    const { serveur, pousses } = hote({
      comptes_maj: [
        // The host's copy is up to two seconds old: the owner's former PIN, the former role and state.
        { ...proprietaire, pin_hash_hex: "ancien" },
        { ...collaborateur, ...nouveaux, actif: true, role: "gestionnaire" },
        { ...dejaPersonnalise, pin_hash_hex: "autre", premier_acces: false },
        { id: "c-9", identifiant: "inconnu", role: "gestionnaire", actif: true, ...nouveaux },
        { ...collaborateur, id: "c-3", premier_acces: false, pin_hash_hex: "" },
        null,
      ],
    });
    const r = await executerCycleLan(serveur, snapshot);
    const stockes = await base().comptes.toArray();
    expect(stockes).toEqual([proprietaire, { ...collaborateur, ...nouveaux }, dejaPersonnalise]);
    expect(r.comptes?.map((c) => [c.id, c.actif, c.premier_acces])).toEqual([
      ["c-0", true, undefined],
      ["c-1", false, false],
      ["c-2", true, false],
    ]);
    expect(poussee(pousses).comptes[1]).toMatchObject({ id: "c-1", actif: false, pin_hash_hex: "pin-perso" });
  });

  it("lays the host's invitation statuses over the stored list by code, keeping what it does not know", async () => {
    const collab = { id: "c-1", identifiant: "fatou.n", nom_complet: "Fatou" };
    const T = Date.UTC(2026, 11, 13, 9, 30);
    const [nouvelle, validee, reservee, ancienne, inconnue] = [
      "111111",
      "222222",
      "333333",
      "444444",
      "555555",
    ].map((code) => creerInvitation(collab, "http://h", T, code)) as [
      ReturnType<typeof creerInvitation>,
      ...ReturnType<typeof creerInvitation>[],
    ];
    // Stored: one created after the host's snapshot, one validated by hand meanwhile.
    await remplacerInvitations([nouvelle, { ...validee!, statut: "consommee" }, reservee, ancienne]);
    const { serveur } = hote({
      invitations_maj: [
        { ...validee, statut: "reservee" },
        { ...reservee, statut: "reservee", lien_local: "autre" },
        { ...ancienne, statut: "consommee" },
        { ...inconnue, statut: "reservee" },
        { ...ancienne, statut: "active" },
        { code: "444444", statut: "inventé" },
      ],
    });
    const r = await executerCycleLan(serveur, snapshot);
    const stockees = await lireInvitationsStockees();
    expect(stockees.map((i) => [i.code, i.statut, i.lien_local])).toEqual([
      ["111111", "active", nouvelle.lien_local],
      ["222222", "consommee", validee!.lien_local],
      ["333333", "reservee", reservee!.lien_local],
      ["444444", "consommee", ancienne!.lien_local],
    ]);
    expect(r.invitations).toEqual(stockees);
    // An empty list from the host changes nothing.
    await executerCycleLan(hote({ invitations_maj: [] }).serveur, snapshot);
    expect(await lireInvitationsStockees()).toEqual(stockees);
  });

  it("keeps pulled first accesses and statuses until they are stored, pushing nothing meanwhile", async () => {
    const collaborateur = {
      id: "c-1",
      identifiant: "fatou.n",
      role: "operateur",
      sel_hex: "aa",
      pin_hash_hex: "p0",
      mot_de_passe_hash_hex: "m0",
      premier_acces: true,
      actif: true,
    };
    await base().comptes.put(collaborateur);
    const invitation = creerInvitation(collaborateur as never, "http://h", Date.now(), "123456");
    await remplacerInvitations([invitation]);
    const nouveaux = { sel_hex: "cc", pin_hash_hex: "p1", mot_de_passe_hash_hex: "m1", premier_acces: false };
    // The host hands its changes over once: the next pulls bring nothing.
    const { serveur, pousses } = hote([
      {
        comptes_maj: [{ ...collaborateur, ...nouveaux }],
        invitations_maj: [{ code: "123456", statut: "consommee" }],
      },
      {},
    ]);
    const resultats: ResultatCycleLan[] = [];
    const cycle = creerCycleLan({
      serveur,
      structure: () => STRUCTURE_DEFAUT,
      surResultat: (r) => resultats.push(r),
    });

    base().close({ disableAutoOpen: true });
    expect(await cycle.tic()).toBeNull();
    expect(pousses).toEqual([]);
    await base().open();
    expect(await base().comptes.get("c-1")).toEqual(collaborateur);

    const r = await cycle.tic();
    expect(r?.comptes).toMatchObject([{ id: "c-1", pin_hash_hex: "p1", premier_acces: false }]);
    expect(await base().comptes.get("c-1")).toEqual({ ...collaborateur, ...nouveaux });
    expect((await lireInvitationsStockees())[0]?.statut).toBe("consommee");
    expect(poussee(pousses).comptes[0]).toMatchObject({ pin_hash_hex: "p1", premier_acces: false });
    expect(resultats).toEqual([r]);
    // Stored once: later runs have nothing left to store.
    expect((await cycle.tic())?.comptes).toBeNull();
  });
});

/** Stands for the host as agreed: every accepted change comes again in each pull until confirmed. */
function hoteFidele(
  mutations: Record<string, unknown>[],
  confirmer?: (ops: readonly string[]) => Promise<{ ok: boolean; restantes: number | null }>,
) {
  let file = [...mutations];
  const confirmations: string[][] = [];
  let tirages = 0;
  const serveur: ServeurWifi = {
    ...hote({}).serveur,
    tirerMutations: async () => {
      tirages++;
      return { mutations: [...file], comptes_maj: [], invitations_maj: [], sessions: [], revision: 0 };
    },
    confirmerMutations: async (ops) => {
      const r = await (confirmer?.(ops) ?? Promise.resolve({ ok: true, restantes: 0 }));
      // A host that cannot confirm emptied its file when it was pulled.
      if (r.restantes === null) file = [];
      if (r.ok) {
        confirmations.push([...ops]);
        file = file.filter((m) => !ops.includes(String(m.op_uuid)));
      }
      return r.ok ? { ok: true, restantes: file.length } : r;
    },
  };
  return { serveur, confirmations, file: () => file, tirages: () => tirages };
}

const upsert = (n: number, valeurs: Record<string, unknown> = {}) => ({
  type: "upsert",
  table: TABLE,
  op_uuid: `o-${n}`,
  record: { id: `r-${n}`, op_uuid: `o-${n}`, etablissement: `Centre ${n}`, ...valeurs },
  utilisateur: "fatou.n",
});

const creations = async () =>
  (await lireJournal())
    .filter((e) => e.action === "CREATION" || e.action === "MODIFICATION")
    .map((e) => e.cible);

describe("changes kept until stored", () => {
  type Confirmer = (ops: readonly string[]) => Promise<{ ok: boolean; restantes: number | null }>;
  const cas: [string, Confirmer, { appliquees: string[]; fileApres: number }][] = [
    ["the host confirms", async () => ({ ok: true, restantes: 0 }), { appliquees: [], fileApres: 0 }],
    [
      "the confirmation fails: stored, remembered as applied, handed out again",
      () => Promise.reject("Commande inconnue"),
      { appliquees: ["o-1", "o-2"], fileApres: 2 },
    ],
    [
      "the host answers without ok",
      async () => ({ ok: false, restantes: 2 }),
      { appliquees: ["o-1", "o-2"], fileApres: 2 },
    ],
    [
      "a mobile shell that cannot confirm (it hands each change over once)",
      async () => ({ ok: false, restantes: null }),
      { appliquees: [], fileApres: 0 },
    ],
  ];
  it.each(cas)("%s", async (_cas, confirmer, attendu) => {
    const h = hoteFidele([upsert(1), { ...upsert(2), type: "delete", id: "r-1" }], confirmer);
    const r = await executerCycleLan(h.serveur, snapshot);
    expect(r.fichesEcrites).toBe(2);
    expect(await lireOperationsAppliquees()).toEqual(attendu.appliquees);
    expect(h.file()).toHaveLength(attendu.fileApres);
    // Whatever comes again is never written twice; a working confirmation then empties both lists.
    const h2 = hoteFidele(h.file());
    expect((await executerCycleLan(h2.serveur, snapshot)).fichesEcrites).toBe(0);
    expect(h2.file()).toEqual([]);
    expect(await lireOperationsAppliquees()).toEqual([]);
    expect((await lireJournal()).map((e) => e.action)).toEqual(["CREATION", "SUPPRESSION_GROUPEE"]);
    expect(await base().storeModule(TABLE).count()).toBe(0);
  });

  it("takes the host's storage failure from its status", async () => {
    const plein = "Espace disque insuffisant sur l'appareil maître : modification non enregistrée.";
    const { serveur } = hote({});
    serveur.lireEtat = async () => ({
      ...etatWifiParDefaut(),
      erreur_stockage: plein,
      mutations_en_attente: 3,
    });
    expect((await executerCycleLan(serveur, snapshot)).erreurStockage).toBe(plein);
  });

  it("stores once a change whose page died before the write committed, or after it but before confirming", async () => {
    const h = hoteFidele([upsert(1), upsert(2)]);
    // The page dies while its write is under way: the transaction never commits.
    base().close({ disableAutoOpen: true });
    await executerCycleLan(h.serveur, snapshot).catch(() => null);
    expect(h.confirmations).toEqual([]);
    await base().open();
    expect(await base().storeModule(TABLE).count()).toBe(0);

    // A new page stores them, then dies before its confirmation reaches the host.
    let panne = true;
    const h2 = hoteFidele(h.file(), async () =>
      panne ? Promise.reject("page fermée") : { ok: true, restantes: 0 },
    );
    await executerCycleLan(h2.serveur, snapshot, rienEnAttente());
    expect(h2.file()).toHaveLength(2);
    panne = false;
    // And the next page finds them applied: confirmed without writing again.
    const r = await executerCycleLan(h2.serveur, snapshot, rienEnAttente());
    expect(r.fichesEcrites).toBe(0);
    expect(h2.file()).toEqual([]);
    expect(await creations()).toEqual([`${TABLE}:r-1`, `${TABLE}:r-2`]);
    expect((await base().storeModule(TABLE).toArray()).map((f) => f.version_enregistrement)).toEqual([1, 1]);
  });

  it("keeps a change it fails to write, retries it, reports it after repeated failures, and never reorders", async () => {
    // A value that cannot be stored makes that one write fail, as a broken record would.
    const casse: Record<string, unknown> = { id: "r-2", op_uuid: "o-2", piege: () => 0 };
    const h = hoteFidele([
      upsert(1),
      { ...upsert(2), record: casse },
      upsert(3),
      // A later change to the failing record waits behind it.
      { ...upsert(4), record: { id: "r-2", op_uuid: "o-4", etablissement: "Après" } },
    ]);
    const enAttente = rienEnAttente();
    const resultats: ResultatCycleLan[] = [];
    for (let i = 0; i < ECHECS_AVANT_SIGNALEMENT; i++) {
      resultats.push(await executerCycleLan(h.serveur, snapshot, enAttente));
    }
    expect(resultats.map((r) => [r.fichesEcrites, r.enAttente, r.nonEcrites.length])).toEqual([
      [2, 2, 0],
      [0, 2, 0],
      [0, 2, 1],
    ]);
    expect(resultats[2]!.nonEcrites[0]).toMatchObject({
      opUuid: "o-2",
      table: TABLE,
      id: "r-2",
      utilisateur: "fatou.n",
      echecs: ECHECS_AVANT_SIGNALEMENT,
    });
    expect(resultats[2]!.nonEcrites[0]!.erreur).not.toBe("");
    expect(h.file().map((m) => m.op_uuid)).toEqual(["o-2", "o-4"]);
    expect(await base().storeModule(TABLE).get("r-2")).toBeUndefined();

    // Once it can be written, it is stored first, then the change that waited.
    delete casse.piege;
    const r = await executerCycleLan(h.serveur, snapshot, enAttente);
    expect([r.fichesEcrites, r.enAttente, r.nonEcrites]).toEqual([2, 0, []]);
    expect(h.file()).toEqual([]);
    expect(await base().storeModule(TABLE).get("r-2")).toMatchObject({
      etablissement: "Après",
      version_enregistrement: 2,
    });
    expect(await creations()).toEqual([`${TABLE}:r-1`, `${TABLE}:r-3`, `${TABLE}:r-2`, `${TABLE}:r-2`]);
  });

  it("keeps unwritten changes itself when the host hands them over once", async () => {
    const casse: Record<string, unknown> = { id: "r-1", op_uuid: "o-1", piege: () => 0 };
    const { serveur } = hote([{ mutations: [{ ...upsert(1), record: casse }] }, {}]);
    const enAttente = rienEnAttente();
    expect((await executerCycleLan(serveur, snapshot, enAttente)).enAttente).toBe(1);
    delete casse.piege;
    expect((await executerCycleLan(serveur, snapshot, enAttente)).fichesEcrites).toBe(1);
  });

  it("stores a long backlog in batches, one journal entry per change in order", async () => {
    const n = CHANGEMENTS_PAR_LOT + 20;
    const h = hoteFidele(Array.from({ length: n }, (_, i) => upsert(i)));
    const r = await executerCycleLan(h.serveur, snapshot);
    expect(r.fichesEcrites).toBe(n);
    expect(h.confirmations.map((c) => c.length)).toEqual([CHANGEMENTS_PAR_LOT, 20]);
    expect(await creations()).toEqual(Array.from({ length: n }, (_, i) => `${TABLE}:r-${i}`));
    expect(await verifierJournal()).toEqual({ intact: true, total: n });
  });
});

describe("cycle runner", () => {
  afterEach(() => {
    vi.useRealTimers();
  });

  it("never overlaps; changes during a run make exactly one more run; a failing run ends quietly", async () => {
    let liberer = () => {};
    let bloque = true;
    const attente = () => (bloque ? new Promise<void>((ok) => (liberer = ok)) : Promise.resolve());
    const { serveur, pousses, tirages } = hote({}, attente);
    const cycle = creerCycleLan({ serveur, structure: () => STRUCTURE_DEFAUT });
    const premier = cycle.tic();
    expect(await cycle.tic()).toBeNull();
    const [a, b] = [cycle.demander(), cycle.demander()];
    bloque = false;
    liberer();
    expect(await premier).not.toBeNull();
    expect(await a).not.toBeNull();
    expect(await b).toBe(await a);
    expect([tirages(), pousses.length]).toEqual([2, 2]);
    // Nothing changed in between: the second push is the first snapshot's text again.
    expect(pousses[1]).toBe(pousses[0]);

    const enPanne = creerCycleLan({
      serveur: { ...serveur, tirerMutations: () => Promise.reject(new Error("hôte absent")) },
      structure: () => STRUCTURE_DEFAUT,
    });
    expect(await enPanne.tic()).toBeNull();
  });

  it("runs at once after a record, settings or account change, and every 2 seconds otherwise", async () => {
    vi.useFakeTimers({ toFake: ["setInterval", "clearInterval"] });
    // Creating the database counts as a change of every store: done before the cycle listens.
    await base().open();
    const { serveur, tirages } = hote({});
    const cycle = creerCycleLan({ serveur, structure: () => STRUCTURE_DEFAUT });
    const arreter = entretenirCycleLan(cycle);
    const attendreTirages = async (n: number) => {
      for (let i = 0; i < 200 && tirages() < n; i++) await new Promise((ok) => setTimeout(ok, 1));
      return tirages();
    };
    expect(tirages()).toBe(0);

    await enregistrerFiche(TABLE, { id: "r-1" }, "awa");
    expect(await attendreTirages(1)).toBe(1);
    await base().parametres.put({ cle: "structure", valeur: { nomOrganisme: "Neuve" } });
    expect(await attendreTirages(2)).toBe(2);
    await base().comptes.put({ id: "c-1", identifiant: "fatou.n", actif: false });
    expect(await attendreTirages(3)).toBe(3);
    // The journal is not part of the snapshot.
    await journaliser("awa", "ARRET_WIFI_LOCAL", "serveur_lan", "arrete");
    expect(await attendreTirages(4)).toBe(3);

    await vi.advanceTimersByTimeAsync(2000);
    expect(await attendreTirages(4)).toBe(4);
    arreter();
    await enregistrerFiche(TABLE, { id: "r-2" }, "awa");
    await vi.advanceTimersByTimeAsync(4000);
    expect(await attendreTirages(5)).toBe(4);
  });

  it("leaves the status as it is when the host's sessions and revision did not move", () => {
    const etat = { ...etatWifiParDefaut(), actif: true, sessions: [{ token: "t" }], revision: 4 };
    const r = {
      fichesEcrites: 0,
      comptes: null,
      invitations: null,
      sessions: [{ token: "t" }],
      revision: 4,
      nonEcrites: [],
      enAttente: 0,
      erreurStockage: "",
    };
    expect(etatApresCycle(etat, r)).toBe(etat);
    expect(etatApresCycle(etat, { ...r, revision: 5 })).toEqual({
      ...etat,
      revision: 5,
      erreur_stockage: "",
    });
    expect(etatApresCycle(etat, { ...r, sessions: [] })).toEqual({
      ...etat,
      sessions: [],
      erreur_stockage: "",
    });
    const plein = "Espace disque insuffisant sur l'appareil maître : modification non enregistrée.";
    expect(etatApresCycle(etat, { ...r, erreurStockage: plein }).erreur_stockage).toBe(plein);
  });
});

describe("snapshot reuse", () => {
  it("builds again only after a change to a store it carries or to the settings in memory", async () => {
    await base().open();
    let constructions = 0;
    const source = creerSourceSnapshot(async (s) => {
      constructions++;
      return construireSnapshot(s);
    });
    const structure = { ...STRUCTURE_DEFAUT };
    const premier = await source.texte(structure);
    expect(await source.texte(structure)).toBe(premier);
    expect(constructions).toBe(1);

    await journaliser("awa", "DEMARRAGE_WIFI_LOCAL", "http://h", "actif");
    await source.texte(structure);
    expect(constructions).toBe(1);

    const etapes: [string, () => Promise<unknown>][] = [
      ["record", () => enregistrerFiche(TABLE, { id: "r-1" }, "awa")],
      ["account", () => base().comptes.put({ id: "c-1", identifiant: "x", actif: true })],
      ["settings", () => base().parametres.put({ cle: "structure", valeur: { nomOrganisme: "Stockée" } })],
      ["invitations", () => remplacerInvitations([{ code: "123456", expire_le: "" }])],
    ];
    let avant = premier;
    for (const [nom, changer] of etapes) {
      await changer();
      const apres = await source.texte(structure);
      expect([nom, apres === avant, constructions]).toEqual([
        nom,
        false,
        etapes.findIndex(([n]) => n === nom) + 2,
      ]);
      avant = apres;
    }
    expect(JSON.parse(avant).invitations[0].expire_le_ms).toBe(1);
    await source.texte({ ...structure });
    expect(constructions).toBe(etapes.length + 2);
  });

  it("builds again when the database changed while it was building", async () => {
    await base().open();
    let pendant: (() => Promise<unknown>) | null = () => enregistrerFiche(TABLE, { id: "r-1" }, "awa");
    const source = creerSourceSnapshot(async (s) => {
      const texte = await construireSnapshot(s);
      const changer = pendant;
      pendant = null;
      await changer?.();
      return texte;
    });
    const premier = await source.texte(STRUCTURE_DEFAUT);
    expect(JSON.parse(premier).tables[TABLE]).toEqual([]);
    expect(JSON.parse(await source.texte(STRUCTURE_DEFAUT)).tables[TABLE]).toHaveLength(1);
  });
});
