/**
 * The pregnancy settings kept in the organisation profile, under one member of their own. Peers
 * and older versions keep that member as they received it and read nothing from it.
 */
import { decalerDate, jourDepuisTexte, texteDepuisJour } from "./jours";

export const MEMBRE_SUIVI = "suiviGrossesse";

/** Days from the first day of the last period to the expected date of delivery. */
export const JOURS_GROSSESSE = 280;

export interface ReglagesGrossesse {
  /** Expected date of delivery, "JJ/MM/AAAA". */
  readonly dpa?: string;
  /** First day of the last period, when the DPA was computed from it. */
  readonly ddr?: string;
  /** Goal of the delivery fund, a whole amount above 0. */
  readonly objectifCagnotte?: number;
}

/** What the profile holds, with anything unreadable left out; never throws. */
export function lireReglagesGrossesse(structure: unknown): ReglagesGrossesse {
  if (typeof structure !== "object" || structure === null) return {};
  const brut = (structure as Record<string, unknown>)[MEMBRE_SUIVI];
  if (typeof brut !== "object" || brut === null || Array.isArray(brut)) return {};
  const o = brut as Record<string, unknown>;
  const r: { dpa?: string; ddr?: string; objectifCagnotte?: number } = {};
  if (jourDepuisTexte(o.dpa) !== null) r.dpa = (o.dpa as string).trim();
  if (jourDepuisTexte(o.ddr) !== null) r.ddr = (o.ddr as string).trim();
  const objectif = o.objectifCagnotte;
  if (typeof objectif === "number" && Number.isFinite(objectif) && objectif > 0) {
    r.objectifCagnotte = Math.round(objectif);
  }
  return r;
}

/** The profile with these settings; the member goes away when nothing is set. */
export function avecReglagesGrossesse<T extends object>(structure: T, reglages: ReglagesGrossesse): T {
  const copie = { ...structure } as Record<string, unknown>;
  const membre: Record<string, unknown> = {};
  if (reglages.dpa) membre.dpa = reglages.dpa;
  if (reglages.ddr) membre.ddr = reglages.ddr;
  if (reglages.objectifCagnotte !== undefined) membre.objectifCagnotte = reglages.objectifCagnotte;
  if (Object.keys(membre).length > 0) copie[MEMBRE_SUIVI] = membre;
  else delete copie[MEMBRE_SUIVI];
  return copie as T;
}

/** DPA = first day of the last period + 280 days. */
export const dpaDepuisDdr = (ddr: string): string | null => decalerDate(ddr, JOURS_GROSSESSE);

/** First day of the last period implied by a DPA. */
export const ddrDepuisDpa = (dpa: string): string | null => decalerDate(dpa, -JOURS_GROSSESSE);

export type ModeSaisieTerme = "dpa" | "ddr";

export interface SaisieGrossesse {
  readonly mode: ModeSaisieTerme;
  /** The date typed, DPA or DDR according to the mode; empty to clear it. */
  readonly date: string;
  /** The goal as typed (digits, spaces allowed); empty for none. */
  readonly objectif: string;
}

export type ResultatSaisie =
  | { readonly ok: true; readonly reglages: ReglagesGrossesse }
  | { readonly ok: false; readonly champ: "date" | "objectif"; readonly message: string };

/** A DPA may lie at most a whole pregnancy ahead of today… */
export const JOURS_DPA_AVANT_MAX = JOURS_GROSSESSE;
/** …and at most six weeks behind it: later, the date is a typing slip or the pregnancy is over. */
export const JOURS_DPA_APRES_MAX = 42;

/**
 * Bounds of a DPA, or of a DDR through the DPA it gives, on a given day: null when it is
 * plausible, else the French message shown under the field.
 */
export function bornesTerme(mode: ModeSaisieTerme, date: string, aujourdhui: number): string | null {
  const jourDate = jourDepuisTexte(date);
  if (jourDate === null) return null;
  const jourDpa = mode === "dpa" ? jourDate : jourDate + JOURS_GROSSESSE;
  const decale = (n: number) => texteDepuisJour(n - (mode === "dpa" ? 0 : JOURS_GROSSESSE));
  const plusTard = aujourdhui + JOURS_DPA_AVANT_MAX;
  const plusTot = aujourdhui - JOURS_DPA_APRES_MAX;
  if (mode === "dpa") {
    if (jourDpa > plusTard) {
      return `La DPA ne peut pas être à plus de 280 jours d'aujourd'hui (au plus tard le ${decale(plusTard)}).`;
    }
    if (jourDpa < plusTot) {
      return `La DPA est passée de plus de 6 semaines (au plus tôt le ${decale(plusTot)}) : vérifiez la date.`;
    }
    return null;
  }
  if (jourDpa > plusTard) {
    return `La DDR ne peut pas être postérieure à aujourd'hui (au plus tard le ${decale(plusTard)}).`;
  }
  if (jourDpa < plusTot) {
    return `La DDR date de plus de 46 semaines (au plus tôt le ${decale(plusTot)}) : vérifiez la date.`;
  }
  return null;
}

export const MESSAGE_OBJECTIF = "L'objectif doit être un montant entier positif (ex. 200 000).";

/**
 * Turns the settings form into stored settings. `verifier` is the date entry's own strict check,
 * so that the settings refuse exactly what a record's date field refuses; `aujourdhui` (a day
 * number) bounds the DPA and the DDR.
 */
export function reglagesDepuisSaisie(
  saisie: SaisieGrossesse,
  verifier: (texte: string) => { valide: boolean; erreur?: string },
  aujourdhui: number,
): ResultatSaisie {
  const r: { dpa?: string; ddr?: string; objectifCagnotte?: number } = {};
  const date = saisie.date.trim();
  if (date !== "") {
    const v = verifier(date);
    if (!v.valide) return { ok: false, champ: "date", message: v.erreur ?? "" };
    if (saisie.mode === "ddr") {
      const dpa = dpaDepuisDdr(date);
      if (dpa === null || jourDepuisTexte(dpa) === null) {
        return { ok: false, champ: "date", message: "L'année doit être comprise entre 1900 et 2100." };
      }
      r.ddr = date;
      r.dpa = dpa;
    } else r.dpa = date;
    const horsBornes = bornesTerme(saisie.mode, date, aujourdhui);
    if (horsBornes !== null) return { ok: false, champ: "date", message: horsBornes };
  }
  const chiffres = saisie.objectif.replace(/[\s\u00a0\u202f]/g, "");
  if (chiffres !== "") {
    if (!/^\d{1,15}$/.test(chiffres) || Number(chiffres) <= 0) {
      return { ok: false, champ: "objectif", message: MESSAGE_OBJECTIF };
    }
    r.objectifCagnotte = Number(chiffres);
  }
  return { ok: true, reglages: r };
}
