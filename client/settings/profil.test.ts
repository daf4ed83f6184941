import { describe, expect, it } from "vitest";
import { dimensionsReduites, typeSortie } from "./image";
import { formaterMontant, libelleAvecDevise } from "./montants";
import {
  PAYS,
  STRUCTURE_DEFAUT,
  changerPays,
  libellePays,
  lireStructure,
  paysParCode,
  structureInitiale,
} from "./profil";

describe("formaterMontant", () => {
  it.each([
    [0, undefined, "0 FCFA"],
    [-1500, undefined, "-1 500 FCFA"],
    [999.5, undefined, "1 000 FCFA"],
    [2.5, undefined, "3 FCFA"],
    [-2.5, undefined, "-2 FCFA"],
    [-0.4, undefined, "0 FCFA"],
    [1234567.49, undefined, "1 234 567 FCFA"],
    [25000, "CDF", "25 000 CDF"],
    ["12500", undefined, "12 500 FCFA"],
    ["-7.5", undefined, "-7 FCFA"],
    [" 42 ", undefined, "42 FCFA"],
    ["1 500", undefined, "0 FCFA"],
    ["1,5", undefined, "0 FCFA"],
    ["abc", undefined, "0 FCFA"],
    ["", undefined, "0 FCFA"],
    ["1e3", undefined, "0 FCFA"],
    [null, undefined, "0 FCFA"],
    [undefined, undefined, "0 FCFA"],
    [Number.NaN, undefined, "0 FCFA"],
    [Number.POSITIVE_INFINITY, undefined, "0 FCFA"],
    [true, undefined, "0 FCFA"],
    [1e21, undefined, "1 000 000 000 000 000 000 000 FCFA"],
  ])("%j with %s reads %s", (valeur, devise, attendu) => {
    expect(formaterMontant(valeur, devise)).toBe(attendu);
  });
});

describe("libelleAvecDevise", () => {
  it.each([
    ["Frais prévus", true, "FCFA", "Frais prévus (FCFA)"],
    ["Frais prévus", true, "CDF", "Frais prévus (CDF)"],
    ["Frais prévus", true, undefined, "Frais prévus (FCFA)"],
    ["Frais prévus (FCFA)", true, "FCFA", "Frais prévus (FCFA)"],
    ["Frais prévus (FCFA)", true, "CDF", "Frais prévus (CDF)"],
    ["Montant ( cdf )", true, " CDF ", "Montant (CDF)"],
    ["Montant (F CFA)", true, "CDF", "Montant (CDF)"],
    ["Montant (FCFA)", true, "FCFA", "Montant (FCFA)"],
    ["Montant (EUR) payé", false, "FCFA", "Montant payé"],
    ["Prix (en XOF, TTC)", true, "FCFA", "Prix (FCFA)"],
    ["Prix (TTC)", true, "FCFA", "Prix (TTC) (FCFA)"],
    ["Nom   du  poste", false, "FCFA", "Nom du poste"],
    ["Montant (FCFA)", true, "", "Montant"],
    ["Coût (Fr)", true, "Fr", "Coût (Fr)"],
  ])("%j (montant %s, %j) reads %j", (libelle, estMontant, devise, attendu) => {
    expect(libelleAvecDevise(libelle, estMontant, devise)).toBe(attendu);
  });
});

