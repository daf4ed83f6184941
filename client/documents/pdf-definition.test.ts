import { describe, expect, it } from "vitest";
import { MODULE_CONSULTATIONS } from "../modules/consultations-prenatales";
import { MODULE_EXAMENS } from "../modules/examens-echographies";
import type { DefinitionModule, Valeurs } from "../modules/types";
import { alignementParDefaut } from "./alignement";
import {
  avecExtensionPdf,
  demandeDepuisModule,
  demandeFicheVierge,
  nomFichierPdf,
  nomFichierVierge,
} from "./contenu";
import type { DemandeDocument } from "./demande";
import { definitionDocument, margeVerticale, textePied, type DefinitionPdf } from "./definition-pdf";
import { definirCellule, definirColonne, dispositionParDefaut, LIGNE_ENTETE } from "./mise-en-page";
import { policesRoboto } from "./pdf";
import { formaterMontant, type ProfilDocuments } from "./profil-documents";

type N = Record<string, unknown>;
const PROFIL: ProfilDocuments = {
  nomOrganisme: "Maternité Espoir",
  niveaux: ["Direction départementale", "", "Service CPN"],
  devise: "FCFA",
  mentionsDroite: "République du Congo\nDevise : FCFA (XAF)",
  villeSignature: "Brazzaville",
  signataireTitre: "Dr",
  signataireNom: "Ikonga",
  signataireFonction: "Médecin chef",
};
const IMAGE = "data:image/png;base64,iVBORw0KGgo=";
const ctx = (structure: ProfilDocuments = PROFIL) => ({
  structure,
  formaterMontant,
  aujourdhui: "01/12/2026",
});

const demandeBase = (changes: Partial<DemandeDocument> = {}): DemandeDocument => ({
  titre: "État — Test",
  dateDocument: "01/12/2026",
  structure: PROFIL,
  entetes: ["A", "B"],
  lignes: [
    ["1", "2"],
    ["3", "4"],
    ["5", "6"],
  ],
  signable: true,
  typeDocument: "liste",
  ...changes,
});

const contenu = (d: DefinitionPdf) => d.content as N[];
const tableau = (d: DefinitionPdf) => contenu(d).find((n) => "table" in n) as N & { table: N; layout: N };
const corps = (d: DefinitionPdf) => tableau(d).table.body as N[][];
const signature = (d: DefinitionPdf) => contenu(d).find((n) => n.unbreakable === true) as N | undefined;
const lignesSignature = (d: DefinitionPdf) =>
  ((signature(d)!.columns as N[])[1]!.stack as N[]).map((n) => n.text);

