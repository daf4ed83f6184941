import { useCallback, useMemo, useRef, useState } from "react";
import { PREMIER_MODULE } from "../modules/modules";
import { PileRetour } from "../ui/pile-retour";
import type { Ecran } from "./ecrans";
import {
  etatNavigationInitial,
  TIROIRS_FERMES,
  transition,
  type ActionNavigation,
  type EffetNavigation,
  type Tiroirs,
  type VueModule,
} from "./navigation";
import type { Permissions } from "./roles";

export interface OptionsNavigation {
  readonly permissions: Permissions;
  readonly estCollaborateur: boolean;
  /** What a navigation asks of the rest of the shell (the message, the counts). */
  readonly surEffet: (effet: EffetNavigation) => void;
}

function defilerEnHaut(): void {
  try {
    globalThis.scrollTo?.({ top: 0 });
  } catch {
    // Scrolling is a comfort only.
  }
}

/** The navigation reducer held for the shell, and the stack of Back steps screens and fields add to. */
export function useNavigation({ permissions, estCollaborateur, surEffet }: OptionsNavigation) {
  const [etat, setEtat] = useState(() => etatNavigationInitial(PREMIER_MODULE.id));
  // Several actions may come in one event (a saved form changes view and clears its flag): each
  // starts from the state the previous one left.
  const courant = useRef(etat);
  const effet = useRef(surEffet);
  effet.current = surEffet;
  const pile = useMemo(() => new PileRetour(), []);

  const envoyer = useCallback((action: ActionNavigation): boolean => {
    const t = transition(courant.current, action);
    if (t.etat !== courant.current) {
      courant.current = t.etat;
      setEtat(t.etat);
    }
    if (t.effet) {
      if (t.effet.defilerEnHaut) defilerEnHaut();
      effet.current(t.effet);
    }
    return t.utilisee;
  }, []);

  const allerA = useCallback(
    (ecran: Ecran, reinitialiser = false) =>
      void envoyer({ type: "aller", ecran, reinitialiser, permissions, collaborateur: estCollaborateur }),
    [envoyer, permissions, estCollaborateur],
  );

  return {
    nav: etat.place,
    tiroirs: etat.tiroirs,
    vueModule: etat.vueModule,
    formulaireModifie: etat.formulaireModifie,
    actionEnAttente: etat.enAttente,
    ficheDemandee: etat.ficheDemandee,
    pileRetour: pile,
    envoyer,
    allerA,
    ouvrirModule: useCallback(
      (moduleId: string) => void envoyer({ type: "ouvrirModule", moduleId }),
      [envoyer],
    ),
    ouvrirFiche: useCallback(
      (moduleId: string, id: string) => void envoyer({ type: "ouvrirFiche", moduleId, id }),
      [envoyer],
    ),
    ficheDemandeeTraitee: useCallback(() => void envoyer({ type: "ficheDemandeeTraitee" }), [envoyer]),
    entrer: useCallback(
      (collaborateur: boolean) => void envoyer({ type: "entrerSession", collaborateur }),
      [envoyer],
    ),
    setFormulaireModifie: useCallback(
      (modifie: boolean) => void envoyer({ type: "formulaireModifie", modifie }),
      [envoyer],
    ),
    setVueModule: useCallback((vue: VueModule) => void envoyer({ type: "vueModule", vue }), [envoyer]),
    setTiroirs: useCallback((tiroirs: Tiroirs) => void envoyer({ type: "tiroirs", tiroirs }), [envoyer]),
    fermerTiroirs: useCallback(() => void envoyer({ type: "tiroirs", tiroirs: TIROIRS_FERMES }), [envoyer]),
    continuerSaisie: useCallback(() => void envoyer({ type: "continuerSaisie" }), [envoyer]),
    quitterSansEnregistrer: useCallback(() => void envoyer({ type: "quitterSansEnregistrer" }), [envoyer]),
  };
}

export type Navigation = ReturnType<typeof useNavigation>;
