import { describe, expect, it } from "vitest";
import { definitionDocument } from "../documents/definition-pdf";
import { pageImpression } from "../documents/page-impression";
import { construireContenu, lireContenuSauvegarde } from "../exchange/sauvegarde";
import { MODULES, recalculer } from "../modules/modules";
import { ficheEssai } from "../db/fiche-essai";
import type { Fiche } from "../modules/types";
import { formaterMontant } from "../settings/montants";
import { lireStructure } from "../settings/profil";
import { verifierDate } from "../lib/dates";
import { demandePlan, evenementsAgenda, fichierAgenda, uidFiche, UID_DPA } from "./exports";
import { calendrierIcs, echapperTexte, plierLigne } from "./ics";
import { decalerDate, jourDepuisTexte, texteDepuisJour } from "./jours";
import {
  avecReglagesGrossesse,
  bornesTerme,
  dpaDepuisDdr,
  lireReglagesGrossesse,
  MEMBRE_SUIVI,
  MESSAGE_OBJECTIF,
  reglagesDepuisSaisie,
} from "./reglages";
import {
  calculerSuivi,
  calculerTerme,
  contientTelephone,
  MESSAGE_TERME_DEPASSE,
  fenetreContact,
  MOIS_GROSSESSE,
  SEMAINES_CONTACTS,
  type EtatContact,
} from "./suivi";

const jour = (t: string): number => {
  const j = jourDepuisTexte(t);
  if (j === null) throw new Error(`date invalide ${t}`);
  return j;
};

/** The example records of every module as stored: computed fields filled, flagged as examples. */
function exemples(): Record<string, Fiche[]> {
  const tables: Record<string, Fiche[]> = {};
  for (const m of MODULES) {
    tables[m.table] = m.exemples.map(
      (v, i) =>
        ({
          ...recalculer(m, v),
          id: `${m.id}-ex-${i + 1}`,
          op_uuid: "x",
          version_enregistrement: 1,
          cree_le: "",
          modifie_le: "",
          est_exemple: true,
          est_formation: false,
        }) as Fiche,
    );
  }
  return tables;
}

const fiche = ficheEssai;

describe("day arithmetic", () => {
  it.each([
    ["31/12/2026", 1, "01/01/2027"],
    ["01/01/2027", -1, "31/12/2026"],
    ["28/02/2028", 1, "29/02/2028"],
    ["28/02/2027", 1, "01/03/2027"],
    ["29/02/2028", 365, "28/02/2029"],
    ["01/03/2100", -1, "28/02/2100"],
    ["29/02/2000", 0, "29/02/2000"],
  ])("%s %+d days is %s", (depart, n, attendu) => {
    expect(decalerDate(depart, n)).toBe(attendu);
  });

  it.each(["29/02/2027", "31/04/2026", "00/01/2026", "12/13/2026", "1/1/2026", "01/01/1899", "", 20260101])(
    "%s is not a date",
    (t) => {
      expect(jourDepuisTexte(t)).toBeNull();
    },
  );

  it.each([
    ["21/06/2026", "28/03/2027"],
    // Across February of a leap year the DPA lands a day earlier in March.
    ["01/06/2027", "07/03/2028"],
    ["01/06/2026", "08/03/2027"],
    ["15/05/2027", "19/02/2028"],
    ["10/05/2028", "14/02/2029"],
  ])("DDR %s gives DPA %s", (ddr, dpa) => {
    expect(dpaDepuisDdr(ddr)).toBe(dpa);
    expect(texteDepuisJour(jour(ddr) + 280)).toBe(dpa);
  });
});