describe("countries", () => {
  it("lists the thirteen countries in order, each shown with prefix and currency", () => {
    expect(PAYS.map((p) => p.code)).toEqual([
      "CM",
      "CF",
      "CG",
      "GA",
      "TD",
      "BJ",
      "BF",
      "CI",
      "ML",
      "NE",
      "SN",
      "TG",
      "CD",
    ]);
    expect(libellePays(paysParCode("CG"))).toBe("République du Congo (+242 — FCFA)");
  });

  it.each([
    ["CD", "République démocratique du Congo"],
    ["XX", "République du Congo"],
    [undefined, "République du Congo"],
  ])("paysParCode(%j) is %s", (code, nom) => expect(paysParCode(code).nom).toBe(nom));

  it.each([
    ["CD", "CDF", "République démocratique du Congo\nDevise : CDF (CDF)"],
    ["SN", "FCFA", "Sénégal\nDevise : FCFA (XOF)"],
    ["ZZ", "FCFA", "République du Congo\nDevise : FCFA (XAF)"],
  ])("choosing %s sets the currency and replaces hand-written mentions", (code, devise, mentions) => {
    const avant = { ...STRUCTURE_DEFAUT, mentionsDroite: "Écrit à la main", nomOrganisme: "Clinique" };
    const apres = changerPays(avant, code);
    expect(apres).toEqual({ ...avant, paysCode: paysParCode(code).code, devise, mentionsDroite: mentions });
  });
});

describe("lireStructure", () => {
  it("gives the defaults for nothing stored or something unreadable", () => {
    for (const v of [undefined, null, "texte", 3, []]) expect(lireStructure(v)).toEqual(STRUCTURE_DEFAUT);
  });

  it("overlays stored members on the defaults and keeps the stored country code", () => {
    const lu = lireStructure({
      nomOrganisme: "",
      paysCode: "XX",
      apposerCachet: true,
      cachetDataUrl: "data:image/png;base64,AA==",
      devise: 12,
      niveaux: ["Ministère", 4],
      extra: "gardé",
    });
    expect(lu).toEqual({
      ...STRUCTURE_DEFAUT,
      nomOrganisme: "",
      paysCode: "XX",
      apposerCachet: true,
      cachetDataUrl: "data:image/png;base64,AA==",
      niveaux: ["Ministère"],
      extra: "gardé",
    });
    expect(paysParCode(lu.paysCode).nom).toBe("République du Congo");
  });
});

describe("structureInitiale", () => {
  it("fills empty choices with the profile defaults, not the assistant's initial texts", () => {
    expect(
      structureInitiale({
        nomOrganisme: " ",
        paysCode: "CG",
        villeSignature: "",
        signataireNom: "",
        signataireFonction: "  ",
      }),
    ).toEqual(STRUCTURE_DEFAUT);
  });

  it("trims the choices and applies the country", () => {
    expect(
      structureInitiale({
        nomOrganisme: " Maternité Espoir ",
        paysCode: "CD",
        villeSignature: " Kinshasa ",
        signataireNom: " Dr Awa ",
        signataireFonction: "Le Directeur",
      }),
    ).toEqual({
      ...STRUCTURE_DEFAUT,
      nomOrganisme: "Maternité Espoir",
      paysCode: "CD",
      devise: "CDF",
      mentionsDroite: "République démocratique du Congo\nDevise : CDF (CDF)",
      villeSignature: "Kinshasa",
      signataireNom: "Dr Awa",
      signataireFonction: "Le Directeur",
    });
  });
});

describe("uploaded image size", () => {
  it.each([
    [1500, 900, { largeur: 600, hauteur: 360, reduite: true }],
    [900, 1500, { largeur: 360, hauteur: 600, reduite: true }],
    [600, 600, { largeur: 600, hauteur: 600, reduite: false }],
    [601, 1, { largeur: 600, hauteur: 1, reduite: true }],
    [4000, 3, { largeur: 600, hauteur: 1, reduite: true }],
    [320, 96, { largeur: 320, hauteur: 96, reduite: false }],
  ])("%i × %i is stored as %j", (l, h, attendu) => expect(dimensionsReduites(l, h)).toEqual(attendu));

  it.each([
    ["image/jpeg", "image/jpeg"],
    ["image/png", "image/png"],
    ["image/webp", "image/png"],
    ["", "image/png"],
  ])("a %j upload is re-encoded as %s", (source, sortie) => expect(typeSortie(source)).toBe(sortie));
});
