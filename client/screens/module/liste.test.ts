import { describe, expect, it } from "vitest";
import { moduleParId, recalculer } from "../../modules/modules";
import type { Fiche } from "../../modules/types";
import {
  basculerSelection,
  basculerToutSelectionner,
  cibleVisible,
  couleurStatut,
  etatListeMemorise,
  FILTRE_TOUS,
  indicateursVisibles,
  libelleFiche,
  ligneCompte,
  listeVisible,
  memoriserEtatListe,
  ordonnerParModification,
  selectionParmi,
  totalColonne,
  triApresClic,
} from "./liste";

const exemples = (id: string): Fiche[] => {
  const m = moduleParId(id);
  return m.exemples.map((e, i) => ({
    ...recalculer(m, { ...e }),
    id: `ex-${id}-${i + 1}`,
    op_uuid: `op-${i}`,
    version_enregistrement: 1,
    cree_le: "2026-01-01T00:00:00.000Z",
    modifie_le: `2026-01-0${i + 1}T00:00:00.000Z`,
    est_exemple: true,
    est_formation: false,
  }));
};

const criteres = { recherche: "", filtreStatut: FILTRE_TOUS, triColonne: null, triSens: "asc" as const };

describe("listeVisible", () => {
  it("finds accented text and system members, case and accents ignored", () => {
    const m = moduleParId("module2");
    const fiches = exemples("module2");
    const trouve = (recherche: string) =>
      listeVisible(m, fiches, { ...criteres, recherche }).map((f) => f.id);
    expect(trouve("echo")).toEqual(["ex-module2-2"]);
    expect(trouve("  ÉCHOGRAPHIE t2 ")).toEqual(["ex-module2-2"]);
    expect(trouve("ex-module2-3")).toEqual(["ex-module2-3"]);
    expect(trouve("")).toHaveLength(3);
    expect(trouve("introuvable")).toEqual([]);
  });

  it("keeps the exact status only", () => {
    const m = moduleParId("module1");
    const r = listeVisible(m, exemples("module1"), { ...criteres, filtreStatut: "Planifiée" });
    expect(r.map((f) => f.numero_cpn)).toEqual(["CPN-OVL-003"]);
  });

  it.each([
    ["module2", "montant_total", "asc", [6000, 15000, 20000]],
    ["module2", "montant_total", "desc", [20000, 15000, 6000]],
    ["module1", "date_consultation", "asc", ["12/10/2026", "16/11/2026", "14/12/2026"]],
    ["module1", "date_consultation", "desc", ["14/12/2026", "16/11/2026", "12/10/2026"]],
    ["module4", "statut", "asc", ["À acheter", "Acheté", "Dans la valise"]],
  ] as const)("%s by %s %s", (id, colonne, sens, attendu) => {
    const r = listeVisible(moduleParId(id), exemples(id), {
      ...criteres,
      triColonne: colonne,
      triSens: sens,
    });
    expect(r.map((f) => f[colonne])).toEqual(attendu);
  });

  it("sorts numbers with empty as 0 and keeps the load order between equals", () => {
    const m = moduleParId("module2");
    const base = exemples("module2");
    const fiches = ordonnerParModification([
      { ...base[0]!, id: "a", montant_total: "", modifie_le: "2026-02-01" },
      { ...base[0]!, id: "b", montant_total: 0, modifie_le: "2026-03-01" },
      { ...base[0]!, id: "c", montant_total: -5, modifie_le: "2026-01-01" },
    ]);
    const r = listeVisible(m, fiches, { ...criteres, triColonne: "montant_total", triSens: "asc" });
    expect(r.map((f) => f.id)).toEqual(["c", "b", "a"]);
  });

  it("toggles the direction on the same header and starts ascending on another", () => {
    expect(triApresClic("date_examen", "asc", "date_examen")).toEqual({
      triColonne: "date_examen",
      triSens: "desc",
    });
    expect(triApresClic("date_examen", "desc", "date_examen").triSens).toBe("asc");
    expect(triApresClic("date_examen", "desc", "laboratoire")).toEqual({
      triColonne: "laboratoire",
      triSens: "asc",
    });
  });
});

describe("remembered list state", () => {
  it("starts from the default sort, status included, and remembers per module", () => {
    expect(etatListeMemorise(moduleParId("module4"))).toMatchObject({ triColonne: "statut", triSens: "asc" });
    expect(etatListeMemorise(moduleParId("module2"))).toMatchObject({
      recherche: "",
      filtreStatut: "TOUS",
      triColonne: "date_examen",
      triSens: "desc",
    });
    const etat = {
      recherche: "echo",
      filtreStatut: "Prescrit",
      triColonne: null,
      triSens: "asc" as const,
      scrollY: 120,
    };
    memoriserEtatListe("module2", etat);
    expect(etatListeMemorise(moduleParId("module2"))).toEqual(etat);
    expect(etatListeMemorise(moduleParId("module3")).recherche).toBe("");
  });
});

