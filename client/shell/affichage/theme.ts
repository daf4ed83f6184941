import { ecrire, lire, type Stockage } from "./stockage";

export type Theme = "clair" | "sombre";
export const CLE_THEME = "maveko-theme";

/** The account's own theme, else the device's last "sombre", else "clair". */
export function lireTheme(stockage: Stockage | undefined, compteId?: string): Theme {
  if (compteId) {
    const propre = lire(stockage, `${CLE_THEME}-${compteId}`);
    if (propre === "clair" || propre === "sombre") return propre;
  }
  return lire(stockage, CLE_THEME) === "sombre" ? "sombre" : "clair";
}

export function ecrireTheme(stockage: Stockage | undefined, theme: Theme, compteId?: string): void {
  ecrire(stockage, CLE_THEME, theme);
  if (compteId) ecrire(stockage, `${CLE_THEME}-${compteId}`, theme);
}

export const themeInverse = (theme: Theme): Theme => (theme === "clair" ? "sombre" : "clair");
