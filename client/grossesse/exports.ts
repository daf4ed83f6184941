/** What leaves the follow-up: the A4 plan (one document request) and the calendar events. */
import type { DemandeDocument } from "../documents/demande";
import type { Orientation } from "../documents/format";
import type { FormateurMontant, ProfilDocuments } from "../documents/profil-documents";
import { MODULE_CONSULTATIONS } from "../modules/consultations-prenatales";
import { MODULE_EXAMENS } from "../modules/examens-echographies";
import { MODULE_SOINS } from "../modules/soins-alertes";
import { calendrierIcs, type EvenementJour } from "./ics";
import { jourDepuisTexte, texteIcsDepuisJour } from "./jours";
import { LIBELLE_ETAT_CONTACT, pourcentage, STATUT_PRESCRIT, texteJoursRestants, type Suivi } from "./suivi";

export const TITRE_PLAN = "Plan de suivi de grossesse";
/** At most this many rows of the plan's last block go with the signature to a new page. */
const LIGNES_BLOC_FINAL_MAX = 8;
export const ETAT_TERME_DEPASSE = "Terme dépassé : consulter sans attendre";
export const ENTETES_PLAN = ["Rubrique", "Date", "Élément", "Lieu / précision", "État"] as const;

const TRIMESTRES = ["", "1er trimestre", "2e trimestre", "3e trimestre"] as const;
export const texteTrimestre = (t: 1 | 2 | 3): string => TRIMESTRES[t];

export interface ContextePlan {
  readonly structure: ProfilDocuments;
  readonly formaterMontant: FormateurMontant;
  readonly aujourdhui: string;
  readonly orientation: Orientation;
}

/** The A4 plan: one table, a row per item, under the builder's header, footer and signature. */
export function demandePlan(suivi: Suivi, ctx: ContextePlan): DemandeDocument {
  const montant = (v: unknown) => ctx.formaterMontant(v, ctx.structure.devise);
  const lignes: string[][] = [];
  const t = suivi.terme;
  if (t) {
    lignes.push([
      "Terme",
      ctx.aujourdhui,
      `${t.texte} · ${t.mois} · ${texteTrimestre(t.trimestre)}`,
      `DPA ${t.dpa} (DDR ${t.ddr})`,
      t.depasse ? ETAT_TERME_DEPASSE : texteJoursRestants(t.joursRestants),
    ]);
  } else {
    lignes.push([
      "Terme",
      ctx.aujourdhui,
      "Date prévue d'accouchement (DPA) non renseignée",
      "Paramètres",
      "",
    ]);
  }
  for (const c of suivi.contacts) {
    lignes.push([
      `Contact ${c.numero} · ${c.semaine} SA`,
      c.consultation?.date ?? c.datePrevue,
      c.consultation
        ? `CPN ${c.consultation.numero}`
        : `Fenêtre du ${c.debut}${c.fin ? ` au ${c.fin}` : " à l'accouchement"}`,
      c.consultation?.etablissement ?? "",
      LIBELLE_ETAT_CONTACT[c.etat],
    ]);
  }
  for (const c of suivi.consultationsEnRetard) {
    lignes.push(["CPN en retard", c.date, `CPN ${c.numero}`, c.etablissement, "En retard"]);
  }
  for (const c of suivi.consultationsAVenir) {
    lignes.push(["CPN planifiée", c.date, `CPN ${c.numero}`, c.etablissement, "Planifiée"]);
  }
  for (const e of suivi.examensEnRetard) {
    lignes.push(["Examen prescrit", e.date, e.type || "Examen", e.laboratoire, "En retard"]);
  }
  for (const e of suivi.examensAVenir) {
    lignes.push(["Examen prescrit", e.date, e.type || "Examen", e.laboratoire, STATUT_PRESCRIT]);
  }
  for (const r of suivi.rappels) {
    lignes.push(["Soin ou alerte", r.date, r.intitule, r.priorite, r.enRetard ? "En retard" : "À faire"]);
  }
  const v = suivi.valise;
  lignes.push([
    "Valise maternité",
    "",
    `${v.prets} / ${v.total} article(s) dans la valise ou prêts`,
    "",
    v.total > 0 ? pourcentage(v.part) : "—",
  ]);
  const debutBudget = lignes.length;
  lignes.push(["Cagnotte accouchement", "", "Solde net", "", montant(suivi.soldeNet)]);
  if (suivi.objectifCagnotte !== undefined) {
    lignes.push([
      "Objectif cagnotte accouchement",
      "",
      montant(suivi.objectifCagnotte),
      "Reste à réunir",
      montant(suivi.manqueObjectif ?? 0),
    ]);
  }
  lignes.push(["Reste dû", "", "CPN, examens et valise", "", montant(suivi.resteAPayer)]);
  for (const c of suivi.contactsUrgence) lignes.push(["Contact d'urgence", "", c.texte, c.libelle, ""]);
  return {
    titre: t ? `${TITRE_PLAN} — ${t.texte}` : TITRE_PLAN,
    ...(t ? { reference: `DPA ${t.dpa}` } : {}),
    dateDocument: ctx.aujourdhui,
    structure: ctx.structure,
    entetes: ENTETES_PLAN,
    lignes,
    alignements: ["left", "center", "left", "left", "center"],
    largeursColonnes: ["20%", "13%", "31%", "22%", "14%"],
    densiteTableau: "normal",
    signable: true,
    // The fund, what is owed and the emergency contacts close the plan: the signature stays with them.
    lignesAvecSignature: Math.min(LIGNES_BLOC_FINAL_MAX, lignes.length - debutBudget),
    orientation: ctx.orientation,
    typeDocument: "liste",
  };
}