describe("term", () => {
  const DPA = "28/03/2027"; // DDR 21/06/2026
  it.each([
    ["21/06/2026", "0 SA + 0 j", "Mois 1–2 (Début)", 1, 280],
    ["10/09/2026", "11 SA + 4 j", "Mois 3 (T1)", 1, 199],
    ["22/11/2026", "22 SA + 0 j", "Mois 5 (T2)", 2, 126],
    ["16/12/2026", "25 SA + 3 j", "Mois 6 (T2)", 2, 102],
    ["03/01/2027", "28 SA + 0 j", "Mois 7 (T3)", 3, 84],
    ["28/03/2027", "40 SA + 0 j", "Mois 9 — Terme", 3, 0],
    ["02/04/2027", "40 SA + 5 j", "Mois 9 — Terme", 3, -5],
    // Before the last period: nothing has gone by yet.
    ["01/06/2026", "0 SA + 0 j", "Mois 1–2 (Début)", 1, 300],
  ])("on %s: %s, %s, T%d, %d days left", (aujourdhui, sa, mois, trimestre, restants) => {
    const t = calculerTerme(DPA, jour(aujourdhui));
    expect(t).toMatchObject({ texte: sa, mois, trimestre, joursRestants: restants, ddr: "21/06/2026" });
    expect(t!.progression).toBeGreaterThanOrEqual(0);
    expect(t!.progression).toBeLessThanOrEqual(1);
  });

  it("names every month as module 1 does, and the trimesters follow its labels", () => {
    const options = MODULES[0]!.champs.find((c) => c.cle === "mois_grossesse")!.options!;
    expect(MOIS_GROSSESSE.map((m) => m.mois)).toEqual(options);
    for (const m of MOIS_GROSSESSE) {
      const t = /T(\d)/.exec(m.mois);
      if (t) expect(m.trimestre).toBe(Number(t[1]));
    }
  });

  it("matches the module 1 examples' months with the DPA of the module 2 example", () => {
    for (const ex of MODULES[0]!.exemples) {
      expect(calculerTerme(DPA, jour(ex.date_consultation as string))!.mois).toBe(ex.mois_grossesse);
    }
  });

  it.each([undefined, "", "31/02/2027", "2027-03-28"])("no term without a valid DPA (%s)", (dpa) => {
    expect(calculerTerme(dpa, jour("01/01/2027"))).toBeNull();
  });
});

describe("contact windows", () => {
  it("runs from the week after the previous contact's to the contact's own, the last one open", () => {
    expect(SEMAINES_CONTACTS.map((_, i) => fenetreContact(i))).toEqual([
      { debutSA: 0, finSA: 12 },
      { debutSA: 13, finSA: 20 },
      { debutSA: 21, finSA: 26 },
      { debutSA: 27, finSA: 30 },
      { debutSA: 31, finSA: 34 },
      { debutSA: 35, finSA: 36 },
      { debutSA: 37, finSA: 38 },
      { debutSA: 39, finSA: Number.POSITIVE_INFINITY },
    ]);
  });

  const cpn = (id: string, date: string, statut: string) =>
    fiche(id, { numero_cpn: id, date_consultation: date, statut, etablissement: `Centre ${id}` });

  it.each<[string, Fiche[], string, EtatContact[]]>([
    [
      "nothing recorded, at 25 SA",
      [],
      "16/12/2026",
      ["en_retard", "en_retard", "a_venir", "a_venir", "a_venir", "a_venir", "a_venir", "a_venir"],
    ],
    [
      "the last day of a window belongs to it, the next day to the next one",
      [cpn("a", "19/09/2026", "Réalisée"), cpn("b", "20/09/2026", "Réalisée")],
      "16/12/2026",
      ["realise", "realise", "a_venir", "a_venir", "a_venir", "a_venir", "a_venir", "a_venir"],
    ],
    [
      "planned ahead, and a done one wins over a planned one in the same window",
      [
        cpn("a", "10/10/2026", "Planifiée"),
        cpn("b", "12/10/2026", "Réalisée"),
        cpn("c", "10/01/2027", "Planifiée"),
      ],
      "16/12/2026",
      ["en_retard", "realise", "a_venir", "planifie", "a_venir", "a_venir", "a_venir", "a_venir"],
    ],
    [
      "a planned day gone by plans nothing: overdue once the window is over, open until then",
      [cpn("a", "01/09/2026", "Planifiée"), cpn("b", "14/12/2026", "Planifiée")],
      "16/12/2026",
      ["en_retard", "en_retard", "a_venir", "a_venir", "a_venir", "a_venir", "a_venir", "a_venir"],
    ],
    [
      "other statuses mark nothing; past the DPA the last window is still open",
      [cpn("a", "05/08/2026", "À reprogrammer"), cpn("b", "05/04/2027", "Planifiée")],
      "02/04/2027",
      ["en_retard", "en_retard", "en_retard", "en_retard", "en_retard", "en_retard", "en_retard", "planifie"],
    ],
  ])("%s", (_, fiches, aujourdhui, etats) => {
    const s = calculerSuivi({
      tables: { consultations_prenatales_ovl: fiches },
      reglages: { dpa: "28/03/2027" },
      aujourdhui: jour(aujourdhui),
    });
    expect(s.contacts.map((c) => c.etat)).toEqual(etats);
  });

  it("dates each window from the DDR", () => {
    const s = calculerSuivi({ tables: {}, reglages: { dpa: "28/03/2027" }, aujourdhui: jour("16/12/2026") });
    expect(s.contacts[0]).toMatchObject({ debut: "21/06/2026", fin: "19/09/2026", datePrevue: "13/09/2026" });
    expect(s.contacts[7]).toMatchObject({ debut: "21/03/2027", fin: null, datePrevue: "28/03/2027" });
  });
});

