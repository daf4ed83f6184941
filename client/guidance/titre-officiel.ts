// The module certificate and the final diploma: their texts, pdfmake definition and file name.
import type { DefinitionPdf } from "../documents/definition-pdf";
import { IDENTITE } from "../lib/identite";
import { CACHET_PNG, LOGO_MAKER_PNG, MAKER, SIGNATURE_PNG } from "../lib/marque";
import { SEUIL_REUSSITE } from "./formation";

export interface DemandeTitre {
  readonly typeTitre: "certificat" | "diplome";
  /** Certificate only. */
  readonly moduleNom?: string;
  readonly note?: number;
  readonly dateReussite: string;
  readonly dateDelivrance: string;
  readonly reference: string;
  /** The learner, needed for the PDF. */
  readonly apprenant?: string;
}

export const LIEU_DELIVRANCE = "Brazzaville";
/** Empty, and left out of the certificate, while the maker's number is not configured. */
export const LIGNE_CONTACT = MAKER.telephoneAssistance
  ? `WhatsApp officiel : ${MAKER.telephoneAssistance}`
  : "";

const BLEU = "#1D3F91";
const OR = "#E8A808";
const LARGEUR_UTILE = 523;

export const ligneTitre = (d: DemandeTitre): string =>
  d.typeTitre === "diplome"
    ? "DIPLÔME OFFICIEL MAVEKO DE FIN DE FORMATION"
    : "CERTIFICAT OFFICIEL DE RÉUSSITE DE MODULE";

export const enteteDialogue = (d: DemandeTitre): string =>
  d.typeTitre === "diplome" ? "Diplôme officiel MAVEKO" : "Certificat de réussite MAVEKO";

const noteTexte = (d: DemandeTitre): string => String(d.note ?? 0);

/** The full statement of the PDF. */
export const attestation = (d: DemandeTitre, apprenant: string): string =>
  d.typeTitre === "diplome"
    ? `${MAKER.nom} certifie que ${apprenant} a complété et réussi avec succès l'ensemble des 5 modules de la formation officielle à l'utilisation de l'application métier ${IDENTITE.nom} (v${IDENTITE.version}).`
    : `${MAKER.nom} certifie que ${apprenant} a réussi avec succès le module « ${d.moduleNom ?? ""} » de la formation officielle à l'utilisation de ${IDENTITE.nom}, avec la note vérifiée de ${noteTexte(d)}/20 (seuil requis : ${SEUIL_REUSSITE}/20).`;

/** The shorter statement shown on screen. */
export const attestationCourte = (d: DemandeTitre, apprenant: string): string =>
  d.typeTitre === "diplome"
    ? `${MAKER.nom} certifie que ${apprenant} a réussi l'intégralité des 5 modules de formation à l'utilisation de ${IDENTITE.nom}.`
    : `${MAKER.nom} certifie que ${apprenant} a réussi le module « ${d.moduleNom ?? ""} » de ${IDENTITE.nom} avec la note vérifiée de ${noteTexte(d)}/20.`;

/** Rows of the summary table: label, value. */
export const lignesRecapitulatif = (d: DemandeTitre): [string, string][] => [
  ["Application métier", `${IDENTITE.nom} (v${IDENTITE.version})`],
  d.typeTitre === "diplome"
    ? ["Parcours validé", "Intégralité des 5 modules métier"]
    : ["Module validé", `${d.moduleNom ?? ""} — Note ${noteTexte(d)}/20`],
  ["Date de réussite / Date de délivrance", `${d.dateReussite} / ${d.dateDelivrance}`],
];

export const nomFichierTitre = (d: DemandeTitre): string =>
  `${d.typeTitre === "diplome" ? "Diplome" : "Certificat"}-MAVEKO-${d.reference}.pdf`;

const REGLE_TABLEAU = "#94A3B8";

