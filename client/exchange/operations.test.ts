import "fake-indexeddb/auto";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { octetsDepuisBase64 } from "../documents/base64";
import type { ResultatEnregistrement } from "../documents/sortie-fichier";
import { genererExemples } from "../db/exemples";
import { CLE_TOMBSTONES, enregistrerFiche, lireTombstones, supprimerFiches } from "../db/fiches";
import { lireJournal } from "../db/journal";
import { supprimerBase } from "../db/schema";
import {
  ecrireMeta,
  ecrireObjet,
  ecrireObjets,
  ecrireParametre,
  lireMeta,
  lireParametre,
  lireStore,
  supprimerObjet,
  viderStore,
} from "../db/stores";
import { MODULES } from "../modules/modules";
import { chiffrerSauvegarde } from "./chiffrement";
import {
  exporterSauvegarde,
  importerSauvegarde,
  lireTablesModules,
  restaurerSauvegarde,
} from "./operations-sauvegarde";
import { construireContenu } from "./sauvegarde";
import { appliquerTombstones, exporterPaquet, importerPaquet, resoudreConflit } from "./synchronisation";

const CPN = "consultations_prenatales_ovl";
const EXM = "examens_echographies_ovl";
const PHRASE = "douce nuit";

beforeEach(async () => {
  await supprimerBase();
});
afterEach(() => vi.restoreAllMocks());

/** A file output routine that keeps what it was given. */
function sortieMemoire(ok = true) {
  const fichiers: { nom: string; mime: string; texte: string }[] = [];
  const enregistrer = async (nom: string, mime: string, base64: string): Promise<ResultatEnregistrement> => {
    fichiers.push({ nom, mime, texte: new TextDecoder().decode(octetsDepuisBase64(base64)) });
    return ok
      ? { ok: true, chemin: `/docs/${nom}`, message: `Fichier enregistré dans : /docs/${nom}` }
      : { ok: false, message: "Échec d'enregistrement Windows : disque plein" };
  };
  return { fichiers, enregistrer };
}

async function etatProtege() {
  return {
    comptes: await lireStore("comptes"),
    tombstones: await lireMeta(CLE_TOMBSTONES),
    invitations: await lireMeta("invitations_equipe"),
    formation: await lireStore("formation"),
  };
}

async function preparer() {
  await ecrireObjet("comptes", { id: "c1", identifiant: "awa", role: "proprietaire", actif: true });
  await ecrireMeta("invitations_equipe", [{ code: "123456" }]);
  await ecrireObjet("formation", { id: "f1", apprenant_id: "c1", module_id: "module1", etat: "ok" });
  await genererExemples("awa");
  await enregistrerFiche(CPN, { id: "reel", etablissement: "CHU" }, "awa");
  await enregistrerFiche(CPN, { id: "essai", etablissement: "Bac à sable" }, "awa", true);
  await supprimerFiches(EXM, ["disparu"], "awa");
}