describe("what the card reads", () => {
  it("sums what the module indicators sum, from the examples", () => {
    const tables = exemples();
    const s = calculerSuivi({
      tables,
      reglages: { dpa: "28/03/2027", objectifCagnotte: 200_000 },
      aujourdhui: jour("10/12/2026"),
    });
    expect(s.soldeNet).toBe(145_000);
    expect(s.manqueObjectif).toBe(55_000);
    expect(s.resteAPayer).toBe(6_500 + 6_000 + 22_000);
    expect(s.valise).toEqual({ prets: 1, total: 3, part: 1 / 3 });
    expect(s.prochaineConsultation).toMatchObject({ numero: "CPN-OVL-003", date: "14/12/2026" });
    expect(s.consultationsEnRetard).toEqual([]);
    expect(s.rappels.map((r) => [r.date, r.enRetard])).toEqual([
      ["01/12/2026", true],
      ["14/12/2026", false],
    ]);
    expect(s.contactsUrgence.map((c) => c.id)).toEqual(["module5-ex-1-0"]);
    const atteint = calculerSuivi({
      tables,
      reglages: { objectifCagnotte: 100_000 },
      aujourdhui: jour("10/12/2026"),
    });
    expect(atteint.manqueObjectif).toBe(0);
    expect(atteint.terme).toBeNull();
    expect(atteint.contacts).toEqual([]);
  });

  it("puts urgent reminders first, then by date, within 14 days or past", () => {
    const r = (id: string, date: string, niveau: string, statut = "À faire") =>
      fiche(id, { date_prevue: date, niveau_alerte: niveau, statut, intitule_soin: id });
    const s = calculerSuivi({
      tables: {
        soins_alertes_prenatales_ovl: [
          r("tard", "31/12/2026", "Urgent — Consulter"), // today + 15
          r("limite", "30/12/2026", "Routine préventive"), // today + 14
          r("fait", "17/12/2026", "Urgent — Consulter", "Pris / Fait"),
          r("urgent-bientot", "20/12/2026", "Urgent — Consulter"),
          r("passe", "01/12/2026", "Rappel important"),
          r("urgent-passe", "10/12/2026", "Urgent — Consulter"),
          r("sans-date", "", "Urgent — Consulter"),
        ],
      },
      reglages: {},
      aujourdhui: jour("16/12/2026"),
    });
    expect(s.rappels.map((x) => x.id)).toEqual(["urgent-passe", "urgent-bientot", "passe", "limite"]);
    expect(s.rappelsAVenir.map((x) => x.id)).toEqual(["urgent-bientot", "limite", "tard"]);
  });
});

