import "fake-indexeddb/auto";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { MODULES, moduleParId, valeursIndicateurs } from "../modules/modules";
import { effacerExemples, genererExemples } from "./exemples";
import {
  CLE_TOMBSTONES,
  MAX_OPERATIONS_APPLIQUEES,
  ecrireOperations,
  enregistrerFiche,
  enregistrerFiches,
  lireOperationsAppliquees,
  lireTombstones,
  oublierOperationsAppliquees,
  supprimerFiches,
  type OperationFiche,
} from "./fiches";
import { journaliser, lireEntreesRecentes, lireJournal, verifierJournal } from "./journal";
import { NOM_BASE, base, supprimerBase } from "./schema";
import { ecrireMeta, ecrireObjet, lireMeta, lireObjet, lireStore } from "./stores";
import { HASH_ORIGINE } from "./chaine";
import type { EntreeJournal } from "./types";

const CPN = "consultations_prenatales_ovl";
const MVT = "budget_maternite_contacts_ovl";

beforeEach(async () => {
  await supprimerBase();
});

afterEach(() => {
  vi.restoreAllMocks();
});

/** Fixes the clock at one instant (appends then share their `horodatage`). */
const figerHorloge = (iso: string) => vi.spyOn(Date, "now").mockReturnValue(Date.parse(iso));

describe("database", () => {
  it("is named after the package and declares the stores with their indexes", async () => {
    expect(NOM_BASE).toBe("maveko_com_maveko_ovelune");
    const db = base();
    await db.open();
    expect(db.verno).toBe(1);
    const schemas = Object.fromEntries(
      db.tables.map((t) => [
        t.name,
        [t.schema.primKey.name, ...t.schema.indexes.map((i) => i.name)].join(", "),
      ]),
    );
    expect(schemas).toEqual({
      comptes: "id, identifiant, role, actif",
      parametres: "cle",
      journal: "id, horodatage, action, cible",
      meta: "cle",
      formation: "id, apprenant_id, module_id, etat",
      consultations_prenatales_ovl:
        "id, cree_le, est_exemple, est_formation, numero_cpn, date_consultation, mois_grossesse, etablissement",
      examens_echographies_ovl:
        "id, cree_le, est_exemple, est_formation, code_examen, date_examen, type_examen, laboratoire",
      soins_alertes_prenatales_ovl:
        "id, cree_le, est_exemple, est_formation, code_suivi, date_prevue, categorie_soin, intitule_soin",
      valise_maternite_bebe_ovl:
        "id, cree_le, est_exemple, est_formation, code_article, date_achat, categorie_trousseau, designation",
      budget_maternite_contacts_ovl:
        "id, cree_le, est_exemple, est_formation, numero_piece, date_operation, type_mouvement, poste_budget",
    });
  });

  it("refuses a store that is not a module table", async () => {
    await expect(enregistrerFiche("comptes", { id: "x" }, "u")).rejects.toThrow("Table de module inconnue");
    await expect(ecrireObjet("journal", { id: "x" })).rejects.toThrow("journal");
  });
});

