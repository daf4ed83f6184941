/** Day texts "JJ/MM/AAAA": checks, typing mask, conversions and the calendar grid. */

/** Today's local date as "JJ/MM/AAAA". */
export const dateDuJour = (maintenant: Date): string =>
  `${deuxChiffres(maintenant.getDate())}/${deuxChiffres(maintenant.getMonth() + 1)}/${String(
    maintenant.getFullYear(),
  ).padStart(4, "0")}`;

export interface ResultatDate {
  readonly valide: boolean;
  readonly erreur?: string;
  readonly iso?: string;
}

export const MESSAGE_FORMAT_DATE = "Format attendu : JJ/MM/AAAA (ex. 20/11/2026).";
export const MESSAGE_MOIS = "Le mois doit être compris entre 01 et 12.";
export const MESSAGE_ANNEE = "L'année doit être comprise entre 1900 et 2100.";
export const MESSAGE_JOUR = "Le jour doit être compris entre 01 et 31.";
export const MESSAGE_DATE_OBLIGATOIRE = "La date est obligatoire (format JJ/MM/AAAA).";
export const messageDateInexistante = (texte: string): string =>
  `La date ${texte} n'existe pas dans le calendrier.`;

export const NOMS_MOIS: readonly string[] = [
  "Janvier",
  "Février",
  "Mars",
  "Avril",
  "Mai",
  "Juin",
  "Juillet",
  "Août",
  "Septembre",
  "Octobre",
  "Novembre",
  "Décembre",
];
export const JOURS_SEMAINE: readonly string[] = ["Lu", "Ma", "Me", "Je", "Ve", "Sa", "Di"];
export const ANNEE_CALENDRIER_MIN = 1920;
export const ANNEE_CALENDRIER_MAX = 2050;

const FORME_FRANCAISE = /^(\d{2})\/(\d{2})\/(\d{4})$/;
const DEBUT_ISO = /^(\d{4})-(\d{2})-(\d{2})/;

const VALIDE: ResultatDate = { valide: true };
const erreur = (message: string): ResultatDate => ({ valide: false, erreur: message });

/** Number of days of a month (1..12) in the Gregorian calendar. */
export function joursDansMois(annee: number, mois: number): number {
  if (mois === 2) {
    const bissextile = (annee % 4 === 0 && annee % 100 !== 0) || annee % 400 === 0;
    return bissextile ? 29 : 28;
  }
  return [4, 6, 9, 11].includes(mois) ? 30 : 31;
}

/** Check of a complete date. */
export function verifierDate(texte: string): ResultatDate {
  const t = texte.trim();
  const m = FORME_FRANCAISE.exec(t);
  if (!m) return erreur(MESSAGE_FORMAT_DATE);
  const [, jj = "", mm = "", aaaa = ""] = m;
  const jour = Number(jj);
  const mois = Number(mm);
  const annee = Number(aaaa);
  if (mois < 1 || mois > 12) return erreur(MESSAGE_MOIS);
  if (annee < 1900 || annee > 2100) return erreur(MESSAGE_ANNEE);
  if (jour < 1 || jour > joursDansMois(annee, mois)) return erreur(messageDateInexistante(t));
  return { valide: true, iso: `${aaaa}-${mm}-${jj}` };
}

/** Check while typing: incomplete dates pass, impossible days and months are reported at once. */
export function verifierDateProgressive(texte: string, obligatoire = false): ResultatDate {
  const t = texte.trim();
  if (t === "") return obligatoire ? erreur(MESSAGE_DATE_OBLIGATOIRE) : VALIDE;
  const chiffres = t.replace(/\D/g, "");
  if (chiffres.length >= 2) {
    const jour = Number(chiffres.slice(0, 2));
    if (jour < 1 || jour > 31) return erreur(MESSAGE_JOUR);
  }
  if (chiffres.length >= 4) {
    const mois = Number(chiffres.slice(2, 4));
    if (mois < 1 || mois > 12) return erreur(MESSAGE_MOIS);
  }
  return t.length === 10 ? verifierDate(t) : VALIDE;
}