describe("settings member", () => {
  it.each<[string, unknown, object]>([
    ["nothing", {}, {}],
    [
      "a DPA and a goal",
      { [MEMBRE_SUIVI]: { dpa: "28/03/2027", objectifCagnotte: 200000 } },
      { dpa: "28/03/2027", objectifCagnotte: 200000 },
    ],
    [
      "damaged members are left out",
      { [MEMBRE_SUIVI]: { dpa: "31/02/2027", ddr: 5, objectifCagnotte: "200000" } },
      {},
    ],
    ["a negative goal is none", { [MEMBRE_SUIVI]: { objectifCagnotte: -5 } }, {}],
    ["not an object", { [MEMBRE_SUIVI]: ["28/03/2027"] }, {}],
  ])("%s", (_, structure, attendu) => {
    expect(lireReglagesGrossesse(structure)).toEqual(attendu);
  });

  it("travels with the profile through its reader, and goes away when cleared", () => {
    const avec = avecReglagesGrossesse(lireStructure({ nomOrganisme: "A" }), { dpa: "28/03/2027" });
    const relu = lireStructure(JSON.parse(JSON.stringify(avec)));
    expect(lireReglagesGrossesse(relu)).toEqual({ dpa: "28/03/2027" });
    expect(relu.nomOrganisme).toBe("A");
    expect(MEMBRE_SUIVI in avecReglagesGrossesse(relu, {})).toBe(false);
  });

  it("is kept by a backup and its restore, like every member of the profile", () => {
    const profil = avecReglagesGrossesse(lireStructure({}), { dpa: "28/03/2027", objectifCagnotte: 150000 });
    const contenu = JSON.parse(JSON.stringify(construireContenu(profil, {}, 0))) as unknown;
    const restaure = lireStructure(lireContenuSauvegarde(contenu).structure);
    expect(lireReglagesGrossesse(restaure)).toEqual({ dpa: "28/03/2027", objectifCagnotte: 150000 });
  });

  it.each<[string, Parameters<typeof reglagesDepuisSaisie>[0], ReturnType<typeof reglagesDepuisSaisie>]>([
    [
      "a DPA",
      { mode: "dpa", date: "28/03/2027", objectif: "" },
      { ok: true, reglages: { dpa: "28/03/2027" } },
    ],
    [
      "a DDR gives its DPA",
      { mode: "ddr", date: "01/06/2026", objectif: "200 000" },
      { ok: true, reglages: { ddr: "01/06/2026", dpa: "08/03/2027", objectifCagnotte: 200000 } },
    ],
    ["all empty", { mode: "dpa", date: " ", objectif: "" }, { ok: true, reglages: {} }],
    [
      "the date entry's own message",
      { mode: "dpa", date: "31/02/2027", objectif: "" },
      { ok: false, champ: "date", message: "La date 31/02/2027 n'existe pas dans le calendrier." },
    ],
    [
      "a DDR whose DPA leaves the accepted years",
      { mode: "ddr", date: "01/12/2100", objectif: "" },
      { ok: false, champ: "date", message: "L'année doit être comprise entre 1900 et 2100." },
    ],
    [
      "a goal that is no amount",
      { mode: "dpa", date: "", objectif: "12,5" },
      { ok: false, champ: "objectif", message: MESSAGE_OBJECTIF },
    ],
    [
      "a goal of zero",
      { mode: "dpa", date: "", objectif: "0" },
      { ok: false, champ: "objectif", message: MESSAGE_OBJECTIF },
    ],
  ])("%s", (_, saisie, attendu) => {
    expect(reglagesDepuisSaisie(saisie, verifierDate, jour("14/12/2026"))).toEqual(attendu);
  });
});

