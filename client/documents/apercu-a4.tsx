import { useCallback } from "react";
import type { RequeteApercu } from "../screens/module/proprietes";
import type { OperationsDocuments } from "./operations-documents";
import type { DemandeDocument } from "./demande";
import { ActionsApercu, CommandesApercu, EnteteApercu } from "./commandes-apercu";
import { Feuille } from "./feuille-a4";
import type { Orientation } from "./format";
import { rendrePdf } from "./pdf";
import { definitionDocument } from "./definition-pdf";
import { useOrientationVisite } from "./selecteur-orientation";
import { useApercuA4 } from "./use-apercu-a4";
import "./apercu.css";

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

/** The A4 preview dialog: a proportional sheet (or the plug-in's real pages), zoom, pages, actions. */
export function ApercuA4(p: ProprietesApercu) {
  const a = useApercuA4(p);
  const { largeur: w, zoom, pleinEcran, native, pageCourante, total } = a;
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
          background: "var(--couleur-surface, #fff)",
          color: "var(--couleur-texte, #111318)",
          display: "flex",
          flexDirection: "column",
          width: pleinEcran ? "100vw" : "min(1180px, 100vw)",
          height: pleinEcran ? "100vh" : "min(92vh, 920px)",
          borderRadius: pleinEcran ? 0 : 12,
          overflow: "hidden",
        }}
      >
        <EnteteApercu titre={p.demande.titre} onFermer={p.onFermer} />
        <CommandesApercu apercu={a} onChangerOrientation={p.onChangerOrientation} />
        {/* The sheet scrolls inside this area: it takes the focus so the keyboard can scroll it too. */}
        <div
          ref={a.refScene}
          className="apercu-scene"
          tabIndex={0}
          role="region"
          aria-label={`Feuille A4 : ${p.demande.titre}`}
          style={{ flex: 1, overflow: "auto", background: "#334155", padding: 10 }}
        >
          <div
            style={{
              width: Math.ceil(w * zoom),
              height: Math.ceil(a.hauteurContenu * zoom),
              margin: "0 auto",
              overflow: "hidden",
            }}
          >
            <div ref={a.refFeuille} style={{ transform: `scale(${zoom})`, transformOrigin: "0 0", width: w }}>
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
        <ActionsApercu
          apercu={a}
          onImprimer={p.onImprimer}
          onTelechargerPdf={p.onTelechargerPdf}
          onOuvrirExterne={p.onOuvrirExterne}
          partageable={!!(p.onPartager || p.genererPdfBase64)}
        />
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
