import { useCallback, useMemo, useState, type CSSProperties, type ReactNode } from "react";
import type { DefinitionModule } from "../modules/types";
import type { Alignement, AlignementVertical, Densite, DispositionCellule } from "./format";
import { nombreReglages, PADDING_ECRAN, type DispositionTableau } from "./mise-en-page";
import { enregistrerDisposition, lireDisposition, reinitialiserDisposition } from "./preferences";
import {
  appliquerReglage,
  reglageAffiche,
  styleCelluleEcran,
  texteCible,
  type CibleAlignement,
  type PorteeAlignement,
} from "./reglage-alignement";

export interface ProprietesBarreAlignement {
  disposition: DispositionTableau;
  cible: CibleAlignement | null;
  portee: PorteeAlignement;
  onPortee: (portee: PorteeAlignement) => void;
  /** The new layout after a press; the caller saves it. */
  onDisposition: (disposition: DispositionTableau) => void;
  onReinitialiser: () => void;
}

const HORIZONTAL: readonly [Alignement, string][] = [
  ["left", "Gauche"],
  ["center", "Centré"],
  ["right", "Droite"],
];
const VERTICAL: readonly [AlignementVertical, string][] = [
  ["top", "Haut"],
  ["middle", "Milieu"],
  ["bottom", "Bas"],
];
const MARGES: readonly [Densite, string][] = [
  ["compact", "Compact"],
  ["normal", "Normal"],
  ["confort", "Confort"],
];

export function BarreAlignement(p: ProprietesBarreAlignement) {
  const actuel = reglageAffiche(p.disposition, p.cible);
  const presser = (partiel: DispositionCellule) => {
    const suivante = appliquerReglage(p.disposition, p.cible, p.portee, partiel);
    if (suivante) p.onDisposition(suivante);
  };
  const bouton = (libelle: string, actif: boolean, onClick: () => void, desactive = false) => (
    <button
      key={libelle}
      type="button"
      className={actif ? "maveko-bouton maveko-bouton-principal mv-petit" : "maveko-bouton mv-petit"}
      aria-pressed={actif}
      disabled={desactive}
      onClick={onClick}
    >
      {libelle}
    </button>
  );
  const groupe = (titre: string, contenu: ReactNode) => (
    <span role="group" aria-label={titre} className="mv-alignement-groupe">
      <span className="mv-alignement-titre">{titre}</span>
      {contenu}
    </span>
  );
  return (
    <div
      role="toolbar"
      aria-label="Alignement et espacement des cellules du tableau"
      className="mv-barre-alignement"
    >
      <strong className="mv-alignement-cible">{texteCible(p.cible)}</strong>
      {groupe("Portée", [
        bouton("Cellule", p.portee === "cellule", () => p.onPortee("cellule")),
        bouton("Colonne", p.portee === "colonne", () => p.onPortee("colonne")),
      ])}
      {groupe(
        "Horizontal",
        HORIZONTAL.map(([h, libelle]) => bouton(libelle, actuel.h === h, () => presser({ h }), !p.cible)),
      )}
      {groupe(
        "Vertical",
        VERTICAL.map(([v, libelle]) => bouton(libelle, actuel.v === v, () => presser({ v }), !p.cible)),
      )}
      {groupe(
        "Marges",
        MARGES.map(([pad, libelle]) => bouton(libelle, actuel.pad === pad, () => presser({ pad }))),
      )}
      {bouton("Réinitialiser", false, p.onReinitialiser)}
    </div>
  );
}

/** A cell of the module screen's list, as that screen knows it. */
export interface CelluleListe {
  readonly ligne: string | null;
  readonly colonne: string;
  readonly position?: number;
}

/** The table layout handed to the module screen: its styles, its count and its toolbar. */
export interface AlignementTableau {
  readonly nombreReglages: number;
  /** Padding of the cells that take no layout (selection and actions columns). */
  readonly paddingTable: string;
  styleCellule(ligne: string | null, colonne: string): CSSProperties;
  barre(p: {
    cible: CelluleListe | null;
    portee: PorteeAlignement;
    surPortee: (portee: PorteeAlignement) => void;
  }): ReactNode;
}

/** The stored table layout of a module, saved at each change. */
export function useAlignementTableau(module: DefinitionModule): AlignementTableau {
  const [etat, setEtat] = useState(() => ({ id: module.id, disposition: lireDisposition(module.id) }));
  // Another module: its own stored layout.
  const disposition = etat.id === module.id ? etat.disposition : lireDisposition(module.id);
  if (etat.id !== module.id) setEtat({ id: module.id, disposition });

  const enregistrer = useCallback(
    (d: DispositionTableau) => setEtat({ id: module.id, disposition: enregistrerDisposition(module.id, d) }),
    [module.id],
  );
  const reinitialiser = useCallback(
    () => setEtat({ id: module.id, disposition: reinitialiserDisposition(module.id) }),
    [module.id],
  );

  return useMemo(() => {
    const champ = (cle: string) => module.champs.find((c) => c.cle === cle);
    return {
      nombreReglages: nombreReglages(disposition),
      paddingTable: PADDING_ECRAN[disposition.densiteGlobale],
      styleCellule: (ligne, colonne) => styleCelluleEcran(disposition, ligne, colonne, champ(colonne)?.type),
      barre: ({ cible, portee, surPortee }) => (
        <BarreAlignement
          disposition={disposition}
          cible={
            cible && {
              ...cible,
              libelleColonne: champ(cible.colonne)?.libelle ?? cible.colonne,
              type: champ(cible.colonne)?.type,
            }
          }
          portee={portee}
          onPortee={surPortee}
          onDisposition={enregistrer}
          onReinitialiser={reinitialiser}
        />
      ),
    };
  }, [module, disposition, enregistrer, reinitialiser]);
}
