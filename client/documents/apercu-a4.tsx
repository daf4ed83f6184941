import { useCallback, useEffect, useLayoutEffect, useRef, useState, type CSSProperties } from "react";
import { detecterHote } from "../lib/host/detection";
import type { RequeteApercu, OperationsDocuments } from "./actions";
import {
  bornerPage,
  hauteurPageNative,
  nombrePages,
  pourcentageZoom,
  tailleFeuille,
  tranchePage,
  zoomAjuste,
  zoomMoins,
  zoomPlus,
  type ModeAjustement,
} from "./apercu-calculs";
import type { DemandeDocument } from "./demande";
import { LIBELLE_COURT, LIBELLE_LONG, LIBELLE_PAGE, type Orientation } from "./format";
import { paddingEcran } from "./mise-en-page";
import { rendrePdf } from "./pdf";
import { definitionDocument } from "./definition-pdf";
import { cachetApplicable, logoApplicable, signatureApplicable, texteProfil } from "./profil-documents";
import { useOrientationVisite } from "./selecteur-orientation";
import { partagerFichier } from "./sortie-fichier";

interface PageNative {
  dataUrl: string;
  widthPx: number;
  heightPx: number;
}

export interface ProprietesApercu {
  demande: DemandeDocument;
  genererPdfBase64?: () => Promise<string>;
  nomFichierPdf: string;
  onChangerOrientation: (o: Orientation) => void;
  onImprimer: () => Promise<void>;
  onTelechargerPdf: () => Promise<void>;
  onOuvrirExterne: () => Promise<void>;
  onPartager?: () => void | Promise<void>;
  onFermer: () => void;
  statutOperation?: string;
}

const BLEU = "#1D3F91";

function Feuille({ demande, page, total }: { demande: DemandeDocument; page: number; total: number }) {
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
                  style={{ padding: D, textAlign: demande.alignements?.[i] ?? (i === 0 ? "left" : "right") }}
                >
                  {v}
                </td>
              ))}
            </tr>
          </tfoot>
        )}
      </table>
      <div style={{ flex: 1 }} />
      {derniere && demande.signable && (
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
      )}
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