describe("iCalendar", () => {
  it.each([
    ["a;b,c\\d", "a\\;b\\,c\\\\d"],
    ["ligne 1\nligne 2\r\nligne 3\rfin", "ligne 1\\nligne 2\\nligne 3\\nfin"],
    ["Dr Hortense Ikonga : « CPN » 7 h 30", "Dr Hortense Ikonga : « CPN » 7 h 30"],
  ])("escapes %j", (brut, attendu) => {
    expect(echapperTexte(brut)).toBe(attendu);
  });

  const octets = (t: string) => new TextEncoder().encode(t).length;

  it.each([
    ["75 ASCII octets stay whole", "a".repeat(75), [75]],
    ["76 fold after 75", "a".repeat(76), [75, 2]],
    ["an accent that would end at octet 76 moves to the next line", "a".repeat(74) + "é" + "b", [74, 4]],
    ["an accent that ends exactly at octet 75 stays", "a".repeat(73) + "é" + "b", [75, 2]],
    ["four-octet characters are never split", "a".repeat(72) + "😀" + "b", [72, 6]],
    ["continuations hold at most 74 octets after their space", "é".repeat(80), [74, 75, 13]],
  ])("%s", (_, ligne, tailles) => {
    const plie = plierLigne(ligne);
    expect(plie.map(octets)).toEqual(tailles);
    expect(plie.slice(1).every((l) => l.startsWith(" "))).toBe(true);
    expect(plie.map((l, i) => (i === 0 ? l : l.slice(1))).join("")).toBe(ligne);
    // No lone surrogate anywhere: each piece encodes back to itself.
    for (const l of plie) expect(new TextDecoder().decode(new TextEncoder().encode(l))).toBe(l);
  });

  it("writes CRLF lines, the calendar members and one event per item", () => {
    const texte = calendrierIcs(
      [{ uid: "u1@x", jour: "20270328", resume: "Réunion, salle ; 2", lieu: "Centre", description: "a\nb" }],
      new Date(Date.UTC(2026, 11, 16, 8, 5, 9, 123)),
    );
    expect(texte.endsWith("END:VCALENDAR\r\n")).toBe(true);
    expect(texte.replace(/\r\n/g, "")).not.toMatch(/[\r\n]/);
    const lignes = texte.split("\r\n");
    expect(lignes.slice(0, 3)).toEqual([
      "BEGIN:VCALENDAR",
      "VERSION:2.0",
      "PRODID:-//MAVEKO//Ovelune Pro 1.0.1//FR",
    ]);
    expect(lignes).toContain("DTSTAMP:20261216T080509Z");
    expect(lignes).toContain("DTSTART;VALUE=DATE:20270328");
    expect(lignes).toContain("SUMMARY:Réunion\\, salle \\; 2");
    expect(lignes).toContain("DESCRIPTION:a\\nb");
    for (const l of lignes) expect(octets(l)).toBeLessThanOrEqual(75);
  });

  it("takes UIDs from the record ids, the same at every export", () => {
    const tables = exemples();
    const suivi = (aujourdhui: string) =>
      calculerSuivi({ tables, reglages: { dpa: "28/03/2027" }, aujourdhui: jour(aujourdhui) });
    const uids = evenementsAgenda(suivi("10/12/2026")).map((e) => e.uid);
    expect(uids).toEqual([
      uidFiche("examens_echographies_ovl", "module2-ex-3"),
      uidFiche("consultations_prenatales_ovl", "module1-ex-3"),
      uidFiche("soins_alertes_prenatales_ovl", "module3-ex-3"),
      UID_DPA,
    ]);
    const a = fichierAgenda(suivi("10/12/2026"), new Date(0));
    const b = fichierAgenda(suivi("10/12/2026"), new Date(0));
    expect(a).toBe(b);
  });
});

