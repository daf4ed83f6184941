/** Record form: starting values, drafts, validation and titles. */
import { recalculer, valeursNouvelleFiche } from "../../modules/modules";
import type { DefinitionChamp, DefinitionModule, Fiche, Valeurs } from "../../modules/types";
import { verifierDate } from "./dates";
import { estValeurNombre, nombreDeValeur } from "./montants";

export type Vue = "liste" | "formulaire" | "fiche";

const vide = (v: unknown): boolean =>
  v === undefined || v === null || (typeof v === "string" && v.trim() === "");

export const cleBrouillon = (moduleId: string, formation: boolean): string =>
  `maveko-draft-${moduleId}-${formation ? "form" : "op"}`;

/** The part of local storage that drafts use; any failure makes the draft simply absent. */
export interface StockageBrouillon {
  getItem(cle: string): string | null;
  setItem(cle: string, valeur: string): void;
  removeItem(cle: string): void;
}

export function lireBrouillon(stockage: StockageBrouillon | undefined, cle: string): Valeurs | null {
  try {
    const brut = stockage?.getItem(cle);
    if (!brut) return null;
    const v: unknown = JSON.parse(brut);
    return v && typeof v === "object" && !Array.isArray(v) ? (v as Valeurs) : null;
  } catch {
    return null;
  }
}

export function ecrireBrouillon(
  stockage: StockageBrouillon | undefined,
  cle: string,
  valeurs: Valeurs,
): void {
  try {
    stockage?.setItem(cle, JSON.stringify(valeurs));
  } catch {
    // A full or refused storage only loses the draft.
  }
}

export function supprimerBrouillon(stockage: StockageBrouillon | undefined, cle: string): void {
  try {
    stockage?.removeItem(cle);
  } catch {
    // Nothing to do: the draft stays, as after a failed save.
  }
}

/** A new record's form: the draft, its empty fields filled with the new-record values. */
export function valeursNouveauFormulaire(
  module: DefinitionModule,
  brouillon: Valeurs | null,
  maintenant: Date = new Date(),
): Valeurs {
  const depart = valeursNouvelleFiche(module, maintenant);
  const valeurs: Valeurs = { ...(brouillon ?? {}) };
  for (const champ of module.champs) {
    if (vide(valeurs[champ.cle])) valeurs[champ.cle] = depart[champ.cle];
  }
  return recalculer(module, valeurs);
}

/** An existing record's form: each field's value (empty when missing) and its id. */
export function valeursEdition(module: DefinitionModule, fiche: Fiche): Valeurs {
  const valeurs: Valeurs = { id: fiche.id };
  for (const champ of module.champs) valeurs[champ.cle] = fiche[champ.cle] ?? "";
  return recalculer(module, valeurs);
}

export const versionDe = (fiche: Fiche): number => {
  const v = Number(fiche.version_enregistrement);
  return Number.isFinite(v) && v > 0 ? v : 1;
};

/** A whole-number or amount field holding text that is not a whole number ("1,5", "12.5"). */
export const messageNombreAttendu = (champ: DefinitionChamp): string =>
  champ.type === "montant"
    ? `Le champ « ${champ.libelle} » attend un montant entier, sans virgule ni point.`
    : `Le champ « ${champ.libelle} » attend un nombre entier.`;

/** Save check in field order; one message per field at most. */
export function validerFormulaire(module: DefinitionModule, valeurs: Valeurs): Record<string, string> {
  const erreurs: Record<string, string> = {};
  const v = recalculer(module, valeurs);
  for (const champ of module.champs) {
    const valeur = v[champ.cle];
    if (champ.obligatoire && vide(valeur)) {
      erreurs[champ.cle] = `Le champ « ${champ.libelle} » est obligatoire.`;
    } else if (champ.type === "date" && !vide(valeur)) {
      const r = verifierDate(String(valeur));
      if (!r.valide && r.erreur) erreurs[champ.cle] = r.erreur;
    } else if ((champ.type === "entier" || champ.type === "montant") && !vide(valeur)) {
      if (!estValeurNombre(valeur)) erreurs[champ.cle] = messageNombreAttendu(champ);
      else if (nombreDeValeur(valeur) < 0) {
        erreurs[champ.cle] = `Le champ « ${champ.libelle} » ne peut pas être négatif.`;
      }
    }
  }
  return erreurs;
}

/**
 * The errors still due after a change: a field's error goes as soon as its value passes the save
 * check (a computed field's too, when its inputs change); the others keep their text until the next
 * save. The same object comes back when nothing went, so the screen does not render again for it.
 */
export function erreursRestantes(
  module: DefinitionModule,
  valeurs: Valeurs,
  erreurs: Readonly<Record<string, string>>,
): Readonly<Record<string, string>> {
  const cles = Object.keys(erreurs);
  if (cles.length === 0) return erreurs;
  const actuelles = validerFormulaire(module, valeurs);
  const restantes = cles.filter((c) => actuelles[c] !== undefined);
  if (restantes.length === cles.length) return erreurs;
  return Object.fromEntries(restantes.map((c) => [c, erreurs[c] ?? ""]));
}

/** The first field in error, in the form's field order: where the focus goes after a refused save. */
export const premierChampEnErreur = (
  module: DefinitionModule,
  erreurs: Readonly<Record<string, string>>,
): string | undefined => module.champs.find((c) => erreurs[c.cle] !== undefined)?.cle;

/** Values sent to the save path: computed fields current, no longer an example. */
export function valeursAEnregistrer(
  module: DefinitionModule,
  valeurs: Valeurs,
  idEdite: string | null,
): Valeurs {
  const r: Valeurs = { ...recalculer(module, valeurs), est_exemple: false };
  if (idEdite !== null) r.id = idEdite;
  else delete r.id;
  return r;
}

export function titreVue(module: DefinitionModule, vue: Vue, edition: boolean): string {
  if (vue === "formulaire") return `${edition ? "Modifier — " : "Nouveau — "}${module.objetCentral}`;
  if (vue === "fiche") return `Fiche — ${module.objetCentral}`;
  return module.nom;
}

export const messageSuppression = (nombre: number): string =>
  `${nombre} élément(s) supprimé(s) définitivement.`;