/** The A4 preview dialog: a proportional sheet (or the plug-in's real pages), zoom, pages, actions. */
export function ApercuA4(p: ProprietesApercu) {
  const o = p.demande.orientation ?? "portrait";
  const { w, h } = tailleFeuille(o);
  const [zoom, setZoom] = useState(1);
  const [mode, setMode] = useState<ModeAjustement>("width");
  const [pleinEcran, setPleinEcran] = useState(false);
  const [page, setPage] = useState(0);
  const [statut, setStatut] = useState("");
  const [natives, setNatives] = useState<PageNative[]>([]);
  const [rendu, setRendu] = useState(false);
  const [scene, setScene] = useState({ l: 800, h: 600 });
  const [hauteurFeuille, setHauteurFeuille] = useState(h);
  const cache = useRef<string | null>(null);
  const refScene = useRef<HTMLDivElement>(null);
  const refFeuille = useRef<HTMLDivElement>(null);
  const { genererPdfBase64, onFermer } = p;
  const nombreLignes = p.demande.lignes.length;

  const total = nombrePages(nombreLignes, o, natives.length);
  const pageCourante = bornerPage(page, total);

  // A change of orientation or title returns to page 1 and fit to width.
  useEffect(() => {
    setPage(0);
    setMode("width");
  }, [o, p.demande.titre]);

  // Native pages from the plug-in; a run overtaken by a newer one or by closing is dropped.
  useEffect(() => {
    let actif = true;
    setNatives([]);
    cache.current = null;
    const hote = detecterHote();
    if (genererPdfBase64 && hote.genre === "mobile" && typeof hote.plugin.renderPdfPages === "function") {
      setRendu(true);
      void (async () => {
        try {
          const base64 = await genererPdfBase64();
          if (!actif) return;
          cache.current = base64;
          const r = (await hote.plugin.renderPdfPages({
            base64,
            maxWidth: o === "landscape" ? 1400 : 1200,
          })) as {
            pages?: PageNative[];
          };
          if (actif && r?.pages && r.pages.length > 0) setNatives(r.pages);
        } catch {
          // the proportional sheet stays
        } finally {
          if (actif) setRendu(false);
        }
      })();
    }
    return () => {
      actif = false;
    };
  }, [genererPdfBase64, o, p.demande.titre, nombreLignes]);

  useEffect(() => {
    const fermerSurEchap = (e: KeyboardEvent) => {
      if (e.key === "Escape") onFermer();
    };
    window.addEventListener("keydown", fermerSurEchap);
    return () => window.removeEventListener("keydown", fermerSurEchap);
  }, [onFermer]);

  useEffect(() => {
    const el = refScene.current;
    if (!el) return;
    const mesurer = () => setScene({ l: el.clientWidth, h: el.clientHeight });
    mesurer();
    const obs = new ResizeObserver(mesurer);
    obs.observe(el);
    window.addEventListener("resize", mesurer);
    return () => {
      obs.disconnect();
      window.removeEventListener("resize", mesurer);
    };
  }, [pleinEcran]);

  // The sheet's rendered height decides the page fit; measure it after each layout change.
  useLayoutEffect(() => {
    setHauteurFeuille(refFeuille.current?.offsetHeight ?? h);
  }, [h, p.demande, pageCourante, natives]);

  const native = natives[pageCourante];
  const hauteurContenu = native
    ? hauteurPageNative(w, native.widthPx, native.heightPx)
    : Math.max(h, hauteurFeuille);

  useEffect(() => {
    setZoom((z) => zoomAjuste(mode, z, scene.l, scene.h, w, hauteurContenu));
  }, [mode, scene.l, scene.h, w, hauteurContenu, pageCourante, pleinEcran]);

  const avecStatut = useCallback(async (texte: string, action: () => Promise<void>) => {
    setStatut(texte);
    try {
      await action();
    } finally {
      setStatut("");
    }
  }, []);

  const partager = async () => {
    if (p.onPartager) {
      await p.onPartager();
      return;
    }
    setStatut("Préparation du partage PDF…");
    try {
      const base64 = cache.current ?? (await p.genererPdfBase64!());
      cache.current = base64;
      const r = await partagerFichier(p.nomFichierPdf, "application/pdf", base64, p.demande.titre);
      setStatut(r.message);
    } catch {
      setStatut("Partage PDF impossible.");
    }
  };

  const ligneStatut = statut || p.statutOperation || (rendu ? "Rendu interne du PDF officiel en cours…" : "");
  const court = LIBELLE_COURT[o];

  return (
    <div
      role="dialog"
      aria-modal="true"
      aria-label={`Visualiseur PDF A4 : ${p.demande.titre}`}
      className="apercu-a4"
      style={{
        position: "fixed",
        inset: 0,
        zIndex: 1000,
        background: "rgba(15,23,42,.6)",
        display: "flex",
        alignItems: "center",
        justifyContent: "center",
      }}
    >
      <div
        style={{
          background: "var(--surface, #fff)",
          display: "flex",
          flexDirection: "column",
          width: pleinEcran ? "100vw" : "min(1180px, 100vw)",
          height: pleinEcran ? "100vh" : "min(92vh, 920px)",
          borderRadius: pleinEcran ? 0 : 12,
          overflow: "hidden",
        }}
      >
        <div style={{ display: "flex", alignItems: "center", gap: 8, padding: 8 }}>
          <button
            type="button"
            className="bouton"
            aria-label="Retour à l'écran précédent"
            onClick={p.onFermer}
          >
            Retour
          </button>
          <strong style={{ flex: 1, overflow: "hidden", textOverflow: "ellipsis", whiteSpace: "nowrap" }}>
            {p.demande.titre}
          </strong>
          <button
            type="button"
            className="bouton"
            aria-label="Fermer le visualiseur documentaire"
            onClick={p.onFermer}
          >
            Fermer
          </button>
        </div>
        <div
          style={{ display: "flex", flexWrap: "wrap", gap: 12, alignItems: "center", padding: "0 8px 8px" }}
        >
          <div role="radiogroup" aria-label="Orientation A4" style={{ display: "flex", gap: 4 }}>
            {(["portrait", "landscape"] as const).map((x) => (
              <button
                key={x}
                type="button"
                role="radio"
                aria-checked={o === x}
                className={o === x ? "bouton bouton-primaire" : "bouton"}
                onClick={() => p.onChangerOrientation(x)}
              >
                {LIBELLE_COURT[x]}
              </button>
            ))}
          </div>
          <div style={{ display: "flex", gap: 4, alignItems: "center" }}>
            <button
              type="button"
              className="bouton"
              onClick={() => {
                setMode("manual");
                setZoom(zoomMoins);
              }}
            >
              −
            </button>
            <span className="zoom">{pourcentageZoom(zoom)}</span>
            <button
              type="button"
              className="bouton"
              onClick={() => {
                setMode("manual");
                setZoom(zoomPlus);
              }}
            >
              +
            </button>
            <button
              type="button"
              className="bouton"
              title="Ajuster à la largeur"
              onClick={() => setMode("width")}
            >
              Largeur
            </button>
            <button
              type="button"
              className="bouton"
              title="Ajuster à la page entière"
              onClick={() => setMode("page")}
            >
              Page
            </button>
            <button type="button" className="bouton" onClick={() => setPleinEcran((x) => !x)}>
              {pleinEcran ? "Réduire" : "Plein écran"}
            </button>
          </div>
          <div style={{ display: "flex", gap: 4, alignItems: "center" }}>
            <button
              type="button"
              className="bouton"
              disabled={pageCourante === 0}
              onClick={() => setPage(pageCourante - 1)}
            >
              Préc.
            </button>
            <span className="numero-page">
              Page {pageCourante + 1} / {total}
            </span>
            <button
              type="button"
              className="bouton"
              disabled={pageCourante >= total - 1}
              onClick={() => setPage(pageCourante + 1)}
            >
              Suiv.
            </button>
          </div>
        </div>
        <div ref={refScene} style={{ flex: 1, overflow: "auto", background: "#334155", padding: 10 }}>
          <div
            style={{
              width: Math.ceil(w * zoom),
              height: Math.ceil(hauteurContenu * zoom),
              margin: "0 auto",
              overflow: "hidden",
            }}
          >
            <div ref={refFeuille} style={{ transform: `scale(${zoom})`, transformOrigin: "0 0", width: w }}>
              {native ? (
                <img
                  src={native.dataUrl}
                  alt={`Page PDF ${pageCourante + 1} sur ${total} — ${p.demande.titre}`}
                  style={{ width: w, display: "block", background: "#fff" }}
                />
              ) : (
                <Feuille demande={p.demande} page={pageCourante} total={total} />
              )}
            </div>
          </div>
        </div>
        <div style={{ padding: 8, display: "flex", flexDirection: "column", gap: 6 }}>
          <div className="statut-apercu" role="status">
            {ligneStatut}
          </div>
          <div style={{ display: "flex", gap: 8, flexWrap: "wrap" }}>
            <button
              type="button"
              className="bouton"
              onClick={() => void avecStatut(`Ouverture de la boîte d'impression A4 ${court}…`, p.onImprimer)}
            >
              Imprimer
            </button>
            <button
              type="button"
              className="bouton bouton-primaire"
              onClick={() => void avecStatut(`Enregistrement du PDF A4 ${court}…`, p.onTelechargerPdf)}
            >
              Enregistrer PDF
            </button>
            {(p.onPartager || p.genererPdfBase64) && (
              <button type="button" className="bouton" onClick={() => void partager()}>
                Partager
              </button>
            )}
            <button
              type="button"
              className="bouton"
              title="Ouvrir dans une application PDF externe (facultatif)"
              onClick={() => void p.onOuvrirExterne()}
            >
              Externe
            </button>
          </div>
        </div>
      </div>
    </div>
  );
}

