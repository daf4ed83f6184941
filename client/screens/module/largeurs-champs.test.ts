import { describe, expect, it } from "vitest";
import { MODULES, moduleParId } from "../../modules/modules";
import { decouperRangee, largeurMinimaleEm } from "./largeurs-champs";
import { disposerFormulaire } from "./libelles";

describe("narrowest width of a field", () => {
  it.each([
    ["a date with its calendar button", { cle: "date_x", type: "date" }, 10],
    ["an amount", { cle: "montant_verse", type: "montant" }, 7.5],
    ["a count", { cle: "quantite", type: "entier" }, 4.5],
    ["a computed amount", { cle: "reste_a_payer", type: "calcule" }, 9],
    ["a record number", { cle: "numero_cpn", type: "texte" }, 9.5],
    ["a code", { cle: "code_examen", type: "texte" }, 9.5],
    ["an ordinary text", { cle: "praticien", type: "texte" }, 8],
    [
      "short choices still leave room for « Sélectionner... »",
      { cle: "s", type: "statut", options: ["Payée"] },
      9.06,
    ],
    [
      "the longest choice",
      { cle: "s", type: "select", options: ["Espèces", "Réserve urgence / césarienne"] },
      18.58,
    ],
    ["a very long choice is capped", { cle: "s", type: "select", options: ["x".repeat(80)] }, 19.7],
  ] as const)("%s", (_, champ, attendu) => {
    expect(largeurMinimaleEm(champ)).toBe(attendu);
  });
});

describe("lines of a form row", () => {
  const m1 = moduleParId("module1");
  const premiere = disposerFormulaire(m1.champs)[0] ?? [];
  const mins = new Map(m1.champs.map((c) => [c.cle, largeurMinimaleEm(c)]));
  const min = (cle: string) => mins.get(cle) ?? 0;
  const lignes = (largeurEm: number) =>
    decouperRangee(premiere, min, largeurEm, 0.75).map((l) => l.map((c) => `${c.cle} ${c.part}`));

  it.each([
    [
      "a desktop keeps the planned row",
      60,
      [["numero_cpn 22", "date_consultation 22", "mois_grossesse 22", "etablissement 34"]],
    ],
    [
      "a tablet moves the last field down",
      39,
      [["numero_cpn 22", "date_consultation 22", "mois_grossesse 22"], ["etablissement 34"]],
    ],
    [
      "a narrow form gives each field a line",
      0,
      [["numero_cpn 22"], ["date_consultation 22"], ["mois_grossesse 22"], ["etablissement 34"]],
    ],
  ])("%s", (_, largeur, attendu) => {
    expect(lignes(largeur)).toEqual(attendu);
  });

  it("keeps every field once, in order, and only fits lines that hold their minimums", () => {
    for (const m of MODULES) {
      const minimums = new Map(m.champs.map((c) => [c.cle, largeurMinimaleEm(c)]));
      for (const rangee of disposerFormulaire(m.champs)) {
        for (const largeur of [0, 20, 30, 39, 45, 60, 200]) {
          const decoupe = decouperRangee(rangee, (c) => minimums.get(c) ?? 0, largeur, 0.75);
          expect(decoupe.flat().map((c) => c.cle)).toEqual(rangee.map((p) => p.cle));
          for (const ligne of decoupe.filter((l) => l.length > 1)) {
            const besoin = ligne.reduce((s, c) => s + c.minEm, 0) + 0.75 * (ligne.length - 1);
            expect(besoin).toBeLessThanOrEqual(largeur);
          }
        }
      }
    }
  });
});