describe("A4 plan", () => {
  it("holds the term, the schedule, what comes next, the bag, the budget and the contacts", () => {
    const suivi = calculerSuivi({
      tables: exemples(),
      reglages: { dpa: "28/03/2027", objectifCagnotte: 200_000 },
      aujourdhui: jour("10/12/2026"),
    });
    const d = demandePlan(suivi, {
      structure: { nomOrganisme: "Maternité Espoir", devise: "FCFA" },
      formaterMontant,
      aujourdhui: "10/12/2026",
      orientation: "portrait",
    });
    expect(d.titre).toBe("Plan de suivi de grossesse — 24 SA + 4 j");
    expect(d.reference).toBe("DPA 28/03/2027");
    expect(d.entetes).toHaveLength(5);
    expect(d.largeursColonnes).toHaveLength(5);
    for (const l of d.lignes) expect(l).toHaveLength(5);
    const rubriques = d.lignes.map((l) => l[0]);
    expect(rubriques.filter((r) => r?.startsWith("Contact ") && r.includes(" SA"))).toHaveLength(8);
    const texte = d.lignes.map((l) => l.join(" | ")).join("\n");
    expect(texte).toContain(
      "Contact 1 · 12 SA | 13/09/2026 | Fenêtre du 21/06/2026 au 19/09/2026 |  | En retard",
    );
    expect(texte).toContain(
      "Contact 2 · 20 SA | 12/10/2026 | CPN CPN-OVL-001 | RAD Aroruviri Rudurerave | Réalisé",
    );
    expect(texte).toContain("CPN planifiée | 14/12/2026 | CPN CPN-OVL-003");
    expect(texte).toContain("Valise maternité |  | 1 / 3 article(s) dans la valise ou prêts |  | 33 %");
    expect(texte).toContain("Cagnotte accouchement |  | Solde net |  | 145 000 FCFA");
    expect(texte).toContain("Reste à réunir | 55 000 FCFA");
    expect(texte).toContain("Reste dû |  | CPN, examens et valise |  | 34 500 FCFA");
    expect(texte).toContain(
      "Contact d'urgence |  | Contacts urgence : Maternité Makelekele +242 06 000 10 01",
    );
    expect(texte).toContain(
      "Examen prescrit | 10/12/2026 | Test urinaire / Glycémie | Laboratoire CSI Makelekele | Prescrit",
    );
    // The last block (fund, goal, what is owed, the contact) goes with the signature.
    expect(d.lignesAvecSignature).toBe(4);
    expect(d.lignes.at(-4)?.[0]).toBe("Cagnotte accouchement");
    // In the PDF those rows leave the table to stand with the signature in one unbreakable block.
    type N = Record<string, unknown>;
    const contenu = definitionDocument(d).content as N[];
    const corps = (n: N | undefined) => ((n?.table as N | undefined)?.body as N[][] | undefined) ?? [];
    const tableau = contenu.find((n) => "table" in n);
    const bloc = contenu.at(-1);
    expect(bloc?.unbreakable).toBe(true);
    const [queue, signature] = bloc?.stack as N[];
    expect(corps(tableau).length).toBe(1 + d.lignes.length - 4);
    expect(corps(queue).map((l) => (l[0] as N).text)).toEqual(d.lignes.slice(-4).map((l) => l[0]));
    expect(JSON.stringify(signature)).toContain("Fait à");
    // The print page keeps the same rows with the signature in one block that does not break.
    const html = pageImpression(d).replace(/<tr class="gabarit"[^]*?<\/tr>/g, "");
    const fin = html.slice(html.indexOf('<div class="bloc-final">'));
    expect(fin.indexOf("Cagnotte accouchement")).toBeGreaterThan(0);
    expect(fin.indexOf("Fait à")).toBeGreaterThan(fin.indexOf("Contacts urgence"));
    expect(html.slice(0, html.indexOf('<div class="bloc-final">'))).not.toContain("Reste dû");
  });
});