describe("encrypted backup on the database", () => {
  it("exports everything and restores it exactly, leaving accounts, markers and invitations alone", async () => {
    await preparer();
    const profil = { nomOrganisme: "Maternité Espoir (non enregistré)", paysCode: "SN" };
    const sortie = sortieMemoire();
    const export_ = await exporterSauvegarde(profil, PHRASE, {
      enregistrer: sortie.enregistrer,
      maintenant: () => 1765600000000,
    });
    expect(export_).toEqual({
      ok: true,
      message:
        "Sauvegarde chiffrée AES-256-GCM créée. Fichier enregistré dans : /docs/ovl-sauvegarde-1765600000000.maveko.json",
    });
    const [fichier] = sortie.fichiers;
    expect(fichier?.mime).toBe("application/json");
    const avant = await lireTablesModules();
    const protege = await etatProtege();
    const journalAvant = await lireJournal();

    for (const m of MODULES) await viderStore(m.table);
    await enregistrerFiche(EXM, { id: "apres", laboratoire: "Labo" }, "awa");
    await ecrireParametre("structure", { nomOrganisme: "Autre" });

    const restauration = await importerSauvegarde(fichier?.texte ?? "", PHRASE, "awa");
    expect(restauration).toEqual({
      ok: true,
      message: "Sauvegarde restaurée : 5 module(s), 17 fiche(s).",
      structure: profil,
    });
    expect(await lireTablesModules()).toEqual(avant);
    expect(await lireParametre("structure")).toEqual(profil);
    expect(await etatProtege()).toEqual(protege);
    const journal = await lireJournal();
    expect(journal.slice(0, journalAvant.length)).toEqual(journalAvant);
    expect(journal.at(-1)).toMatchObject({
      utilisateur: "awa",
      action: "RESTAURATION_SAUVEGARDE",
      cible: "base_locale",
      details: "tables=5;lignes=17",
    });
  });

  it.each([
    ["a wrong pass phrase", (t: string) => t, "autre phrase"],
    [
      "a changed last byte",
      (t: string) =>
        t.replace(/(\d+)(\s*\]\s*\}\s*)$/, (_, n: string, f: string) => `${(Number(n) + 1) % 256}${f}`),
      PHRASE,
    ],
    ["a file that is not JSON", () => "pas du json", PHRASE],
  ])("refuses %s and changes nothing", async (_, alterer, phrase) => {
    await preparer();
    const sortie = sortieMemoire();
    await exporterSauvegarde({}, PHRASE, { enregistrer: sortie.enregistrer });
    await enregistrerFiche(CPN, { id: "nouveau" }, "awa");
    const tables = await lireTablesModules();
    const journal = await lireJournal();
    expect(await importerSauvegarde(alterer(sortie.fichiers[0]?.texte ?? ""), phrase, "awa")).toEqual({
      ok: false,
      erreur: "Phrase secrète incorrecte ou fichier de sauvegarde invalide.",
    });
    expect(await lireTablesModules()).toEqual(tables);
    expect(await lireJournal()).toEqual(journal);
  });

  it("asks for 6 characters at both ends before any work", async () => {
    const sortie = sortieMemoire();
    const refus = { ok: false, erreur: "La phrase secrète doit contenir au moins 6 caractères." };
    expect(await exporterSauvegarde({}, "12345", { enregistrer: sortie.enregistrer })).toEqual(refus);
    expect(await importerSauvegarde("{}", "12345", "awa")).toEqual(refus);
    expect(sortie.fichiers).toEqual([]);
  });

  it("reports a failed save with the routine's message alone", async () => {
    const sortie = sortieMemoire(false);
    expect(await exporterSauvegarde({}, PHRASE, { enregistrer: sortie.enregistrer })).toEqual({
      ok: true,
      message: "Échec d'enregistrement Windows : disque plein",
    });
  });

  it("leaves a table the content lacks untouched and counts four modules", async () => {
    await genererExemples("awa");
    const contenu = construireContenu({ nomOrganisme: "X" }, await lireTablesModules(), 0);
    delete contenu[EXM];
    await enregistrerFiche(EXM, { id: "garde" }, "awa");
    await supprimerObjet(CPN, "ex-module1-1");
    const bilan = await restaurerSauvegarde(contenu, "awa");
    expect(bilan).toMatchObject({ tablesRestaurees: 4, lignesRestaurees: 12 });
    expect((await lireStore(EXM)).map((f) => f.id).sort()).toEqual([
      "ex-module2-1",
      "ex-module2-2",
      "ex-module2-3",
      "garde",
    ]);
    expect((await lireStore(CPN)).map((f) => f.id)).toContain("ex-module1-1");
  });

  it("empties every table from a backup of an empty database", async () => {
    await genererExemples("awa");
    const contenu = construireContenu(undefined, {}, 0);
    expect(await restaurerSauvegarde(contenu, "awa")).toEqual({ tablesRestaurees: 5, lignesRestaurees: 0 });
    for (const m of MODULES) expect(await lireStore(m.table)).toEqual([]);
  });

  it("undoes the whole restore when one record cannot be stored", async () => {
    await genererExemples("awa");
    const tables = await lireTablesModules();
    const contenu = construireContenu({ nomOrganisme: "X" }, { [CPN]: [], [EXM]: [{ sans: "id" }] }, 0);
    const journal = await lireJournal();
    await expect(restaurerSauvegarde(contenu, "awa")).rejects.toThrow();
    expect(await lireTablesModules()).toEqual(tables);
    expect(await lireParametre("structure")).toBeUndefined();
    expect(await lireJournal()).toEqual(journal);
    const e = await chiffrerSauvegarde(contenu, PHRASE, 1000);
    expect((await importerSauvegarde(JSON.stringify(e), PHRASE, "awa")).ok).toBe(false);
  });

  it("refuses a backup holding a record whose id is not a text, before writing anything", async () => {
    await genererExemples("awa");
    const tables = await lireTablesModules();
    const journal = await lireJournal();
    const contenu = construireContenu({ nomOrganisme: "X" }, { [CPN]: [{ id: 42, note: "n" }] }, 0);
    const e = await chiffrerSauvegarde(contenu, PHRASE, 1000);
    expect(await importerSauvegarde(JSON.stringify(e), PHRASE, "awa")).toEqual({
      ok: false,
      erreur: "Phrase secrète incorrecte ou fichier de sauvegarde invalide.",
    });
    expect(await lireTablesModules()).toEqual(tables);
    expect(await lireJournal()).toEqual(journal);
  });

  it("refuses an iteration count above 10 000 000 with the uniform message, without deriving", async () => {
    const derive = vi.spyOn(crypto.subtle, "deriveKey");
    const e = await chiffrerSauvegarde(construireContenu({}, {}, 0), PHRASE, 1000);
    derive.mockClear();
    const r = await importerSauvegarde(JSON.stringify({ ...e, iterations: 2_147_483_647 }), PHRASE, "awa");
    expect(r).toEqual({ ok: false, erreur: "Phrase secrète incorrecte ou fichier de sauvegarde invalide." });
    expect(derive).not.toHaveBeenCalled();
  });
});

