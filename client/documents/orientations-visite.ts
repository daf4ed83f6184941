// The orientations of one module visit: the list and sheet orientations every document action,
// picker and preview of the visit reads, and whether the list orientation was changed, which
// sends the next blank form to it. One store per visit, so no copy can fall behind another.
import type { Orientation, TypeDocument } from "./format";

export type TypeVisite = "liste" | "fiche";

export interface OrientationsVisite {
  readonly liste: Orientation;
  readonly fiche: Orientation;
  /** The list orientation was chosen during this visit. */
  readonly listeModifiee: boolean;
}

export const orientationsOuverture = (lire: (type: TypeVisite) => Orientation): OrientationsVisite => ({
  liste: lire("liste"),
  fiche: lire("fiche"),
  listeModifiee: false,
});

/** The state after a choice; a type other than list or sheet leaves the visit as it was. */
export function apresChoix(etat: OrientationsVisite, type: TypeDocument, o: Orientation): OrientationsVisite {
  if (type === "liste") return { ...etat, liste: o, listeModifiee: true };
  if (type === "fiche") return { ...etat, fiche: o };
  return etat;
}

/** The blank form follows the list once it was changed in this visit, else its own stored choice. */
export const orientationVierge = (etat: OrientationsVisite, vierge: Orientation): Orientation =>
  etat.listeModifiee ? etat.liste : vierge;

export interface VisiteDocuments {
  lire(): OrientationsVisite;
  /** Stores the choice and tells every reader of the visit. */
  choisir(type: TypeDocument, o: Orientation): void;
  abonner(ecouteur: () => void): () => void;
}

export function creerVisite(
  initial: OrientationsVisite,
  memoriser: (type: TypeDocument, o: Orientation) => void,
): VisiteDocuments {
  let etat = initial;
  const ecouteurs = new Set<() => void>();
  return {
    lire: () => etat,
    choisir(type, o) {
      memoriser(type, o);
      const suivant = apresChoix(etat, type, o);
      if (suivant === etat) return;
      etat = suivant;
      for (const e of [...ecouteurs]) e();
    },
    abonner(ecouteur) {
      ecouteurs.add(ecouteur);
      return () => ecouteurs.delete(ecouteur);
    },
  };
}
