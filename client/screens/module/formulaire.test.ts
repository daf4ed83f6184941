import { describe, expect, it } from "vitest";
import { moduleParId } from "../../modules/modules";
import { fichesDuMode } from "../../modules/selection";
import type { Fiche } from "../../modules/types";
import {
  cleBrouillon,
  ecrireBrouillon,
  erreursRestantes,
  lireBrouillon,
  premierChampEnErreur,
  titreVue,
  validerFormulaire,
  valeursAEnregistrer,
  valeursEdition,
  valeursNouveauFormulaire,
} from "./formulaire";

class Memoire {
  m = new Map<string, string>();
  getItem = (c: string) => this.m.get(c) ?? null;
  setItem = (c: string, v: string) => void this.m.set(c, v);
  removeItem = (c: string) => void this.m.delete(c);
}

const m2 = moduleParId("module2");
const maintenant = new Date(2026, 10, 20, 10, 0, 0);

describe("new record and drafts", () => {
  it("starts from automatic values, today, first options, computed fields", () => {
    const v = valeursNouveauFormulaire(m2, null, maintenant);
    expect(v).toMatchObject({
      date_examen: "20/11/2026",
      type_examen: "Échographie T1 (datation)",
      statut: "Prescrit",
      quantite: "",
      montant_total: 0,
    });
    expect(String(v.code_examen)).toMatch(/^EXA-2026-\d{4}$/);
  });

  it("restores a draft and fills only its empty fields", () => {
    const stockage = new Memoire();
    const cle = cleBrouillon("module2", false);
    expect(cle).toBe("maveko-draft-module2-op");
    expect(cleBrouillon("module2", true)).toBe("maveko-draft-module2-form");
    ecrireBrouillon(stockage, cle, {
      laboratoire: "Labo X",
      quantite: 2,
      prix_unitaire: 5000,
      date_examen: "",
    });
    const v = valeursNouveauFormulaire(m2, lireBrouillon(stockage, cle), maintenant);
    expect(v).toMatchObject({
      laboratoire: "Labo X",
      quantite: 2,
      date_examen: "20/11/2026",
      montant_total: 10000,
    });
  });

  it("treats unreadable storage as no draft", () => {
    const casse = {
      getItem: () => {
        throw new Error("refusé");
      },
      setItem: () => {
        throw new Error("plein");
      },
      removeItem: () => undefined,
    };
    expect(lireBrouillon(casse, "k")).toBeNull();
    expect(() => ecrireBrouillon(casse, "k", {})).not.toThrow();
    const s = new Memoire();
    s.setItem("k", "[1,2]");
    expect(lireBrouillon(s, "k")).toBeNull();
    s.setItem("k", "{pas du json");
    expect(lireBrouillon(s, "k")).toBeNull();
  });
});

describe("validerFormulaire", () => {
  const valide = {
    ...valeursNouveauFormulaire(m2, null, maintenant),
    laboratoire: "Labo",
    quantite: 1,
    prix_unitaire: 0,
    montant_verse: 0,
  };
  it.each([
    [{}, {}],
    [{ prix_unitaire: "" }, { prix_unitaire: "Le champ « Tarif acte » est obligatoire." }],
    [{ laboratoire: "   " }, { laboratoire: "Le champ « Centre / Labo » est obligatoire." }],
    [{ montant_verse: -5 }, { montant_verse: "Le champ « Payé » ne peut pas être négatif." }],
    [{ quantite: -1 }, { quantite: "Le champ « Nb actes » ne peut pas être négatif." }],
    [{ quantite: "1,5" }, { quantite: "Le champ « Nb actes » attend un nombre entier." }],
    [{ quantite: "2.0" }, { quantite: "Le champ « Nb actes » attend un nombre entier." }],
    [
      { prix_unitaire: "12,5" },
      { prix_unitaire: "Le champ « Tarif acte » attend un montant entier, sans virgule ni point." },
    ],
    [{ montant_verse: "-4 000" }, { montant_verse: "Le champ « Payé » ne peut pas être négatif." }],
    [{ montant_verse: "4 000", quantite: 3 }, {}],
    [{ date_examen: "20/11/26" }, { date_examen: "Format attendu : JJ/MM/AAAA (ex. 20/11/2026)." }],
    [{ date_examen: "" }, { date_examen: "Le champ « Date examen » est obligatoire." }],
    [{ date_examen: "31/02/2026" }, { date_examen: "La date 31/02/2026 n'existe pas dans le calendrier." }],
  ])("%j → %j", (changement, erreurs) => {
    expect(validerFormulaire(m2, { ...valide, ...changement })).toEqual(erreurs);
  });
});