describe("indicators and the count line", () => {
  const m = moduleParId("module1");
  it("count only real records when one is visible, the examples otherwise", () => {
    const ex = exemples("module1");
    const reelle: Fiche = { ...ex[0]!, id: "r1", est_exemple: false, montant_verse: 1000 };
    const avecReelle = indicateursVisibles(m, [...ex, reelle]);
    expect(avecReelle.map((i) => i.valeur)).toEqual([1000, 0, 0, 1]);
    expect(indicateursVisibles(m, ex).map((i) => i.valeur)).toEqual([10000, 6500, 1, 3]);
  });

  it.each([
    [[], true, "0 élément"],
    [["ex"], true, "1 élément (exemples)"],
    [["ex", "reel"], true, "2 éléments"],
    [["ex", "ex"], false, "2 éléments (exemples) · Lecture seule"],
    [[], false, "0 élément · Lecture seule"],
  ])("%j (écriture %s) → %j", (sortes, peutEcrire, texte) => {
    const fiches = sortes.map((s, i) => ({ id: String(i), est_exemple: s === "ex" }) as Fiche);
    expect(ligneCompte(fiches, peutEcrire)).toBe(texte);
  });
});

describe("couleurStatut", () => {
  it.each([
    ["Planifiée", "orange"],
    ["Payée", "vert"],
    ["Validée", "vert"],
    ["Réalisée", "bleu"],
    ["Prescrit", "bleu"],
    ["Réserve sécurisée", "bleu"],
    ["En attente", "orange"],
    ["Annulée", "rouge"],
    ["Archivé", "gris"],
    ["Actif en retard", "vert"],
    ["", "bleu"],
  ])("%j → %s", (statut, couleur) => {
    expect(couleurStatut(statut)).toBe(couleur);
  });
});

describe("libelleFiche", () => {
  it.each([
    ["module1", "CPN-OVL-001"],
    ["module2", "EXM-OVL-001"],
    ["module3", "ALR-OVL-001"],
    ["module4", "Kit accouchement stérile (gants, compresses, clamp, coton, alcool)"],
    ["module5", "MAT-OVL-001"],
  ])("%s → %s", (id, libelle) => {
    expect(libelleFiche(exemples(id)[0]!)).toBe(libelle);
  });

  it("falls back to the id", () => {
    expect(libelleFiche({ id: "x1", code_article: "" } as unknown as Fiche)).toBe("x1");
  });
});

describe("phone totals and selection", () => {
  it("sums numbers only, to 2 decimals", () => {
    const fiches = [{ m: 10.105 }, { m: "5" }, { m: "n/a" }, { m: "" }, {}, { m: 0.2 }] as unknown as Fiche[];
    expect(totalColonne(fiches, "m")).toBe(15.31);
  });

  it("checks every visible record, then clears", () => {
    const visibles = [{ id: "a" }, { id: "b" }] as Fiche[];
    const une = basculerToutSelectionner(visibles, new Set(["z"]));
    expect([...une].sort()).toEqual(["a", "b", "z"]);
    expect(basculerToutSelectionner(visibles, une).size).toBe(0);
  });

  it("checks and unchecks one record without touching the given set", () => {
    const avant = new Set(["a"]);
    expect([...basculerSelection(avant, "b")].sort()).toEqual(["a", "b"]);
    expect([...basculerSelection(avant, "a")]).toEqual([]);
    expect([...avant]).toEqual(["a"]);
  });

  it("drops the checked records that left the list, and keeps the same set when none did", () => {
    const fiches = [{ id: "a" }, { id: "b" }] as Fiche[];
    const avant = new Set(["a", "b"]);
    expect(selectionParmi(avant, fiches)).toBe(avant);
    expect([...selectionParmi(new Set(["a", "x"]), fiches)]).toEqual(["a"]);
    const vide = new Set<string>();
    expect(selectionParmi(vide, [])).toBe(vide);
  });
});

describe("layout target as shown", () => {
  const visibles = [{ id: "a" }, { id: "b" }] as Fiche[];
  it.each([
    ["no target", null, null],
    ["header cell, no row number", { ligne: null, colonne: "c" }, { ligne: null, colonne: "c" }],
    ["shown record, counted from 1", { ligne: "b", colonne: "c" }, { ligne: "b", colonne: "c", position: 2 }],
    ["record filtered out", { ligne: "z", colonne: "c" }, null],
  ] as const)("%s", (_, cible, attendu) => {
    expect(cibleVisible(cible, visibles)).toEqual(attendu);
  });
});