describe("document definition", () => {
  it("lays out page, stripe, header, title and footer", () => {
    for (const [orientation, gauche, droite, police, pied] of [
      ["portrait", 399, 140, 9, "A4 Portrait · Page 1 sur 3"],
      ["landscape", 582, 204, 8.5, "A4 Paysage · Page 2 sur 3"],
    ] as const) {
      const d = definitionDocument(demandeBase({ orientation, reference: "CPN-1" }));
      expect(d.pageOrientation).toBe(orientation);
      expect(d.pageMargins).toEqual([28, 28, 28, 42]);
      const bande = (contenu(d)[0]!.canvas as N[]).map((r) => [r.w, r.color]);
      expect(bande).toEqual([
        [gauche, "#1D3F91"],
        [droite, "#E8A808"],
      ]);
      const [g, m, dr] = contenu(d)[1]!.columns as N[];
      expect(g!.text).toBe("Maternité Espoir\nDirection départementale\nService CPN");
      expect(m).toMatchObject({ width: 108, text: "" });
      expect(dr!.text).toBe("République du Congo\nDevise : FCFA (XAF)\nRéf. : CPN-1\nDate : 01/12/2026");
      expect(contenu(d)[3]).toMatchObject({ text: "ÉTAT — TEST", style: "titre" });
      expect(d.defaultStyle).toEqual({ font: "Roboto", fontSize: police, color: "#111318" });
      const page = orientation === "portrait" ? 1 : 2;
      const footer = (d.footer as (p: number, t: number) => N)(page, 3);
      expect((footer.columns as N[])[1]!.text).toBe(pied);
      expect(footer.margin).toEqual([28, 8, 28, 16]);
    }
  });

  it.each([
    ["landscape", 8, 8],
    ["landscape", 7, 8.5],
    ["portrait", 6, 8.2],
    ["portrait", 5, 9],
  ] as const)("%s with %i columns uses %f pt table text", (orientation, n, taille) => {
    const entetes = Array.from({ length: n }, (_, i) => `C${i}`);
    const d = definitionDocument(demandeBase({ orientation, entetes, lignes: [entetes] }));
    expect(
      corps(d)
        .flat()
        .every((c) => c.fontSize === taille),
    ).toBe(true);
  });

  it("colours header, zebra rows and totals; draws the rules", () => {
    const d = definitionDocument(
      demandeBase({ ligneTotaux: ["TOTAL (3)", "12"], alignements: ["left", "right"] }),
    );
    const b = corps(d);
    expect(b[0]!.map((c) => [c.fillColor, c.color, c.bold])).toEqual([
      ["#1D3F91", "#FFFFFF", true],
      ["#1D3F91", "#FFFFFF", true],
    ]);
    expect(b.slice(1, 4).map((l) => l[0]!.fillColor)).toEqual([undefined, "#F8FAFC", undefined]);
    expect(b[4]).toEqual([
      { text: "TOTAL (3)", bold: true, fontSize: 9, fillColor: "#E4E7EC", alignment: "left" },
      { text: "12", bold: true, fontSize: 9, fillColor: "#E4E7EC", alignment: "right" },
    ]);
    const t = tableau(d);
    expect(t.table).toMatchObject({ headerRows: 1, dontBreakRows: true, widths: ["*", "*"] });
    const l = t.layout as Record<string, (i: number) => unknown>;
    expect([0, 1, 2, 5].map((i) => [l.hLineWidth!(i), l.hLineColor!(i)])).toEqual([
      [0.9, "#64748B"],
      [0.9, "#94A3B8"],
      [0.65, "#94A3B8"],
      [0.9, "#64748B"],
    ]);
    expect([0, 1, 2].map((i) => [l.vLineWidth!(i), l.vLineColor!(i)])).toEqual([
      [0.9, "#64748B"],
      [0.65, "#94A3B8"],
      [0.9, "#64748B"],
    ]);
  });

  it.each([
    ["compact", "portrait", 3.5, 3],
    ["normal", "portrait", 4.5, 4.8],
    ["confort", "landscape", 7.5, 7.2],
    ["inconnue", "landscape", 5, 4.8],
  ] as const)("density %s in %s pads %f × %f", (densite, orientation, h, v) => {
    const l = tableau(definitionDocument(demandeBase({ densiteTableau: densite, orientation })))
      .layout as Record<string, () => number>;
    expect([l.paddingLeft!(), l.paddingRight!(), l.paddingTop!(), l.paddingBottom!()]).toEqual([h, h, v, v]);
  });

  it("places cells vertically with margins and ignores widths of the wrong length", () => {
    expect(margeVerticale({ v: "top", pad: "confort" })).toEqual([0, 0, 0, 8]);
    expect(margeVerticale({ v: "bottom", pad: "compact" })).toEqual([0, 3, 0, 0]);
    expect(margeVerticale({ v: "middle", pad: "confort" })).toEqual([0, 4, 0, 4]);
    expect(margeVerticale({ v: "middle" })).toBeUndefined();
    expect(tableau(definitionDocument(demandeBase({ largeursColonnes: ["30%"] }))).table.widths).toEqual([
      "*",
      "*",
    ]);
    expect(
      tableau(definitionDocument(demandeBase({ largeursColonnes: ["30%", "70%"] }))).table.widths,
    ).toEqual(["30%", "70%"]);
  });

  it.each([
    [
      "defaults: blank city, default function, no name",
      { villeSignature: "", signataireFonction: "", signataireTitre: "", signataireNom: "" },
      ["Fait à ________, le 01/12/2026", "Le Responsable", "Signature et cachet"],
    ],
    [
      "signature image and stamp",
      { apposerSignature: true, signatureDataUrl: IMAGE, apposerCachet: true, cachetDataUrl: IMAGE },
      ["Fait à Brazzaville, le 01/12/2026", "Médecin chef", undefined, "Signature importée", "Dr Ikonga"],
    ],
    [
      "flag without image prints none",
      { apposerSignature: true, signatureDataUrl: "" },
      ["Fait à Brazzaville, le 01/12/2026", "Médecin chef", "Signature et cachet", "Dr Ikonga"],
    ],
  ])("signature block: %s", (_cas, changes, lignes) => {
    const d = definitionDocument(demandeBase({ structure: { ...PROFIL, ...changes } }));
    expect(lignesSignature(d)).toEqual(lignes);
    expect(signature(d)).toMatchObject({ margin: [0, 22, 0, 0] });
  });

  it("prints the logo only when it is switched on, and no signature block when not signable", () => {
    const avec = definitionDocument(
      demandeBase({ structure: { ...PROFIL, afficherLogo: true, logoDataUrl: IMAGE } }),
    );
    expect((contenu(avec)[1]!.columns as N[])[1]).toMatchObject({ image: IMAGE, fit: [96, 54] });
    const eteint = definitionDocument(
      demandeBase({ structure: { ...PROFIL, afficherLogo: false, logoDataUrl: IMAGE } }),
    );
    expect((contenu(eteint)[1]!.columns as N[])[1]).toMatchObject({ text: "" });
    expect(signature(definitionDocument(demandeBase({ signable: false })))).toBeUndefined();
  });

  it("registers Roboto styles, falling back to the regular file", () => {
    expect(policesRoboto({ "Roboto-Regular.ttf": "", "Roboto-Medium.ttf": "" })).toEqual({
      Roboto: {
        normal: "Roboto-Regular.ttf",
        bold: "Roboto-Medium.ttf",
        italics: "Roboto-Regular.ttf",
        bolditalics: "Roboto-Regular.ttf",
      },
    });
  });
});

