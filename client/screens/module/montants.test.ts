import { describe, expect, it } from "vitest";
import {
  afficherNombre,
  estValeurNombre,
  formaterMontant,
  libelleAvecDevise,
  positionCorrespondante,
  valeurSaisieNombre,
} from "./montants";

describe("valeurSaisieNombre", () => {
  it.each([
    ["25 000", 25000],
    ["25\u00a0000", 25000],
    ["1\u202f200", 1200],
    ["-300", -300],
    ["+40", 40],
    ["15 000 FCFA", 15000],
    ["15000F", 15000],
    ["FCFA", ""],
    ["-", ""],
    ["", ""],
    ["   ", ""],
    ["0", 0],
    // Kept as typed for the save check to refuse: never digits joined across a separator.
    ["12,5", "12,5"],
    ["12.5", "12.5"],
    ["1,5", "1,5"],
    ["25.000", "25.000"],
    ["abc", "abc"],
    ["5-3", "5-3"],
    ["12a", "12a"],
    ["12,5 FCFA", "12,5 FCFA"],
    ["FCFA 15000", "FCFA 15000"],
    ["99999999999999999999", "99999999999999999999"],
  ])("%j gives %j", (texte, valeur) => {
    expect(valeurSaisieNombre(texte)).toBe(valeur);
  });
});

describe("estValeurNombre", () => {
  it.each([
    [25000, true],
    [12.5, true],
    ["4 000", true],
    ["", true],
    [Number.NaN, false],
    ["12,5", false],
    ["1.5", false],
    ["abc", false],
    [null, false],
  ])("%j → %s", (valeur, attendu) => {
    expect(estValeurNombre(valeur)).toBe(attendu);
  });
});

describe("positionCorrespondante", () => {
  it.each([
    // [grouped, raw, position in grouped, position in raw]
    ["2 000", "2000", 0, 0],
    ["2 000", "2000", 5, 4],
    ["2 000", "2000", 1, 1],
    ["2 000", "2000", 2, 1],
    ["2 000", "2000", 3, 2],
    ["-1 234 567", "-1234567", 6, 5],
    // The whole text stays whole even when the raw form is longer than the shown one.
    ["12", "12.9", 2, 4],
    ["", "", 0, 0],
  ])("%j → %j at %i gives %i", (source, cible, position, attendu) => {
    expect(positionCorrespondante(source, cible, position)).toBe(attendu);
  });
});

describe("afficherNombre", () => {
  it.each([
    [25000, false, "25 000"],
    [25000, true, "25000"],
    [-1234567, false, "-1 234 567"],
    [12.9, false, "12"],
    ["", false, ""],
    [undefined, false, ""],
    ["n/a", false, "n/a"],
    ["4000", false, "4 000"],
    ["12.5", false, "12.5"],
    ["1,5", false, "1,5"],
  ])("%j (focus %s) shows %j", (valeur, focus, texte) => {
    expect(afficherNombre(valeur, focus)).toBe(texte);
  });
});

describe("formaterMontant", () => {
  it.each([
    [999.5, "FCFA", "1 000 FCFA"],
    [-0.4, "FCFA", "0 FCFA"],
    [-2.5, "FCFA", "-2 FCFA"],
    [2.5, "XAF", "3 XAF"],
    ["1500", "FCFA", "1 500 FCFA"],
    ["12 000", "FCFA", "0 FCFA"],
    [Number.NaN, "FCFA", "0 FCFA"],
    [1234567, "CDF", "1 234 567 CDF"],
  ])("%j %s → %j", (valeur, devise, texte) => {
    expect(formaterMontant(valeur, devise)).toBe(texte);
  });
});

describe("libelleAvecDevise", () => {
  it.each([
    ["Frais prévus", true, "FCFA", "Frais prévus (FCFA)"],
    ["Frais (FCFA)", true, "XAF", "Frais (XAF)"],
    ["Frais ( f cfa )", false, "FCFA", "Frais"],
    ["Solde (en FCFA, arrondi)", false, "FCFA", "Solde"],
    ["Payé", true, "  ", "Payé"],
  ])("%j", (libelle, montant, devise, attendu) => {
    expect(libelleAvecDevise(libelle, montant, devise)).toBe(attendu);
  });
});
