import type { DemandeDocument } from "./demande";
import { formatDe, LIBELLE_PAGE, type DispositionCellule } from "./format";
import { paddingEcran } from "./mise-en-page";
import {
  cachetApplicable,
  logoApplicable,
  nomSignataire,
  signatureApplicable,
  texteProfil,
} from "./profil-documents";

/** Every text taken from a request goes through this before it enters the print page. */
export function echapperHtml(valeur: unknown): string {
  return String(valeur ?? "")
    .replace(/&/g, "&amp;")
    .replace(/</g, "&lt;")
    .replace(/>/g, "&gt;")
    .replace(/"/g, "&quot;");
}

const VERTICAL: Record<string, string> = { top: "top", middle: "middle", bottom: "bottom" };

function styleCellule(d: DispositionCellule | undefined, defautH: string, paddingDefaut: string): string {
  const h = d?.h ?? defautH;
  const v = VERTICAL[d?.v ?? "middle"] ?? "middle";
  const pad = d?.pad ? paddingEcran(d.pad) : paddingDefaut;
  return `text-align:${h};vertical-align:${v};padding:${pad}`;
}

// One word (a date, a record number, a code) or an amount with its currency.
const MOT_COURT = /^\S{1,24}$/;
const MONTANT = /^[-+\u2212]?\d{1,3}(?:[ \u00a0\u202f]?\d{3})*(?:[.,]\d+)?(?: ?[A-Za-z€$£%]{1,5})?$/;

/** A date, a record number or an amount reads as one word: a printed cell never breaks it. */
export function valeurInsecable(valeur: unknown): boolean {
  const texte = String(valeur ?? "").trim();
  return MOT_COURT.test(texte) || MONTANT.test(texte);
}

/** A data URL goes into src as is, but only when it is one: nothing else may reach the attribute. */
const srcImage = (url: string | undefined): string =>
  url && /^data:image\//i.test(url) ? echapperHtml(url) : "";

const POURCENTAGE = /^\d{1,3}(?:\.\d{1,3})?%$/;

/**
 * The table, then the signature. When the request keeps its last rows with the signature, those rows
 * go into a second table that shares one unbreakable block with the signature: a block that avoids
 * breaking inside is honoured by both Chromium and WebKitGTK, table row groups are not. Both tables
 * get the same column widths so that they read as one.
 */
function tableauEtSignature(
  demande: DemandeDocument,
  entete: string,
  lignes: readonly string[],
  signature: string,
  padding: string,
): string {
  // At least one row stays under the header, as in the PDF.
  const garder = demande.signable ? Math.floor(demande.lignesAvecSignature ?? 0) : 0;
  const k = Math.min(Math.max(0, garder), lignes.length - 1);
  if (k <= 0) return `<table>${entete}<tbody>${lignes.join("")}</tbody></table>\n${signature}`;
  const n = demande.entetes.length;
  const donnees = demande.largeursColonnes;
  const largeurs =
    donnees && donnees.length === n && donnees.every((l) => POURCENTAGE.test(l))
      ? donnees
      : Array.from({ length: n }, () => `${(100 / n).toFixed(3)}%`);
  const colonnes = `<colgroup>${largeurs.map((l) => `<col style="width:${l}">`).join("")}</colgroup>`;
  // Each table also holds, in a row of no height, the other table's texts: both then size their
  // columns from the same contents and their edges line up.
  const valeurs = [...demande.lignes];
  if (demande.ligneTotaux && demande.ligneTotaux.length > 0) valeurs.push(demande.ligneTotaux);
  const gabarit = (autres: readonly (readonly string[])[], gras: readonly boolean[]): string =>
    `<tr class="gabarit" aria-hidden="true">${Array.from(
      { length: n },
      (_, i) =>
        `<td style="padding:${padding}">${autres
          .map((l, r) => {
            const v = l[i] ?? "";
            const style = gras[r] ? ' style="font-weight:700"' : "";
            return `<div${valeurInsecable(v) ? ' class="insecable"' : ""}${style}>${echapperHtml(v)}</div>`;
          })
          .join("")}</td>`,
    ).join("")}</tr>`;
  const totaux = valeurs.length > demande.lignes.length;
  const coupe = valeurs.length - k;
  const grasSuite = valeurs.slice(coupe).map((_, r) => totaux && coupe + r === valeurs.length - 1);
  const debut = gabarit(valeurs.slice(coupe), grasSuite);
  const suite = gabarit(
    [demande.entetes, ...valeurs.slice(0, coupe)],
    [true, ...valeurs.slice(0, coupe).map(() => false)],
  );
  return `<table class="debut">${colonnes}${entete}<tbody>${lignes.slice(0, coupe).join("")}${debut}</tbody></table>
<div class="bloc-final"><table class="suite">${colonnes}<tbody>${lignes.slice(coupe).join("")}${suite}</tbody></table>
${signature}</div>`;
}

/** The self-contained HTML page printed from a hidden frame. */
export function pageImpression(demande: DemandeDocument): string {
  const format = formatDe(demande.orientation);
  const landscape = format.orientation === "landscape";
  const D = paddingEcran(demande.densiteTableau);
  const s = demande.structure;
  const aligne = (i: number) => demande.alignements?.[i] ?? "left";

  const droite = [
    texteProfil(s.mentionsDroite),
    demande.reference ? `Réf. : ${demande.reference}` : "",
    `Date : ${demande.dateDocument}`,
  ]
    .filter((l) => l !== "")
    .map(echapperHtml)
    .join("<br>");
  const logo = logoApplicable(s)
    ? `<img src="${srcImage(s.logoDataUrl)}" alt="Logo" style="max-height:54px;max-width:110px;object-fit:contain">`
    : "";
  const entetes = demande.entetes
    .map((e, i) => {
      const d = demande.alignementsEntetes?.[i];
      return `<th style="${styleCellule(d, aligne(i), D)}">${echapperHtml(e)}</th>`;
    })
    .join("");
  const corps = demande.lignes.map(
    (ligne, r) =>
      // Stripes follow the row's place in the whole list, even when the rows span two tables.
      `<tr${r % 2 === 1 ? ' class="paire"' : ""}>${ligne
        .map((v, i) => {
          const d = demande.alignementsCellules?.[r]?.[i];
          const classe = valeurInsecable(v) ? ' class="insecable"' : "";
          return `<td${classe} style="${styleCellule(d, aligne(i), D)}">${echapperHtml(v)}</td>`;
        })
        .join("")}</tr>`,
  );
  if (demande.ligneTotaux && demande.ligneTotaux.length > 0) {
    corps.push(
      `<tr class="totaux">${demande.ligneTotaux
        .map(
          (v, i) =>
            `<td${valeurInsecable(v) ? ' class="insecable"' : ""} style="text-align:${aligne(i)};vertical-align:middle;padding:${D};font-weight:700">${echapperHtml(v)}</td>`,
        )
        .join("")}</tr>`,
    );
  }

  let signature = "";
  if (demande.signable) {
    const ville = texteProfil(s.villeSignature).trim() || "________";
    const images = [
      signatureApplicable(s)
        ? `<img src="${srcImage(s.signatureDataUrl)}" alt="Signature" style="max-height:66px;max-width:130px">`
        : "",
      cachetApplicable(s)
        ? `<img src="${srcImage(s.cachetDataUrl)}" alt="Cachet" style="max-height:76px;max-width:76px">`
        : "",
    ].filter(Boolean);
    const milieu =
      images.length > 0
        ? `<div style="display:flex;gap:12px;justify-content:center;margin:8px 0">${images.join("")}</div><div style="font-size:10px;font-style:italic;color:#64748B">Signature importée</div>`
        : `<div style="font-size:11px;color:#64748B;margin:26px 0 34px">Signature et cachet</div>`;
    const nom = nomSignataire(s);
    signature = `<div class="signature"><div>Fait à ${echapperHtml(ville)}, le ${echapperHtml(demande.dateDocument)}</div><div style="font-weight:700;margin-top:4px">${echapperHtml(texteProfil(s.signataireFonction).trim() || "Le Responsable")}</div>${milieu}${nom ? `<div style="font-weight:800;color:#1D3F91;margin-top:6px">${echapperHtml(nom)}</div>` : ""}</div>`;
  }

  const style = `@page{size:A4 ${format.orientation};margin:${format.margeCssMm}mm}
body{font-family:Inter,Arial,sans-serif;color:#111318;background:#fff;margin:0;-webkit-print-color-adjust:exact;print-color-adjust:exact}
.bande{height:5px;background:linear-gradient(90deg,#1D3F91 74%,#E8A808 74%);margin-bottom:10px}
.entete{display:grid;grid-template-columns:1fr auto 1fr;gap:14px;align-items:center;padding-bottom:12px;border-bottom:2px solid #1D3F91;margin-bottom:16px}
.organisme{font-weight:800;color:#1D3F91;font-size:15px}
.mentions{text-align:right;font-size:11.5px;color:#334155;white-space:pre-line}
h1{text-align:center;font-size:16px;text-transform:uppercase;margin:0 0 14px}
table{width:100%;border-collapse:collapse;border:1pt solid #64748B;font-size:${landscape ? 11 : 12}px;table-layout:auto}
thead{display:table-header-group}
tr{break-inside:avoid;page-break-inside:avoid}
th{color:#fff;background:#1D3F91;border:0.75pt solid #93A8D8}
td{border:0.75pt solid #94A3B8;overflow-wrap:anywhere}
td.insecable{white-space:nowrap;overflow-wrap:normal}
tbody tr.paire{background:#F8FAFC}
table.debut{border-bottom:none}
table.suite{border-top:none}
.bloc-final{break-inside:avoid;page-break-inside:avoid}
tr.gabarit td{padding-top:0!important;padding-bottom:0!important;border-top:none;border-bottom:none;line-height:0;visibility:hidden}
tr.gabarit div{height:0;overflow:hidden}
div.insecable{white-space:nowrap}
tbody tr.totaux{background:#E4E7EC}
.signature{margin:24px 0 0 auto;width:270px;text-align:center;font-size:12px;break-inside:avoid;page-break-inside:avoid}
.pied{margin-top:20px;border-top:1px solid #CBD5E1;padding-top:8px;display:flex;justify-content:space-between;font-size:10.5px;color:#5A6070}`;

  return `<!doctype html><html lang="fr"><head><meta charset="utf-8"><title>${echapperHtml(demande.titre)}</title><style>${style}</style></head><body>
<div class="bande"></div>
<div class="entete"><div class="organisme">${echapperHtml(texteProfil(s.nomOrganisme))}</div><div>${logo}</div><div class="mentions">${droite}</div></div>
<h1>${echapperHtml(demande.titre)}</h1>
${tableauEtSignature(demande, `<thead><tr>${entetes}</tr></thead>`, corps, signature, D)}
<div class="pied"><span></span><span>${LIBELLE_PAGE[format.orientation]} · Page 1 / 1</span></div>
</body></html>`;
}
