import { MODULE_BUDGET } from "./budget-urgences";
import { MODULE_CONSULTATIONS } from "./consultations-prenatales";
import { MODULE_EXAMENS } from "./examens-echographies";
import { dateDuJour } from "./formules";
import { MODULE_SOINS } from "./soins-alertes";
import type { DefinitionChamp, DefinitionModule, ValeurIndicateur, Valeurs } from "./types";
import { MODULE_VALISE } from "./valise-maternite";

/** The five modules in their meaningful order: menus, the first selected module, backup table order. */
export const MODULES: readonly DefinitionModule[] = [
  MODULE_CONSULTATIONS,
  MODULE_EXAMENS,
  MODULE_SOINS,
  MODULE_VALISE,
  MODULE_BUDGET,
];

export const PREMIER_MODULE: DefinitionModule = MODULE_CONSULTATIONS;

/** The module of that id, or the first module when the id is unknown. */
export function moduleParId(id: string | null | undefined): DefinitionModule {
  return MODULES.find((m) => m.id === id) ?? PREMIER_MODULE;
}

/** The module that owns that store, if any: records live only under the five table names. */
export function moduleParTable(table: string): DefinitionModule | undefined {
  return MODULES.find((m) => m.table === table);
}

export const TABLES_MODULES: readonly string[] = MODULES.map((m) => m.table);

function valeurInitiale(champ: DefinitionChamp, maintenant: Date): string {
  if (champ.auto) return champ.auto(maintenant);
  if (champ.type === "date") return dateDuJour(maintenant);
  if ((champ.type === "select" || champ.type === "statut") && champ.options?.[0] !== undefined) {
    return champ.options[0];
  }
  return "";
}

/** Values a new record's form starts with. */
export function valeursNouvelleFiche(module: DefinitionModule, maintenant: Date = new Date()): Valeurs {
  const valeurs: Valeurs = {};
  for (const champ of module.champs) valeurs[champ.cle] = valeurInitiale(champ, maintenant);
  return valeurs;
}

/** Recomputes the computed fields in definition order; each formula sees the ones before it. */
export function recalculer<T extends Valeurs>(module: DefinitionModule, valeurs: T): T {
  const resultat: Valeurs = { ...valeurs };
  for (const champ of module.champs) {
    if (champ.type === "calcule" && champ.calcule) resultat[champ.cle] = champ.calcule(resultat);
  }
  return resultat as T;
}

export function valeursIndicateurs(
  module: DefinitionModule,
  fiches: readonly Valeurs[],
): readonly ValeurIndicateur[] {
  return module.indicateurs.map((ind) => ({
    libelle: ind.libelle,
    estMontant: ind.estMontant === true,
    valeur: ind.formule(fiches),
  }));
}
