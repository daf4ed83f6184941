/**
 * Where a pregnancy stands and what comes next, from the records of the five modules: the term,
 * the eight antenatal contacts, overdue consultations, reminders due, the bag and the budget.
 */
import { MODULE_BUDGET } from "../modules/budget-urgences";
import { MODULE_CONSULTATIONS } from "../modules/consultations-prenatales";
import { MODULE_EXAMENS } from "../modules/examens-echographies";
import { soldeNet, sommeMontant } from "../modules/formules";
import { fichesComptees } from "../modules/selection";
import { MODULE_SOINS } from "../modules/soins-alertes";
import type { Fiche, Valeurs } from "../modules/types";
import { MODULE_VALISE } from "../modules/valise-maternite";
import { jourDepuisTexte, texteDepuisJour } from "./jours";
import { JOURS_GROSSESSE, type ReglagesGrossesse } from "./reglages";

export const STATUT_PLANIFIEE = "Planifiée";
export const STATUT_REALISEE = "Réalisée";
export const STATUT_A_FAIRE = "À faire";
export const STATUT_PRESCRIT = "Prescrit";
export const PRIORITE_URGENTE = "Urgent — Consulter";
export const STATUTS_VALISE_PRETS: readonly string[] = ["Dans la valise", "Prêt"];

/** Reminders whose date is at most this many days ahead are due. */
export const HORIZON_RAPPELS_JOURS = 14;

/** Weeks of amenorrhoea of the eight antenatal contacts. */
export const SEMAINES_CONTACTS: readonly number[] = [12, 20, 26, 30, 34, 36, 38, 40];

const optionsMois = MODULE_CONSULTATIONS.champs.find((c) => c.cle === "mois_grossesse")?.options ?? [];

/**
 * The follow-up months as module 1 names them, each from a number of completed weeks of
 * amenorrhoea; the trimester is read from the same row so that the two never disagree.
 */
export const MOIS_GROSSESSE: readonly { depuisSA: number; mois: string; trimestre: 1 | 2 | 3 }[] = [
  { depuisSA: 0, mois: optionsMois[0] ?? "", trimestre: 1 },
  { depuisSA: 11, mois: optionsMois[1] ?? "", trimestre: 1 },
  { depuisSA: 15, mois: optionsMois[2] ?? "", trimestre: 2 },
  { depuisSA: 20, mois: optionsMois[3] ?? "", trimestre: 2 },
  { depuisSA: 24, mois: optionsMois[4] ?? "", trimestre: 2 },
  { depuisSA: 28, mois: optionsMois[5] ?? "", trimestre: 3 },
  { depuisSA: 33, mois: optionsMois[6] ?? "", trimestre: 3 },
  { depuisSA: 37, mois: optionsMois[7] ?? "", trimestre: 3 },
];

export interface Terme {
  readonly dpa: string;
  readonly ddr: string;
  /** Days since the first day of the last period (negative before it). */
  readonly joursAmenorrhee: number;
  readonly semaines: number;
  readonly jours: number;
  /** "24 SA + 3 j" */
  readonly texte: string;
  readonly trimestre: 1 | 2 | 3;
  readonly mois: string;
  /** Days to the DPA; negative once it has passed. */
  readonly joursRestants: number;
  /** Share of the 280 days gone by, between 0 and 1. */
  readonly progression: number;
  /** From 41 SA + 0 j: no contact is planned any more, the woman is to be seen without waiting. */
  readonly depasse: boolean;
}

/** Completed weeks of amenorrhoea from which the term is passed. */
export const SEMAINES_TERME_DEPASSE = 41;

export const MESSAGE_TERME_DEPASSE =
  "Le terme est dépassé : consultez sans attendre une maternité ou votre sage-femme.";

export const texteSA = (semaines: number, jours: number): string => `${semaines} SA + ${jours} j`;

export function moisDeSemaines(semaines: number): (typeof MOIS_GROSSESSE)[number] {
  let choisi = MOIS_GROSSESSE[0]!;
  for (const m of MOIS_GROSSESSE) if (semaines >= m.depuisSA) choisi = m;
  return choisi;
}

