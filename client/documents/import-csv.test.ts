import "fake-indexeddb/auto";
import { beforeEach, describe, expect, it } from "vitest";
import { creerFiches, enregistrerFiche } from "../db/fiches";
import { lireJournal, verifierJournal } from "../db/journal";
import { base, supprimerBase } from "../db/schema";
import { lireStore } from "../db/stores";
import { MODULE_CONSULTATIONS as M } from "../modules/consultations-prenatales";
import type { Fiche } from "../modules/types";
import { analyserCsv, messageCsvInterrompu } from "./csv";
import { ecrireLignesCsv } from "./import-csv";

const LIGNES = 10;
const LOT = 4;
// Header on row 1, a blank row 2, data line n on row n + 2, as a spreadsheet shows them: the value
// of line 3 holds a line break but stays one row.
const fichier = [
  "N° CPN;Observations",
  "",
  ...Array.from({ length: LIGNES }, (_, i) => (i === 2 ? `L${i + 1};"Ligne 3\nsuite"` : `L${i + 1};ok`)),
].join("\r\n");
const rangDe = (n: number) => n + 2;

function lignes() {
  const r = analyserCsv(M, fichier);
  if (!r.ok) throw new Error(r.message);
  return r.lignes.map((valeurs, i) => ({ valeurs, rang: r.rangs[i]! }));
}

/** The local save path of the module screen: one transaction per batch through the record write. */
const importer = (progres: string[] = []) =>
  ecrireLignesCsv(M, lignes(), {
    lot: LOT,
    enregistrer: async (table, liste) => (await creerFiches(table, liste, "ines")).map(() => ({ ok: true })),
    onProgression: (n, total) => progres.push(`${n} / ${total}`),
  });

/** The store refuses the record of one line, as a full disk would. */
function refuserLigne(numero: string): void {
  base()
    .storeModule(M.table)
    .hook("creating", (_cle, fiche: Fiche) => {
      if (fiche.numero_cpn === numero) throw new Error("QuotaExceededError");
    });
}

beforeEach(async () => {
  await supprimerBase();
});

describe("CSV import into the database", () => {
  it("writes every line in file order, one journal entry each, with progress per batch", async () => {
    const progres: string[] = [];
    expect(await importer(progres)).toEqual({
      ok: true,
      importees: LIGNES,
      message: `${LIGNES} ligne(s) importée(s) depuis le fichier CSV.`,
    });
    expect(progres).toEqual(["0 / 10", "4 / 10", "8 / 10", "10 / 10"]);
    const fiches = new Map((await lireStore(M.table)).map((f) => [f.id, f]));
    const journal = await lireJournal();
    expect(journal.map((e) => [e.utilisateur, e.action, e.details])).toEqual(
      Array.from({ length: LIGNES }, () => ["ines", "CREATION", "version=1"]),
    );
    expect(journal.map((e) => fiches.get(e.cible.split(":")[1]!)?.numero_cpn)).toEqual(
      Array.from({ length: LIGNES }, (_, i) => `L${i + 1}`),
    );
    expect(fiches.size).toBe(LIGNES);
    expect(await verifierJournal()).toEqual({ intact: true, total: LIGNES });
  });

  it.each([1, 3, 4, 5, 8, 10])(
    "stops at failing line %i, keeping the lines before it with their journal entries",
    async (n) => {
      refuserLigne(`L${n}`);
      const progres: string[] = [];
      const r = await importer(progres);
      expect(r).toEqual({ ok: false, importees: n - 1, message: messageCsvInterrompu(rangDe(n), n - 1) });
      expect(r.message).toContain(`ligne ${rangDe(n)} du fichier`);
      const numeros = (await lireStore(M.table)).map((f) => f.numero_cpn).sort();
      expect(numeros).toEqual(Array.from({ length: n - 1 }, (_, i) => `L${i + 1}`).sort());
      const journal = await lireJournal();
      expect(journal.filter((e) => e.action === "CREATION")).toHaveLength(n - 1);
      expect(await verifierJournal()).toEqual({ intact: true, total: n - 1 });
      // Progress covers the batches completed before the failing one.
      const faits = Math.floor((n - 1) / LOT) * LOT;
      expect(progres.at(-1)).toBe(`${faits} / 10`);
    },
  );

  it("chains its entries after those already in the journal, and journals nothing in training", async () => {
    await enregistrerFiche(M.table, { numero_cpn: "AVANT" }, "marie");
    const [creee] = await creerFiches(
      M.table,
      [{ numero_cpn: "N1", id: "donne", est_exemple: false }],
      "ines",
    );
    expect(creee).toMatchObject({ numero_cpn: "N1", version_enregistrement: 1, est_formation: false });
    // A new record always: an id in the values does not name the record written.
    expect(creee!.id).not.toBe("donne");
    expect(creee!.cree_le).toBe(creee!.modifie_le);
    const formation = await creerFiches(M.table, [{ numero_cpn: "F1" }], "ines", true);
    expect(formation[0]).toMatchObject({ est_formation: true, version_enregistrement: 1 });
    const journal = await lireJournal();
    expect(journal.map((e) => [e.utilisateur, e.action, e.details])).toEqual([
      ["marie", "CREATION", "version=1"],
      ["ines", "CREATION", "version=1"],
    ]);
    expect(journal[1]!.cible).toBe(`${M.table}:${creee!.id}`);
    expect(await verifierJournal()).toEqual({ intact: true, total: 2 });
    expect((await lireStore(M.table)).map((f) => f.numero_cpn).sort()).toEqual(["AVANT", "F1", "N1"]);
  });
});
