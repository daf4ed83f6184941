import { pourcentageZoom } from "./apercu-calculs";
import { LIBELLE_COURT, type Orientation } from "./format";
import type { EtatApercuA4 } from "./use-apercu-a4";

/** Back, the document's title, and close. */
export function EnteteApercu({ titre, onFermer }: { titre: string; onFermer: () => void }) {
  return (
    <div style={{ display: "flex", alignItems: "center", gap: 8, padding: 8 }}>
      <button type="button" className="bouton" aria-label="Retour à l'écran précédent" onClick={onFermer}>
        Retour
      </button>
      <strong style={{ flex: 1, overflow: "hidden", textOverflow: "ellipsis", whiteSpace: "nowrap" }}>
        {titre}
      </strong>
      <button
        type="button"
        className="bouton"
        aria-label="Fermer le visualiseur documentaire"
        onClick={onFermer}
      >
        Fermer
      </button>
    </div>
  );
}

/** Orientation, zoom and fit, full screen, and paging. */
export function CommandesApercu({
  apercu: a,
  onChangerOrientation,
}: {
  apercu: EtatApercuA4;
  onChangerOrientation: (o: Orientation) => void;
}) {
  const o = a.orientation;
  return (
    <div className="apercu-commandes">
      <div role="radiogroup" aria-label="Orientation A4" style={{ display: "flex", gap: 4 }}>
        {(["portrait", "landscape"] as const).map((x) => (
          <button
            key={x}
            type="button"
            role="radio"
            aria-checked={o === x}
            className={o === x ? "bouton bouton-primaire" : "bouton"}
            onClick={() => onChangerOrientation(x)}
          >
            {LIBELLE_COURT[x]}
          </button>
        ))}
      </div>
      <div style={{ display: "flex", gap: 4, alignItems: "center" }}>
        <button type="button" className="bouton" onClick={a.zoomerMoins}>
          −
        </button>
        <span className="zoom">{pourcentageZoom(a.zoom)}</span>
        <button type="button" className="bouton" onClick={a.zoomerPlus}>
          +
        </button>
        <button
          type="button"
          className="bouton"
          title="Ajuster à la largeur"
          onClick={() => a.ajuster("width")}
        >
          Largeur
        </button>
        <button
          type="button"
          className="bouton"
          title="Ajuster à la page entière"
          onClick={() => a.ajuster("page")}
        >
          Page
        </button>
        <button type="button" className="bouton" onClick={a.basculerPleinEcran}>
          {a.pleinEcran ? "Réduire" : "Plein écran"}
        </button>
      </div>
      <div style={{ display: "flex", gap: 4, alignItems: "center" }}>
        <button
          type="button"
          className="bouton"
          disabled={a.pageCourante === 0}
          onClick={() => a.allerPage(a.pageCourante - 1)}
        >
          Préc.
        </button>
        <span className="numero-page">
          Page {a.pageCourante + 1} / {a.total}
        </span>
        <button
          type="button"
          className="bouton"
          disabled={a.pageCourante >= a.total - 1}
          onClick={() => a.allerPage(a.pageCourante + 1)}
        >
          Suiv.
        </button>
      </div>
    </div>
  );
}

/** The status line, then print, save, share and open outside. */
export function ActionsApercu({
  apercu: a,
  onImprimer,
  onTelechargerPdf,
  onOuvrirExterne,
  partageable,
}: {
  apercu: EtatApercuA4;
  onImprimer: () => Promise<void>;
  onTelechargerPdf: () => Promise<void>;
  onOuvrirExterne: () => Promise<void>;
  partageable: boolean;
}) {
  const court = LIBELLE_COURT[a.orientation];
  return (
    <div style={{ padding: 8, display: "flex", flexDirection: "column", gap: 6 }}>
      <div className="statut-apercu" role="status">
        {a.ligneStatut}
      </div>
      <div style={{ display: "flex", gap: 8, flexWrap: "wrap" }}>
        <button
          type="button"
          className="bouton"
          onClick={() => void a.avecStatut(`Ouverture de la boîte d'impression A4 ${court}…`, onImprimer)}
        >
          Imprimer
        </button>
        <button
          type="button"
          className="bouton bouton-primaire"
          onClick={() => void a.avecStatut(`Enregistrement du PDF A4 ${court}…`, onTelechargerPdf)}
        >
          Enregistrer PDF
        </button>
        {partageable && (
          <button type="button" className="bouton" onClick={() => void a.partager()}>
            Partager
          </button>
        )}
        <button
          type="button"
          className="bouton"
          title="Ouvrir dans une application PDF externe (facultatif)"
          onClick={() => void onOuvrirExterne()}
        >
          Externe
        </button>
      </div>
    </div>
  );
}