const fiche = (i: number, v: Valeurs = {}): Valeurs => ({
  ...MODULE_CONSULTATIONS.exemples[i],
  id: `id-${i}-abcdefgh`,
  ...v,
});

describe("list document content", () => {
  const liste = (
    fiches: Valeurs[],
    orientation: "portrait" | "landscape" = "portrait",
    m: DefinitionModule = MODULE_CONSULTATIONS,
  ) => demandeDepuisModule({ module: m, fiches, titre: "État", orientation, typeDocument: "liste" }, ctx());

  it("takes six columns in portrait and tops up to nine in landscape, never a long text", () => {
    expect(liste([fiche(0), fiche(1)]).entetes).toEqual([
      "N° CPN",
      "Date CPN",
      "Mois suivi",
      "Maternité / Centre",
      "Frais prévus",
      "Reste dû",
    ]);
    const large = liste([fiche(0), fiche(1)], "landscape");
    expect(large.entetes.slice(6)).toEqual(["Sage-femme / Médecin", "Poids / Tension / HU", "Montant payé"]);
  });

  it("formats amounts and ends with TOTAL (n) from two records", () => {
    const d = liste([fiche(0, { reste_a_payer: 1500 }), fiche(1), fiche(2, { montant_attendu: "abc" })]);
    expect(d.lignes[0]![4]).toBe("5 000 FCFA");
    expect(d.ligneTotaux).toEqual(["TOTAL (3)", "", "", "", "10 000 FCFA", "1 500 FCFA"]);
    expect(d.reference).toBeUndefined();
    expect(d.alignements).toEqual(["center", "center", "left", "left", "right", "right"]);
    expect(d.signable).toBe(true);
  });

  it("one record: a reference and no totals; no record: header only", () => {
    const une = liste([fiche(0)]);
    expect(une.reference).toBe("CPN-OVL-001");
    expect(une.ligneTotaux).toBeUndefined();
    expect(liste([fiche(0, { numero_cpn: undefined })]).reference).toBe("id-0-abc");
    const vide = liste([]);
    expect(vide.lignes).toEqual([]);
    expect(tableau(definitionDocument(vide)).table.body).toHaveLength(1);
  });

  it("applies column and cell layouts; the header follows the column unless set itself", () => {
    let disposition = definirColonne(dispositionParDefaut(), "etablissement", { h: "right" });
    disposition = definirCellule(disposition, "id-1-abcdefgh", "etablissement", { h: "left", v: "top" });
    const d = demandeDepuisModule(
      {
        module: MODULE_CONSULTATIONS,
        fiches: [fiche(0), fiche(1)],
        titre: "État",
        orientation: "portrait",
        typeDocument: "liste",
      },
      { ...ctx(), disposition },
    );
    expect(d.alignementsEntetes![3]).toEqual({ h: "right", v: "middle", pad: "normal" });
    expect(d.alignementsCellules!.map((l) => l[3]!.h)).toEqual(["right", "left"]);
    const b = corps(definitionDocument(d));
    expect(b[2]![3]).toMatchObject({ alignment: "left", margin: [0, 0, 0, 5] });
    const entete = definirCellule(disposition, LIGNE_ENTETE, "etablissement", { h: "center" });
    expect(
      demandeDepuisModule(
        {
          module: MODULE_CONSULTATIONS,
          fiches: [fiche(0)],
          titre: "x",
          orientation: "portrait",
          typeDocument: "liste",
        },
        { ...ctx(), disposition: entete },
      ).alignementsEntetes![3]!.h,
    ).toBe("center");
  });
});

