import { describe, expect, it } from "vitest";
import { dateDuJour, numeroFiche } from "./formules";
import {
  MODULES,
  moduleParId,
  moduleParTable,
  recalculer,
  valeursIndicateurs,
  valeursNouvelleFiche,
} from "./modules";
import type { DefinitionModule, Valeurs } from "./types";

const mod = (id: string): DefinitionModule => moduleParId(id);
const exemplesCalcules = (m: DefinitionModule): Valeurs[] => m.exemples.map((e) => recalculer(m, e));
const valeurs = (m: DefinitionModule, fiches: readonly Valeurs[]): number[] =>
  valeursIndicateurs(m, fiches).map((i) => i.valeur);

describe("module list", () => {
  it("holds the five modules in order with their tables", () => {
    expect(MODULES.map((m) => [m.id, m.table])).toEqual([
      ["module1", "consultations_prenatales_ovl"],
      ["module2", "examens_echographies_ovl"],
      ["module3", "soins_alertes_prenatales_ovl"],
      ["module4", "valise_maternite_bebe_ovl"],
      ["module5", "budget_maternite_contacts_ovl"],
    ]);
  });

  it.each([
    ["module3", "module3"],
    ["module9", "module1"],
    ["", "module1"],
    [undefined, "module1"],
  ])("id %s selects %s", (id, attendu) => {
    expect(moduleParId(id).id).toBe(attendu);
  });

  it("finds a module by its table and nothing for another store", () => {
    expect(moduleParTable("valise_maternite_bebe_ovl")?.id).toBe("module4");
    expect(moduleParTable("journal")).toBeUndefined();
  });

  describe.each(MODULES.map((m) => [m.id, m] as const))("%s is well formed", (_id, m) => {
    const cles = m.champs.map((c) => c.cle);
    it("has six columns that are field keys, and a sort column that is a field key", () => {
      expect(m.colonnes).toHaveLength(6);
      for (const c of m.colonnes) expect(cles).toContain(c);
      expect(cles).toContain(m.triDefaut.colonne);
    });
    it("has one status field and ends with the observations text area", () => {
      const statuts = m.champs.filter((c) => c.type === "statut");
      expect(statuts.map((c) => [c.cle, c.libelle])).toEqual([["statut", "Statut"]]);
      expect(m.champs.at(-1)).toMatchObject({ cle: "observations", type: "textarea" });
    });
    it("computes amounts only, under keys naming a total or a remainder", () => {
      for (const c of m.champs.filter((c) => c.type === "calcule")) {
        expect(c.cle).toMatch(/total|reste/);
        expect(c.calcule).toBeTypeOf("function");
      }
    });
    it("has three examples whose choices are allowed options and without computed values", () => {
      expect(m.exemples).toHaveLength(3);
      for (const ex of m.exemples) {
        for (const c of m.champs) {
          if (c.type === "calcule") expect(ex).not.toHaveProperty(c.cle);
          else expect(ex).toHaveProperty(c.cle);
          if (c.options) expect(c.options).toContain(ex[c.cle]);
        }
      }
    });
    it("stands for one signable A4 document and has no parameters", () => {
      expect(m.documents).toHaveLength(1);
      expect(m.documents[0]).toMatchObject({ format: "A4", signable: true });
      expect(m.parametres).toEqual([]);
    });
  });
});

describe("computed fields of the examples", () => {
  it.each([
    ["module1", "reste_a_payer", [0, 0, 6500]],
    ["module2", "montant_total", [15000, 20000, 6000]],
    ["module2", "reste_a_payer", [0, 0, 6000]],
    ["module3", "montant_total", [1500, 2500, 1000]],
    ["module4", "montant_total", [18000, 28000, 22000]],
    ["module4", "reste_a_payer", [0, 0, 22000]],
  ])("%s %s", (id, cle, attendus) => {
    expect(exemplesCalcules(mod(id)).map((e) => e[cle])).toEqual(attendus);
  });
});

describe("recalculer", () => {
  it.each([
    [
      "overpayment leaves no negative remainder",
      "module1",
      { montant_attendu: 5000, montant_verse: 8000 },
      { reste_a_payer: 0 },
    ],
    ["partial payment", "module1", { montant_attendu: 5000, montant_verse: 1200 }, { reste_a_payer: 3800 }],
    [
      "empty amounts count as 0",
      "module1",
      { montant_attendu: "", montant_verse: undefined },
      { reste_a_payer: 0 },
    ],
    [
      "non-numeric text counts as 0",
      "module1",
      { montant_attendu: "cinq", montant_verse: 0 },
      { reste_a_payer: 0 },
    ],
    [
      "numeric text is read as a number",
      "module3",
      { quantite: "2", prix_unitaire: "750" },
      { montant_total: 1500 },
    ],
    [
      "negative product gives 0",
      "module2",
      { quantite: -2, prix_unitaire: 5000, montant_verse: 0 },
      { montant_total: 0, reste_a_payer: 0 },
    ],
    [
      "empty quantity gives 0",
      "module4",
      { quantite: "", prix_unitaire: 5000, montant_verse: 0 },
      { montant_total: 0, reste_a_payer: 0 },
    ],
    [
      "remainder uses the total computed before it",
      "module4",
      { quantite: 3, prix_unitaire: 1000, montant_verse: 500 },
      { montant_total: 3000, reste_a_payer: 2500 },
    ],
    [
      "payment above a negative total",
      "module2",
      { quantite: 1, prix_unitaire: -100, montant_verse: 50 },
      { montant_total: 0, reste_a_payer: 0 },
    ],
  ])("%s", (_cas, id, donnees, attendu) => {
    const resultat = recalculer(mod(id), donnees as Valeurs);
    expect(resultat).toMatchObject(attendu);
    expect(resultat).not.toBe(donnees);
  });

  it("leaves module5, which has no computed field, unchanged", () => {
    const v = { montant_mvt: 10 };
    expect(recalculer(mod("module5"), v)).toEqual(v);
  });
});

