import type { Ecran } from "./ecrans";
import type { Permissions } from "./roles";

/** A place in the history: a screen, and the module when the screen is `module`. */
export interface Place {
  readonly ecran: Ecran;
  readonly moduleId?: string;
}

export interface EtatNavigation {
  readonly ecran: Ecran;
  readonly moduleId: string;
  readonly historique: readonly Place[];
}

export const TAILLE_HISTORIQUE = 40;

function placeActuelle(etat: EtatNavigation): Place {
  return etat.ecran === "module" ? { ecran: "module", moduleId: etat.moduleId } : { ecran: etat.ecran };
}

function memePlace(a: Place, b: Place): boolean {
  return a.ecran === b.ecran && (a.ecran !== "module" || a.moduleId === b.moduleId);
}

/** Pushes the current place unless the target is that same place; keeps the newest 40. */
function empiler(etat: EtatNavigation, cible: Place): readonly Place[] {
  const ici = placeActuelle(etat);
  if (memePlace(ici, cible)) return etat.historique;
  const historique = [...etat.historique, ici];
  return historique.slice(Math.max(0, historique.length - TAILLE_HISTORIQUE));
}

/** Whether the role and the device allow a screen at all. */
export function ecranAutorise(ecran: Ecran, permissions: Permissions, collaborateur: boolean): boolean {
  switch (ecran) {
    case "equipe":
      return !collaborateur && permissions.peutGererEquipe;
    case "journal":
      return !collaborateur && permissions.peutVoirAudit;
    case "parametres":
      return !collaborateur && permissions.peutGererParametres;
    case "accueil":
    case "module":
    case "formation":
    case "aide":
    case "apropos":
      return true;
  }
}

/** Go to a screen; `null` when refused (nothing happens then). */
export function allerA(
  etat: EtatNavigation,
  cible: Ecran,
  reinitialiser: boolean,
  permissions: Permissions,
  collaborateur: boolean,
): EtatNavigation | null {
  if (!ecranAutorise(cible, permissions, collaborateur)) return null;
  const historique =
    reinitialiser || cible === "accueil"
      ? []
      : empiler(etat, cible === "module" ? { ecran: cible, moduleId: etat.moduleId } : { ecran: cible });
  return { ...etat, ecran: cible, historique };
}

export function ouvrirModule(etat: EtatNavigation, moduleId: string): EtatNavigation {
  return { ecran: "module", moduleId, historique: empiler(etat, { ecran: "module", moduleId }) };
}

/** The last step of Back: pop the history, else the dashboard, else nothing (`null`). */
export function retourHistorique(etat: EtatNavigation): EtatNavigation | null {
  const haut = etat.historique[etat.historique.length - 1];
  if (haut) {
    return {
      ecran: haut.ecran,
      moduleId: haut.moduleId ?? etat.moduleId,
      historique: etat.historique.slice(0, -1),
    };
  }
  if (etat.ecran !== "accueil") return { ...etat, ecran: "accueil" };
  return null;
}
