// Training course: the five questions of a module, the marking of an evaluation and the kept results.
import { IDENTITE } from "../lib/identite";
import { dateDuJour } from "../modules/formules";
import type { DefinitionModule } from "../modules/types";

/** Mark out of 20 from which a module is passed. */
export const SEUIL_REUSSITE = 14;
export const NB_QUESTIONS = 5;
export const POINTS_PAR_QUESTION = 4;

export interface Question {
  readonly id: string;
  readonly enonce: string;
  readonly options: readonly [string, string, string];
  readonly bonne: number;
}

/** One record of the `formation` store: a learner's best result on one module. */
export interface ResultatFormation {
  id: string;
  apprenant_id: string;
  module_id: string;
  etat: "reussi" | "en_cours";
  note: number;
  date_reussite?: string;
  date_delivrance?: string;
  reference: string;
}

export const idResultat = (apprenant: string, moduleId: string): string => `${apprenant}::${moduleId}`;

/** The last four decimal digits of an instant in milliseconds. */
const quatreChiffres = (maintenantMs: number): string =>
  String(Math.trunc(Math.abs(maintenantMs)))
    .padStart(4, "0")
    .slice(-4);

export const referenceCertificat = (moduleId: string, maintenantMs: number): string =>
  `CERT-OVL-${moduleId.toUpperCase()}-${quatreChiffres(maintenantMs)}`;

export const referenceDiplome = (maintenantMs: number): string =>
  `DIPL-${IDENTITE.prefixeHwid}-${quatreChiffres(maintenantMs)}`;

export const estReussi = (note: number | undefined): boolean => (note ?? 0) >= SEUIL_REUSSITE;

export function questionsModule(module: DefinitionModule): Question[] {
  const champ = module.champs.find((c) => c.obligatoire) ?? module.champs[0];
  const champNom = champ?.libelle ?? "Référence";
  const document = module.documents[0]?.nom ?? `Document ${module.nom} A4`;
  return [
    {
      id: "q1",
      enonce: `Quel objet métier principal gère le module « ${module.nom} » ?`,
      options: [module.objetCentral, "Un compte cloud distant", "Un réglage d'imprimante système"],
      bonne: 0,
    },
    {
      id: "q2",
      enonce: `Lequel de ces champs appartient au formulaire du module « ${module.nom} » ?`,
      options: ["Clé API distante", champNom, "Mot de passe serveur"],
      bonne: 1,
    },
    {
      id: "q3",
      enonce: "Quel document officiel ce module permet-il d'éditer ?",
      options: ["Aucun document", document, "Une page web externe"],
      bonne: 1,
    },
    {
      id: "q4",
      enonce: "Où sont enregistrées vos données saisies en mode formation ?",
      options: [
        "Dans un espace d'entraînement isolé qui ne modifie jamais les données réelles",
        "Elles remplacent définitivement les données réelles de l'entreprise",
        "Sur un serveur externe sur Internet",
      ],
      bonne: 0,
    },
    {
      id: "q5",
      enonce: "Comment utiliser l'application sur le terrain en cas de coupure ou de saisie papier ?",
      options: [
        "Attendre une connexion Internet obligatoire",
        "Imprimer une Fiche vierge depuis la liste puis reporter sans doublon dans l'application",
        "Supprimer la base locale avant chaque saisie",
      ],
      bonne: 1,
    },
  ];
}

export const MESSAGE_QUIZ_INCOMPLET =
  "Répondez à l'ensemble des 5 questions avant de valider votre évaluation.";

export const messageNote = (moduleNom: string, s: number, c: number): string =>
  s >= SEUIL_REUSSITE
    ? `Évaluation réussie pour « ${moduleNom} » : ${s}/20 (${c}/5 bonnes réponses). Certificat officiel débloqué !`
    : `Note obtenue : ${s}/20 (${c}/5). Le seuil requis est de ${SEUIL_REUSSITE}/20 — relisez le guide et réessayez.`;

export type Reponses = Readonly<Record<string, number | undefined>>;

export type IssueEvaluation =
  | { ok: false; message: string }
  | { ok: true; message: string; note: number; bonnes: number; resultat: ResultatFormation };

/**
 * Marks one attempt and gives the record to store: the best mark so far, the certificate number
 * fixed by the first attempt, and the date of the first passing attempt.
 */
