import { describe, expect, it } from "vitest";
import { MODULE_CONSULTATIONS } from "../modules/consultations-prenatales";
import { MODULE_EXAMENS } from "../modules/examens-echographies";
import {
  analyserCsv,
  analyserLigneCsv,
  associerEntetes,
  celluleCsv,
  completerLigne,
  nombreCsv,
  nomFichierCsv,
  texteCsv,
} from "./csv";
import { ecrireLignesCsv, tailleSuivante, type LigneAImporter } from "./import-csv";

/** The data lines of a file as the import writes them. */
function lignesDe(texte: string): LigneAImporter[] {
  const r = analyserCsv(MODULE_CONSULTATIONS, texte);
  if (!r.ok) throw new Error(r.message);
  return r.lignes.map((valeurs, i) => ({ valeurs, rang: r.rangs[i]! }));
}

describe("CSV export", () => {
  it.each([
    ["plain", "CSI Makelekele", "CSI Makelekele"],
    ["semicolon", "a;b", '"a;b"'],
    ["double quote", 'dit "oui"', '"dit ""oui"""'],
    ["line feed", "ligne 1\nligne 2", '"ligne 1\nligne 2"'],
    ["carriage return", "a\rb", '"a\rb"'],
    ["number", 10.5, "10.5"],
    ["absent", undefined, ""],
  ])("quotes a %s value", (_cas, valeur, attendu) => {
    expect(celluleCsv(valeur)).toBe(attendu);
  });

  it("writes BOM, labels, ';' and CR LF without a final line end, and only the fields", () => {
    const texte = texteCsv(MODULE_CONSULTATIONS, [
      { id: "x", op_uuid: "y", numero_cpn: "CPN-1", montant_attendu: 5000, observations: "a;b" },
    ]);
    expect(texte.startsWith("\uFEFFN° CPN;Date CPN;Mois suivi;")).toBe(true);
    const lignes = texte.split("\r\n");
    expect(lignes).toHaveLength(2);
    expect(lignes[1]).toBe('CPN-1;;;;;;5000;;;;"a;b"');
    expect(texte).not.toContain("\r\n\u0000");
    expect(nomFichierCsv(MODULE_CONSULTATIONS, "01/12/2026")).toBe("module1-01-12-2026.csv");
  });
});

describe("CSV parsing", () => {
  it.each([
    ["a;b;c", ";", ["a", "b", "c"]],
    [";;", ";", ["", "", ""]],
    ['"a;b";c', ";", ["a;b", "c"]],
    ['"dit ""oui""";x', ";", ['dit "oui"', "x"]],
    [" a , b ", ",", ["a", "b"]],
    // A quote opens a quoted part only at the start of a cell; elsewhere it is a character.
    ['x"y;z"', ";", ['x"y', 'z"']],
    ['A;ab"cd x;C', ";", ["A", 'ab"cd x', "C"]],
    ['a; "b;c" ;d', ";", ["a", "b;c", "d"]],
    ['"a"b"c;d', ";", ['ab"c', "d"]],
  ])("%j split by %s", (ligne, sep, attendu) => {
    expect(analyserLigneCsv(ligne, sep)).toEqual(attendu);
  });

  it.each([
    ["25 000", 25000],
    ["25\u00a0000", 25000],
    ["10,5", 10.5],
    ["abc", 0],
    ["", 0],
    ["-3", -3],
  ])("number %j → %f", (cellule, attendu) => {
    expect(nombreCsv(cellule)).toBe(attendu);
  });

  it("maps headers by key or label, any case; unknown headers are ignored", () => {
    expect(
      associerEntetes(MODULE_CONSULTATIONS, ["numero_cpn", "n° cpn", "N° CPN", "inconnu"]).map(
        (c) => c?.cle ?? null,
      ),
    ).toEqual(["numero_cpn", "numero_cpn", "numero_cpn", null]);
  });

  it("round-trips its own export: semicolons, quotes, line breaks, numbers", () => {
    const fiches = [
      {
        numero_cpn: "CPN-1",
        etablissement: 'Centre "Espoir"; aile B',
        montant_attendu: 5000,
        observations: "ligne 1\r\nligne 2\nfin",
      },
      { numero_cpn: "CPN-2", etablissement: "Maternité", montant_attendu: 10.5, observations: "" },
    ];
    const r = analyserCsv(MODULE_CONSULTATIONS, texteCsv(MODULE_CONSULTATIONS, fiches));
    if (!r.ok) throw new Error(r.message);
    expect(r.lignes).toHaveLength(2);
    expect(r.lignes[0]).toMatchObject({ ...fiches[0], est_exemple: false });
    expect(r.lignes[1]).toMatchObject(fiches[1]!);
  });

  it("reads a comma file without BOM, skips blank lines, and leaves short lines' fields absent", () => {
    const r = analyserCsv(MODULE_EXAMENS, 'code_examen,Nb actes,Tarif acte\n\n  \nEX-1,2,"12 500"\nEX-2\n');
    if (!r.ok) throw new Error(r.message);
    expect(r.lignes).toEqual([
      { est_exemple: false, code_examen: "EX-1", quantite: 2, prix_unitaire: 12500 },
      { est_exemple: false, code_examen: "EX-2" },
    ]);
  });

  it("keeps a line of bare separators as a record, and a stray quote inside its own line", () => {
    const texte = 'code_examen;Nb actes;Observations\nEX-1;ab"cd x;un\n;;\nEX-3;1;"deux\nlignes"\n';
    const r = analyserCsv(MODULE_EXAMENS, texte);
    if (!r.ok) throw new Error(r.message);
    expect(r.lignes).toEqual([
      { est_exemple: false, code_examen: "EX-1", quantite: 0, observations: "un" },
      { est_exemple: false, code_examen: "", quantite: 0, observations: "" },
      { est_exemple: false, code_examen: "EX-3", quantite: 1, observations: "deux\nlignes" },
    ]);
    const vide = completerLigne(MODULE_EXAMENS, r.lignes[1]!, new Date(2026, 11, 1, 10, 0, 0));
    expect(vide.date_examen).toBe("01/12/2026");
    expect(String(vide.code_examen)).toMatch(/^[A-Z]+-2026-\d{4}$/);
  });

  it.each([["N° CPN\r\n"], ["\uFEFFN° CPN;Date CPN\n \n\n"], [""]])("reports no data for %j", (texte) => {
    expect(analyserCsv(MODULE_CONSULTATIONS, texte)).toEqual({
      ok: false,
      message: "Le fichier CSV ne contient aucune donnée à importer.",
    });
  });

  it("completes a line with automatic and computed values", () => {
    const maintenant = new Date(2026, 11, 1, 10, 0, 0);
    const v = completerLigne(
      MODULE_EXAMENS,
      { code_examen: "", quantite: 2, prix_unitaire: 5000, montant_verse: 4000 },
      maintenant,
    );
    expect(v.date_examen).toBe("01/12/2026");
    expect(String(v.code_examen)).toMatch(/^[A-Z]+-2026-\d{4}$/);
    expect(v.montant_total).toBe(10000);
    expect(v.reste_a_payer).toBe(6000);
  });
});

