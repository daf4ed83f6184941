import type { CSSProperties } from "react";
import { tailleFeuille, tranchePage } from "./apercu-calculs";
import type { DemandeDocument } from "./demande";
import { LIBELLE_LONG, LIBELLE_PAGE } from "./format";
import { paddingEcran } from "./mise-en-page";
import { cachetApplicable, logoApplicable, signatureApplicable, texteProfil } from "./profil-documents";
import { valeurInsecable } from "./page-impression";

const BLEU = "#1D3F91";

/** The signature block of a document's last page: place and date, signatory, signature and stamp. */
function BlocSignature({ demande }: { demande: DemandeDocument }) {
  const s = demande.structure;
  return (
    <div
      style={{
        width: 264,
        marginLeft: "auto",
        marginTop: 18,
        border: "1px solid #CBD5E1",
        borderRadius: 8,
        background: "#FAFBFD",
        padding: 12,
        textAlign: "center",
      }}
    >
      <div style={{ fontSize: 11, color: "#475569" }}>
        Fait à {texteProfil(s.villeSignature).trim() || "________"}, le {demande.dateDocument}
      </div>
      <div style={{ fontWeight: 800, fontSize: 13 }}>
        {texteProfil(s.signataireFonction).trim() || "Le Responsable"}
      </div>
      {signatureApplicable(s) || cachetApplicable(s) ? (
        <>
          <div style={{ display: "flex", gap: 10, justifyContent: "center" }}>
            {signatureApplicable(s) && (
              <img src={s.signatureDataUrl} alt="Signature" style={{ maxHeight: 60, maxWidth: 120 }} />
            )}
            {cachetApplicable(s) && (
              <img src={s.cachetDataUrl} alt="Cachet" style={{ maxHeight: 68, maxWidth: 68 }} />
            )}
          </div>
          <div style={{ fontSize: 10, fontStyle: "italic", color: "#64748B" }}>Signature importée</div>
        </>
      ) : (
        <div style={{ fontSize: 11.5, color: "#64748B", margin: "24px 0 14px" }}>Signature et cachet</div>
      )}
      {texteProfil(s.signataireNom).trim() && (
        <div style={{ fontWeight: 800, color: BLEU, fontSize: 13 }}>
          {[texteProfil(s.signataireTitre).trim(), texteProfil(s.signataireNom).trim()]
            .filter(Boolean)
            .join(" ")}
        </div>
      )}
    </div>
  );
}

