// How the conflict dialog names a record and shows its values: as the module screen does.
import { moduleParTable } from "../modules/modules";
import { estChampMontant } from "../screens/module/liste";
import { formaterMontant } from "../settings/montants";
import { lignesConflit, type Conflit, type LigneConflit } from "./paquet";

const vide = (v: unknown): boolean => v === undefined || v === null || String(v).trim() === "";

/**
 * The record as the user knows it: the label and value of its module's first list column (its
 * number), from the local version, else the distant one; "fiche sans numéro" when neither has it.
 */
export function designationFiche(c: Conflit): string {
  const module = moduleParTable(c.table);
  const cle = module?.colonnes[0];
  if (!module || !cle) return "fiche sans numéro";
  const valeur = vide(c.local[cle]) ? c.distant[cle] : c.local[cle];
  if (vide(valeur)) return "fiche sans numéro";
  const libelle = module.champs.find((ch) => ch.cle === cle)?.libelle ?? cle;
  return `${libelle} ${String(valeur).trim()}`;
}

/** A comparison row; `montant` when both values are shown as amounts. */
export interface LigneAffichee extends LigneConflit {
  readonly montant: boolean;
}

/** The comparison rows, amounts formatted with the currency as in the lists. */
export function lignesAffichees(c: Conflit, devise?: string): LigneAffichee[] {
  const champs = moduleParTable(c.table)?.champs ?? [];
  const estMontant = (cle: string) => estChampMontant(champs.find((ch) => ch.cle === cle));
  const montant = (cle: string, v: unknown, texte: string) =>
    estMontant(cle) && !vide(v) && Number.isFinite(Number(v)) ? formaterMontant(v, devise) : texte;
  return lignesConflit(c).map((l) => ({
    ...l,
    local: montant(l.cle, c.local[l.cle], l.local),
    distant: montant(l.cle, c.distant[l.cle], l.distant),
    montant: estMontant(l.cle),
  }));
}