describe("indicators", () => {
  it.each([
    ["module1", [10000, 6500, 1, 3]],
    ["module2", [41000, 6000, 1, 3]],
    ["module3", [5000, 2, 3]],
    ["module4", [68000, 22000, 1, 3]],
    ["module5", [170000, 25000, 145000, 2]],
  ])("%s with its three examples", (id, attendus) => {
    const m = mod(id);
    expect(valeurs(m, exemplesCalcules(m))).toEqual(attendus);
  });

  it("labels the indicators and flags the amounts", () => {
    expect(valeursIndicateurs(mod("module5"), []).map((i) => [i.libelle, i.estMontant])).toEqual([
      ["Total entrées", true],
      ["Total sorties", true],
      ["Solde net", true],
      ["Budget & Urgences (Réserve sécurisée)", false],
    ]);
    expect(valeursIndicateurs(mod("module3"), []).map((i) => i.libelle)).toEqual([
      "Total coût soins",
      "Soins & Alertes (À faire)",
      "Total soins & alertes",
    ]);
  });

  it.each([
    [
      "a cancelled record counts in no sum but in the total count",
      "module1",
      [
        { montant_verse: 100, reste_a_payer: 50, statut: "Annulée" },
        { montant_verse: 10, reste_a_payer: 5, statut: "Planifiée" },
      ],
      [10, 5, 1, 2],
    ],
    [
      "status counts are exact",
      "module2",
      [{ statut: "prescrit" }, { statut: "Prescrit " }, { statut: "Prescrit" }],
      [0, 0, 1, 3],
    ],
    [
      "empty and missing amounts read as 0",
      "module3",
      [{ montant_total: "" }, {}, { montant_total: 7 }],
      [7, 0, 3],
    ],
    [
      "a non-numeric amount makes the sum not a number",
      "module4",
      [{ montant_total: "abc" }, { montant_total: 7 }],
      [NaN, 0, 0, 2],
    ],
    [
      "module5 splits incoming and outgoing movements",
      "module5",
      [
        { type_mouvement: "Entrée", montant_mvt: 1000, statut: "Payée" },
        { type_mouvement: "Sortie", montant_mvt: 300, statut: "Payée" },
        { type_mouvement: "", montant_mvt: 50, statut: "Prévu" },
        { type_mouvement: "ENTREE", montant_mvt: 5, statut: "Réserve sécurisée" },
        { type_mouvement: "Entrée", montant_mvt: 999, statut: "Annulée" },
      ],
      [1005, 350, 655, 1],
    ],
  ])("%s", (_cas, id, fiches, attendus) => {
    expect(valeurs(mod(id), fiches as Valeurs[])).toEqual(attendus);
  });
});

describe("new record values", () => {
  // 2026-03-05 local time; the instant's last four digits are 4321.
  const maintenant = new Date(2026, 2, 5, 10, 30, 0);
  maintenant.setTime(Math.floor(maintenant.getTime() / 10000) * 10000 + 4321);

  it("opens a module1 record with its number, today, the first month and the first status", () => {
    expect(valeursNouvelleFiche(mod("module1"), maintenant)).toEqual({
      numero_cpn: "CON-2026-4321",
      date_consultation: "05/03/2026",
      mois_grossesse: "Mois 1–2 (Début)",
      etablissement: "",
      praticien: "",
      constantes_mesures: "",
      montant_attendu: "",
      montant_verse: "",
      reste_a_payer: "",
      statut: "Planifiée",
      observations: "",
    });
  });

  it.each([
    ["module2", "code_examen", "EXA"],
    ["module3", "code_suivi", "SOI"],
    ["module4", "code_article", "ART"],
    ["module5", "numero_piece", "CAI"],
  ])("%s numbers its records with prefix %s", (id, cle, prefixe) => {
    expect(valeursNouvelleFiche(mod(id), maintenant)[cle]).toBe(`${prefixe}-2026-4321`);
  });

  it.each([
    [Date.UTC(2026, 0, 1, 12, 0, 0, 42), "0042"],
    [Date.UTC(2026, 0, 1, 12, 0, 9, 999), "9999"],
    [Date.UTC(2026, 0, 1, 12, 0, 10, 0), "0000"],
  ])("the number keeps the last four digits of %i ms", (ms, fin) => {
    expect(numeroFiche("CON")(new Date(ms)).slice(-4)).toBe(fin);
  });

  it("writes the date with two-digit day and month", () => {
    expect(dateDuJour(new Date(2027, 0, 9))).toBe("09/01/2027");
  });
});
