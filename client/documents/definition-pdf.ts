import type { DemandeDocument } from "./demande";
import { formatDe, LIBELLE_PAGE, type DispositionCellule } from "./format";
import {
  cachetApplicable,
  logoApplicable,
  nomSignataire,
  signatureApplicable,
  texteProfil,
} from "./profil-documents";

/** A pdfmake document definition: plain data plus the footer and table rule functions. */
export type DefinitionPdf = Record<string, unknown>;
type Noeud = Record<string, unknown>;

export const BLEU = "#1D3F91";
export const OR = "#E8A808";
export const ENCRE = "#111318";

export const PADDING_PDF: Readonly<Record<string, { h: number; v: number }>> = {
  compact: { h: 3.5, v: 3 },
  normal: { h: 5, v: 4.8 },
  confort: { h: 7.5, v: 7.2 },
};

const texte = (v: unknown): string => (v === null || v === undefined ? "" : String(v));

/** Table text size by column count: smaller type once the table is crowded. */
export function taillePoliceTableau(landscape: boolean, colonnes: number): number {
  if (landscape) return colonnes >= 8 ? 8 : 8.5;
  return colonnes >= 6 ? 8.2 : 9;
}

/** Vertical placement through cell margins, since pdfmake cells have no vertical alignment. */
export function margeVerticale(disposition: DispositionCellule | undefined): number[] | undefined {
  const pad = disposition?.pad;
  const c = pad === "confort" ? 4 : pad === "compact" ? 1.5 : 2.5;
  if (disposition?.v === "top") return [0, 0, 0, 2 * c];
  if (disposition?.v === "bottom") return [0, 2 * c, 0, 0];
  return pad === "confort" ? [0, c, 0, c] : undefined;
}

function cellule(contenu: string, base: Noeud, disposition: DispositionCellule | undefined): Noeud {
  const noeud: Noeud = { text: contenu, ...base };
  const marge = margeVerticale(disposition);
  if (marge) noeud.margin = marge;
  return noeud;
}

function enTete(demande: DemandeDocument, largeur: number): Noeud[] {
  const s = demande.structure;
  const gauche = [texteProfil(s.nomOrganisme), ...(s.niveaux ?? []).map(texte)].filter(
    (l) => l.trim() !== "",
  );
  const droite = [
    texteProfil(s.mentionsDroite),
    demande.reference ? `Réf. : ${demande.reference}` : "",
    `Date : ${demande.dateDocument}`,
  ].filter((l) => l.trim() !== "");
  const partGauche = Math.round(largeur * 0.74);
  return [
    {
      canvas: [
        { type: "rect", x: 0, y: 0, w: partGauche, h: 5, color: BLEU },
        { type: "rect", x: partGauche, y: 0, w: largeur - partGauche, h: 5, color: OR },
      ],
      margin: [0, 0, 0, 10],
    },
    {
      columns: [
        { width: "*", text: gauche.join("\n"), alignment: "left", fontSize: 9.5, bold: true, color: BLEU },
        logoApplicable(s)
          ? { width: 108, image: s.logoDataUrl, fit: [96, 54], alignment: "center" }
          : { width: 108, text: "", alignment: "center" },
        { width: "*", text: droite.join("\n"), alignment: "right", fontSize: 8.5, color: "#334155" },
      ],
      columnGap: 10,
      margin: [0, 0, 0, 10],
    },
    {
      canvas: [
        { type: "line", x1: 0, y1: 0, x2: largeur, y2: 0, lineWidth: 1.5, lineColor: BLEU },
        { type: "line", x1: 0, y1: 3, x2: largeur, y2: 3, lineWidth: 0.8, lineColor: OR },
      ],
      margin: [0, 0, 0, 14],
    },
  ];
}

/**
 * The table; with `garder` rows to keep with the signature, those last rows come back apart,
 * as a table of the same columns and lines without its header, to stand with the signature.
 */