describe("enregistrerFiche", () => {
  it("versions writes, is idempotent on op_uuid and journals each applied write", async () => {
    figerHorloge("2026-05-01T08:00:00.000Z");
    const v1 = await enregistrerFiche(
      CPN,
      { id: "r1", op_uuid: "op1", etablissement: "A", praticien: "P" },
      "ana",
    );
    expect(v1).toMatchObject({
      id: "r1",
      version_enregistrement: 1,
      cree_le: "2026-05-01T08:00:00.000Z",
      modifie_le: "2026-05-01T08:00:00.000Z",
      est_formation: false,
    });

    const meme = await enregistrerFiche(CPN, { id: "r1", op_uuid: "op1", etablissement: "B" }, "ana");
    expect(meme).toEqual(v1);

    figerHorloge("2026-05-02T09:00:00.000Z");
    const v2 = await enregistrerFiche(
      CPN,
      { id: "r1", op_uuid: "op2", etablissement: "B", praticien: undefined },
      "ben",
    );
    expect(v2).toMatchObject({
      version_enregistrement: 2,
      etablissement: "B",
      praticien: "P",
      cree_le: "2026-05-01T08:00:00.000Z",
      modifie_le: "2026-05-02T09:00:00.000Z",
    });
    expect(await lireObjet(CPN, "r1")).toEqual(v2);

    const journal = await lireJournal();
    expect(journal.map((e) => [e.utilisateur, e.action, e.cible, e.details])).toEqual([
      ["ana", "CREATION", `${CPN}:r1`, "version=1"],
      ["ben", "MODIFICATION", `${CPN}:r1`, "version=2"],
    ]);
  });

  it("writes a list in one go as the same writes one by one would", async () => {
    await supprimerFiches(CPN, ["r2", "r3"], "ana");
    await enregistrerFiche(CPN, { id: "r0", op_uuid: "op0", etablissement: "déjà" }, "ana");
    const fiches = await enregistrerFiches(
      CPN,
      [
        { id: "r1", op_uuid: "op1", etablissement: "A" },
        { id: "r1", op_uuid: "op1", etablissement: "ignoré" },
        { id: "r2", op_uuid: "op2" },
        { id: "r1", op_uuid: "op3", praticien: "P" },
        { id: "r0", op_uuid: "op0", etablissement: "ignoré" },
      ],
      "ben",
    );
    expect(fiches.map((f) => [f.id, f.version_enregistrement, f.etablissement])).toEqual([
      ["r1", 1, "A"],
      ["r1", 1, "A"],
      ["r2", 1, undefined],
      ["r1", 2, "A"],
      ["r0", 1, "déjà"],
    ]);
    expect(await lireObjet(CPN, "r1")).toEqual(fiches[3]);
    expect(fiches[3]).toMatchObject({ praticien: "P", cree_le: fiches[0]?.cree_le });
    expect((await lireTombstones()).map((t) => t.id)).toEqual(["r3"]);
    const journal = await lireJournal();
    expect(journal.slice(2).map((e) => [e.utilisateur, e.action, e.cible, e.details])).toEqual([
      ["ben", "CREATION", `${CPN}:r1`, "version=1"],
      ["ben", "CREATION", `${CPN}:r2`, "version=1"],
      ["ben", "MODIFICATION", `${CPN}:r1`, "version=2"],
    ]);
    expect(await verifierJournal()).toEqual({ intact: true, total: 5 });
    expect(await enregistrerFiches(CPN, [], "ben")).toEqual([]);
  });

  it("gives a record without id a new UUID id and op_uuid", async () => {
    const f = await enregistrerFiche(CPN, { etablissement: "A", id: "" }, "ana");
    expect(f.id).toMatch(/^[0-9a-f-]{36}$/);
    expect(f.op_uuid).toMatch(/^[0-9a-f-]{36}$/);
    expect(f.op_uuid).not.toBe(f.id);
  });

  it("writes training records without journal and without lifting a tombstone", async () => {
    await supprimerFiches(CPN, ["r1"], "ana");
    const avant = (await lireJournal()).length;
    const f = await enregistrerFiche(CPN, { id: "r1", etablissement: "A" }, "ana", true);
    expect(f.est_formation).toBe(true);
    expect((await lireJournal()).length).toBe(avant);
    expect((await lireTombstones()).map((t) => t.id)).toEqual(["r1"]);
  });

  it("lifts the tombstone of a record written again, unlike a plain store put", async () => {
    await supprimerFiches(CPN, ["r1", "r2"], "ana");
    await ecrireObjet(CPN, { id: "r2", etablissement: "restauré" });
    await enregistrerFiche(CPN, { id: "r1", etablissement: "A" }, "ben");
    expect((await lireTombstones()).map((t) => t.id)).toEqual(["r2"]);
  });

  it("leaves a tombstone value that is not a list as it is", async () => {
    await ecrireMeta(CLE_TOMBSTONES, "abîmé");
    await enregistrerFiche(CPN, { id: "r1" }, "ana");
    expect(await lireMeta(CLE_TOMBSTONES)).toBe("abîmé");
    expect(await lireTombstones()).toEqual([]);
    await supprimerFiches(CPN, ["r1"], "ana");
    expect((await lireTombstones()).map((t) => t.id)).toEqual(["r1"]);
  });

  it.each([
    ["record write", () => enregistrerFiche(CPN, { id: "neuf", op_uuid: "op-neuf" }, "ana")],
    ["grouped delete", () => supprimerFiches(CPN, ["ancien"], "ana")],
    ["list write", () => enregistrerFiches(CPN, [{ id: "n1" }, { id: "n2" }], "ana")],
  ])("stores nothing of a %s that fails after its put", async (_cas, operation) => {
    await enregistrerFiche(CPN, { id: "ancien", op_uuid: "op-a" }, "ana");
    const [premiere] = await lireJournal();
    // The journal entry reuses an existing key: its add fails after the record put and tombstones.
    vi.spyOn(crypto, "randomUUID").mockReturnValue(premiere?.id as ReturnType<typeof crypto.randomUUID>);
    await expect(operation()).rejects.toThrow();
    vi.restoreAllMocks();
    expect((await lireStore(CPN)).map((f) => f.id)).toEqual(["ancien"]);
    expect(await lireTombstones()).toEqual([]);
    expect(await lireJournal()).toHaveLength(1);
    expect(await verifierJournal()).toEqual({ intact: true, total: 1 });
  });
});

