/** What title fitting needs of an element. */
export interface ElementTitre {
  largeurDisponible(): number;
  largeurContenu(): number;
  appliquer(taillePx: number | null, espacementEm: number | null): void;
}

export interface OptionsAjustement {
  readonly min?: number;
  readonly max?: number;
  readonly espacementMin?: number;
}

const arrondi = (n: number, decimales: number): number => Number(n.toFixed(decimales));

/** Shrinks a title until it fits: size first down to 11.2 px, then letter spacing, then size again. */
export function ajusterTitre(el: ElementTitre, options: OptionsAjustement = {}): void {
  const min = options.min ?? 10;
  const max = options.max ?? 17;
  const espacementMin = options.espacementMin ?? -0.04;
  let taille = max;
  let espacement = 0;
  el.appliquer(taille, null);
  if (!(el.largeurDisponible() >= 40)) return;
  const plancher = Math.max(min, 11.2);
  // The available width is read again at each step: a flex item's box may change with its text.
  for (let i = 0; i < 60 && el.largeurContenu() > el.largeurDisponible() + 0.5; i++) {
    if (taille > plancher) taille = arrondi(Math.max(plancher, taille - 0.4), 2);
    else if (espacement > espacementMin) espacement = arrondi(Math.max(espacementMin, espacement - 0.005), 3);
    else if (taille > min) taille = arrondi(Math.max(min, taille - 0.3), 2);
    else break;
    el.appliquer(taille, espacement === 0 ? null : espacement);
  }
}

/** Adapter for a real DOM element. */
export function elementTitreDom(el: HTMLElement): ElementTitre {
  return {
    largeurDisponible: () => el.clientWidth,
    largeurContenu: () => el.scrollWidth,
    appliquer(taille, espacement) {
      el.style.fontSize = taille === null ? "" : `${taille}px`;
      el.style.letterSpacing = espacement === null ? "" : `${espacement}em`;
    },
  };
}
