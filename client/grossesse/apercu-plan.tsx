import { useMemo } from "react";
import { nouvelleVisite } from "../documents/actions";
import { ApercuA4 } from "../documents/apercu-a4";
import { definitionDocument } from "../documents/definition-pdf";
import type { FormateurMontant, ProfilDocuments } from "../documents/profil-documents";
import { rendrePdf } from "../documents/pdf";
import { useOrientationVisite } from "../documents/selecteur-orientation";
import { dateDuJour } from "../modules/formules";
import { demandePlan } from "./exports";
import { enregistrerPlanPdf, imprimerPlan } from "./operations-plan";
import type { Suivi } from "./suivi";

/** The A4 plan in the A4 preview, with its print, PDF and open-after actions. */
export default function ApercuPlan(p: {
  suivi: Suivi;
  structure: ProfilDocuments;
  formaterMontant: FormateurMontant;
  message: string;
  onMessage: (message: string) => void;
  onFermer: () => void;
}) {
  // The plan is a summary table: it follows the orientation remembered for lists.
  const visite = useMemo(() => nouvelleVisite(), []);
  const orientation = useOrientationVisite(visite, "liste");
  const demande = demandePlan(p.suivi, {
    structure: p.structure,
    formaterMontant: p.formaterMontant,
    aujourdhui: dateDuJour(new Date()),
    orientation,
  });
  return (
    <ApercuA4
      demande={demande}
      genererPdfBase64={() => rendrePdf(definitionDocument(demande))}
      nomFichierPdf={`plan-suivi-grossesse-${orientation}.pdf`}
      onChangerOrientation={(o) => visite.choisir("liste", o)}
      onImprimer={async () => p.onMessage(await imprimerPlan(demande))}
      onTelechargerPdf={async () => p.onMessage(await enregistrerPlanPdf(demande))}
      onOuvrirExterne={async () => p.onMessage(await enregistrerPlanPdf(demande, true))}
      onFermer={p.onFermer}
      statutOperation={p.message}
    />
  );
}
