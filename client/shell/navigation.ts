import { ecranAutorise, type Ecran } from "./ecrans";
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

export type VueModule = "liste" | "formulaire" | "fiche";

export interface Tiroirs {
  readonly modules: boolean;
  readonly plus: boolean;
}

export const TIROIRS_FERMES: Tiroirs = { modules: false, plus: false };

/** Everything the shell's navigation holds: the place and history, and what guards leaving it. */
export interface EtatShellNavigation {
  readonly place: EtatNavigation;
  readonly tiroirs: Tiroirs;
  readonly vueModule: VueModule;
  /** The module screen's form has changes not saved: leaving asks first. */
  readonly formulaireModifie: boolean;
  /** The navigation the leave-form dialog holds until the user answers it. */
  readonly enAttente: ActionGardee | null;
  /** A record a dashboard link asked for, shown by its module screen once it has read its list. */
  readonly ficheDemandee: { readonly moduleId: string; readonly id: string } | null;
}

/** Navigations that a form with unsaved changes holds back. */
export type ActionGardee =
  | {
      readonly type: "aller";
      readonly ecran: Ecran;
      readonly reinitialiser: boolean;
      readonly permissions: Permissions;
      readonly collaborateur: boolean;
    }
  | { readonly type: "ouvrirModule"; readonly moduleId: string }
  | { readonly type: "ouvrirFiche"; readonly moduleId: string; readonly id: string };

export type ActionNavigation =
  | ActionGardee
  /** Training opens its module at once: it comes from a screen with no form open. */
  | { readonly type: "entrainer"; readonly moduleId: string }
  /** The last step of Back. */
  | { readonly type: "retourHistorique" }
  | { readonly type: "continuerSaisie" }
  | { readonly type: "quitterSansEnregistrer" }
  /** A session opened: the dashboard, with no history. */
  | { readonly type: "entrerSession"; readonly collaborateur: boolean }
  | { readonly type: "formulaireModifie"; readonly modifie: boolean }
  | { readonly type: "vueModule"; readonly vue: VueModule }
  | { readonly type: "tiroirs"; readonly tiroirs: Tiroirs }
  | { readonly type: "ficheDemandeeTraitee" };

/** What the shell does besides the new state once a navigation happened. */
export interface EffetNavigation {
  readonly effacerMessage: boolean;
  readonly defilerEnHaut: boolean;
  /** The dashboard shows: its counts are read again. */
  readonly rafraichirCompteurs: boolean;
}

export interface Transition {
  readonly etat: EtatShellNavigation;
  /** `null` when nothing happened beyond the state (or nothing at all). */
  readonly effet: EffetNavigation | null;
  /** Whether the action did anything: a Back step that changes nothing lets the press go. */
  readonly utilisee: boolean;
}

export function etatNavigationInitial(moduleId: string): EtatShellNavigation {
  return {
    place: { ecran: "accueil", moduleId, historique: [] },
    tiroirs: TIROIRS_FERMES,
    vueModule: "liste",
    formulaireModifie: false,
    enAttente: null,
    ficheDemandee: null,
  };
}

const rien = (etat: EtatShellNavigation, utilisee = false): Transition => ({ etat, effet: null, utilisee });

/** Arriving on a place: a fresh screen, scrolled to the top, drawers closed. */
function arriver(etat: EtatShellNavigation, place: EtatNavigation): Transition {
  return {
    etat: { ...etat, place, formulaireModifie: false, vueModule: "liste", tiroirs: TIROIRS_FERMES },
    effet: { effacerMessage: true, defilerEnHaut: true, rafraichirCompteurs: place.ecran === "accueil" },
    utilisee: true,
  };
}

/** Where a guarded action leads, or `null` when it is refused. */
function destination(etat: EtatShellNavigation, action: ActionGardee): EtatShellNavigation | null {
  switch (action.type) {
    case "aller": {
      const place = allerA(
        etat.place,
        action.ecran,
        action.reinitialiser,
        action.permissions,
        action.collaborateur,
      );
      return place ? { ...etat, place } : null;
    }
    case "ouvrirModule":
      return { ...etat, place: ouvrirModule(etat.place, action.moduleId) };
    case "ouvrirFiche":
      return {
        ...etat,
        place: ouvrirModule(etat.place, action.moduleId),
        ficheDemandee: { moduleId: action.moduleId, id: action.id },
      };
  }
}

/** The shell's navigation as a pure function of its state and one action. */
export function transition(etat: EtatShellNavigation, action: ActionNavigation): Transition {
  switch (action.type) {
    case "aller":
    case "ouvrirModule":
    case "ouvrirFiche": {
      const suivant = destination(etat, action);
      if (!suivant) return rien(etat);
      if (etat.place.ecran === "module" && etat.formulaireModifie) {
        return rien({ ...etat, tiroirs: TIROIRS_FERMES, enAttente: action }, true);
      }
      return arriver({ ...etat, ficheDemandee: suivant.ficheDemandee }, suivant.place);
    }
    case "entrainer":
      return arriver(etat, ouvrirModule(etat.place, action.moduleId));
    case "retourHistorique": {
      const place = retourHistorique(etat.place);
      if (!place) return rien(etat);
      return {
        etat: { ...etat, place },
        effet: { effacerMessage: true, defilerEnHaut: false, rafraichirCompteurs: place.ecran === "accueil" },
        utilisee: true,
      };
    }
    case "continuerSaisie":
      return etat.enAttente ? rien({ ...etat, enAttente: null }, true) : rien(etat);
    case "quitterSansEnregistrer": {
      const sans = { ...etat, enAttente: null, formulaireModifie: false };
      return etat.enAttente ? transition(sans, etat.enAttente) : rien(sans);
    }
    case "entrerSession": {
      const place = { ...etat.place, ecran: "accueil" as const, historique: [] };
      // A collaborator's sign-in also forgets the form state an earlier session left behind.
      const saisie = action.collaborateur ? { formulaireModifie: false, vueModule: "liste" as const } : {};
      return {
        etat: { ...etat, ...saisie, place },
        effet: action.collaborateur
          ? null
          : { effacerMessage: true, defilerEnHaut: false, rafraichirCompteurs: true },
        utilisee: true,
      };
    }
    // Screens report these from effects: the same value keeps the same state, so nothing renders again.
    case "formulaireModifie":
      return rien(
        etat.formulaireModifie === action.modifie ? etat : { ...etat, formulaireModifie: action.modifie },
      );
    case "vueModule":
      return rien(etat.vueModule === action.vue ? etat : { ...etat, vueModule: action.vue });
    case "tiroirs": {
      const { modules, plus } = etat.tiroirs;
      const pareils = modules === action.tiroirs.modules && plus === action.tiroirs.plus;
      return rien(pareils ? etat : { ...etat, tiroirs: action.tiroirs }, modules || plus);
    }
    case "ficheDemandeeTraitee":
      return rien(etat.ficheDemandee ? { ...etat, ficheDemandee: null } : etat);
  }
}