describe("supprimerFiches", () => {
  it("deletes, leaves one tombstone per id and journals once", async () => {
    figerHorloge("2026-06-01T09:00:00.000Z");
    for (const id of ["a", "b", "c", "d"]) await enregistrerFiche(CPN, { id }, "ana");
    figerHorloge("2026-06-01T10:00:00.000Z");
    expect(await supprimerFiches(CPN, ["a", "b", "inconnu"], "ben")).toBe(3);
    expect((await lireStore(CPN)).map((f) => f.id)).toEqual(["c", "d"]);
    expect(await lireTombstones()).toEqual(
      ["a", "b", "inconnu"].map((id) => ({
        table: CPN,
        id,
        deleted_at: "2026-06-01T10:00:00.000Z",
        deleted_by: "ben",
      })),
    );
    const derniere = (await lireJournal()).at(-1);
    expect(derniere).toMatchObject({
      action: "SUPPRESSION_GROUPEE",
      cible: CPN,
      details: "nb=3",
      utilisateur: "ben",
    });
  });

  it("does nothing for an empty list", async () => {
    expect(await supprimerFiches(CPN, [], "ana")).toBe(0);
    expect(await lireJournal()).toEqual([]);
    expect(await lireMeta(CLE_TOMBSTONES)).toBeUndefined();
  });

  it("refreshes a tombstone in place and pushes out the oldest past 2000", async () => {
    await ecrireMeta(
      CLE_TOMBSTONES,
      Array.from({ length: 2000 }, (_, i) => ({
        table: MVT,
        id: `v${i}`,
        deleted_at: "t0",
        deleted_by: "x",
      })),
    );
    figerHorloge("2026-07-01T00:00:00.000Z");
    await supprimerFiches(MVT, ["v5"], "ana");
    let liste = await lireTombstones();
    expect(liste).toHaveLength(2000);
    expect(liste[5]).toEqual({
      table: MVT,
      id: "v5",
      deleted_at: "2026-07-01T00:00:00.000Z",
      deleted_by: "ana",
    });

    await supprimerFiches(MVT, ["nouveau"], "ana");
    liste = await lireTombstones();
    expect(liste).toHaveLength(2000);
    expect(liste[0]?.id).toBe("v1");
    expect(liste.at(-1)?.id).toBe("nouveau");
  });
});