/** One proportional A4 sheet of a document: heading, title, its slice of rows, signature, footer. */
export function Feuille({ demande, page, total }: { demande: DemandeDocument; page: number; total: number }) {
  const o = demande.orientation ?? "portrait";
  const { w, h } = tailleFeuille(o);
  const s = demande.structure;
  const { debut, fin } = tranchePage(page, o);
  const derniere = page === total - 1;
  const D = paddingEcran(demande.densiteTableau);
  const fiche = demande.typeDocument === "fiche";
  const cellule = (i: number, r: number | null): CSSProperties => {
    const d = r === null ? demande.alignementsEntetes?.[i] : demande.alignementsCellules?.[r]?.[i];
    return {
      textAlign: d?.h ?? demande.alignements?.[i] ?? "left",
      verticalAlign: d?.v ?? "middle",
      padding: d?.pad ? paddingEcran(d.pad) : D,
      border: `1px solid ${r === null ? "#93A8D8" : "#94A3B8"}`,
    };
  };
  const droite = [
    texteProfil(s.mentionsDroite),
    demande.reference ? `Réf. : ${demande.reference}` : "",
    `Date : ${demande.dateDocument}`,
    `Format : ${LIBELLE_PAGE[o]}`,
  ].filter(Boolean);
  return (
    <div
      className="feuille-a4"
      style={{
        width: w,
        minHeight: h,
        boxSizing: "border-box",
        padding: "28px 32px 24px",
        background: "#fff",
        color: "#111318",
        fontFamily: "Inter, system-ui, sans-serif",
        display: "flex",
        flexDirection: "column",
        boxShadow: "0 8px 30px rgba(0,0,0,.35)",
      }}
    >
      <div
        style={{
          height: 7,
          background: `linear-gradient(90deg, ${BLEU} 74%, #E8A808 74%)`,
          marginBottom: 18,
        }}
      />
      <div
        style={{
          display: "grid",
          gridTemplateColumns: "1fr 116px 1fr",
          gap: 12,
          alignItems: "center",
          paddingBottom: 10,
          borderBottom: `2px solid ${BLEU}`,
          marginBottom: 14,
        }}
      >
        <div>
          <div style={{ fontWeight: 800, color: BLEU, fontSize: 15.5 }}>{s.nomOrganisme}</div>
          {(s.niveaux ?? []).filter(Boolean).map((n, i) => (
            <div key={i} style={{ fontWeight: 500, fontSize: 11.5, color: "#475569" }}>
              {n}
            </div>
          ))}
        </div>
        <div style={{ textAlign: "center" }}>
          {logoApplicable(s) && (
            <img
              src={s.logoDataUrl}
              alt="Logo entreprise"
              style={{ maxHeight: 50, maxWidth: 110, objectFit: "contain" }}
            />
          )}
        </div>
        <div style={{ textAlign: "right", fontSize: 11.5, color: "#334155", whiteSpace: "pre-line" }}>
          {droite.join("\n")}
        </div>
      </div>
      <div
        style={{
          textAlign: "center",
          textTransform: "uppercase",
          color: BLEU,
          fontSize: o === "landscape" ? 15.5 : 15,
          letterSpacing: "0.02em",
          fontWeight: 800,
        }}
      >
        {demande.titre}
      </div>
      <div style={{ textAlign: "center", fontSize: 11, color: "#526072", margin: "4px 0 12px" }}>
        Format {LIBELLE_LONG[o]} ({o === "landscape" ? "297 × 210 mm" : "210 × 297 mm"})
        {demande.entetes.length > 0 ? ` · ${demande.entetes.length} colonnes` : ""}
      </div>
      <table
        style={{
          width: "100%",
          borderCollapse: "collapse",
          fontSize: o === "landscape" ? 12 : 12.5,
          border: "1.25px solid #475569",
        }}
      >
        <thead>
          <tr>
            {demande.entetes.map((e, i) => (
              <th key={i} style={{ ...cellule(i, null), background: BLEU, color: "#fff", fontSize: 11.5 }}>
                {e}
              </th>
            ))}
          </tr>
        </thead>
        <tbody>
          {demande.lignes.slice(debut, fin).map((ligne, j) => {
            const r = debut + j;
            return (
              <tr key={r} style={{ background: r % 2 === 1 ? "#F8FAFC" : undefined }}>
                {ligne.map((v, i) => (
                  <td
                    key={i}
                    style={{
                      ...cellule(i, r),
                      ...(fiche && (i === 0 || i === 2) ? { fontWeight: 700, background: "#F8FAFC" } : {}),
                      ...(valeurInsecable(v) ? { whiteSpace: "nowrap" } : {}),
                    }}
                  >
                    {v}
                  </td>
                ))}
              </tr>
            );
          })}
        </tbody>
        {derniere && demande.ligneTotaux && demande.ligneTotaux.length > 0 && (
          <tfoot>
            <tr
              style={{
                background: "#EEF2FF",
                borderTop: `1.5px solid ${BLEU}`,
                fontWeight: 800,
                color: BLEU,
              }}
            >
              {demande.ligneTotaux.map((v, i) => (
                <td
                  key={i}
                  style={{
                    padding: D,
                    textAlign: demande.alignements?.[i] ?? (i === 0 ? "left" : "right"),
                    ...(valeurInsecable(v) ? { whiteSpace: "nowrap" } : {}),
                  }}
                >
                  {v}
                </td>
              ))}
            </tr>
          </tfoot>
        )}
      </table>
      <div style={{ flex: 1 }} />
      {derniere && demande.signable && <BlocSignature demande={demande} />}
      <div
        style={{
          marginTop: 18,
          borderTop: "1px solid #CBD5E1",
          paddingTop: 8,
          display: "flex",
          justifyContent: "space-between",
          fontSize: 10.5,
          color: "#64748B",
        }}
      >
        <span>{s.nomOrganisme}</span>
        <strong className="pied-page">
          {LIBELLE_PAGE[o]} · Page {page + 1} / {total}
        </strong>
      </div>
    </div>
  );
}
