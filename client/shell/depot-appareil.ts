// Where this device's records are: chosen once, when the page knows whether it is a collaborator.
import { depotLocal } from "../db/depot-local";
import { depotSelonMode, type Depot } from "../depot/depot";
import { depotCollaborateur, sessionDepot } from "../lan/depot-collaborateur";
import type { SessionCollaborateur } from "../lan/session-collaborateur";

/** The page's own database. */
export const DEPOT_LOCAL: Depot = depotLocal();

/**
 * A principal device keeps its records; a collaborator device's real records are those of its LAN
 * session, and it practises (training mode) on its own database.
 */
export function depotDeLAppareil(estSecondaire: boolean, session: SessionCollaborateur): Depot {
  return estSecondaire ? depotSelonMode(depotCollaborateur(sessionDepot(session)), DEPOT_LOCAL) : DEPOT_LOCAL;
}
