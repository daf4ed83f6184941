import { useEffect, useMemo, useRef, useState } from "react";
import { nouvelUuid } from "../lib/uuid";
import { stockageWeb } from "../lib/stockage";
import { TABLES_MODULES } from "../modules/modules";
import { apiCollaborateur } from "./api-collaborateur";
import {
  ETAT_COLLABORATEUR_INITIAL,
  SessionCollaborateur,
  type ConflitWifi,
  type EtatCollaborateur,
} from "./session-collaborateur";

/** Snapshot refresh or queue replay, while signed in. */
export const PERIODE_COLLABORATEUR_MS = 4000;

/** The collaborator session as React state, with its 4-second tick while a token is held. */
export function useCollaborateur(surConflits: (conflits: ConflitWifi[]) => void) {
  const [etat, setEtat] = useState<EtatCollaborateur>(ETAT_COLLABORATEUR_INITIAL);
  const rappel = useRef(surConflits);
  useEffect(() => {
    rappel.current = surConflits;
  }, [surConflits]);
  const session = useMemo(
    () =>
      new SessionCollaborateur({
        api: apiCollaborateur(),
        session: stockageWeb("sessionStorage"),
        local: stockageWeb("localStorage"),
        tablesModules: TABLES_MODULES,
        uuid: nouvelUuid,
        maintenant: () => new Date(),
        alea: Math.random,
        surChangement: setEtat,
        surConflits: (c) => rappel.current(c),
      }),
    [],
  );
  useEffect(() => {
    if (!etat.token) return;
    const minuterie = setInterval(() => void session.synchroniser(), PERIODE_COLLABORATEUR_MS);
    return () => clearInterval(minuterie);
  }, [etat.token, session]);
  return { etat, session };
}
