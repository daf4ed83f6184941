import { useEffect, useRef, useState } from "react";
import type { Valeurs } from "../modules/types";
import { MESSAGE_CSV_ILLISIBLE } from "./csv";
import type { EncodageCsv } from "./csv-decodage";
import { lignesAImporter, type ApercuImportCsv } from "./csv-verification";
import type { ResultatImport } from "./import-csv";

export const MESSAGE_IMPORT_ANNULE = "Import CSV annulé : aucune ligne importée.";

export type PreparationImport =
  | { readonly ok: true; readonly apercu: ApercuImportCsv; readonly encodage: EncodageCsv }
  | { readonly ok: false; readonly message: string };

/** What the import dialog needs from the documents operations. */
export interface OperationsImport {
  preparerImportCsv(fichier: Blob, existantes: readonly Valeurs[]): Promise<PreparationImport>;
  importerCsv(
    apercu: ApercuImportCsv,
    choix: { sansDoublons: boolean; onProgression?: (faites: number, total: number) => void },
  ): Promise<ResultatImport>;
}

export type EtapeImport =
  | { readonly etape: "lecture" }
  | { readonly etape: "apercu"; readonly apercu: ApercuImportCsv; readonly encodage: EncodageCsv }
  | { readonly etape: "ecriture"; readonly faites: number; readonly total: number };

/**
 * The import of one chosen file: read and checked at once, written once confirmed. `onTermine`
 * gets the banner's message and whether anything may have been written.
 */
export function useImportCsv(
  fichier: Blob,
  existantes: readonly Valeurs[],
  operations: OperationsImport,
  onTermine: (message: string, modifie: boolean) => void,
) {
  const [etat, setEtat] = useState<EtapeImport>({ etape: "lecture" });
  // Lines whose number the module holds are left out unless the user asks for them.
  const [sansDoublons, setSansDoublons] = useState(true);
  const termine = useRef(onTermine);
  termine.current = onTermine;
  // The records as they were when the file was chosen: a reload meanwhile does not read it again.
  const depart = useRef({ fichier, existantes, operations });

  useEffect(() => {
    let actif = true;
    const { fichier: f, existantes: e, operations: op } = depart.current;
    void op.preparerImportCsv(f, e).then(
      (r) => {
        if (!actif) return;
        if (r.ok) setEtat({ etape: "apercu", apercu: r.apercu, encodage: r.encodage });
        else termine.current(r.message, false);
      },
      () => {
        if (actif) termine.current(MESSAGE_CSV_ILLISIBLE, false);
      },
    );
    return () => {
      actif = false;
    };
  }, []);

  const apercu = etat.etape === "apercu" ? etat.apercu : null;
  const aEcrire = apercu ? lignesAImporter(apercu, sansDoublons).length : 0;

  const confirmer = async () => {
    if (!apercu || aEcrire === 0) return;
    setEtat({ etape: "ecriture", faites: 0, total: aEcrire });
    let r: ResultatImport;
    try {
      r = await depart.current.operations.importerCsv(apercu, {
        sansDoublons,
        onProgression: (faites, total) => setEtat({ etape: "ecriture", faites, total }),
      });
    } catch (e) {
      termine.current(e instanceof Error ? e.message : "Import CSV non abouti.", true);
      return;
    }
    termine.current(r.message, true);
  };

  const annuler = () => {
    if (etat.etape !== "ecriture") termine.current(MESSAGE_IMPORT_ANNULE, false);
  };

  return { etat, sansDoublons, setSansDoublons, aEcrire, confirmer, annuler };
}
