export type Largeur = "telephone" | "tablette" | "bureau";

/** Phone under 640 px, tablet 640 to 1023 px, desktop from 1024 px. */
export function categorieLargeur(largeur: number): Largeur {
  if (largeur < 640) return "telephone";
  if (largeur < 1024) return "tablette";
  return "bureau";
}

export interface MesuresEcran {
  readonly largeur?: number;
  readonly hauteur?: number;
  readonly pointeurGrossier: boolean;
}

/** The phone layout: a narrow window, or a coarse pointer on a small landscape screen. */
export function dispositionTelephone(m: MesuresEcran): boolean {
  const largeur = m.largeur || 1024;
  const hauteur = m.hauteur || 800;
  return largeur <= 639 || (m.pointeurGrossier && hauteur <= 500 && largeur <= 920);
}

export interface EtatSaisie {
  readonly largeurFenetre: number;
  readonly hauteurFenetre: number;
  readonly hauteurVisible?: number;
  /** Tag and type of the focused element, if any. */
  readonly focus?: { readonly balise: string; readonly type?: string; readonly editable?: boolean };
}

const TYPES_NON_SAISIS = new Set(["checkbox", "range", "file"]);

function champEditable(focus: EtatSaisie["focus"]): boolean {
  if (!focus) return false;
  const balise = focus.balise.toLowerCase();
  if (balise === "input") return !TYPES_NON_SAISIS.has((focus.type ?? "text").toLowerCase());
  return balise === "textarea" || balise === "select" || focus.editable === true;
}

/** Whether a phone's on-screen keyboard is taken to be open. */
export function clavierOuvert(e: EtatSaisie): boolean {
  if (e.largeurFenetre >= 640) return false;
  const viewportReduit = e.hauteurVisible !== undefined && e.hauteurVisible < 0.78 * e.hauteurFenetre;
  return viewportReduit || champEditable(e.focus);
}
