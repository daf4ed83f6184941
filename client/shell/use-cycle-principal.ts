import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import type { Compte } from "../accounts/compte";
import type { Hote } from "../lib/host/detection";
import { serveurWifi, type EtatServeurWifi } from "../lib/host/wifi";
import {
  creerCycleLan,
  entretenirCycleLan,
  etatApresCycle,
  type ModificationNonEcrite,
  type ResultatCycleLan,
} from "../lan/cycle";
import type { Structure } from "../settings/profil";

export interface OptionsCyclePrincipal {
  readonly hote: Hote;
  readonly natif: boolean;
  readonly estCollaborateur: boolean;
  /** The profile the snapshot carries to the phones. */
  readonly profil: Structure;
  /** Fresh accounts the host's sessions brought. */
  readonly surComptes: (comptes: readonly Compte[]) => void;
  /** Records the cycle stored on this device. */
  readonly surFichesEcrites: () => void;
}

/** The principal device's LAN exchange cycle: the server's state, and what the host keeps for it. */
export function useCyclePrincipal({
  hote,
  natif,
  estCollaborateur,
  profil,
  surComptes,
  surFichesEcrites,
}: OptionsCyclePrincipal) {
  const [etatWifi, setEtatWifi] = useState<EtatServeurWifi | null>(null);
  const [nonEcritesLan, setNonEcritesLan] = useState<readonly ModificationNonEcrite[]>([]);
  // Pulled changes this device still has to store: the cycle keeps running for them.
  const [changementsRetenus, setChangementsRetenus] = useState(false);
  const serveur = useMemo(() => serveurWifi(hote), [hote]);
  const profilCourant = useRef(profil);
  profilCourant.current = profil;
  const surResultatCycle = useRef<(r: ResultatCycleLan) => void>(() => {});
  const serveurActif = useRef(false);
  serveurActif.current = etatWifi?.actif === true;
  const cycle = useMemo(
    () =>
      creerCycleLan({
        serveur,
        structure: () => profilCourant.current,
        surResultat: (r) => surResultatCycle.current(r),
        // A stopped server gets no snapshot: the cycle then only takes in what the host kept.
        pousser: () => serveurActif.current,
      }),
    [serveur],
  );

  // What a LAN exchange cycle brings: fresh accounts, sessions and counts.
  surResultatCycle.current = (r) => {
    if (r.comptes) surComptes(r.comptes);
    if (r.fichesEcrites > 0) surFichesEcrites();
    setEtatWifi((e) => (e ? etatApresCycle(e, r) : e));
    setNonEcritesLan((l) => (JSON.stringify(l) === JSON.stringify(r.nonEcrites) ? l : r.nonEcrites));
    setChangementsRetenus(r.enAttente > 0);
  };

  /** Reads the server's state at start-up; the returned step shows it and takes in what waits. */
  const demarrer = useCallback(async (): Promise<() => void> => {
    const wifi = natif ? await serveur.lireEtat() : null;
    return () => {
      setEtatWifi(wifi);
      // Changes the host accepted before this start wait there, server running or not: take them in
      // now, with no action from the owner.
      if (natif) void cycle.demander();
    };
  }, [natif, serveur, cycle]);

  /** One LAN exchange cycle now, or right after the one under way. */
  const cycleLan = useCallback(async () => {
    await cycle.demander();
  }, [cycle]);

  useEffect(() => {
    if (!natif || estCollaborateur || !(etatWifi?.actif || changementsRetenus)) return;
    return entretenirCycleLan(cycle);
  }, [natif, estCollaborateur, etatWifi?.actif, changementsRetenus, cycle]);

  return { serveur, etatWifi, setEtatWifi, nonEcritesLan, cycleLan, demarrer };
}