describe("ecrireOperations", () => {
  it("applies upserts and deletes across tables in order, journals each under its user, once per change", async () => {
    await enregistrerFiche(MVT, { id: "m1", op_uuid: "a" }, "awa");
    const operations: OperationFiche[] = [
      {
        type: "upsert",
        table: CPN,
        valeurs: { id: "c1", op_uuid: "x1" },
        utilisateur: "fatou",
        operation: "x1",
      },
      { type: "delete", table: MVT, ids: ["m1"], utilisateur: "ali", operation: "x2" },
      {
        type: "upsert",
        table: MVT,
        valeurs: { id: "m1", op_uuid: "x3", x: 1 },
        utilisateur: "ali",
        operation: "x3",
      },
      {
        type: "upsert",
        table: CPN,
        valeurs: { id: "c1", op_uuid: "x4" },
        utilisateur: "fatou",
        operation: "x4",
      },
    ];
    const r = await ecrireOperations(operations);
    expect(r.map((x) => x.type)).toEqual(["upsert", "delete", "upsert", "upsert"]);
    expect((await lireJournal()).slice(1).map((e) => [e.utilisateur, e.action, e.cible, e.details])).toEqual([
      ["fatou", "CREATION", `${CPN}:c1`, "version=1"],
      ["ali", "SUPPRESSION_GROUPEE", MVT, "nb=1"],
      ["ali", "CREATION", `${MVT}:m1`, "version=1"],
      ["fatou", "MODIFICATION", `${CPN}:c1`, "version=2"],
    ]);
    // The delete's tombstone was lifted by the write that followed it.
    expect(await lireTombstones()).toEqual([]);
    expect(await lireOperationsAppliquees()).toEqual(["x1", "x2", "x3", "x4"]);
    expect(await lireObjet(MVT, "m1")).toMatchObject({ x: 1, version_enregistrement: 1 });

    // The same changes again: nothing written, nothing journaled.
    expect((await ecrireOperations(operations)).map((x) => x.type)).toEqual(Array(4).fill("deja-appliquee"));
    expect(await lireJournal()).toHaveLength(5);
    await oublierOperationsAppliquees(["x1", "x3"]);
    expect(await lireOperationsAppliquees()).toEqual(["x2", "x4"]);
    expect(await verifierJournal()).toEqual({ intact: true, total: 5 });
  });

  it("stores nothing of a list, its applied changes included, when one write fails", async () => {
    const operations: OperationFiche[] = [
      { type: "upsert", table: CPN, valeurs: { id: "c1" }, utilisateur: "u", operation: "x1" },
      { type: "upsert", table: CPN, valeurs: { id: "c2", f: () => 0 }, utilisateur: "u", operation: "x2" },
    ];
    await expect(ecrireOperations(operations)).rejects.toThrow();
    expect([await lireStore(CPN), await lireJournal(), await lireOperationsAppliquees()]).toEqual([
      [],
      [],
      [],
    ]);
  });

  it("keeps the list of applied changes bounded, oldest dropped first", async () => {
    const operations: OperationFiche[] = Array.from({ length: MAX_OPERATIONS_APPLIQUEES + 2 }, (_, i) => ({
      type: "delete",
      table: CPN,
      ids: [`c${i}`],
      utilisateur: "u",
      operation: `x${i}`,
    }));
    await ecrireOperations(operations);
    const liste = await lireOperationsAppliquees();
    expect([liste.length, liste[0]]).toEqual([MAX_OPERATIONS_APPLIQUEES, "x2"]);
  });
});

