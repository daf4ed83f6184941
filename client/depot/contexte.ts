import { createContext, useContext } from "react";
import type { Depot } from "./depot";

/** The records port chosen when the application started; provided once at the root. */
export const ContexteDepot = createContext<Depot | null>(null);

export function useDepot(): Depot {
  const depot = useContext(ContexteDepot);
  // Without a provider a phone would silently write to its own database: fail loudly instead.
  if (!depot) throw new Error("Aucun dépôt de fiches fourni.");
  return depot;
}
