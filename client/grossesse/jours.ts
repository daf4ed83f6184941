/** Day arithmetic on "JJ/MM/AAAA" texts: a day is a whole number counted in UTC, free of time zones. */

const FORME = /^(\d{2})\/(\d{2})\/(\d{4})$/;
const MS_JOUR = 86_400_000;

function joursDansMois(annee: number, mois: number): number {
  return new Date(Date.UTC(annee, mois, 0)).getUTCDate();
}

/** The day number of a valid date text (years 1900 to 2100), else null. */
export function jourDepuisTexte(texte: unknown): number | null {
  if (typeof texte !== "string") return null;
  const m = FORME.exec(texte.trim());
  if (!m) return null;
  const jour = Number(m[1]);
  const mois = Number(m[2]);
  const annee = Number(m[3]);
  if (annee < 1900 || annee > 2100 || mois < 1 || mois > 12) return null;
  if (jour < 1 || jour > joursDansMois(annee, mois)) return null;
  return Date.UTC(annee, mois - 1, jour) / MS_JOUR;
}

const deux = (n: number): string => String(n).padStart(2, "0");

/** "JJ/MM/AAAA" of a day number. */
export function texteDepuisJour(jour: number): string {
  const d = new Date(jour * MS_JOUR);
  return `${deux(d.getUTCDate())}/${deux(d.getUTCMonth() + 1)}/${String(d.getUTCFullYear()).padStart(4, "0")}`;
}

/** "AAAAMMJJ" of a day number, the iCalendar form of a whole day. */
export function texteIcsDepuisJour(jour: number): string {
  const d = new Date(jour * MS_JOUR);
  return `${String(d.getUTCFullYear()).padStart(4, "0")}${deux(d.getUTCMonth() + 1)}${deux(d.getUTCDate())}`;
}

/** A date text moved by a number of days; null when the text is not a valid date. */
export function decalerDate(texte: string, jours: number): string | null {
  const j = jourDepuisTexte(texte);
  return j === null ? null : texteDepuisJour(j + jours);
}