describe("errors after a refused save", () => {
  const refusees = {
    ...valeursNouveauFormulaire(m2, null, maintenant),
    date_examen: "31/02/2026",
    laboratoire: "",
    quantite: -1,
    prix_unitaire: 0,
    montant_verse: 0,
  };
  const erreurs = validerFormulaire(m2, refusees);

  it("finds the first field in error in the form's order", () => {
    expect(Object.keys(erreurs).sort()).toEqual(["date_examen", "laboratoire", "quantite"]);
    expect(premierChampEnErreur(m2, erreurs)).toBe("date_examen");
    expect(premierChampEnErreur(m2, { quantite: "x", laboratoire: "y" })).toBe("laboratoire");
    expect(premierChampEnErreur(m2, {})).toBeUndefined();
  });

  it.each([
    ["a field made right loses its error", { laboratoire: "Labo" }, ["date_examen", "quantite"]],
    [
      "a field still wrong keeps it",
      { laboratoire: "  ", quantite: -3 },
      ["date_examen", "laboratoire", "quantite"],
    ],
    ["a date completed loses it", { date_examen: "28/02/2026" }, ["laboratoire", "quantite"]],
    [
      "another field's error never appears",
      { montant_verse: -1, laboratoire: "L" },
      ["date_examen", "quantite"],
    ],
  ])("%s", (_, changement, restent) => {
    const r = erreursRestantes(m2, { ...refusees, ...changement }, erreurs);
    expect(Object.keys(r).sort()).toEqual(restent);
    for (const cle of restent) expect(r[cle]).toBe(erreurs[cle]);
  });

  it("gives back the same object when nothing went", () => {
    expect(erreursRestantes(m2, { ...refusees, resultat_synthese: "x" }, erreurs)).toBe(erreurs);
  });
});

describe("editing and titles", () => {
  const fiche = {
    id: "ex-module2-1",
    op_uuid: "op",
    version_enregistrement: 3,
    cree_le: "2026-01-01T00:00:00.000Z",
    modifie_le: "2026-01-01T00:00:00.000Z",
    est_exemple: true,
    est_formation: false,
    code_examen: "EXM-OVL-001",
    quantite: 2,
    prix_unitaire: 1000,
  } as Fiche;

  it("edits the fields and the id only, and saves an example as an ordinary record", () => {
    const v = valeursEdition(m2, fiche);
    expect(v).not.toHaveProperty("op_uuid");
    expect(v).toMatchObject({ id: "ex-module2-1", laboratoire: "", montant_total: 2000 });
    const aSauver = valeursAEnregistrer(m2, { ...v, quantite: 3 }, "ex-module2-1");
    expect(aSauver).toMatchObject({ id: "ex-module2-1", est_exemple: false, montant_total: 3000 });
    expect(valeursAEnregistrer(m2, { id: "x" }, null)).not.toHaveProperty("id");
  });

  it.each([
    ["liste", false, m2.nom],
    ["formulaire", true, "Modifier — Examen prénatal"],
    ["formulaire", false, "Nouveau — Examen prénatal"],
    ["fiche", false, "Fiche — Examen prénatal"],
  ] as const)("%s", (vue, edition, titre) => {
    expect(titreVue(m2, vue, edition)).toBe(titre);
  });

  it("keeps one mode of records", () => {
    const fiches = [
      { id: "a", est_formation: true },
      { id: "b", est_formation: false },
      { id: "c" },
    ] as Fiche[];
    expect(fichesDuMode(fiches, true).map((f) => f.id)).toEqual(["a"]);
    expect(fichesDuMode(fiches, false).map((f) => f.id)).toEqual(["b", "c"]);
  });
});
