import { describe, expect, it } from "vitest";
import { definirColonne, dispositionParDefaut, nombreReglages } from "./mise-en-page";
import {
  appliquerReglage,
  reglageAffiche,
  styleCelluleEcran,
  texteCible,
  type CibleAlignement,
} from "./reglage-alignement";

const corps: CibleAlignement = {
  ligne: "r1",
  colonne: "etablissement",
  position: 3,
  libelleColonne: "Centre",
};
const entete: CibleAlignement = { ligne: null, colonne: "etablissement", libelleColonne: "Centre" };

describe("alignment toolbar", () => {
  it.each([
    [null, "Cliquez sur une cellule du tableau"],
    [entete, "En-tête · Centre"],
    [corps, "Ligne 3 · Centre"],
  ])("names the target %#", (cible, attendu) => {
    expect(texteCible(cible)).toBe(attendu);
  });

  it.each([
    ["body cell", corps, "cellule", { cellules: { "r1::etablissement": { h: "right" } }, colonnes: {} }],
    [
      "header cell alone",
      entete,
      "cellule",
      { cellules: { "__header__::etablissement": { h: "right" } }, colonnes: {} },
    ],
    ["whole column", corps, "colonne", { cellules: {}, colonnes: { etablissement: { h: "right" } } }],
  ] as const)("merges a value into the %s", (_, cible, portee, attendu) => {
    const d = appliquerReglage(dispositionParDefaut(), cible, portee, { h: "right" });
    expect(d).toEqual({ densiteGlobale: "normal", ...attendu });
  });

  it("without a target only the padding acts, as the global density", () => {
    expect(appliquerReglage(dispositionParDefaut(), null, "cellule", { h: "center" })).toBeNull();
    const d = appliquerReglage(dispositionParDefaut(), null, "colonne", { pad: "compact" });
    expect(d?.densiteGlobale).toBe("compact");
    expect(nombreReglages(d!)).toBe(1);
    expect(reglageAffiche(d!, null)).toEqual({ h: "left", v: "middle", pad: "compact" });
  });

  it("a header with its own entry leaves the column's other cells alone", () => {
    let d = definirColonne(dispositionParDefaut(), "etablissement", { h: "right", pad: "confort" });
    d = appliquerReglage(d, entete, "cellule", { h: "left", v: "top" })!;
    expect(styleCelluleEcran(d, null, "etablissement", "texte")).toEqual({
      textAlign: "left",
      verticalAlign: "top",
      padding: "14px 16px",
    });
    expect(styleCelluleEcran(d, "r9", "etablissement", "texte")).toEqual({
      textAlign: "right",
      verticalAlign: "middle",
      padding: "14px 16px",
    });
    expect(reglageAffiche(d, corps)).toEqual({ h: "right", v: "middle", pad: "confort" });
  });
});
