import { describe, expect, it } from "vitest";
import {
  anneesCalendrier,
  aujourdhui,
  cleTriDate,
  decaleAnnee,
  grilleMois,
  isoVersFrancais,
  masquerDate,
  moisAffiche,
  segmentSousCurseur,
  verifierDate,
  verifierDateProgressive,
} from "./dates";

const FORMAT = "Format attendu : JJ/MM/AAAA (ex. 20/11/2026).";
const MOIS = "Le mois doit être compris entre 01 et 12.";
const ANNEE = "L'année doit être comprise entre 1900 et 2100.";
const JOUR = "Le jour doit être compris entre 01 et 31.";
const OBLIGATOIRE = "La date est obligatoire (format JJ/MM/AAAA).";

describe("verifierDate", () => {
  it.each([
    ["20/11/2026", undefined, "2026-11-20"],
    [" 29/02/2028 ", undefined, "2028-02-29"],
    ["29/02/2000", undefined, "2000-02-29"],
    ["29/02/1900", "La date 29/02/1900 n'existe pas dans le calendrier.", undefined],
    ["29/02/2027", "La date 29/02/2027 n'existe pas dans le calendrier.", undefined],
    ["31/02/2026", "La date 31/02/2026 n'existe pas dans le calendrier.", undefined],
    ["31/04/2026", "La date 31/04/2026 n'existe pas dans le calendrier.", undefined],
    ["00/05/2026", "La date 00/05/2026 n'existe pas dans le calendrier.", undefined],
    ["15/13/2026", MOIS, undefined],
    ["15/00/1800", MOIS, undefined],
    ["15/12/1899", ANNEE, undefined],
    ["01/01/2101", ANNEE, undefined],
    ["20/11/26", FORMAT, undefined],
    ["2026-11-20", FORMAT, undefined],
    ["20-11-2026", FORMAT, undefined],
    ["", FORMAT, undefined],
  ])("%j", (texte, message, iso) => {
    const r = verifierDate(texte);
    expect(r.valide).toBe(message === undefined);
    expect(r.erreur).toBe(message);
    expect(r.iso).toBe(iso);
  });
});

describe("verifierDateProgressive", () => {
  it.each([
    ["", false, undefined],
    ["  ", true, OBLIGATOIRE],
    ["2", false, undefined],
    ["32", false, JOUR],
    ["00", false, JOUR],
    ["20/1", false, undefined],
    ["20/13", false, MOIS],
    ["20/00", false, MOIS],
    ["20/11/26", false, undefined],
    ["31/02/2026", false, "La date 31/02/2026 n'existe pas dans le calendrier."],
    ["15/12/1899", false, ANNEE],
    ["20/11/2026", true, undefined],
  ])("%j (obligatoire %s)", (texte, obligatoire, message) => {
    expect(verifierDateProgressive(texte, obligatoire).erreur).toBe(message);
  });
});

describe("masquerDate", () => {
  it("shows each digit of 20112026 as it is typed and drops a ninth", () => {
    let texte = "";
    const vus: string[] = [];
    for (const c of "201120269") {
      texte = masquerDate(texte + c);
      vus.push(texte);
    }
    expect(vus).toEqual([
      "2",
      "20",
      "20/1",
      "20/11",
      "20/11/2",
      "20/11/20",
      "20/11/202",
      "20/11/2026",
      "20/11/2026",
    ]);
  });

  it.each([
    ["2026-11-20", "20/11/2026"],
    [" 2026-11-20T10:00:00Z", "20/11/2026"],
    ["20.11.2026", "20/11/2026"],
    ["ab", ""],
    ["20/", "20"],
  ])("%j → %j", (entree, sortie) => {
    expect(masquerDate(entree)).toBe(sortie);
  });
});

describe("isoVersFrancais", () => {
  it.each([
    ["2026-11-20", "20/11/2026"],
    ["2026-03-05T08:30:00.000Z", "05/03/2026"],
    ["20/11/2026", "20/11/2026"],
    ["texte", "texte"],
  ])("%j → %j", (entree, sortie) => {
    expect(isoVersFrancais(entree)).toBe(sortie);
  });
});

describe("calendar helpers", () => {
  it("gives today as local JJ/MM/AAAA", () => {
    expect(aujourdhui(new Date(2026, 0, 5, 23, 59))).toBe("05/01/2026");
  });

  it("selects day, month or year under the caret", () => {
    expect([0, 2, 3, 5, 6, 10].map(segmentSousCurseur)).toEqual([
      { debut: 0, fin: 2 },
      { debut: 0, fin: 2 },
      { debut: 3, fin: 5 },
      { debut: 3, fin: 5 },
      { debut: 6, fin: 10 },
      { debut: 6, fin: 10 },
    ]);
  });

  it("opens on the field's month, even before 1920, else on today's", () => {
    const maintenant = new Date(2026, 10, 20);
    expect(moisAffiche("05/03/1910", maintenant)).toEqual({ mois: 3, annee: 1910 });
    expect(moisAffiche("31/02/2026", maintenant)).toEqual({ mois: 11, annee: 2026 });
    expect(anneesCalendrier(1910)[0]).toBe(1910);
    expect(anneesCalendrier(2000)).toHaveLength(131);
  });

  it("starts weeks on Monday", () => {
    // 1 November 2026 is a Sunday, 1 June 2026 a Monday.
    const novembre = grilleMois(2026, 11);
    expect(novembre.slice(0, 7)).toEqual([null, null, null, null, null, null, 1]);
    expect(novembre.at(-1)).toBe(30);
    expect(grilleMois(2026, 6)[0]).toBe(1);
    expect(grilleMois(2028, 2).filter((c) => c !== null)).toHaveLength(29);
  });

  it("keeps decade steps inside 1920..2050", () => {
    expect([decaleAnnee(1925, -10), decaleAnnee(2045, 10), decaleAnnee(2000, 10)]).toEqual([
      1920, 2050, 2010,
    ]);
  });

  it("sorts dates by year, month, day", () => {
    const dates = ["14/12/2026", "12/10/2026", "16/11/2026"];
    expect([...dates].sort((a, b) => cleTriDate(a).localeCompare(cleTriDate(b)))).toEqual([
      "12/10/2026",
      "16/11/2026",
      "14/12/2026",
    ]);
  });
});
