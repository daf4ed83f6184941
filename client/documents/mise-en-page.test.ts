import { describe, expect, it } from "vitest";
import {
  definirCellule,
  definirColonne,
  definirDensite,
  dispositionParDefaut,
  lireDispositions,
  lireOrientations,
  LIGNE_ENTETE,
  memoriserOrientation,
  nombreReglages,
  normaliserDisposition,
  ORIENTATIONS_PAR_DEFAUT,
  resoudreCellule,
} from "./mise-en-page";
import {
  enregistrerDisposition,
  lireDisposition,
  memoriserOrientationStockee,
  reinitialiserDisposition,
  reinitialiserOrientations,
  type Stockage,
} from "./preferences";

const memoire = (): Stockage & { donnees: Map<string, string> } => {
  const donnees = new Map<string, string>();
  return {
    donnees,
    getItem: (c) => donnees.get(c) ?? null,
    setItem: (c, v) => void donnees.set(c, v),
    removeItem: (c) => void donnees.delete(c),
  };
};

describe("orientation preferences", () => {
  it.each([
    [null, ORIENTATIONS_PAR_DEFAUT],
    ["{pas du json", ORIENTATIONS_PAR_DEFAUT],
    ['"portrait"', ORIENTATIONS_PAR_DEFAUT],
    ['{"fiche":"Paysage","liste":"portrait"}', { ...ORIENTATIONS_PAR_DEFAUT, liste: "portrait" }],
  ])("reads %j", (brut, attendu) => {
    expect(lireOrientations(brut)).toEqual(attendu);
  });

  it("remembers a type and the last choice, keeps the others; reset gives the defaults", () => {
    expect(memoriserOrientation(ORIENTATIONS_PAR_DEFAUT, "fiche", "landscape")).toEqual({
      ...ORIENTATIONS_PAR_DEFAUT,
      fiche: "landscape",
      derniere: "landscape",
    });
    const s = memoire();
    memoriserOrientationStockee("vierge", "portrait", s);
    expect(JSON.parse(s.donnees.get("maveko-doc-orientation-v1")!).vierge).toBe("portrait");
    expect(reinitialiserOrientations(s)).toEqual(ORIENTATIONS_PAR_DEFAUT);
    expect(s.donnees.size).toBe(0);
  });

  it("survives a storage that throws", () => {
    const panne: Stockage = {
      getItem: () => {
        throw new Error("refusé");
      },
      setItem: () => {
        throw new Error("plein");
      },
      removeItem: () => {},
    };
    expect(memoriserOrientationStockee("liste", "portrait", panne).liste).toBe("portrait");
    expect(lireDisposition("module1", panne)).toEqual(dispositionParDefaut());
  });
});

describe("table layout", () => {
  it("normalises member by member", () => {
    expect(normaliserDisposition("x")).toEqual(dispositionParDefaut());
    expect(
      normaliserDisposition({
        densiteGlobale: "serre",
        colonnes: { a: { h: "justify", v: "top" }, b: { h: "justify" } },
        cellules: { "r::a": { pad: "confort", extra: 1 }, "r::b": null },
      }),
    ).toEqual({
      densiteGlobale: "normal",
      colonnes: { a: { v: "top" } },
      cellules: { "r::a": { pad: "confort" } },
    });
    expect(lireDispositions("[1]")).toEqual({});
    expect(lireDispositions("{oops")).toEqual({});
  });

  it("resolves cell over column over default; the header follows the column unless set", () => {
    let d = definirColonne(dispositionParDefaut(), "montant_verse", { h: "right" });
    d = definirCellule(d, "r1", "montant_verse", { h: "left" });
    expect(resoudreCellule(d, "r1", "montant_verse", "montant")).toEqual({
      h: "left",
      v: "middle",
      pad: "normal",
    });
    expect(resoudreCellule(d, "r2", "montant_verse", "montant").h).toBe("right");
    d = definirColonne(d, "etablissement", { h: "right" });
    expect(resoudreCellule(d, LIGNE_ENTETE, "etablissement", "texte").h).toBe("right");
    d = definirCellule(d, LIGNE_ENTETE, "etablissement", { h: "center" });
    expect(resoudreCellule(d, LIGNE_ENTETE, "etablissement", "texte").h).toBe("center");
    expect(resoudreCellule(d, "r9", "etablissement", "texte").h).toBe("right");
  });

  it("counts settings: compact density alone counts one", () => {
    const compact = definirDensite(dispositionParDefaut(), "compact");
    expect(resoudreCellule(compact, "r", "x", "texte").pad).toBe("compact");
    expect(nombreReglages(compact)).toBe(1);
    const plus = definirCellule(definirColonne(compact, "a", { v: "top" }), "r", "a", { pad: "confort" });
    expect(nombreReglages(plus)).toBe(3);
  });

  it("saves per module and resets one module only", () => {
    const s = memoire();
    enregistrerDisposition("module1", definirColonne(dispositionParDefaut(), "a", { h: "right" }), s);
    enregistrerDisposition("module2", definirDensite(dispositionParDefaut(), "confort"), s);
    expect(lireDisposition("module1", s).colonnes).toEqual({ a: { h: "right" } });
    reinitialiserDisposition("module1", s);
    expect(lireDisposition("module1", s)).toEqual(dispositionParDefaut());
    expect(lireDisposition("module2", s).densiteGlobale).toBe("confort");
    s.donnees.set(
      "maveko-table-align-v1",
      JSON.stringify({ module3: { cellules: { "r::a": { h: "justify" } } } }),
    );
    expect(lireDisposition("module3", s).cellules).toEqual({});
  });
});