/** The preview of a module's records, rebuilt at each display; messages go to the module screen. */
export function ApercuModule(p: {
  requete: RequeteApercu;
  operations: OperationsDocuments;
  moduleId: string;
  statutOperation?: string;
  onMessage: (message: string) => void;
  onFermer: () => void;
}) {
  const { requete, operations } = p;
  // The visit's orientation: a change here reaches the pickers and the next blank form too.
  const orientation = useOrientationVisite(operations.visite, requete.type);
  const demande = operations.demande(requete.fiches, requete.titre, orientation, requete.type);
  const generer = useCallback(
    async () => rendrePdf(definitionDocument(demande)),
    // The document is rebuilt from the same inputs: records, title and orientation.
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [requete, orientation],
  );
  const exporter = async (ouvrir: boolean) =>
    p.onMessage(
      await operations.exporterPdf(requete.fiches, requete.titre, orientation, requete.type, ouvrir),
    );
  const unique = requete.type === "fiche" && requete.fiches.length === 1 ? requete.fiches[0] : undefined;
  return (
    <ApercuA4
      demande={demande}
      genererPdfBase64={generer}
      nomFichierPdf={`${p.moduleId}-${orientation}.pdf`}
      onChangerOrientation={(o) => operations.changerOrientation(requete.type, o)}
      onImprimer={async () => p.onMessage(await operations.imprimer(demande))}
      onTelechargerPdf={() => exporter(false)}
      onOuvrirExterne={() => exporter(true)}
      onPartager={unique ? () => p.onMessage(operations.partagerWhatsApp(unique)) : undefined}
      onFermer={p.onFermer}
      statutOperation={p.statutOperation}
    />
  );
}
