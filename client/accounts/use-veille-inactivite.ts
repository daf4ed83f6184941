import { useEffect, useRef } from "react";
import { texteExpiration } from "./session";
import { SEUIL_INACTIVITE_COLLABORATEUR_MS, SEUIL_INACTIVITE_PRINCIPAL_MS, VeilleInactivite } from "./veille";
import { brancherVeille } from "./veille-navigateur";

export interface OptionsUseVeille {
  /** A session is open and not locked. */
  readonly actif: boolean;
  readonly collaborateur: boolean;
  /** Restarts the watcher when it changes: the current account, the LAN session. */
  readonly cle?: unknown;
  /** Principal device: lock with this reason. Collaborator: close the LAN session with this message. */
  readonly surExpiration: (texte: string) => void;
}

/** Runs the idle watcher while a session is open: 15 minutes, or 5 on a collaborator device. */
export function useVeilleInactivite({ actif, collaborateur, cle, surExpiration }: OptionsUseVeille): void {
  const rappel = useRef(surExpiration);
  useEffect(() => {
    rappel.current = surExpiration;
  }, [surExpiration]);

  useEffect(() => {
    if (!actif) return;
    const veille = new VeilleInactivite({
      seuilMs: collaborateur ? SEUIL_INACTIVITE_COLLABORATEUR_MS : SEUIL_INACTIVITE_PRINCIPAL_MS,
      surExpiration: (cause) => rappel.current(texteExpiration(cause, collaborateur)),
    });
    const debrancher = brancherVeille(veille);
    veille.demarrer();
    return () => {
      veille.arreter();
      debrancher();
    };
  }, [actif, collaborateur, cle]);
}