describe("examples", () => {
  it("creates the 15 examples once, with their indicators, and journals each generation", async () => {
    expect(await genererExemples("ana")).toBe(15);
    expect(await genererExemples("ana")).toBe(0);
    const ids = (await Promise.all(MODULES.map((m) => lireStore(m.table)))).flat().map((f) => f.id);
    expect(ids.sort()).toEqual(MODULES.flatMap((m) => [1, 2, 3].map((n) => `ex-${m.id}-${n}`)).sort());
    expect((await lireJournal()).map((e) => [e.action, e.cible, e.details])).toEqual([
      ["GENERATION_EXEMPLES", "tous_modules", "nb=15"],
      ["GENERATION_EXEMPLES", "tous_modules", "nb=0"],
    ]);
    expect(await lireObjet(CPN, "ex-module1-3")).toMatchObject({
      op_uuid: "op-ex-module1-3",
      version_enregistrement: 1,
      est_exemple: true,
      est_formation: false,
      reste_a_payer: 6500,
    });

    const figures = await Promise.all(
      MODULES.map(async (m) => valeursIndicateurs(m, await lireStore(m.table)).map((i) => i.valeur)),
    );
    expect(figures).toEqual([
      [10000, 6500, 1, 3],
      [41000, 6000, 1, 3],
      [5000, 2, 3],
      [68000, 22000, 1, 3],
      [170000, 25000, 145000, 2],
    ]);
  });

  it("recreates a deleted example under its old id", async () => {
    await genererExemples("ana");
    await supprimerFiches(MVT, ["ex-module5-2"], "ana");
    expect(await genererExemples("ana")).toBe(1);
    expect(await lireObjet(MVT, "ex-module5-2")).toMatchObject({ montant_mvt: 25000 });
  });

  it("erases exactly the examples, keeping the user's records and leaving no tombstone", async () => {
    await genererExemples("ana");
    await enregistrerFiche(CPN, { id: "mien", est_exemple: false }, "ana");
    await enregistrerFiche(MVT, { id: "sans-marque" }, "ana");
    await ecrireObjet(MVT, { id: "texte", est_exemple: "true" });
    expect(await effacerExemples("ben")).toBe(15);
    expect((await lireStore(CPN)).map((f) => f.id)).toEqual(["mien"]);
    expect((await lireStore(MVT)).map((f) => f.id).sort()).toEqual(["sans-marque", "texte"]);
    expect(await lireTombstones()).toEqual([]);
    expect((await lireJournal()).at(-1)).toMatchObject({
      action: "EFFACEMENT_EXEMPLES",
      utilisateur: "ben",
      details: "nb=15",
    });
    expect(valeursIndicateurs(moduleParId("module1"), await lireStore(CPN)).at(-1)?.valeur).toBe(1);
  });
});

