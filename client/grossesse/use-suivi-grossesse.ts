import { useEffect, useMemo, useState } from "react";
import { useDepot } from "../depot/contexte";
import type { TablesFiches } from "../depot/depot";
import { unALaFois } from "../lib/un-a-la-fois";
import { dateDuJour } from "../modules/formules";
import { MODULES, TABLES_MODULES } from "../modules/modules";
import { jourDepuisTexte } from "./jours";
import { lireReglagesGrossesse } from "./reglages";
import { calculerSuivi, fichesDuSuivi, type Suivi } from "./suivi";

export interface SourceSuivi {
  readonly structure: unknown;
  /** The training mode of the shell: the card reads what the module screens read. */
  readonly formation: boolean;
}

/** The follow-up of today, recomputed whenever the records or the settings change; null while reading. */
export function useSuiviGrossesse({ structure, formation }: SourceSuivi): Suivi | null {
  const depot = useDepot();
  // The tables with the mode they were read in: those of the other mode are never shown.
  const [lues, setLues] = useState<{ formation: boolean; tables: TablesFiches } | null>(null);

  useEffect(() => {
    let actif = true;
    const relire = unALaFois(async () => {
      try {
        const tables = await depot.lireTables(formation);
        if (actif) setLues({ formation, tables });
      } catch {
        // Records that cannot be read leave the last figures in place.
        if (actif) setLues((avant) => (avant?.formation === formation ? avant : { formation, tables: {} }));
      }
    });
    void relire();
    const arreter = depot.surveiller(TABLES_MODULES, formation, () => void relire());
    return () => {
      actif = false;
      arreter();
    };
  }, [depot, formation]);

  const brutes = lues?.formation === formation ? lues.tables : null;
  return useMemo(() => {
    if (!brutes) return null;
    const tables: Record<string, ReturnType<typeof fichesDuSuivi>> = {};
    for (const m of MODULES) tables[m.table] = fichesDuSuivi(brutes[m.table] ?? []);
    const aujourdhui = jourDepuisTexte(dateDuJour(new Date())) ?? 0;
    return calculerSuivi({ tables, reglages: lireReglagesGrossesse(structure), aujourdhui });
  }, [brutes, structure]);
}