function tableau(
  demande: DemandeDocument,
  landscape: boolean,
  garder = 0,
): { tableau: Noeud; queue?: Noeud } {
  const n = Math.max(1, demande.entetes.length);
  const f = taillePoliceTableau(landscape, n);
  const aligne = (i: number, d?: DispositionCellule) => d?.h ?? demande.alignements?.[i] ?? "left";
  const entetes = demande.entetes.map((e, i) => {
    const d = demande.alignementsEntetes?.[i];
    return cellule(
      texte(e),
      { bold: true, fontSize: f, color: "#FFFFFF", fillColor: BLEU, alignment: aligne(i, d) },
      d,
    );
  });
  const corps = demande.lignes.map((ligne, r) =>
    ligne.map((v, i) => {
      const d = demande.alignementsCellules?.[r]?.[i];
      const base: Noeud = { fontSize: f, alignment: aligne(i, d) };
      if (r % 2 === 1) base.fillColor = "#F8FAFC";
      return cellule(texte(v), base, d);
    }),
  );
  const body: Noeud[][] = [entetes, ...corps];
  if (demande.ligneTotaux && demande.ligneTotaux.length > 0) {
    body.push(
      demande.ligneTotaux.map((v, i) => ({
        text: texte(v),
        bold: true,
        fontSize: f,
        fillColor: "#E4E7EC",
        alignment: demande.alignements?.[i] ?? "left",
      })),
    );
  }
  const largeurs = demande.largeursColonnes;
  const densite = PADDING_PDF[texte(demande.densiteTableau)] ?? PADDING_PDF.normal!;
  const horizontal = landscape ? densite.h : Math.max(3.5, densite.h - 0.5);
  const widths = largeurs && largeurs.length === demande.entetes.length ? [...largeurs] : Array(n).fill("*");
  const noeud = (lignes: Noeud[][], entete: boolean): Noeud => {
    const derniereLigne = lignes.length;
    return {
      table: { headerRows: entete ? 1 : 0, dontBreakRows: true, widths, body: lignes },
      layout: {
        hLineWidth: (i: number) => (i === 0 || (entete && i === 1) || i === derniereLigne ? 0.9 : 0.65),
        hLineColor: (i: number) => (i === 0 || i === derniereLigne ? "#64748B" : "#94A3B8"),
        vLineWidth: (i: number) => (i === 0 || i === n ? 0.9 : 0.65),
        vLineColor: (i: number) => (i === 0 || i === n ? "#64748B" : "#94A3B8"),
        paddingLeft: () => horizontal,
        paddingRight: () => horizontal,
        paddingTop: () => densite.v,
        paddingBottom: () => densite.v,
      },
    };
  };
  // The header and at least one row always stay in the table itself.
  const k = Math.min(Math.max(0, Math.floor(garder)), body.length - 2);
  if (k <= 0) return { tableau: noeud(body, true) };
  return { tableau: noeud(body.slice(0, -k), true), queue: noeud(body.slice(-k), false) };
}

function blocSignature(demande: DemandeDocument): Noeud {
  const s = demande.structure;
  const ville = texteProfil(s.villeSignature).trim() || "________";
  const lignes: Noeud[] = [
    {
      text: `Fait à ${ville}, le ${demande.dateDocument}`,
      fontSize: 8.5,
      color: "#475569",
      margin: [0, 0, 0, 5],
    },
    {
      text: texteProfil(s.signataireFonction).trim() || "Le Responsable",
      bold: true,
      fontSize: 10,
      margin: [0, 0, 0, 8],
    },
  ];
  const images: Noeud[] = [];
  if (signatureApplicable(s)) {
    images.push({
      width: "auto",
      image: s.signatureDataUrl,
      fit: [105, 64],
      alignment: "center",
      margin: [0, 2, 0, 6],
    });
  }
  if (cachetApplicable(s)) {
    images.push({
      width: "auto",
      image: s.cachetDataUrl,
      fit: [72, 72],
      alignment: "center",
      margin: [0, 2, 0, 6],
    });
  }
  if (images.length > 0) {
    lignes.push({ columns: [{ width: "*", text: "" }, ...images, { width: "*", text: "" }], columnGap: 8 });
    lignes.push({
      text: "Signature importée",
      fontSize: 7,
      italics: true,
      color: "#64748B",
      margin: [0, 0, 0, 4],
    });
  } else {
    lignes.push({ text: "Signature et cachet", fontSize: 8, color: "#5A6070", margin: [0, 18, 0, 32] });
  }
  const nom = nomSignataire(s);
  if (nom) lignes.push({ text: nom, bold: true, fontSize: 10, color: BLEU });
  return {
    unbreakable: true,
    margin: [0, 22, 0, 0],
    columns: [
      { width: "*", text: "" },
      { width: 240, stack: lignes, alignment: "center" },
    ],
  };
}

/** Footer text of a page: "A4 Portrait · Page 1 sur 3". */
export const textePied = (
  demande: Pick<DemandeDocument, "orientation">,
  page: number,
  total: number,
): string => `${LIBELLE_PAGE[formatDe(demande.orientation).orientation]} · Page ${page} sur ${total}`;

/** The pdfmake definition of a document request; pure, built in one pass over the rows. */
export function definitionDocument(demande: DemandeDocument): DefinitionPdf {
  const format = formatDe(demande.orientation);
  const landscape = format.orientation === "landscape";
  const contenu: Noeud[] = [
    ...enTete(demande, format.largeurUtilePt),
    { text: texte(demande.titre).toUpperCase(), style: "titre", alignment: "center", margin: [0, 0, 0, 12] },
  ];
  const t = tableau(demande, landscape, demande.signable ? (demande.lignesAvecSignature ?? 0) : 0);
  contenu.push(t.tableau);
  if (demande.signable && t.queue) {
    contenu.push({ unbreakable: true, stack: [t.queue, blocSignature(demande)] });
  } else if (demande.signable) contenu.push(blocSignature(demande));
  return {
    pageSize: "A4",
    pageOrientation: format.orientation,
    pageMargins: [28, 28, 28, 42],
    info: { title: texte(demande.titre) },
    content: contenu,
    footer: (page: number, total: number) => ({
      columns: [
        { text: "", fontSize: 7.5, color: "#5A6070" },
        { text: textePied(demande, page, total), alignment: "right", fontSize: 7.5, color: "#5A6070" },
      ],
      margin: [28, 8, 28, 16],
    }),
    styles: { titre: { fontSize: 13.5, bold: true, color: ENCRE } },
    defaultStyle: { font: "Roboto", fontSize: format.taillePolicePt, color: ENCRE },
  };
}
