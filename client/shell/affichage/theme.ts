import { ecrireCle, lireCle, type StockageCles } from "../../lib/stockage";

export type Theme = "clair" | "sombre";
export const CLE_THEME = "maveko-theme";

/** The account's own theme, else the device's last "sombre", else "clair". */
export function lireTheme(stockage: StockageCles | undefined, compteId?: string): Theme {
  if (compteId) {
    const propre = lireCle(stockage, `${CLE_THEME}-${compteId}`);
    if (propre === "clair" || propre === "sombre") return propre;
  }
  return lireCle(stockage, CLE_THEME) === "sombre" ? "sombre" : "clair";
}

export function ecrireTheme(stockage: StockageCles | undefined, theme: Theme, compteId?: string): void {
  ecrireCle(stockage, CLE_THEME, theme);
  if (compteId) ecrireCle(stockage, `${CLE_THEME}-${compteId}`, theme);
}

export const themeInverse = (theme: Theme): Theme => (theme === "clair" ? "sombre" : "clair");
