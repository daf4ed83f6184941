import { useSyncExternalStore } from "react";
import { LIBELLE_COURT, orientationRecommandee, type Orientation, type TypeDocument } from "./format";
import type { TypeVisite, VisiteDocuments } from "./orientations-visite";

export interface ProprietesSelecteur {
  orientation: Orientation;
  type: TypeDocument;
  compact?: boolean;
  onChange: (orientation: Orientation) => void;
}

export function SelecteurOrientation({ orientation, type, compact = false, onChange }: ProprietesSelecteur) {
  const bouton = (o: Orientation) => (
    <button
      type="button"
      role="radio"
      aria-checked={orientation === o}
      className={orientation === o ? "bouton bouton-primaire" : "bouton"}
      onClick={() => onChange(o)}
    >
      {LIBELLE_COURT[o]}
    </button>
  );
  return (
    <div
      role="radiogroup"
      aria-label="Orientation du document A4 (impression et PDF)"
      className={compact ? "selecteur-orientation selecteur-orientation-compact" : "selecteur-orientation"}
      style={{ display: "inline-flex", alignItems: "center", gap: 6, flexWrap: "wrap" }}
    >
      <span>Orientation :</span>
      {bouton("portrait")}
      {bouton("landscape")}
      {!compact && (
        <span className="indice">(Recommandé : {LIBELLE_COURT[orientationRecommandee(type)]})</span>
      )}
    </div>
  );
}

/** A picker showing the visit's current orientation of its type, whoever changed it last. */
export function SelecteurOrientationVisite(props: {
  type: TypeVisite;
  visite: VisiteDocuments;
  compact?: boolean;
  onChange: (o: Orientation) => void;
}) {
  const orientation = useOrientationVisite(props.visite, props.type);
  return (
    <SelecteurOrientation
      orientation={orientation}
      type={props.type}
      compact={props.compact}
      onChange={props.onChange}
    />
  );
}

export function useOrientationVisite(visite: VisiteDocuments, type: TypeVisite): Orientation {
  return useSyncExternalStore(visite.abonner, () => visite.lire()[type]);
}