describe("sync package on the database", () => {
  async function exporter(appareil = "OVL-0000ABCD") {
    const sortie = sortieMemoire();
    const r = await exporterPaquet(appareil, {
      enregistrer: sortie.enregistrer,
      maintenant: () => 1765600000000,
    });
    return { r, texte: sortie.fichiers[0]?.texte ?? "", nom: sortie.fichiers[0]?.nom };
  }

  it("exports without training records and with the markers, then finds nothing new in its own package", async () => {
    await preparer();
    const { r, texte, nom } = await exporter();
    expect(nom).toBe("sync-ovl-1765600000000.json");
    expect(r.message).toBe(
      "Paquet de synchronisation exporté (incluant 1 suppression(s)). Fichier enregistré dans : /docs/sync-ovl-1765600000000.json",
    );
    const paquet = JSON.parse(texte);
    expect(paquet.appareil_emetteur).toBe("OVL-0000ABCD");
    expect(paquet.tables[CPN].map((f: { id: string }) => f.id).sort()).toEqual([
      "ex-module1-1",
      "ex-module1-2",
      "ex-module1-3",
      "reel",
    ]);
    const tables = await lireTablesModules();
    const journal = await lireJournal();
    expect(await importerPaquet(texte, "awa")).toEqual({
      ok: true,
      message: "Synchronisation : 0 ajouté(s), 0 mis à jour, 0 supprimé(s), 0 conflit(s) à arbitrer.",
      conflits: [],
    });
    expect(await lireTablesModules()).toEqual(tables);
    expect(await lireJournal()).toEqual(journal);
  });

  it("adds, replaces, ignores and reports conflicts by version", async () => {
    const base = {
      cree_le: "2026-01-01T00:00:00.000Z",
      modifie_le: "2026-01-01T00:00:00.000Z",
      est_formation: false,
    };
    await ecrireObjets(CPN, [
      { ...base, id: "v3", op_uuid: "a", version_enregistrement: 3, etablissement: "local" },
      { ...base, id: "v4", op_uuid: "b", version_enregistrement: 4, etablissement: "local" },
      { ...base, id: "eq", op_uuid: "c", version_enregistrement: 2, etablissement: "local" },
    ]);
    const paquet = {
      tables: {
        [CPN]: [
          { ...base, id: "v3", op_uuid: "x", version_enregistrement: 4, etablissement: "distant" },
          { ...base, id: "v4", op_uuid: "y", version_enregistrement: 3, etablissement: "distant" },
          { ...base, id: "eq", op_uuid: "z", version_enregistrement: 2, etablissement: "distant" },
          { ...base, id: "neuf", op_uuid: "w", version_enregistrement: 1, etablissement: "distant" },
        ],
      },
    };
    const r = await importerPaquet(JSON.stringify(paquet), "awa");
    expect(r.message).toBe(
      "Synchronisation : 1 ajouté(s), 1 mis à jour, 0 supprimé(s), 1 conflit(s) à arbitrer.",
    );
    expect(r.conflits.map((c) => [c.id, c.source])).toEqual([["eq", "paquet"]]);
    const parId = Object.fromEntries((await lireStore(CPN)).map((f) => [f.id, f]));
    expect(parId.v3).toEqual(paquet.tables[CPN][0]);
    expect(parId.v4?.etablissement).toBe("local");
    expect(parId.eq?.etablissement).toBe("local");
    expect(parId.neuf).toEqual(paquet.tables[CPN][3]);
  });

  it("applies a marker once, journals it, and a record both marked and carried ends up present", async () => {
    await genererExemples("awa");
    const marqueur = {
      table: CPN,
      id: "ex-module1-1",
      deleted_at: "2020-01-01T00:00:00.000Z",
      deleted_by: "bob",
    };
    const paquet = JSON.stringify({
      tables: {},
      tombstones: [marqueur, { table: "comptes", id: "c1" }, { table: CPN, id: "" }],
    });
    expect((await importerPaquet(paquet, "awa")).message).toContain("1 supprimé(s)");
    expect((await lireStore(CPN)).map((f) => f.id)).not.toContain("ex-module1-1");
    expect((await lireJournal()).at(-1)).toMatchObject({
      action: "SYNC_TOMBSTONES",
      cible: "sync_locale",
      details: "nb=1",
      utilisateur: "awa",
    });
    expect(await lireTombstones()).toEqual([
      marqueur,
      { table: "comptes", id: "c1", deleted_at: "", deleted_by: "" },
      { table: CPN, id: "", deleted_at: "", deleted_by: "" },
    ]);
    const journal = await lireJournal();
    expect((await importerPaquet(paquet, "awa")).message).toContain("0 supprimé(s)");
    expect(await lireJournal()).toEqual(journal);

    const fiche = { id: "ex-module1-1", op_uuid: "o", version_enregistrement: 1, etablissement: "revenu" };
    const r = await importerPaquet(
      JSON.stringify({ tables: { [CPN]: [fiche] }, tombstones: [marqueur] }),
      "awa",
    );
    expect(r.message).toBe(
      "Synchronisation : 1 ajouté(s), 0 mis à jour, 0 supprimé(s), 0 conflit(s) à arbitrer.",
    );
    expect((await lireStore(CPN)).find((f) => f.id === "ex-module1-1")).toEqual(fiche);
  });

  it.each([
    ["tables given as an array", (m: object) => ({ tables: [], tombstones: [m] })],
    [
      "a bad record in the last module",
      (m: object) => ({
        tables: {
          [CPN]: [{ id: "neuf", version_enregistrement: 1 }],
          budget_maternite_contacts_ovl: [{ id: 5 }],
        },
        tombstones: [m],
      }),
    ],
  ])("applies nothing from a package refused for %s", async (_, paquet) => {
    await genererExemples("awa");
    const marqueur = {
      table: CPN,
      id: "ex-module1-1",
      deleted_at: "2020-01-01T00:00:00.000Z",
      deleted_by: "b",
    };
    const avant = {
      tables: await lireTablesModules(),
      journal: await lireJournal(),
      marqueurs: await lireTombstones(),
    };
    expect(await importerPaquet(JSON.stringify(paquet(marqueur)), "awa")).toEqual({
      ok: false,
      message: "Fichier de synchronisation invalide.",
      conflits: [],
    });
    expect({
      tables: await lireTablesModules(),
      journal: await lireJournal(),
      marqueurs: await lireTombstones(),
    }).toEqual(avant);
  });

  it("undoes the markers already applied when a write fails part-way", async () => {
    await genererExemples("awa");
    const avant = await lireTablesModules();
    // A record IndexedDB cannot clone makes the second module's write fail after the deletion.
    const original = JSON.parse;
    vi.spyOn(JSON, "parse").mockImplementationOnce((texte: string) => {
      const p = original(texte) as { tables: Record<string, unknown[]> };
      (p.tables[EXM] as Record<string, unknown>[]).push({ id: "x", fonction: () => 1 });
      return p;
    });
    const r = await importerPaquet(
      JSON.stringify({
        tables: { [CPN]: [{ id: "neuf", version_enregistrement: 1 }], [EXM]: [] },
        tombstones: [{ table: CPN, id: "ex-module1-1", deleted_at: "", deleted_by: "b" }],
      }),
      "awa",
    );
    expect(r.ok).toBe(false);
    expect(await lireTablesModules()).toEqual(avant);
  });

  it("keeps the newest 2000 markers after a merge", async () => {
    const marqueur = (i: number) => ({ table: CPN, id: `m${i}`, deleted_at: "", deleted_by: "" });
    await ecrireMeta(
      CLE_TOMBSTONES,
      Array.from({ length: 1500 }, (_, i) => marqueur(i)),
    );
    await appliquerTombstones(
      Array.from({ length: 1000 }, (_, i) => marqueur(1000 + i)),
      "awa",
    );
    const liste = await lireTombstones();
    expect(liste).toHaveLength(2000);
    expect(liste[0]?.id).toBe("m0");
    expect(liste.at(-1)?.id).toBe("m1999");
    await appliquerTombstones([marqueur(2500)], "awa");
    const apres = await lireTombstones();
    expect(apres).toHaveLength(2000);
    expect(apres[0]?.id).toBe("m1");
  });

  it.each([
    ["not JSON", "{"],
    ["a null top level", "null"],
    [
      "a record without id",
      JSON.stringify({ tombstones: [{ table: CPN, id: "ex-module1-1" }], tables: { [CPN]: [{}] } }),
    ],
  ])("refuses %s and applies nothing", async (_, texte) => {
    await genererExemples("awa");
    const tables = await lireTablesModules();
    expect(await importerPaquet(texte, "awa")).toEqual({
      ok: false,
      message: "Fichier de synchronisation invalide.",
      conflits: [],
    });
    expect(await lireTablesModules()).toEqual(tables);
    expect(await lireTombstones()).toEqual([]);
  });

  it("resolves a conflict above both versions with a new op_uuid and journals the choice", async () => {
    vi.spyOn(Date, "now").mockReturnValue(Date.parse("2026-06-01T10:00:00.000Z"));
    const local = {
      id: "r",
      op_uuid: "l",
      version_enregistrement: 5,
      etablissement: "local",
      cree_le: "x",
      modifie_le: "x",
    };
    const distant = { ...local, op_uuid: "d", etablissement: "distant" };
    await ecrireObjet(CPN, local);
    const conflit = { table: CPN, id: "r", local, distant, source: "paquet" as const };
    expect(await resoudreConflit(conflit, "local", "awa")).toEqual({
      version: 6,
      message: "Conflit résolu sur r (version locale conservée).",
    });
    const stockee = (await lireStore(CPN))[0];
    expect(stockee).toMatchObject({
      etablissement: "local",
      version_enregistrement: 6,
      modifie_le: "2026-06-01T10:00:00.000Z",
    });
    expect(stockee?.op_uuid).not.toBe("l");
    expect((await lireJournal()).at(-1)).toMatchObject({
      action: "CONFLIT_RESOLU_LOCAL",
      cible: `${CPN}:r`,
      details: "version=6",
    });

    // Edited meanwhile to version 6: the distant choice still lands above it.
    expect((await resoudreConflit(conflit, "distant", "")).version).toBe(7);
    expect((await lireStore(CPN))[0]).toMatchObject({ etablissement: "distant", version_enregistrement: 7 });
    expect((await lireJournal()).at(-1)).toMatchObject({
      action: "CONFLIT_RESOLU_DISTANT",
      utilisateur: "proprietaire",
      details: "version=7",
    });
  });
});
