import "fake-indexeddb/auto";
import { beforeEach, describe, expect, it } from "vitest";
import { lireJournal } from "../db/journal";
import { enregistrerFiche } from "../db/fiches";
import { supprimerBase } from "../db/schema";
import { ecrireObjet, lireStore } from "../db/stores";
import { MODULES } from "../modules/modules";
import type { DefinitionModule } from "../modules/types";
import {
  badgeModule,
  idResultat,
  ligneCarte,
  ligneProgression,
  lireResultat,
  MESSAGE_QUIZ_INCOMPLET,
  modulesReussis,
  noterEvaluation,
  questionsModule,
  referenceCertificat,
  referenceDiplome,
  resultatsApprenant,
  type Reponses,
  type ResultatFormation,
} from "./formation";
import { chargerFormation, evaluerModule } from "./formation-donnees";
import {
  attestation,
  definitionTitre,
  lignesRecapitulatif,
  nomFichierTitre,
  type DemandeTitre,
} from "./titre-officiel";

const [CPN, EXAMENS] = MODULES as readonly [DefinitionModule, DefinitionModule, ...DefinitionModule[]];

/** Local noon of a day, as milliseconds: the same calendar date in every time zone the tests run in. */
const midi = (annee: number, mois: number, jour: number, ms = 0): number =>
  new Date(annee, mois - 1, jour, 12, 0, 0, ms).getTime();

/** Answers with exactly `bonnes` correct ones, the first questions right and the rest wrong. */
function reponses(module: DefinitionModule, bonnes: number): Reponses {
  return Object.fromEntries(
    questionsModule(module).map((q, i) => [q.id, i < bonnes ? q.bonne : (q.bonne + 1) % 3]),
  );
}

describe("questions of a module", () => {
  it("takes the central object, first required field and first document of the module", () => {
    const qs = questionsModule(CPN);
    expect(qs.map((q) => q.id)).toEqual(["q1", "q2", "q3", "q4", "q5"]);
    expect(qs.map((q) => q.options[q.bonne])).toEqual([
      "Consultation CPN",
      "N° CPN",
      "Synthèse officielle du carnet de consultations prénatales (CPN) A4",
      "Dans un espace d'entraînement isolé qui ne modifie jamais les données réelles",
      "Imprimer une Fiche vierge depuis la liste puis reporter sans doublon dans l'application",
    ]);
    expect(qs.map((q) => q.bonne)).toEqual([0, 1, 1, 0, 1]);
    expect(qs[0]?.enonce).toBe(`Quel objet métier principal gère le module « ${CPN.nom} » ?`);
  });

  it.each([
    {
      cas: "no required field: the first field",
      champs: [
        { cle: "a", libelle: "Premier", type: "texte" },
        { cle: "b", libelle: "Second", type: "texte" },
      ],
      documents: [],
      attendu: ["Premier", "Document Essai A4"],
    },
    { cas: "no field at all", champs: [], documents: [], attendu: ["Référence", "Document Essai A4"] },
    {
      cas: "a later required field wins over the first",
      champs: [
        { cle: "a", libelle: "Premier", type: "texte" },
        { cle: "b", libelle: "Requis", type: "texte", obligatoire: true },
      ],
      documents: [{ id: "d", nom: "Fiche A4", format: "A4", signable: true }],
      attendu: ["Requis", "Fiche A4"],
    },
  ])("falls back when the definition is thin: $cas", ({ champs, documents, attendu }) => {
    const module = { ...CPN, nom: "Essai", champs, documents } as unknown as DefinitionModule;
    const bonnes = questionsModule(module).map((q) => q.options[q.bonne]);
    expect(bonnes.slice(1, 3)).toEqual(attendu);
  });
});

describe("certificate numbers", () => {
  it.each([
    [1_765_000_009_245, "CERT-OVL-MODULE1-9245", "DIPL-OVL-9245"],
    [1_765_000_000_007, "CERT-OVL-MODULE1-0007", "DIPL-OVL-0007"],
    [42, "CERT-OVL-MODULE1-0042", "DIPL-OVL-0042"],
  ])("%d ms gives %s and %s", (ms, certificat, diplome) => {
    expect(referenceCertificat("module1", ms)).toBe(certificat);
    expect(referenceDiplome(ms)).toBe(diplome);
  });
});