/** One A4 portrait page; images are the maker's own PNG data URLs. */
export function definitionTitre(d: DemandeTitre): DefinitionPdf {
  const apprenant = d.apprenant ?? "";
  return {
    pageSize: "A4",
    pageOrientation: "portrait",
    pageMargins: [36, 32, 36, 40],
    info: { title: `${ligneTitre(d)} — ${d.reference}`, author: MAKER.nom },
    defaultStyle: { font: "Roboto", fontSize: 10, color: "#111318" },
    content: [
      {
        canvas: [
          { type: "rect", x: 0, y: 0, w: 390, h: 8, color: BLEU },
          { type: "rect", x: 390, y: 0, w: 133, h: 8, color: OR },
        ],
        margin: [0, 0, 0, 16],
      },
      {
        columns: [
          {
            width: "*",
            stack: [
              { text: MAKER.nom, bold: true, fontSize: 16, color: BLEU },
              { text: MAKER.slogan, italics: true, fontSize: 8.5, color: "#475569" },
              ...(LIGNE_CONTACT
                ? [{ text: LIGNE_CONTACT, fontSize: 8.5, color: "#334155", margin: [0, 3, 0, 0] }]
                : []),
            ],
          },
          { width: 130, image: LOGO_MAKER_PNG, fit: [120, 60], alignment: "center" },
          {
            width: "*",
            alignment: "right",
            stack: [
              { text: `Réf. : ${d.reference}`, bold: true, fontSize: 9 },
              { text: `Réussite : ${d.dateReussite}`, fontSize: 8.5, color: "#334155" },
              { text: `Délivré le : ${d.dateDelivrance}`, fontSize: 8.5, color: "#334155" },
            ],
          },
        ],
        margin: [0, 0, 0, 14],
      },
      {
        canvas: [
          { type: "line", x1: 0, y1: 0, x2: LARGEUR_UTILE, y2: 0, lineWidth: 1.8, lineColor: BLEU },
          { type: "line", x1: 0, y1: 3, x2: LARGEUR_UTILE, y2: 3, lineWidth: 0.9, lineColor: OR },
        ],
        margin: [0, 0, 0, 26],
      },
      {
        text: ligneTitre(d),
        alignment: "center",
        bold: true,
        fontSize: 17,
        color: BLEU,
        margin: [0, 0, 0, 14],
      },
      { text: "Décerné à", alignment: "center", fontSize: 11, color: "#5A6070", margin: [0, 0, 0, 6] },
      { text: apprenant, alignment: "center", bold: true, fontSize: 20, margin: [0, 0, 0, 18] },
      {
        text: attestation(d, apprenant),
        alignment: "center",
        fontSize: 11.5,
        lineHeight: 1.5,
        margin: [24, 0, 24, 24],
      },
      {
        table: {
          widths: ["*", "*"],
          body: lignesRecapitulatif(d).map(([libelle, valeur]) => [
            { text: libelle, bold: true, fillColor: "#F8FAFC" },
            { text: valeur },
          ]),
        },
        layout: {
          hLineWidth: () => 0.75,
          vLineWidth: () => 0.75,
          hLineColor: () => REGLE_TABLEAU,
          vLineColor: () => REGLE_TABLEAU,
          paddingLeft: () => 8,
          paddingRight: () => 8,
          paddingTop: () => 6,
          paddingBottom: () => 6,
        },
        margin: [24, 0, 24, 28],
      },
      {
        unbreakable: true,
        columns: [
          { width: "*", text: "" },
          {
            width: 270,
            alignment: "center",
            stack: [
              {
                text: `Fait à ${LIEU_DELIVRANCE}, le ${d.dateDelivrance}`,
                fontSize: 9,
                color: "#475569",
              },
              { text: `POUR ${MAKER.nom}`, bold: true, fontSize: 8.5, color: BLEU },
              { text: MAKER.titreSignataire, bold: true, fontSize: 12, margin: [0, 2, 0, 8] },
              {
                columns: [
                  { width: "*", text: "" },
                  { width: 118, image: SIGNATURE_PNG, fit: [118, 76] },
                  { width: 94, image: CACHET_PNG, fit: [94, 94] },
                  { width: "*", text: "" },
                ],
                columnGap: 10,
                margin: [0, 0, 0, 8],
              },
              {
                canvas: [{ type: "line", x1: 20, y1: 0, x2: 250, y2: 0, lineWidth: 1.2, lineColor: OR }],
                margin: [0, 0, 0, 6],
              },
              ...(MAKER.nomSignataire
                ? [{ text: MAKER.nomSignataire, bold: true, fontSize: 11.5, color: BLEU }]
                : []),
            ],
          },
        ],
      },
    ],
    footer: (page: number, pages: number) => ({
      columns: [
        {
          width: "*",
          text: [MAKER.nom + " — " + MAKER.slogan, MAKER.telephoneAssistance].filter(Boolean).join(" · "),
          alignment: "left",
        },
        { width: "auto", text: `Réf. ${d.reference} · Page ${page} / ${pages}`, alignment: "right" },
      ],
      fontSize: 7.5,
      color: "#5A6070",
      margin: [36, 8, 36, 14],
    }),
  };
}
