import { describe, expect, it } from "vitest";
import { chiffrerSauvegarde, dechiffrerSauvegarde } from "./chiffrement";
import { ouvrirExport, ouvrirImport, phrasesConcordent, type EtatDialogueSauvegarde } from "./dialogue";
import {
  comptesRestauration,
  construireContenu,
  lireContenuSauvegarde,
  lireEnveloppe,
  nomFichierSauvegarde,
  origineSauvegarde,
  phraseAcceptable,
  serialiserEnveloppe,
} from "./sauvegarde";

const CPN = "consultations_prenatales_ovl";
const MS = Date.parse("2026-02-03T04:05:06.007Z");
const contenu = construireContenu(
  { nomOrganisme: "Maternité Espoir" },
  { [CPN]: [{ id: "r1", version_enregistrement: 2, est_exemple: true, est_formation: true, note: "é€😀" }] },
  MS,
);

describe("backup format", () => {
  it("names the file after the export instant", () => {
    expect(nomFichierSauvegarde(MS)).toBe(`ovl-sauvegarde-${MS}.maveko.json`);
  });

  it("orders the content: identity, instant, profile, then the five tables", () => {
    expect(Object.keys(contenu)).toEqual([
      "application",
      "exporte_le",
      "structure",
      "consultations_prenatales_ovl",
      "examens_echographies_ovl",
      "soins_alertes_prenatales_ovl",
      "valise_maternite_bebe_ovl",
      "budget_maternite_contacts_ovl",
    ]);
    expect(contenu.application).toBe("com.maveko.ovelune");
    expect(contenu.exporte_le).toBe("2026-02-03T04:05:06.007Z");
  });

  it.each([
    ["12345", false],
    ["12 45 ", true],
    ["      ", true],
    ["éèàçù", false],
    ["éèàçùô", true],
  ])("pass phrase %j acceptable: %s", (phrase, ok) => expect(phraseAcceptable(phrase)).toBe(ok));

  it.each([
    ["no salt", { iv: [], donnees: [] }, "sel"],
    ["a byte above 255", { sel: [256], iv: [], donnees: [] }, "octet"],
    ["a negative iteration count", { sel: [], iv: [], donnees: [], iterations: -5 }, "itérations"],
    ["a fractional iteration count", { sel: [], iv: [], donnees: [], iterations: 1.5 }, "itérations"],
    [
      "an iteration count above 10 000 000",
      { sel: [], iv: [], donnees: [], iterations: 10_000_001 },
      "itérations",
    ],
    ["the largest 32-bit count", { sel: [], iv: [], donnees: [], iterations: 2_147_483_647 }, "itérations"],
  ])("refuses an envelope with %s", (_, e, texte) => expect(() => lireEnveloppe(e)).toThrow(texte));

  it.each([
    [undefined, 600000],
    [0, 600000],
    [1000, 1000],
    [10_000_000, 10_000_000],
  ])("reads iterations %j as %i", (iterations, attendu) =>
    expect(lireEnveloppe({ sel: [], iv: [], donnees: [], iterations }).iterations).toBe(attendu),
  );
});

describe("decrypted content", () => {
  const ok = { id: "r1" };
  it.each([
    ["a number id", { [CPN]: [ok, { id: 7 }] }],
    ["an empty id", { [CPN]: [{ id: "" }] }],
    ["no id", { examens_echographies_ovl: [{ note: "x" }] }],
    ["a record that is not an object", { [CPN]: ["r2"] }],
    ["a content that is not an object", null],
  ])("refuses the whole file for %s", (_, c) => expect(() => lireContenuSauvegarde(c)).toThrow());

  it("keeps the module arrays in module order and counts what each module will hold", () => {
    const lu = lireContenuSauvegarde({
      structure: { nomOrganisme: "X" },
      examens_echographies_ovl: [{ id: "e1" }, { id: "e2" }],
      [CPN]: [],
      soins_alertes_prenatales_ovl: "pas un tableau",
    });
    expect(lu.tables.map((t) => t.table)).toEqual([CPN, "examens_echographies_ovl"]);
    expect(lu.structure).toEqual({ nomOrganisme: "X" });
    expect(comptesRestauration(lu).map((l) => l.fiches)).toEqual([0, 2, null, null, null]);
  });
});