/** The term on a given day, or null without a valid DPA. */
export function calculerTerme(dpa: string | undefined, aujourdhui: number): Terme | null {
  const jourDpa = jourDepuisTexte(dpa);
  if (jourDpa === null) return null;
  const jourDdr = jourDpa - JOURS_GROSSESSE;
  const ecoules = aujourdhui - jourDdr;
  const bornes = Math.max(0, ecoules);
  const semaines = Math.floor(bornes / 7);
  const jours = bornes % 7;
  const m = moisDeSemaines(semaines);
  return {
    dpa: texteDepuisJour(jourDpa),
    ddr: texteDepuisJour(jourDdr),
    joursAmenorrhee: ecoules,
    semaines,
    jours,
    texte: texteSA(semaines, jours),
    trimestre: m.trimestre,
    mois: m.mois,
    joursRestants: jourDpa - aujourdhui,
    progression: Math.min(1, bornes / JOURS_GROSSESSE),
    depasse: ecoules >= SEMAINES_TERME_DEPASSE * 7,
  };
}

/**
 * Window of a contact, in completed weeks of amenorrhoea: from the week after the previous
 * contact's to the contact's own week, both included (the first from week 0, the last open).
 */
export function fenetreContact(index: number): { readonly debutSA: number; readonly finSA: number } {
  const semaine = SEMAINES_CONTACTS[index] ?? 0;
  const precedente = index > 0 ? (SEMAINES_CONTACTS[index - 1] ?? 0) : -1;
  const dernier = index === SEMAINES_CONTACTS.length - 1;
  return { debutSA: precedente + 1, finSA: dernier ? Number.POSITIVE_INFINITY : semaine };
}

export type EtatContact = "realise" | "planifie" | "en_retard" | "a_venir";

export const LIBELLE_ETAT_CONTACT: Readonly<Record<EtatContact, string>> = {
  realise: "Réalisé",
  planifie: "Planifié",
  en_retard: "En retard",
  a_venir: "À venir",
};

export interface Consultation {
  readonly id: string;
  readonly jour: number;
  readonly date: string;
  readonly numero: string;
  readonly etablissement: string;
  readonly praticien: string;
  readonly statut: string;
  readonly observations: string;
}

export interface Contact {
  readonly numero: number;
  readonly semaine: number;
  /** First and last day of the window; the last contact's window has no end. */
  readonly debut: string;
  readonly fin: string | null;
  /** The day of the contact's own week: DDR + weeks × 7. */
  readonly datePrevue: string;
  readonly etat: EtatContact;
  /** The consultation that marks the contact done or planned. */
  readonly consultation?: Consultation;
}

export interface Rappel {
  readonly id: string;
  readonly jour: number;
  readonly date: string;
  readonly intitule: string;
  readonly categorie: string;
  readonly priorite: string;
  readonly urgent: boolean;
  readonly enRetard: boolean;
  readonly observations: string;
}

export interface ContactUrgence {
  readonly id: string;
  readonly libelle: string;
  readonly texte: string;
}

export interface Suivi {
  readonly terme: Terme | null;
  /** Empty without a DPA, and once the term is passed. */
  readonly contacts: readonly Contact[];
  readonly prochaineConsultation: Consultation | null;
  /** Planned consultations whose day has passed, oldest first. */
  readonly consultationsEnRetard: readonly Consultation[];
  /** Every planned consultation from today on, soonest first. */
  readonly consultationsAVenir: readonly Consultation[];
  /** "À faire" reminders due within the horizon or past: urgent ones first, then by date. */
  readonly rappels: readonly Rappel[];
  /** "À faire" reminders from today on, soonest first (the calendar file). */
  readonly rappelsAVenir: readonly Rappel[];
  readonly valise: { readonly prets: number; readonly total: number; readonly part: number };
  readonly soldeNet: number;
  readonly objectifCagnotte?: number;
  /** What the fund still lacks towards its goal; 0 once reached. */
  readonly manqueObjectif?: number;
  /** `reste_a_payer` summed over modules 1, 2 and 4. */
  readonly resteAPayer: number;
  readonly contactsUrgence: readonly ContactUrgence[];
  /** Exams prescribed for a day whose day has passed, oldest first. */
  readonly examensEnRetard: readonly Examen[];
  /** Exams prescribed for today or later, soonest first. */
  readonly examensAVenir: readonly Examen[];
}

/** Records of one table (of the module screen's mode) as the dashboard counts them: its indicators' rule. */
export function fichesDuSuivi(fiches: readonly Fiche[]): Valeurs[] {
  return [...fichesComptees(fiches)];
}

const texte = (v: unknown): string => (v === null || v === undefined ? "" : String(v).trim());

function consultations(fiches: readonly Valeurs[]): Consultation[] {
  const liste: Consultation[] = [];
  for (const f of fiches) {
    const jour = jourDepuisTexte(f.date_consultation);
    if (jour === null) continue;
    liste.push({
      id: texte(f.id),
      jour,
      date: texteDepuisJour(jour),
      numero: texte(f.numero_cpn),
      etablissement: texte(f.etablissement),
      praticien: texte(f.praticien),
      statut: texte(f.statut),
      observations: texte(f.observations),
    });
  }
  return liste.sort((a, b) => a.jour - b.jour || a.id.localeCompare(b.id));
}

