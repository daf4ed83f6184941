import { useEffect, useState } from "react";
import type { StockageCles } from "../lib/stockage";
import {
  ecrirePreferences,
  lirePreferences,
  type PreferencesFormulaire,
} from "./affichage/preferences-formulaire";
import { ecrireTheme, lireTheme, themeInverse, type Theme } from "./affichage/theme";

/** Theme and form sizes: per account, per layout, kept on the device. */
export function useAffichage(stockage: StockageCles | undefined, idCompte: string | undefined) {
  const [theme, setTheme] = useState<Theme>(() => lireTheme(stockage));
  const [telephone, setTelephone] = useState(false);
  const [preferences, setPreferences] = useState<PreferencesFormulaire>(() =>
    lirePreferences(stockage, false),
  );

  // Theme and form sizes follow the account and the layout.
  useEffect(() => {
    setTheme(lireTheme(stockage, idCompte));
  }, [stockage, idCompte]);
  useEffect(() => {
    document.documentElement.dataset.theme = theme;
    ecrireTheme(stockage, theme, idCompte);
  }, [stockage, theme, idCompte]);
  useEffect(() => {
    setPreferences(lirePreferences(stockage, telephone, idCompte));
  }, [stockage, telephone, idCompte]);
  useEffect(() => {
    const appliquees = ecrirePreferences(stockage, preferences, telephone, idCompte);
    const racine = document.documentElement.style;
    racine.setProperty("--maveko-field-height", `${appliquees.hauteurChampPx}px`);
    racine.setProperty("--maveko-label-gap", `${appliquees.espacementLibellePx}px`);
  }, [stockage, preferences, telephone, idCompte]);

  return {
    theme,
    telephone,
    preferences,
    setTelephone,
    setPreferences,
    basculerTheme: () => setTheme(themeInverse),
  };
}