describe("marking an evaluation", () => {
  it("refuses an incomplete quiz", () => {
    const incomplet = { ...reponses(CPN, 5), q3: undefined };
    expect(noterEvaluation(CPN, "Awa", incomplet, undefined, midi(2026, 12, 1))).toEqual({
      ok: false,
      message: MESSAGE_QUIZ_INCOMPLET,
    });
  });

  it.each([
    [
      5,
      20,
      "reussi",
      "Évaluation réussie pour « X » : 20/20 (5/5 bonnes réponses). Certificat officiel débloqué !",
    ],
    [
      4,
      16,
      "reussi",
      "Évaluation réussie pour « X » : 16/20 (4/5 bonnes réponses). Certificat officiel débloqué !",
    ],
    [
      3,
      12,
      "en_cours",
      "Note obtenue : 12/20 (3/5). Le seuil requis est de 14/20 — relisez le guide et réessayez.",
    ],
    [
      0,
      0,
      "en_cours",
      "Note obtenue : 0/20 (0/5). Le seuil requis est de 14/20 — relisez le guide et réessayez.",
    ],
  ])("%d correct answers give %d/20 (%s)", (bonnes, note, etat, message) => {
    const module = { ...CPN, nom: "X" };
    const issue = noterEvaluation(
      module,
      "Awa",
      reponses(module, bonnes),
      undefined,
      midi(2026, 12, 1, 9245),
    );
    expect(issue).toMatchObject({ ok: true, note, bonnes, message });
    if (!issue.ok) return;
    expect(issue.resultat).toMatchObject({
      id: "Awa::module1",
      apprenant_id: "Awa",
      module_id: "module1",
      etat,
      note,
      reference: "CERT-OVL-MODULE1-9245",
    });
    expect(issue.resultat.date_reussite).toBe(note >= 14 ? "01/12/2026" : undefined);
    expect(issue.resultat.date_delivrance).toBe(note >= 14 ? "01/12/2026" : undefined);
  });

  it("keeps the best mark, the first number and the date of the first pass across attempts", () => {
    const tentatives: [number, number][] = [
      [2, midi(2026, 11, 3, 1111)],
      [4, midi(2026, 11, 5, 2222)],
      [3, midi(2026, 11, 9, 3333)],
      [5, midi(2026, 11, 12, 4444)],
    ];
    let precedent: ResultatFormation | undefined;
    const suite: [number, number, string, string | undefined, string][] = [];
    for (const [bonnes, ms] of tentatives) {
      const issue = noterEvaluation(CPN, "Awa", reponses(CPN, bonnes), precedent, ms);
      if (!issue.ok) throw new Error(issue.message);
      precedent = issue.resultat;
      suite.push([issue.note, precedent.note, precedent.etat, precedent.date_reussite, precedent.reference]);
    }
    expect(suite).toEqual([
      [8, 8, "en_cours", undefined, "CERT-OVL-MODULE1-1111"],
      [16, 16, "reussi", "05/11/2026", "CERT-OVL-MODULE1-1111"],
      [12, 16, "reussi", "05/11/2026", "CERT-OVL-MODULE1-1111"],
      [20, 20, "reussi", "05/11/2026", "CERT-OVL-MODULE1-1111"],
    ]);
    expect(precedent?.date_delivrance).toBe("05/11/2026");
  });
});