function contacts(terme: Terme | null, liste: readonly Consultation[], aujourdhui: number): Contact[] {
  if (!terme || terme.depasse) return [];
  const jourDdr = aujourdhui - terme.joursAmenorrhee;
  return SEMAINES_CONTACTS.map((semaine, i) => {
    const f = fenetreContact(i);
    const debut = jourDdr + f.debutSA * 7;
    const fin = Number.isFinite(f.finSA) ? jourDdr + f.finSA * 7 + 6 : Number.POSITIVE_INFINITY;
    const dans = (c: Consultation) => c.jour >= debut && c.jour <= fin;
    const realisee = liste.find((c) => dans(c) && c.statut === STATUT_REALISEE);
    // A planned consultation whose day has gone by plans nothing any more: it is overdue itself.
    const planifiee = liste.find((c) => dans(c) && c.statut === STATUT_PLANIFIEE && c.jour >= aujourdhui);
    let etat: EtatContact = "a_venir";
    if (realisee) etat = "realise";
    else if (planifiee) etat = "planifie";
    else if (aujourdhui > fin) etat = "en_retard";
    const consultation = realisee ?? planifiee;
    return {
      numero: i + 1,
      semaine,
      debut: texteDepuisJour(debut),
      fin: Number.isFinite(fin) ? texteDepuisJour(fin) : null,
      datePrevue: texteDepuisJour(jourDdr + semaine * 7),
      etat,
      ...(consultation ? { consultation } : {}),
    };
  });
}

function rappels(fiches: readonly Valeurs[], aujourdhui: number): Rappel[] {
  const liste: Rappel[] = [];
  for (const f of fiches) {
    if (f.statut !== STATUT_A_FAIRE) continue;
    const jour = jourDepuisTexte(f.date_prevue);
    if (jour === null) continue;
    const priorite = texte(f.niveau_alerte);
    liste.push({
      id: texte(f.id),
      jour,
      date: texteDepuisJour(jour),
      intitule: texte(f.intitule_soin),
      categorie: texte(f.categorie_soin),
      priorite,
      urgent: priorite === PRIORITE_URGENTE,
      enRetard: jour < aujourdhui,
      observations: texte(f.observations),
    });
  }
  return liste;
}

/** Runs of digits with the separators people write in numbers. */
const SUITE_CHIFFRES = /\+?\d[\d .\-\u00a0\u202f]*\d/g;
/** 1 250 000: thousands groups after a first digit other than 0, the shape of an amount. */
const MILLIERS = /^[1-9]\d{0,2}(?:[ .\u00a0\u202f]\d{3})+$/;
const DATE = /^\d{1,2}[./-]\d{1,2}[./-]\d{2,4}$/;
const DEVISE_APRES = /^\s*(?:F\s?CFA|FCFA|CFA|XAF|XOF|CDF|EUR|USD|€|\$|F\b|francs?\b)/i;

/**
 * Whether a line carries a telephone number: 8 to 15 digits, either after "+", or written
 * otherwise than as an amount (thousands groups, or followed by a currency) or a date.
 */
export function contientTelephone(ligne: string): boolean {
  for (const m of ligne.matchAll(SUITE_CHIFFRES)) {
    const suite = m[0].trim();
    const chiffres = suite.replace(/\D/g, "").length;
    if (chiffres < 8 || chiffres > 15) continue;
    if (suite.startsWith("+")) return true;
    if (MILLIERS.test(suite) || DATE.test(suite)) continue;
    if (DEVISE_APRES.test(ligne.slice((m.index ?? 0) + m[0].length))) continue;
    return true;
  }
  return false;
}

/**
 * The emergency contacts: of each module 5 note, the lines that carry a telephone number (a note
 * also holds gifts, amounts and reminders, which are no contact).
 */
function contactsUrgence(fiches: readonly Valeurs[]): ContactUrgence[] {
  const liste: ContactUrgence[] = [];
  for (const f of fiches) {
    const lignes = texte(f.observations)
      .split(/\r\n|\r|\n/)
      .map((l) => l.trim())
      .filter(contientTelephone);
    lignes.forEach((ligne, i) =>
      liste.push({ id: `${texte(f.id)}-${i}`, libelle: texte(f.libelle_operation), texte: ligne }),
    );
  }
  return liste;
}

export interface Examen {
  readonly id: string;
  readonly jour: number;
  readonly date: string;
  readonly type: string;
  readonly laboratoire: string;
  readonly observations: string;
}

