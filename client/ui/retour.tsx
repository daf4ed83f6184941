import { createContext, useContext, useEffect, useRef, type ReactNode } from "react";
import { PileRetour, type NiveauRetour } from "./pile-retour";

// Without a provider (a component rendered alone) steps go to a stack nobody asks.
const ContextePileRetour = createContext<PileRetour>(new PileRetour());

export function FournisseurRetour({ pile, children }: { pile: PileRetour; children: ReactNode }) {
  return <ContextePileRetour.Provider value={pile}>{children}</ContextePileRetour.Provider>;
}

/**
 * Registers a Back step while `etape` is given; the latest `etape` is always the one called, so
 * the registration itself (and its place in the stack) only changes when it appears or goes.
 */
export function useEtapeRetour(etape: (() => boolean) | null, niveau: NiveauRetour = "ecran"): void {
  const pile = useContext(ContextePileRetour);
  const courante = useRef(etape);
  courante.current = etape;
  const actif = etape !== null;
  useEffect(() => {
    if (!actif) return;
    return pile.inscrire(niveau, () => courante.current?.() ?? false);
  }, [pile, niveau, actif]);
}