describe("audit journal", () => {
  async function journalDeCinq(): Promise<EntreeJournal[]> {
    for (let i = 0; i < 5; i++) {
      figerHorloge(`2026-01-01T00:00:0${i}.000Z`);
      await journaliser("proprietaire", "MAJ_PARAMETRES", "structure", `Maternité n°${i}`);
    }
    vi.restoreAllMocks();
    return lireJournal();
  }

  it("starts from 64 zeros and chains each entry to the previous one", async () => {
    const entrees = await journalDeCinq();
    expect(entrees[0]?.hash_precedent).toBe(HASH_ORIGINE);
    for (let i = 1; i < entrees.length; i++) {
      expect(entrees[i]?.hash_precedent).toBe(entrees[i - 1]?.hash_courant);
    }
    for (const e of entrees) expect(e.hash_courant).toMatch(/^[0-9a-f]{64}$/);
    expect(await verifierJournal()).toEqual({ intact: true, total: 5 });
  });

  it.each([
    ["details", 2, (e: EntreeJournal) => ({ ...e, details: `${e.details}.` })],
    ["utilisateur", 0, (e: EntreeJournal) => ({ ...e, utilisateur: "intrus" })],
    ["action", 3, (e: EntreeJournal) => ({ ...e, action: "CREATION" })],
    ["cible", 4, (e: EntreeJournal) => ({ ...e, cible: "autre" })],
    ["hash_precedent", 1, (e: EntreeJournal) => ({ ...e, hash_precedent: "1".repeat(64) })],
    ["hash_courant", 2, (e: EntreeJournal) => ({ ...e, hash_courant: "2".repeat(64) })],
    [
      "horodatage within its place",
      2,
      (e: EntreeJournal) => ({ ...e, horodatage: "2026-01-01T00:00:02.500Z" }),
    ],
  ])("reports the entry whose %s was edited", async (_membre, index, modifier) => {
    const entrees = await journalDeCinq();
    await base().journal.put(modifier(entrees[index] as EntreeJournal));
    expect(await verifierJournal()).toEqual({ intact: false, total: 5, anomalieIndex: index });
  });

  it.each([
    ["a middle entry", 2, { intact: false, total: 4, anomalieIndex: 2 }],
    ["the first entry", 0, { intact: false, total: 4, anomalieIndex: 0 }],
    ["the last entry, which goes unnoticed", 4, { intact: true, total: 4 }],
  ])("after removing %s", async (_cas, index, attendu) => {
    const entrees = await journalDeCinq();
    await base().journal.delete(entrees[index]?.id as string);
    expect(await verifierJournal()).toEqual(attendu);
  });

  it("chains a burst of concurrent appends within one millisecond", async () => {
    figerHorloge("2026-02-02T02:02:02.002Z");
    // Ids that sort against the append order, so the index order alone would break the chain.
    let n = 100;
    vi.spyOn(crypto, "randomUUID").mockImplementation(
      () =>
        `${String(n--).padStart(8, "0")}-0000-4000-8000-000000000000` as ReturnType<typeof crypto.randomUUID>,
    );
    await Promise.all([
      journaliser("proprietaire", "MAJ_PARAMETRES", "structure", "Maternité"),
      journaliser("proprietaire", "ARRET_WIFI_LOCAL", "serveur_lan", "arrete"),
      enregistrerFiche(CPN, { id: "r1", op_uuid: "o1" }, "ana"),
      supprimerFiches(CPN, ["r0"], "ana"),
      journaliser("proprietaire", "DEMARRAGE_WIFI_LOCAL", "http://192.168.1.2:47820", "actif"),
      enregistrerFiche(MVT, { id: "r2", op_uuid: "o2" }, "ana"),
    ]);
    const entrees = await lireJournal();
    expect(entrees).toHaveLength(6);
    expect(new Set(entrees.map((e) => e.horodatage)).size).toBe(1);
    expect(new Set(entrees.map((e) => e.hash_precedent)).size).toBe(6);
    expect(await verifierJournal()).toEqual({ intact: true, total: 6 });

    // A later append still finds the tail of the tied group.
    vi.restoreAllMocks();
    figerHorloge("2026-02-02T02:02:02.003Z");
    const suite = await journaliser("proprietaire", "MAJ_PARAMETRES", "structure", "fin");
    expect(suite.hash_precedent).toBe(entrees.at(-1)?.hash_courant);
    expect(await verifierJournal()).toEqual({ intact: true, total: 7 });
  });

  it("lists the newest entries first, whole groups included at the cut", async () => {
    for (let i = 0; i < 6; i++) {
      figerHorloge(`2026-03-03T00:00:0${Math.floor(i / 2)}.000Z`);
      await journaliser("u", "A", "c", `n=${i}`);
    }
    const recentes = await lireEntreesRecentes(3);
    expect(recentes.map((e) => e.details)).toEqual(["n=5", "n=4", "n=3"]);
    expect((await lireEntreesRecentes(80)).map((e) => e.details)).toEqual([
      "n=5",
      "n=4",
      "n=3",
      "n=2",
      "n=1",
      "n=0",
    ]);
  });
});