export const DOMAINE_UID = "ovelune.maveko";

/** Stable identifiers: a record's table and id, so that importing again updates the same event. */
export const uidFiche = (table: string, id: string): string => `${table}-${id}@${DOMAINE_UID}`;
export const UID_DPA = `dpa@${DOMAINE_UID}`;

/** A notification the day before, at 09:00 local time. */
const RAPPEL_VEILLE = "-PT15H";

/** Planned consultations, prescribed exams and reminders from today on, and the DPA. */
export function evenementsAgenda(suivi: Suivi): EvenementJour[] {
  const evenements: EvenementJour[] = [];
  for (const c of suivi.consultationsAVenir) {
    evenements.push({
      uid: uidFiche(MODULE_CONSULTATIONS.table, c.id),
      jour: texteIcsDepuisJour(c.jour),
      resume: `Consultation CPN ${c.numero}`.trim(),
      ...(c.etablissement ? { lieu: c.etablissement } : {}),
      description: [c.praticien, c.observations].filter(Boolean).join("\n"),
      rappel: RAPPEL_VEILLE,
    });
  }
  for (const e of suivi.examensAVenir) {
    evenements.push({
      uid: uidFiche(MODULE_EXAMENS.table, e.id),
      jour: texteIcsDepuisJour(e.jour),
      resume: `Examen prescrit : ${e.type || "examen"}`,
      ...(e.laboratoire ? { lieu: e.laboratoire } : {}),
      ...(e.observations ? { description: e.observations } : {}),
      rappel: RAPPEL_VEILLE,
    });
  }
  for (const r of suivi.rappelsAVenir) {
    evenements.push({
      uid: uidFiche(MODULE_SOINS.table, r.id),
      jour: texteIcsDepuisJour(r.jour),
      resume: r.intitule || r.categorie || "Soin ou alerte",
      description: [`${r.categorie} · Priorité : ${r.priorite}`, r.observations].filter(Boolean).join("\n"),
      rappel: RAPPEL_VEILLE,
    });
  }
  const jourDpa = jourDepuisTexte(suivi.terme?.dpa);
  if (jourDpa !== null) {
    evenements.push({
      uid: UID_DPA,
      jour: texteIcsDepuisJour(jourDpa),
      resume: "Date prévue d'accouchement (DPA)",
    });
  }
  // In day order, as a calendar reads; the sort is stable within a day.
  return evenements.sort((a, b) => (a.jour < b.jour ? -1 : a.jour > b.jour ? 1 : 0));
}

export const NOM_AGENDA = "Suivi de grossesse";

export const fichierAgenda = (suivi: Suivi, instant: Date): string =>
  calendrierIcs(evenementsAgenda(suivi), instant, NOM_AGENDA);

export const nomFichierAgenda = (instant: Date): string => `agenda-grossesse-${instant.getTime()}.ics`;
export const nomFichierPlan = (orientation: Orientation, instant: Date): string =>
  `plan-suivi-grossesse-${orientation}-${instant.getTime()}.pdf`;
