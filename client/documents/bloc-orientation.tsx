import { useState } from "react";
import { LIBELLE_COURT, type Orientation, type TypeDocument } from "./format";
import type { PreferencesOrientation } from "./mise-en-page";
import {
  lireOrientationsStockees,
  memoriserOrientationStockee,
  reinitialiserOrientations,
} from "./preferences";
import { SelecteurOrientation } from "./selecteur-orientation";

const LIGNES: readonly { libelle: string; type: TypeDocument; message: (o: string) => string }[] = [
  {
    libelle: "Fiches individuelles",
    type: "fiche",
    message: (o) => `Orientation des fiches individuelles enregistrée : ${o}.`,
  },
  {
    libelle: "États récapitulatifs & tableaux",
    type: "liste",
    message: (o) => `Orientation des états récapitulatifs enregistrée : ${o}.`,
  },
  {
    libelle: "Fiches vierges terrain (PDF)",
    type: "vierge",
    message: (o) => `Orientation des fiches vierges enregistrée : ${o}.`,
  },
];

/** The settings screen's orientation card; its messages go to that screen's banner. */
export function BlocOrientationParametres({ onMessage }: { onMessage: (message: string) => void }) {
  // Read at each mount: the settings screen mounts this block each time it opens.
  const [prefs, setPrefs] = useState<PreferencesOrientation>(() => lireOrientationsStockees());
  const changer = (type: TypeDocument, o: Orientation, message: (o: string) => string) => {
    setPrefs(memoriserOrientationStockee(type, o));
    onMessage(message(LIBELLE_COURT[o]));
  };
  return (
    <section className="carte" aria-labelledby="titre-orientation">
      <h3 id="titre-orientation">Orientation par défaut des impressions et exports PDF</h3>
      <p>
        Choisissez l'orientation mémorisée (Portrait ou Paysage) pour vos impressions directes et fichiers
        PDF. Vous pouvez aussi la modifier à tout moment juste avant d'imprimer ou d'exporter.
      </p>
      {LIGNES.map(({ libelle, type, message }) => (
        <div
          key={type}
          className="ligne-orientation"
          style={{ display: "flex", gap: 12, alignItems: "center", flexWrap: "wrap" }}
        >
          <strong style={{ minWidth: 220 }}>{libelle}</strong>
          <SelecteurOrientation
            orientation={prefs[type]}
            type={type}
            onChange={(o) => changer(type, o, message)}
          />
        </div>
      ))}
      <button
        type="button"
        className="bouton"
        onClick={() => {
          setPrefs(reinitialiserOrientations());
          onMessage(
            "Orientations recommandées rétablies (Portrait pour fiches, Paysage pour états et fiches vierges).",
          );
        }}
      >
        Rétablir les recommandations (Portrait / Paysage)
      </button>
    </section>
  );
}
