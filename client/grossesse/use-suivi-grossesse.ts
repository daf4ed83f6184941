import { useEffect, useMemo, useState } from "react";
import { lireTablesModules } from "../db/fiches";
import { surChangementBase } from "../db/surveillance";
import { unALaFois } from "../lib/un-a-la-fois";
import { dateDuJour } from "../modules/formules";
import { MODULES } from "../modules/modules";
import type { Fiche } from "../modules/types";
import { jourDepuisTexte } from "./jours";
import { lireReglagesGrossesse } from "./reglages";
import { calculerSuivi, fichesDuSuivi, type Suivi } from "./suivi";

type Tables = Readonly<Record<string, readonly Fiche[] | undefined>>;

export interface SourceSuivi {
  readonly structure: unknown;
  /** The training mode of the shell: the card reads what the module screens read. */
  readonly formation: boolean;
  /** A collaborator's working tables; the local store otherwise. */
  readonly tablesCollaborateur?: Tables;
}

/** The follow-up of today, recomputed whenever the records or the settings change; null while reading. */
export function useSuiviGrossesse({ structure, formation, tablesCollaborateur }: SourceSuivi): Suivi | null {
  const depuisSnapshot = tablesCollaborateur !== undefined && !formation;
  const [locales, setLocales] = useState<Tables | null>(null);

  useEffect(() => {
    if (depuisSnapshot) return;
    let actif = true;
    const relire = unALaFois(async () => {
      try {
        const t = (await lireTablesModules()) as Record<string, Fiche[]>;
        if (actif) setLocales(t);
      } catch {
        // A database that cannot be read leaves the last figures in place.
        if (actif) setLocales((avant) => avant ?? {});
      }
    });
    void relire();
    const tables = new Set(MODULES.map((m) => m.table));
    const arreter = surChangementBase((stores) => {
      if ([...stores].some((s) => tables.has(s))) void relire();
    });
    return () => {
      actif = false;
      arreter();
    };
  }, [depuisSnapshot]);

  const brutes = depuisSnapshot ? (tablesCollaborateur ?? null) : locales;
  return useMemo(() => {
    if (!brutes) return null;
    const tables: Record<string, ReturnType<typeof fichesDuSuivi>> = {};
    for (const m of MODULES)
      tables[m.table] = fichesDuSuivi(brutes[m.table] ?? [], formation, depuisSnapshot);
    const aujourdhui = jourDepuisTexte(dateDuJour(new Date())) ?? 0;
    return calculerSuivi({ tables, reglages: lireReglagesGrossesse(structure), aujourdhui });
  }, [brutes, formation, depuisSnapshot, structure]);
}