export function noterEvaluation(
  module: DefinitionModule,
  apprenant: string,
  reponses: Reponses,
  precedent: ResultatFormation | undefined,
  maintenantMs: number,
): IssueEvaluation {
  const questions = questionsModule(module);
  if (questions.some((q) => reponses[q.id] === undefined))
    return { ok: false, message: MESSAGE_QUIZ_INCOMPLET };
  const bonnes = questions.filter((q) => reponses[q.id] === q.bonne).length;
  const note = POINTS_PAR_QUESTION * bonnes;
  const gardee = Math.max(precedent?.note ?? 0, note);
  const resultat: ResultatFormation = {
    id: idResultat(apprenant, module.id),
    apprenant_id: apprenant,
    module_id: module.id,
    etat: estReussi(gardee) ? "reussi" : "en_cours",
    note: gardee,
    reference: precedent?.reference || referenceCertificat(module.id, maintenantMs),
  };
  const aujourdhui = dateDuJour(new Date(maintenantMs));
  const dateReussite = precedent?.date_reussite || (estReussi(gardee) ? aujourdhui : undefined);
  const dateDelivrance = precedent?.date_delivrance || (estReussi(gardee) ? aujourdhui : undefined);
  if (dateReussite) resultat.date_reussite = dateReussite;
  if (dateDelivrance) resultat.date_delivrance = dateDelivrance;
  return { ok: true, message: messageNote(module.nom, note, bonnes), note, bonnes, resultat };
}

const texte = (v: unknown): string => (typeof v === "string" ? v : "");

/**
 * Reads a stored result without throwing: a mark outside 0–20 or not a number counts as none,
 * and the state always follows the mark.
 */
export function lireResultat(brut: unknown): ResultatFormation | null {
  if (!brut || typeof brut !== "object") return null;
  const o = brut as Record<string, unknown>;
  const apprenant = texte(o.apprenant_id);
  const moduleId = texte(o.module_id);
  if (!moduleId) return null;
  const n = typeof o.note === "number" ? o.note : Number(o.note);
  const note = Number.isFinite(n) && n >= 0 && n <= 20 ? n : 0;
  const r: ResultatFormation = {
    id: texte(o.id) || idResultat(apprenant, moduleId),
    apprenant_id: apprenant,
    module_id: moduleId,
    etat: estReussi(note) ? "reussi" : "en_cours",
    note,
    reference: texte(o.reference),
  };
  if (texte(o.date_reussite)) r.date_reussite = texte(o.date_reussite);
  if (texte(o.date_delivrance)) r.date_delivrance = texte(o.date_delivrance);
  return r;
}

/** The learner's results keyed by module id, from every record of the store. */
export function resultatsApprenant(
  enregistrements: readonly unknown[],
  apprenant: string,
): Record<string, ResultatFormation> {
  const parModule: Record<string, ResultatFormation> = {};
  for (const brut of enregistrements) {
    const r = lireResultat(brut);
    if (r && r.apprenant_id === apprenant) parModule[r.module_id] = r;
  }
  return parModule;
}

export type Badge = { libelle: "À commencer" | "Réussi" | "À reprendre"; ton: "vert" | "orange" };

export function badgeModule(resultat: ResultatFormation | undefined): Badge {
  if (!resultat) return { libelle: "À commencer", ton: "orange" };
  return estReussi(resultat.note)
    ? { libelle: "Réussi", ton: "vert" }
    : { libelle: "À reprendre", ton: "orange" };
}

export const modulesReussis = (
  modules: readonly DefinitionModule[],
  resultats: Readonly<Record<string, ResultatFormation>>,
): number => modules.filter((m) => estReussi(resultats[m.id]?.note)).length;

export const ligneProgression = (apprenant: string, reussis: number, total: number): string =>
  [
    `Apprenant : ${apprenant}`,
    " · Progression :",
    `${reussis} module(s) réussi(s) sur ${total}`,
    `(seuil de réussite : ${SEUIL_REUSSITE}/20).`,
  ].join(" ");

export const ligneCarte = (
  module: DefinitionModule,
  pratiques: number,
  resultat?: ResultatFormation,
): string =>
  `Exercice guidé sur « ${module.objetCentral} » · Fiches d'entraînement créées : ${pratiques}` +
  " · Note : " +
  (resultat ? `${resultat.note}/20` : "À évaluer");
