// What a LAN route's HTTP status means for the caller, read from the API description: one rule
// for every route, so that a status the description does not name is never taken for a refusal.
import { ROUTES_LAN, STATUT_INCONNU, STATUTS_COMMUNS, type RouteLan, type SensStatut } from "./contrat-lan";

/** The route's own meaning, else the one every route shares, else: 2xx success, anything else retry. */
export function sensDuStatut(route: RouteLan, statut: number): SensStatut {
  return (
    ROUTES_LAN[route].statuts[statut] ??
    STATUTS_COMMUNS[statut] ??
    (statut >= 200 && statut < 300 ? STATUT_INCONNU.succes : STATUT_INCONNU.autre)
  );
}
