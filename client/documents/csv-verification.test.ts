import { describe, expect, it } from "vitest";
import { MODULE_CONSULTATIONS as M } from "../modules/consultations-prenatales";
import { MODULE_BUDGET } from "../modules/budget-urgences";
import { texteCsv } from "./csv";
import {
  apercuImportCsv,
  lignesAImporter,
  MESSAGE_HORS_CHOIX,
  MESSAGE_NON_NOMBRE,
  texteRemarque,
  type ApercuImportCsv,
} from "./csv-verification";

const MAINTENANT = new Date(2026, 11, 1, 10, 0, 0);

/** A line the form accepts as it is. */
const VALIDE = {
  numero_cpn: "CPN-1",
  date_consultation: "12/10/2026",
  mois_grossesse: "Mois 4 (T2)",
  etablissement: "CSI Makelekele",
  praticien: "Sage-femme Lucie",
  constantes_mesures: "",
  montant_attendu: "5000",
  montant_verse: "5000",
  reste_a_payer: "0",
  statut: "Réalisée",
  observations: "RAS",
};

function apercu(texte: string, existantes: Record<string, unknown>[] = []): ApercuImportCsv {
  const r = apercuImportCsv(M, texte, existantes, MAINTENANT);
  if (!r.ok) throw new Error(r.message);
  return r.apercu;
}

describe("CSV import preview: cells the form would refuse", () => {
  it.each([
    ["a valid line", {}, []],
    [
      "a date that does not exist",
      { date_consultation: "31/02/2026" },
      ["Date CPN « 31/02/2026 » : La date 31/02/2026 n'existe pas dans le calendrier."],
    ],
    [
      "a date not in JJ/MM/AAAA",
      { date_consultation: "2026-10-12" },
      ["Date CPN « 2026-10-12 » : Format attendu : JJ/MM/AAAA (ex. 20/11/2026)."],
    ],
    [
      "a month out of range",
      { date_consultation: "12/13/2026" },
      ["Date CPN « 12/13/2026 » : Le mois doit être compris entre 01 et 12."],
    ],
    // Empty cells of fields with an automatic value get it, as a new record's form does.
    ["an empty date and number", { date_consultation: "", numero_cpn: "" }, []],
    ["an empty required text", { etablissement: " " }, ["Le champ « Maternité / Centre » est obligatoire."]],
    ["an empty required drop-down", { mois_grossesse: "" }, ["Le champ « Mois suivi » est obligatoire."]],
    [
      "an empty required amount, stored as 0",
      { montant_verse: "" },
      ["Le champ « Montant payé » est obligatoire."],
    ],
    [
      "a value outside the drop-down's choices",
      { mois_grossesse: "Mois 9 – Terme" },
      [`Mois suivi « Mois 9 – Terme » : ${MESSAGE_HORS_CHOIX}`],
    ],
    ["a status outside its choices", { statut: "Annulée" }, [`Statut « Annulée » : ${MESSAGE_HORS_CHOIX}`]],
    [
      "a negative amount",
      { montant_attendu: "-500" },
      ["Frais prévus « -500 » : Le champ « Frais prévus » ne peut pas être négatif."],
    ],
    [
      "an amount that is not a number",
      { montant_attendu: "cinq mille" },
      [`Frais prévus « cinq mille » : ${MESSAGE_NON_NOMBRE}`],
    ],
    ["amounts written the French way", { montant_attendu: "25 000", montant_verse: "10,5" }, []],
    [
      "several at once, in field order",
      { statut: "?", date_consultation: "1/1/26" },
      [
        "Date CPN « 1/1/26 » : Format attendu : JJ/MM/AAAA (ex. 20/11/2026).",
        `Statut « ? » : ${MESSAGE_HORS_CHOIX}`,
      ],
    ],
  ])("%s", (_cas, changes, attendu) => {
    const a = apercu(texteCsv(M, [{ ...VALIDE, ...changes }]));
    expect(a.lignes[0]!.remarques.map(texteRemarque)).toEqual(attendu);
    expect(a.lignesARevoir).toBe(attendu.length > 0 ? 1 : 0);
  });

  it("stores what the Part's import stores, whatever the remarks", () => {
    const a = apercu(
      texteCsv(M, [{ ...VALIDE, montant_attendu: "cinq mille", date_consultation: "2026-10-12" }]),
    );
    expect(a.lignes[0]!.valeurs).toMatchObject({
      montant_attendu: 0,
      date_consultation: "2026-10-12",
      est_exemple: false,
    });
  });
});

describe("CSV import preview: columns and lines", () => {
  it("names the columns matched, by label or key, and those ignored", () => {
    const a = apercu("numero_cpn;Maternité / centre;Couleur;;Statut;\nCPN-1;CSI;bleu;x;Réalisée;\n");
    expect(a.colonnesReconnues).toEqual([
      { entete: "numero_cpn", libelle: "N° CPN" },
      { entete: "Maternité / centre", libelle: "Maternité / Centre" },
      { entete: "Statut", libelle: "Statut" },
    ]);
    // The last column has neither a title nor content: not worth naming.
    expect(a.entetesIgnores).toEqual(["Couleur", "colonne 4 (sans titre)"]);
    // Required fields that no column fills and that have no automatic value, reported once.
    expect(a.champsAbsents).toEqual(["Mois suivi", "Sage-femme / Médecin", "Frais prévus", "Montant payé"]);
    expect(a.lignes[0]!.remarques).toEqual([]);
    expect(a.separateur).toBe(";");
  });

  it("matches headers whose accents a Mac decomposed", () => {
    const a = apercu("N° CPN,Maternite\u0301 / Centre\nCPN-1,CSI\n");
    expect(a.colonnesReconnues.map((c) => c.libelle)).toEqual(["N° CPN", "Maternité / Centre"]);
    expect(a.separateur).toBe(",");
  });

  it("finds the lines whose record number the module holds, and can leave them out", () => {
    const existantes = [
      { numero_cpn: "CPN-OVL-001" },
      { numero_cpn: " CPN-OVL-002 " },
      { numero_cpn: "" },
      {},
    ];
    const texte = texteCsv(M, [
      { ...VALIDE, numero_cpn: "CPN-OVL-001" },
      { ...VALIDE, numero_cpn: "CPN-NEW" },
      { ...VALIDE, numero_cpn: "CPN-OVL-002" },
      { ...VALIDE, numero_cpn: "" },
    ]);
    const a = apercu(texte, existantes);
    expect(a.lignes.map((l) => [l.rang, l.numero, l.doublon])).toEqual([
      [2, "CPN-OVL-001", true],
      [3, "CPN-NEW", false],
      [4, "CPN-OVL-002", true],
      [5, "", false],
    ]);
    expect(a.doublons).toBe(2);
    expect(a.libelleNumero).toBe("N° CPN");
    expect(lignesAImporter(a, true).map((l) => l.rang)).toEqual([3, 5]);
    expect(lignesAImporter(a, false).map((l) => l.rang)).toEqual([2, 3, 4, 5]);
  });

  it("uses each module's own record number", () => {
    const r = apercuImportCsv(
      MODULE_BUDGET,
      "N° opération;Montant\nCAI-1;100\n",
      [{ numero_piece: "CAI-1" }],
      MAINTENANT,
    );
    expect(r.ok && r.apercu.lignes[0]!.doublon).toBe(true);
  });

  it("reports a file without data as the import does", () => {
    expect(apercuImportCsv(M, "N° CPN\r\n\r\n", [], MAINTENANT)).toEqual({
      ok: false,
      message: "Le fichier CSV ne contient aucune donnée à importer.",
    });
  });
});