describe("record sheet content", () => {
  const sheet = (orientation: "portrait" | "landscape", v: Valeurs = {}) =>
    demandeDepuisModule(
      {
        module: MODULE_CONSULTATIONS,
        fiches: [fiche(2, v)],
        titre: "Consultation CPN",
        orientation,
        typeDocument: "fiche",
      },
      ctx(),
    );

  it("portrait: label / value pairs, amounts formatted, empty values as a dash", () => {
    const d = sheet("portrait", { praticien: "  ", reste_a_payer: 6500 });
    expect(d.entetes).toEqual(["Rubrique", "Information enregistrée"]);
    expect(d.largeursColonnes).toEqual(["34%", "66%"]);
    expect(d.lignes).toHaveLength(11);
    expect(d.lignes[4]).toEqual(["Sage-femme / Médecin", "—"]);
    expect(d.lignes[8]).toEqual(["Reste dû", "6 500 FCFA"]);
    expect(d.reference).toBe("CPN-OVL-003");
    expect(d.ligneTotaux).toBeUndefined();
  });

  it("landscape: four columns, the odd last pair beside two empty cells", () => {
    const d = sheet("landscape");
    expect(d.entetes).toEqual(["Rubrique", "Information", "Rubrique", "Information"]);
    expect(d.largeursColonnes).toEqual(["19%", "31%", "19%", "31%"]);
    expect(d.lignes).toHaveLength(6);
    expect(d.lignes[0]).toEqual(["N° CPN", "CPN-OVL-003", "Frais prévus", "6 500 FCFA"]);
    expect(d.lignes[5]!.slice(2)).toEqual(["", ""]);
  });
});

describe("blank entry form", () => {
  it.each([
    ["portrait", 8, 12],
    ["landscape", 11, 10],
  ] as const)("%s: %i columns, %i numbered rows, no computed field", (orientation, colonnes, lignes) => {
    const d = demandeFicheVierge(MODULE_EXAMENS, orientation, ctx());
    expect(d.entetes).toHaveLength(colonnes);
    expect(d.entetes[0]).toBe("Repère");
    expect(d.entetes.slice(-2)).toEqual(["Reporté", "Réf. app"]);
    expect(d.entetes).not.toContain("Total bilan");
    expect(d.lignes).toHaveLength(lignes);
    expect(d.lignes[lignes - 1]![0]).toBe(String(lignes));
    expect(d.lignes[0]!.slice(-2)).toEqual(["[ ]", ""]);
    expect(d).toMatchObject({ signable: false, densiteTableau: "normal" });
    expect(d.reference).toBeUndefined();
    expect(d.titre).toBe(`Fiche de saisie vierge — ${MODULE_EXAMENS.nom}`);
  });

  it("names its files", () => {
    expect(nomFichierVierge(MODULE_CONSULTATIONS, "portrait")).toBe("fiche-vierge-module1-portrait.pdf");
    expect(nomFichierPdf(MODULE_CONSULTATIONS, "portrait", 1796126913278)).toBe(
      "module1-portrait-1796126913278.pdf",
    );
    expect(avecExtensionPdf("etat")).toBe("etat.pdf");
    expect(avecExtensionPdf("etat.pdf")).toBe("etat.pdf");
    expect(avecExtensionPdf("etat.PDF")).toBe("etat.PDF");
    expect(avecExtensionPdf("etat.Pdf")).toBe("etat.Pdf");
    expect(avecExtensionPdf("etat.pdf.txt")).toBe("etat.pdf.txt.pdf");
    expect(avecExtensionPdf("pdf")).toBe("pdf.pdf");
  });
});

describe("default alignment rule", () => {
  it.each([
    ["montant_verse", "montant", "right"],
    ["reste_a_payer", "calcule", "right"],
    ["quantite", "entier", "right"],
    ["frais_divers", "texte", "right"],
    ["niveau", "calcule", "left"],
    ["date_examen", "date", "center"],
    ["statut", "statut", "center"],
    ["code_examen", "texte", "center"],
    ["id", "texte", "center"],
    ["identite", "texte", "left"],
    ["etat_civil", "texte", "center"],
    ["observations", "textarea", "left"],
  ])("%s (%s) → %s", (cle, type, attendu) => {
    expect(alignementParDefaut(cle, type)).toBe(attendu);
  });
});

it("footer text follows the orientation", () => {
  expect(textePied({ orientation: undefined }, 1, 1)).toBe("A4 Portrait · Page 1 sur 1");
});
