// How a refused change reads in the phone's list: the module, what was done, when, the host's reason
// and the first values the user had entered. Pure; dates in the device's local time.
import { moduleParTable } from "../modules/modules";
import type { RefusEnregistre } from "./refus-conflits";

export interface RefusPresente {
  readonly cle: string;
  /** "Consultations CPN · Création ou modification · Fiche 1a2b3c4d5e6f" */
  readonly titre: string;
  readonly motif: string;
  /** "Faite le 13/12/2026 à 10:05 · refusée le 13/12/2026 à 10:09" */
  readonly quand: string;
  readonly valeurs: readonly { readonly libelle: string; readonly valeur: string }[];
}

/** Values beyond these are not needed to recognise the record. */
const VALEURS_MAX = 4;

const deuxChiffres = (n: number): string => String(n).padStart(2, "0");

/** "13/12/2026 à 10:05", or "" for a text that is not an instant. */
export function dateHeureFr(iso: string): string {
  const d = new Date(iso);
  if (iso === "" || Number.isNaN(d.getTime())) return "";
  return `${deuxChiffres(d.getDate())}/${deuxChiffres(d.getMonth() + 1)}/${d.getFullYear()} à ${deuxChiffres(d.getHours())}:${deuxChiffres(d.getMinutes())}`;
}

export function presenterRefus(r: RefusEnregistre): RefusPresente {
  const module = moduleParTable(r.table);
  const action = r.type === "delete" ? "Suppression" : "Création ou modification";
  const faite = dateHeureFr(r.cree_le);
  const refusee = dateHeureFr(r.refuse_le);
  const quand = [faite && `Faite le ${faite}`, refusee && `refusée le ${refusee}`]
    .filter(Boolean)
    .join(" · ");
  const valeurs: { libelle: string; valeur: string }[] = [];
  for (const champ of module?.champs ?? []) {
    if (valeurs.length >= VALEURS_MAX) break;
    const v = r.record?.[champ.cle];
    if (v === undefined || v === null || v === "") continue;
    valeurs.push({ libelle: champ.libelle, valeur: typeof v === "object" ? JSON.stringify(v) : String(v) });
  }
  return {
    cle: r.op_uuid,
    titre: `${module?.nomCourt ?? module?.nom ?? r.table} · ${action} · Fiche ${r.id.slice(0, 12)}`,
    motif: r.erreur || "Refusée par l'appareil maître.",
    quand: quand ? quand.charAt(0).toUpperCase() + quand.slice(1) : "",
    valeurs,
  };
}