/** Module 2 records prescribed for a day, soonest first. */
function examensPrescrits(fiches: readonly Valeurs[]): Examen[] {
  const liste: Examen[] = [];
  for (const f of fiches) {
    if (texte(f.statut) !== STATUT_PRESCRIT) continue;
    const jour = jourDepuisTexte(f.date_examen);
    if (jour === null) continue;
    liste.push({
      id: texte(f.id),
      jour,
      date: texteDepuisJour(jour),
      type: texte(f.type_examen),
      laboratoire: texte(f.laboratoire),
      observations: texte(f.observations),
    });
  }
  return liste.sort((a, b) => a.jour - b.jour || a.id.localeCompare(b.id));
}

export interface EntreesSuivi {
  /** Records per module table, already chosen with `fichesDuSuivi`. */
  readonly tables: Readonly<Record<string, readonly Valeurs[] | undefined>>;
  readonly reglages: ReglagesGrossesse;
  /** Today's day number (see `jourDepuisTexte`). */
  readonly aujourdhui: number;
}

export function calculerSuivi({ tables, reglages, aujourdhui }: EntreesSuivi): Suivi {
  const de = (table: string): readonly Valeurs[] => tables[table] ?? [];
  const terme = calculerTerme(reglages.dpa, aujourdhui);
  const cpn = consultations(de(MODULE_CONSULTATIONS.table));
  const planifiees = cpn.filter((c) => c.statut === STATUT_PLANIFIEE);
  const aVenir = planifiees.filter((c) => c.jour >= aujourdhui);
  const tousRappels = rappels(de(MODULE_SOINS.table), aujourdhui);
  const examens = examensPrescrits(de(MODULE_EXAMENS.table));
  const dus = tousRappels
    .filter((r) => r.jour <= aujourdhui + HORIZON_RAPPELS_JOURS)
    .sort((a, b) => Number(b.urgent) - Number(a.urgent) || a.jour - b.jour || a.id.localeCompare(b.id));
  const valise = de(MODULE_VALISE.table);
  const prets = valise.filter((f) => STATUTS_VALISE_PRETS.includes(texte(f.statut))).length;
  const solde = soldeNet("").formule(de(MODULE_BUDGET.table));
  // The same sum as each module's "Reste à recouvrer".
  const reste = sommeMontant("", "reste_a_payer");
  const resteAPayer = [MODULE_CONSULTATIONS, MODULE_EXAMENS, MODULE_VALISE].reduce(
    (s, m) => s + reste.formule(de(m.table)),
    0,
  );
  const objectif = reglages.objectifCagnotte;
  return {
    terme,
    contacts: contacts(terme, cpn, aujourdhui),
    prochaineConsultation: terme?.depasse ? null : (aVenir[0] ?? null),
    consultationsEnRetard: planifiees.filter((c) => c.jour < aujourdhui),
    consultationsAVenir: aVenir,
    rappels: dus,
    rappelsAVenir: tousRappels
      .filter((r) => r.jour >= aujourdhui)
      .sort((a, b) => a.jour - b.jour || a.id.localeCompare(b.id)),
    valise: { prets, total: valise.length, part: valise.length > 0 ? prets / valise.length : 0 },
    soldeNet: solde,
    ...(objectif !== undefined
      ? {
          objectifCagnotte: objectif,
          manqueObjectif: Math.max(0, objectif - (Number.isFinite(solde) ? solde : 0)),
        }
      : {}),
    resteAPayer,
    contactsUrgence: contactsUrgence(de(MODULE_BUDGET.table)),
    examensEnRetard: examens.filter((e) => e.jour < aujourdhui),
    examensAVenir: examens.filter((e) => e.jour >= aujourdhui),
  };
}

/** "dans 3 j", "aujourd'hui", "il y a 2 j". */
export function ecartJours(jour: number, aujourdhui: number): string {
  const d = jour - aujourdhui;
  if (d === 0) return "aujourd'hui";
  return d > 0 ? `dans ${d} j` : `il y a ${-d} j`;
}

/** "12 jours avant la DPA", "DPA aujourd'hui", "DPA dépassée de 3 jours". */
export function texteJoursRestants(joursRestants: number): string {
  const n = Math.abs(joursRestants);
  const jours = `${n} jour${n > 1 ? "s" : ""}`;
  if (joursRestants === 0) return "DPA aujourd'hui";
  return joursRestants > 0 ? `${jours} avant la DPA` : `DPA dépassée de ${jours}`;
}

/** Share as a whole percentage, "67 %". */
export const pourcentage = (part: number): string => `${Math.round(part * 100)} %`;
