// Reads and writes of the training screen: results in the `formation` store, practice counts, titles as PDF.
import { lireObjet, lireStore, ecrireObjet } from "../db/stores";
import type { DefinitionPdf } from "../documents/definition-pdf";
import { MIME_PDF, rendrePdf } from "../documents/pdf";
import { enregistrerFichier, type ResultatEnregistrement } from "../documents/sortie-fichier";
import type { DefinitionModule } from "../modules/types";
import {
  idResultat,
  lireResultat,
  noterEvaluation,
  resultatsApprenant,
  type IssueEvaluation,
  type Reponses,
  type ResultatFormation,
} from "./formation";
import { definitionTitre, nomFichierTitre, type DemandeTitre } from "./titre-officiel";

export interface EtatFormation {
  readonly resultats: Record<string, ResultatFormation>;
  /** Practice records per module id, whoever entered them. */
  readonly pratiques: Record<string, number>;
}

const texteErreur = (e: unknown): string => (e instanceof Error ? e.message : String(e));

export async function chargerFormation(
  modules: readonly DefinitionModule[],
  apprenant: string,
): Promise<{ ok: true; etat: EtatFormation } | { ok: false; message: string }> {
  try {
    const resultats = resultatsApprenant(await lireStore("formation"), apprenant);
    const pratiques: Record<string, number> = {};
    for (const m of modules) {
      pratiques[m.id] = (await lireStore(m.table)).filter((f) => f.est_formation === true).length;
    }
    return { ok: true, etat: { resultats, pratiques } };
  } catch (e) {
    return { ok: false, message: `Lecture de la formation impossible : ${texteErreur(e)}` };
  }
}

/** Marks an attempt against the stored result and keeps the outcome; no journal entry. */
export async function evaluerModule(
  module: DefinitionModule,
  apprenant: string,
  reponses: Reponses,
  maintenantMs: number = Date.now(),
): Promise<IssueEvaluation> {
  try {
    const precedent =
      lireResultat(await lireObjet("formation", idResultat(apprenant, module.id))) ?? undefined;
    const issue = noterEvaluation(module, apprenant, reponses, precedent, maintenantMs);
    if (issue.ok) await ecrireObjet("formation", { ...issue.resultat });
    return issue;
  } catch (e) {
    return { ok: false, message: `Enregistrement du résultat impossible : ${texteErreur(e)}` };
  }
}

/** Builds, renders and saves a certificate or diploma (not opened afterwards). Never throws. */
export async function enregistrerTitrePdf(
  demande: DemandeTitre,
): Promise<ResultatEnregistrement & { definition?: DefinitionPdf }> {
  let definition: DefinitionPdf | undefined;
  try {
    definition = definitionTitre(demande);
    const base64 = await rendrePdf(definition);
    const resultat = await enregistrerFichier(nomFichierTitre(demande), MIME_PDF, base64, false);
    return { ...resultat, definition };
  } catch (e) {
    return { ok: false, message: `Génération du titre PDF impossible : ${texteErreur(e)}`, definition };
  }
}
