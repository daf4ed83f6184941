import { useCallback, useState } from "react";
import { ajouterConflits, retirerPremierConflit, type ChoixConflit, type Conflit } from "./paquet";
import { resoudreConflit } from "./synchronisation";

export interface OptionsFileConflits {
  /** Journal user: the current account's `identifiant`, or "proprietaire". */
  readonly utilisateur: string;
  readonly onMessage: (message: string) => void;
  readonly onDonneesModifiees: () => void | Promise<void>;
  /**
   * On a collaborator device with an open LAN session, the LAN client settles "wifi" conflicts
   * itself (forced upsert, queue clean-up, snapshot refresh).
   */
  readonly resoudreWifi?: (conflit: Conflit, choix: ChoixConflit) => Promise<void>;
}

/** The shell's conflict dialog list: in memory, first conflict first, new ones at the end. */
export function useFileConflits(o: OptionsFileConflits) {
  const [conflits, setConflits] = useState<Conflit[]>([]);
  const { utilisateur, onMessage, onDonneesModifiees, resoudreWifi } = o;

  const ajouter = useCallback((nouveaux: readonly Conflit[]) => {
    if (nouveaux.length > 0) setConflits((file) => ajouterConflits(file, nouveaux));
  }, []);

  /**
   * "Reporter" and Back: the dialog's list empties. A package's conflict comes back with a later
   * import; a phone keeps its LAN conflicts and offers them again (sign-in, reload, "Synchroniser").
   */
  const vider = useCallback(() => setConflits([]), []);

  const resoudre = useCallback(
    async (conflit: Conflit, choix: ChoixConflit) => {
      try {
        if (conflit.source === "wifi" && resoudreWifi) {
          await resoudreWifi(conflit, choix);
        } else {
          const r = await resoudreConflit(conflit, choix, utilisateur);
          await onDonneesModifiees();
          onMessage(r.message);
        }
        setConflits(retirerPremierConflit);
      } catch (e) {
        // The conflict stays first in the queue, so the user can try again or postpone it.
        onMessage(`Résolution du conflit impossible : ${e instanceof Error ? e.message : String(e)}`);
      }
    },
    [utilisateur, onMessage, onDonneesModifiees, resoudreWifi],
  );

  return { conflits, ajouter, vider, resoudre };
}