describe("reading stored results", () => {
  it.each([
    ["not an object", "texte", null],
    ["no module", { apprenant_id: "Awa", note: 16 }, null],
    [
      "a mark out of range counts as none and the state follows the mark",
      { apprenant_id: "Awa", module_id: "module2", note: 45, etat: "reussi", reference: "R" },
      {
        id: "Awa::module2",
        apprenant_id: "Awa",
        module_id: "module2",
        note: 0,
        etat: "en_cours",
        reference: "R",
      },
    ],
    [
      "a mark stored as text",
      {
        id: "Awa::module2",
        apprenant_id: "Awa",
        module_id: "module2",
        note: "16",
        date_reussite: "01/02/2026",
      },
      {
        id: "Awa::module2",
        apprenant_id: "Awa",
        module_id: "module2",
        note: 16,
        etat: "reussi",
        reference: "",
        date_reussite: "01/02/2026",
      },
    ],
  ])("%s", (_cas, brut, attendu) => {
    expect(lireResultat(brut)).toEqual(attendu);
  });

  it("keeps only the learner's results, shared by every account of the same full name", () => {
    const stockes = [
      { apprenant_id: "Awa", module_id: "module1", note: 16 },
      { apprenant_id: "Binta", module_id: "module1", note: 8 },
      { apprenant_id: "Awa", module_id: "module3", note: 12 },
    ];
    const awa = resultatsApprenant(stockes, "Awa");
    expect(Object.keys(awa).sort()).toEqual(["module1", "module3"]);
    expect(modulesReussis(MODULES, awa)).toBe(1);
    expect([badgeModule(undefined), badgeModule(awa.module1), badgeModule(awa.module3)]).toEqual([
      { libelle: "À commencer", ton: "orange" },
      { libelle: "Réussi", ton: "vert" },
      { libelle: "À reprendre", ton: "orange" },
    ]);
  });

  it("words the progress and card lines", () => {
    expect(ligneProgression("Awa", 2, 5)).toBe(
      "Apprenant : Awa  · Progression : 2 module(s) réussi(s) sur 5 (seuil de réussite : 14/20).",
    );
    expect(ligneCarte(CPN, 3)).toBe(
      "Exercice guidé sur « Consultation CPN » · Fiches d'entraînement créées : 3 · Note : À évaluer",
    );
    expect(
      ligneCarte(CPN, 0, lireResultat({ apprenant_id: "A", module_id: "module1", note: 16 }) ?? undefined),
    ).toMatch(/ · Note : 16\/20$/);
  });
});

/** Every text of a pdfmake tree, in reading order. */
function textes(noeud: unknown): string[] {
  if (typeof noeud === "string") return [noeud];
  if (Array.isArray(noeud)) return noeud.flatMap(textes);
  if (noeud && typeof noeud === "object") {
    return Object.entries(noeud).flatMap(([cle, v]) => (cle === "image" ? [] : textes(v)));
  }
  return [];
}