/** A text starting with an ISO date becomes "JJ/MM/AAAA" (a time after it is dropped). */
export function isoVersFrancais(texte: string): string {
  const m = DEBUT_ISO.exec(texte.trim());
  if (!m) return texte;
  const [, aaaa, mm, jj] = m;
  return `${jj}/${mm}/${aaaa}`;
}

/** Text to show after a keystroke: digits grouped as JJ/MM/AAAA; a pasted ISO date converted. */
export function masquerDate(texte: string): string {
  if (DEBUT_ISO.test(texte.trim())) return isoVersFrancais(texte);
  const c = texte.replace(/\D/g, "").slice(0, 8);
  if (c.length <= 2) return c;
  if (c.length <= 4) return `${c.slice(0, 2)}/${c.slice(2)}`;
  return `${c.slice(0, 2)}/${c.slice(2, 4)}/${c.slice(4)}`;
}

const deuxChiffres = (n: number): string => String(n).padStart(2, "0");

/** Local date as "JJ/MM/AAAA", the same rule as a new record's date. */
export function aujourdhui(maintenant: Date = new Date()): string {
  return dateDuJour(maintenant);
}

export function formerDate(jour: number, mois: number, annee: number): string {
  return `${deuxChiffres(jour)}/${deuxChiffres(mois)}/${String(annee).padStart(4, "0")}`;
}

/** Characters selected by a double click or double tap at a caret position. */
export function segmentSousCurseur(position: number): { debut: number; fin: number } {
  if (position <= 2) return { debut: 0, fin: 2 };
  if (position <= 5) return { debut: 3, fin: 5 };
  return { debut: 6, fin: 10 };
}

/** Month (1..12) and year shown when the calendar opens: the field's date, else today. */
export function moisAffiche(valeur: string, maintenant: Date = new Date()): { mois: number; annee: number } {
  const r = verifierDate(valeur);
  if (r.valide && r.iso) {
    const [a = "", m = ""] = r.iso.split("-");
    return { mois: Number(m), annee: Number(a) };
  }
  return { mois: maintenant.getMonth() + 1, annee: maintenant.getFullYear() };
}

/** Cells of a month grid from Monday: leading empty cells (null), then the days. */
export function grilleMois(annee: number, mois: number): (number | null)[] {
  const premier = new Date(annee, mois - 1, 1);
  // Years below 100 would be read as 19xx by the constructor.
  premier.setFullYear(annee);
  const decalage = (premier.getDay() + 6) % 7;
  const cellules: (number | null)[] = Array.from({ length: decalage }, () => null);
  for (let j = 1; j <= joursDansMois(annee, mois); j++) cellules.push(j);
  return cellules;
}

/** Years of the calendar's list; a field year outside 1920..2050 is added so that it can be shown. */
export function anneesCalendrier(anneeAffichee: number): number[] {
  const annees: number[] = [];
  for (let a = ANNEE_CALENDRIER_MIN; a <= ANNEE_CALENDRIER_MAX; a++) annees.push(a);
  if (anneeAffichee < ANNEE_CALENDRIER_MIN) annees.unshift(anneeAffichee);
  if (anneeAffichee > ANNEE_CALENDRIER_MAX) annees.push(anneeAffichee);
  return annees;
}

/** The "-10a" / "+10a" steps, kept inside the calendar's years. */
export function decaleAnnee(annee: number, pas: number): number {
  return Math.min(ANNEE_CALENDRIER_MAX, Math.max(ANNEE_CALENDRIER_MIN, annee + pas));
}

/** Sort key of a date text: "JJ/MM/AAAA" as year-month-day, other texts as they are. */
export function cleTriDate(texte: string): string {
  const m = FORME_FRANCAISE.exec(texte);
  return m ? `${m[3]}-${m[2]}-${m[1]}` : texte;
}