describe("CSV import", () => {
  const fichier = "N° CPN;Frais prévus\nA;1\nB;2\nC;3";

  it("saves the lines in batches, skips refused saves and reports progress", async () => {
    const lots: unknown[][] = [];
    const progres: string[] = [];
    const r = await ecrireLignesCsv(MODULE_CONSULTATIONS, lignesDe(fichier), {
      lot: 2,
      enregistrer: async (_t, liste) => {
        lots.push(liste.map((v) => v.numero_cpn));
        return liste.map((v) => ({ ok: v.numero_cpn !== "B" }));
      },
      onProgression: (n, total) => progres.push(`${n} / ${total}`),
    });
    expect(lots).toEqual([["A", "B"], ["C"]]);
    expect(r).toEqual({ ok: true, importees: 2, message: "2 ligne(s) importée(s) depuis le fichier CSV." });
    expect(progres).toEqual(["0 / 3", "2 / 3", "3 / 3"]);
  });

  it("stops at a failing line, keeping the lines before it, found by halving the failed batch", async () => {
    const lots: unknown[][] = [];
    // A batch either saves all its lines or none, as one local transaction does.
    const r = await ecrireLignesCsv(MODULE_CONSULTATIONS, lignesDe(`\n${fichier}`), {
      enregistrer: async (_t, liste) => {
        lots.push(liste.map((v) => v.numero_cpn));
        if (liste.some((v) => v.numero_cpn === "B")) throw new Error("quota");
        return liste.map(() => ({ ok: true }));
      },
    });
    expect(lots).toEqual([["A", "B", "C"], ["A", "B"], ["A"], ["B"]]);
    expect(r).toEqual({
      ok: false,
      importees: 1,
      message:
        "Impossible de lire ce fichier CSV. Vérifiez l'encodage UTF-8 et les colonnes. " +
        "Import arrêté à la ligne 4 du fichier (1 ligne(s) importée(s) avant elle).",
    });
  });

  it.each([
    [0, 0, 200],
    [200, 80, 1000],
    [200, 200, 500],
    [700, 1400, 250],
    [200, 5000, 200],
  ])("after %i lines in %i ms the next batch takes %i", (faites, ms, attendu) => {
    expect(tailleSuivante(faites, ms)).toBe(attendu);
  });

  it("towards the principal device, starts with 20 lines and keeps batches of about 500 ms", () => {
    // 40 ms a line: one request each over the network.
    expect([tailleSuivante(0, 0, 20), tailleSuivante(20, 800, 20), tailleSuivante(60, 60 * 400, 20)]).toEqual(
      [20, 20, 20],
    );
    expect(tailleSuivante(20, 100, 20)).toBe(100);
  });

  it("sizes batches by the measured speed: a first one of 200 lines, then about 500 ms each", async () => {
    let ms = 0;
    const tailles: number[] = [];
    const progres: number[] = [];
    const lignes = Array.from({ length: 1000 }, (_, i) => ({
      valeurs: { numero_cpn: `L${i}` },
      rang: i + 2,
    }));
    const r = await ecrireLignesCsv(MODULE_CONSULTATIONS, lignes, {
      horloge: () => ms,
      enregistrer: async (_t, liste) => {
        tailles.push(liste.length);
        ms += liste.length; // 1 ms a line
        return liste.map(() => ({ ok: true }));
      },
      onProgression: (n) => progres.push(n),
    });
    expect(tailles).toEqual([200, 500, 300]);
    expect(progres).toEqual([0, 200, 700, 1000]);
    expect(r.importees).toBe(1000);
  });
});