describe("bounds of the DPA and the DDR, on a controlled day", () => {
  // 14/12/2026: a DPA from 02/11/2026 (6 weeks back) to 20/09/2027 (280 days ahead).
  const AUJOURDHUI = jour("14/12/2026");
  it.each<[string, "dpa" | "ddr", string, string | null]>([
    ["a DPA 280 days ahead", "dpa", "20/09/2027", null],
    [
      "a DPA 281 days ahead",
      "dpa",
      "21/09/2027",
      "La DPA ne peut pas être à plus de 280 jours d'aujourd'hui (au plus tard le 20/09/2027).",
    ],
    ["a DPA 6 weeks past", "dpa", "02/11/2026", null],
    [
      "a DPA 6 weeks and a day past",
      "dpa",
      "01/11/2026",
      "La DPA est passée de plus de 6 semaines (au plus tôt le 02/11/2026) : vérifiez la date.",
    ],
    [
      "the DPA of 01/01/2026",
      "dpa",
      "01/01/2026",
      "La DPA est passée de plus de 6 semaines (au plus tôt le 02/11/2026) : vérifiez la date.",
    ],
    ["a DDR today", "ddr", "14/12/2026", null],
    [
      "a DDR tomorrow",
      "ddr",
      "15/12/2026",
      "La DDR ne peut pas être postérieure à aujourd'hui (au plus tard le 14/12/2026).",
    ],
    ["a DDR 46 weeks back", "ddr", "26/01/2026", null],
    [
      "a DDR 46 weeks and a day back",
      "ddr",
      "25/01/2026",
      "La DDR date de plus de 46 semaines (au plus tôt le 26/01/2026) : vérifiez la date.",
    ],
  ])("%s", (_, mode, date, message) => {
    expect(bornesTerme(mode, date, AUJOURDHUI)).toBe(message);
    const r = reglagesDepuisSaisie({ mode, date, objectif: "" }, verifierDate, AUJOURDHUI);
    expect(r).toEqual(
      message === null ? expect.objectContaining({ ok: true }) : { ok: false, champ: "date", message },
    );
  });

  it("moves with the day: what today refuses, a day earlier accepts", () => {
    expect(bornesTerme("dpa", "21/09/2027", AUJOURDHUI + 1)).toBeNull();
    expect(bornesTerme("dpa", "01/11/2026", AUJOURDHUI - 1)).toBeNull();
  });
});

describe("a passed term", () => {
  it.each<[string, string, boolean]>([
    ["40 SA + 6 j", "03/04/2027", false],
    ["41 SA + 0 j", "04/04/2027", true],
    ["76 SA + 5 j", "10/12/2027", true],
  ])("%s: passed %s", (sa, aujourdhui, depasse) => {
    const s = calculerSuivi({
      tables: exemples(),
      reglages: { dpa: "28/03/2027" },
      aujourdhui: jour(aujourdhui),
    });
    expect(s.terme?.texte).toBe(sa);
    expect(s.terme?.depasse).toBe(depasse);
    // No contact planned, none marked done, no next consultation offered once the term is passed.
    expect(s.contacts.length).toBe(depasse ? 0 : 8);
    if (depasse) expect(s.prochaineConsultation).toBeNull();
  });

  it("says so in the plan instead of the days to go", () => {
    const s = calculerSuivi({ tables: {}, reglages: { dpa: "01/01/2026" }, aujourdhui: jour("10/12/2026") });
    const d = demandePlan(s, {
      structure: { nomOrganisme: "M", devise: "FCFA" },
      formaterMontant,
      aujourdhui: "10/12/2026",
      orientation: "portrait",
    });
    expect(d.lignes[0]?.[4]).toBe("Terme dépassé : consulter sans attendre");
    expect(d.lignes.some((l) => l[0]?.startsWith("Contact "))).toBe(false);
    expect(MESSAGE_TERME_DEPASSE).toMatch(/sans attendre/);
  });
});

