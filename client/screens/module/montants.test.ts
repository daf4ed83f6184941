import { describe, expect, it } from "vitest";
import { afficherNombre, formaterMontant, libelleAvecDevise, nettoyerSaisieNombre } from "./montants";

describe("nettoyerSaisieNombre", () => {
  it.each([
    ["25 000", 25000],
    ["25\u00a0000", 25000],
    ["1\u202f200", 1200],
    ["12,5", 125],
    ["12.5", 125],
    ["-300", -300],
    ["-", ""],
    ["", ""],
    ["abc", ""],
    ["0", 0],
    ["5-3", ""],
  ])("%j stores %j", (texte, valeur) => {
    expect(nettoyerSaisieNombre(texte)).toBe(valeur);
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