describe("certificate and diploma", () => {
  const certificat: DemandeTitre = {
    typeTitre: "certificat",
    moduleNom: "Valise maternité",
    note: 16,
    dateReussite: "05/11/2026",
    dateDelivrance: "05/11/2026",
    reference: "CERT-OVL-MODULE4-9245",
    apprenant: "Awa Mbemba",
  };
  const diplome: DemandeTitre = {
    typeTitre: "diplome",
    dateReussite: "12/11/2026",
    dateDelivrance: "12/11/2026",
    reference: "DIPL-OVL-0042",
    apprenant: "Awa Mbemba",
  };

  it.each([
    [
      certificat,
      "Certificat-MAVEKO-CERT-OVL-MODULE4-9245.pdf",
      "CERTIFICAT OFFICIEL DE RÉUSSITE DE MODULE",
      "MAVEKO certifie que Awa Mbemba a réussi avec succès le module « Valise maternité » de la formation officielle à l'utilisation de MAVEKO Ovelune Pro, avec la note vérifiée de 16/20 (seuil requis : 14/20).",
      ["Module validé", "Valise maternité — Note 16/20"],
    ],
    [
      diplome,
      "Diplome-MAVEKO-DIPL-OVL-0042.pdf",
      "DIPLÔME OFFICIEL MAVEKO DE FIN DE FORMATION",
      "MAVEKO certifie que Awa Mbemba a complété et réussi avec succès l'ensemble des 5 modules de la formation officielle à l'utilisation de l'application métier MAVEKO Ovelune Pro (v1.0.1).",
      ["Parcours validé", "Intégralité des 5 modules métier"],
    ],
  ])("%o is laid out with its own title, statement and table", (demande, fichier, titre, phrase, ligne) => {
    expect(nomFichierTitre(demande)).toBe(fichier);
    expect(attestation(demande, "Awa Mbemba")).toBe(phrase);
    expect(lignesRecapitulatif(demande)).toEqual([
      ["Application métier", "MAVEKO Ovelune Pro (v1.0.1)"],
      ligne,
      ["Date de réussite / Date de délivrance", `${demande.dateReussite} / ${demande.dateDelivrance}`],
    ]);
    const def = definitionTitre(demande);
    expect(def).toMatchObject({ pageSize: "A4", pageOrientation: "portrait", pageMargins: [36, 32, 36, 40] });
    const t = textes(def.content);
    for (const attendu of [
      titre,
      phrase,
      "Décerné à",
      "Awa Mbemba",
      `Réf. : ${demande.reference}`,
      `Réussite : ${demande.dateReussite}`,
      `Délivré le : ${demande.dateDelivrance}`,
      `Fait à Brazzaville, le ${demande.dateDelivrance}`,
      "POUR MAVEKO",
      "Le Manager",
    ]) {
      expect(t).toContain(attendu);
    }
    // No contact is configured yet: no made-up number or signatory takes its place.
    expect(t.filter((x) => /WhatsApp|\+\d|Direction/.test(x))).toEqual([]);
    const pied = (def.footer as (p: number, n: number) => unknown)(1, 1);
    expect(textes(pied)).toEqual([
      "*",
      "MAVEKO — Les applications qui font avancer les entrepreneurs.",
      "left",
      "auto",
      `Réf. ${demande.reference} · Page 1 / 1`,
      "right",
      "#5A6070",
    ]);
  });
});

describe("training results in the database", () => {
  beforeEach(async () => {
    await supprimerBase();
  });

  it("stores the kept result without a journal entry and counts practice records per module", async () => {
    const echec = await evaluerModule(CPN, "Awa", reponses(CPN, 2), midi(2026, 11, 3, 1111));
    const reussite = await evaluerModule(CPN, "Awa", reponses(CPN, 4), midi(2026, 11, 5, 2222));
    const moins = await evaluerModule(CPN, "Awa", reponses(CPN, 3), midi(2026, 11, 9, 3333));
    const incomplet = await evaluerModule(EXAMENS, "Awa", {}, midi(2026, 11, 9));
    expect([echec.ok, reussite.ok, moins.ok, incomplet]).toEqual([
      true,
      true,
      true,
      { ok: false, message: MESSAGE_QUIZ_INCOMPLET },
    ]);
    expect(await lireStore("formation")).toEqual([
      {
        id: idResultat("Awa", "module1"),
        apprenant_id: "Awa",
        module_id: "module1",
        etat: "reussi",
        note: 16,
        date_reussite: "05/11/2026",
        date_delivrance: "05/11/2026",
        reference: "CERT-OVL-MODULE1-1111",
      },
    ]);

    await enregistrerFiche(CPN.table, { numero_cpn: "P-1" }, "awa", true);
    await enregistrerFiche(CPN.table, { numero_cpn: "P-2" }, "binta", true);
    await enregistrerFiche(CPN.table, { numero_cpn: "R-1" }, "awa", false);
    await ecrireObjet("formation", {
      apprenant_id: "Binta",
      module_id: "module2",
      id: "Binta::module2",
      note: 20,
    });
    const r = await chargerFormation(MODULES, "Awa");
    expect(r.ok && Object.keys(r.etat.resultats)).toEqual(["module1"]);
    expect(r.ok && r.etat.pratiques).toEqual({ module1: 2, module2: 0, module3: 0, module4: 0, module5: 0 });
    // The one journal entry is the real record's creation.
    expect((await lireJournal()).map((e) => e.action)).toEqual(["CREATION"]);
  });
});