describe("where a backup comes from", () => {
  it.each([
    [
      {
        exporte_le: new Date(2026, 11, 10, 14, 5).toISOString(),
        structure: { nomOrganisme: " Maternité Espoir " },
      },
      "Sauvegarde du 10/12/2026 à 14:05 (heure de cet appareil), organisme « Maternité Espoir ».",
    ],
    [{ exporte_le: "pas une date", structure: {} }, "Sauvegarde de date inconnue, organisme non renseigné."],
    [
      { exporte_le: 12, structure: { nomOrganisme: 3 } },
      "Sauvegarde de date inconnue, organisme non renseigné.",
    ],
  ])("%j", (contenu, attendu) => {
    expect(origineSauvegarde(lireContenuSauvegarde(contenu))).toBe(attendu);
  });
});

describe("pass phrase typed twice on export", () => {
  it.each<[EtatDialogueSauvegarde, boolean]>([
    [{ ...ouvrirExport(), phrase: "nuit étoilée", confirmationPhrase: "nuit étoilée" }, true],
    [{ ...ouvrirExport(), phrase: "nuit étoilée", confirmationPhrase: "nuit etoilee" }, false],
    // Used exactly as typed: a trailing space is another phrase.
    [{ ...ouvrirExport(), phrase: "nuit étoilée", confirmationPhrase: "nuit étoilée " }, false],
    [{ ...ouvrirExport(), phrase: "nuit étoilée" }, false],
    [{ ...ouvrirImport("{}"), phrase: "nuit étoilée" }, true],
  ])("%j → %s", (etat, attendu) => {
    expect(phrasesConcordent(etat)).toBe(attendu);
  });
});

describe("encryption", () => {
  it("round-trips with fresh salt, IV and ciphertext each time", async () => {
    const a = await chiffrerSauvegarde(contenu, "phrase sûre");
    const b = await chiffrerSauvegarde(contenu, "phrase sûre");
    expect(a).toMatchObject({
      version: 1,
      algorithme: "AES-256-GCM",
      kdf: "PBKDF2-SHA-256",
      iterations: 600000,
    });
    expect(Object.keys(a)).toEqual(["version", "algorithme", "kdf", "iterations", "sel", "iv", "donnees"]);
    expect(a.sel).toHaveLength(16);
    expect(a.iv).toHaveLength(12);
    expect(a.donnees.length).toBe(new TextEncoder().encode(JSON.stringify(contenu)).length + 16);
    expect(b.sel).not.toEqual(a.sel);
    expect(b.iv).not.toEqual(a.iv);
    expect(b.donnees).not.toEqual(a.donnees);
    const texte = serialiserEnveloppe(a);
    expect(texte.endsWith("\n")).toBe(false);
    expect(texte).toContain('"sel": [\n    ');
    expect(await dechiffrerSauvegarde(JSON.parse(texte), "phrase sûre")).toEqual(contenu);
  });

  it("refuses a short pass phrase before doing any work", async () => {
    await expect(chiffrerSauvegarde(contenu, "court")).rejects.toThrow(
      "La phrase de sauvegarde doit contenir au moins 6 caractères.",
    );
  });

  it("fails on a wrong phrase, a changed last byte, a changed IV", async () => {
    const e = await chiffrerSauvegarde(contenu, "phrase sûre");
    await expect(dechiffrerSauvegarde(e, "phrase sure")).rejects.toThrow();
    await expect(dechiffrerSauvegarde(e, "phrase sûre ")).rejects.toThrow();
    const dernier = e.donnees.length - 1;
    const alteree = { ...e, donnees: e.donnees.map((o, i) => (i === dernier ? o ^ 1 : o)) };
    await expect(dechiffrerSauvegarde(alteree, "phrase sûre")).rejects.toThrow();
    await expect(dechiffrerSauvegarde({ ...e, iv: e.iv.map((o) => o ^ 1) }, "phrase sûre")).rejects.toThrow();
  });

  it("decrypts with the envelope's own iteration count, and 600 000 when it is missing", async () => {
    const faible = await chiffrerSauvegarde(contenu, "phrase sûre", 1000);
    expect(await dechiffrerSauvegarde(faible, "phrase sûre")).toEqual(contenu);
    const sans = await chiffrerSauvegarde(contenu, "phrase sûre");
    const reste: Record<string, unknown> = { ...sans };
    delete reste.iterations;
    expect(await dechiffrerSauvegarde(reste, "phrase sûre")).toEqual(contenu);
    await expect(dechiffrerSauvegarde({ ...faible, iterations: 2000 }, "phrase sûre")).rejects.toThrow();
  });
});