describe("telephone lines of a note", () => {
  it.each<[string, boolean]>([
    ["Maternité Makelekele +242 06 000 10 01", true],
    ["Tante Awa : 06 555 12 34", true],
    ["Sage-femme 066 123 456", true],
    ["Chauffeur 05-000-30-03", true],
    ["Taxi 065551234", true],
    ["+33 6 12 34 56 78", true],
    ["Don en espèces de tante Mireille : 1 250 000 FCFA", false],
    ["Cadeau de tante Awa 150 000", false],
    ["Enveloppe 2 500 000", false],
    ["Versement 25000000 F CFA", false],
    ["Rendez-vous le 12.05.2026", false],
    ["Reçus conservés dans la pochette maternité.", false],
    ["Code 1234", false],
  ])("%j → %s", (ligne, attendu) => {
    expect(contientTelephone(ligne)).toBe(attendu);
  });

  it("keeps only the lines of a note that hold a number, each on its own", () => {
    const s = calculerSuivi({
      tables: {
        budget_maternite_contacts_ovl: [
          fiche("tante", {
            libelle_operation: "Don tante Mireille",
            observations:
              "Don en espèces : 1 250 000 FCFA remis le 12/12\nTante Mireille : +242 06 555 12 34\r\nMerci !",
          }),
          fiche("cadeau", {
            libelle_operation: "Cadeau",
            observations: "Cadeau de tante Awa : 150 000 FCFA",
          }),
        ],
      },
      reglages: {},
      aujourdhui: jour("10/12/2026"),
    });
    expect(s.contactsUrgence).toEqual([
      { id: "tante-0", libelle: "Don tante Mireille", texte: "Tante Mireille : +242 06 555 12 34" },
    ]);
  });
});

describe("prescribed exams", () => {
  const examen = (id: string, date: string, statut = "Prescrit") =>
    fiche(id, {
      date_examen: date,
      statut,
      type_examen: "Sérologies prénatales",
      laboratoire: "Labo du Port",
      observations: "À jeun",
    });
  const s = calculerSuivi({
    tables: {
      examens_echographies_ovl: [
        examen("apres", "20/12/2026"),
        examen("avant", "01/12/2026"),
        examen("fait", "15/12/2026", "Fait — Normal"),
        examen("sans-date", ""),
        examen("aujourdhui", "10/12/2026"),
      ],
    },
    reglages: { dpa: "28/03/2027" },
    aujourdhui: jour("10/12/2026"),
  });

  it("are in the plan, late ones marked so", () => {
    expect(s.examensEnRetard.map((e) => e.id)).toEqual(["avant"]);
    expect(s.examensAVenir.map((e) => e.id)).toEqual(["aujourdhui", "apres"]);
    const d = demandePlan(s, {
      structure: { nomOrganisme: "M", devise: "FCFA" },
      formaterMontant,
      aujourdhui: "10/12/2026",
      orientation: "portrait",
    });
    expect(d.lignes.filter((l) => l[0] === "Examen prescrit")).toEqual([
      ["Examen prescrit", "01/12/2026", "Sérologies prénatales", "Labo du Port", "En retard"],
      ["Examen prescrit", "10/12/2026", "Sérologies prénatales", "Labo du Port", "Prescrit"],
      ["Examen prescrit", "20/12/2026", "Sérologies prénatales", "Labo du Port", "Prescrit"],
    ]);
  });

  it("are in the calendar from today on, under their record's identifier, in day order", () => {
    const e = evenementsAgenda(s);
    expect(e.map((x) => [x.jour, x.uid, x.resume, x.lieu])).toEqual([
      [
        "20261210",
        uidFiche("examens_echographies_ovl", "aujourdhui"),
        "Examen prescrit : Sérologies prénatales",
        "Labo du Port",
      ],
      [
        "20261220",
        uidFiche("examens_echographies_ovl", "apres"),
        "Examen prescrit : Sérologies prénatales",
        "Labo du Port",
      ],
      ["20270328", UID_DPA, "Date prévue d'accouchement (DPA)", undefined],
    ]);
  });
});
