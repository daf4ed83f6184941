// The module screen's document actions: each returns the message its banner shows.
import type { ActionsDocuments } from "../screens/module/proprietes";
import { ApercuModule } from "./apercu-a4";
import { DialogueImportCsv } from "./dialogue-import-csv";
import { operationsDocuments, type ContexteDocuments } from "./operations-documents";
import { SelecteurOrientationVisite } from "./selecteur-orientation";

export { nouvelleVisite, operationsDocuments, type ContexteDocuments } from "./operations-documents";

/**
 * The document actions of one module visit: create it again when the module, the profile or
 * the account changes, with the same `visite` for as long as the module stays open.
 */
export function actionsDocumentsPour(ctx: ContexteDocuments): ActionsDocuments {
  const op = operationsDocuments(ctx);
  const { module, visite } = { module: ctx.module, visite: op.visite };
  return {
    exporterPdfListe: (fiches, titre) => op.exporterPdf(fiches, titre, visite.lire().liste, "liste"),
    exporterPdfFiche: (fiche) => op.exporterPdf([fiche], module.objetCentral, visite.lire().fiche, "fiche"),
    ficheVierge: () => op.ficheVierge(),
    rendreApercu: (requete, controle) => (
      <ApercuModule
        requete={requete}
        operations={op}
        moduleId={module.id}
        statutOperation={controle.message}
        onMessage={controle.onMessage}
        onFermer={controle.onFermer}
      />
    ),
    imprimerFiche: (fiche) =>
      op.imprimer(op.demande([fiche], module.objetCentral, visite.lire().fiche, "fiche")),
    exporterCsv: (fiches) => op.exporterCsv(fiches),
    rendreImportCsv: ctx.peutEcrire
      ? (fichier, controle) => (
          <DialogueImportCsv
            fichier={fichier}
            existantes={controle.existantes}
            operations={op}
            onTermine={controle.onTermine}
          />
        )
      : undefined,
    partagerWhatsApp: async (fiche) => op.partagerWhatsApp(fiche),
    selecteurOrientation: (type) => (
      <SelecteurOrientationVisite
        type={type}
        visite={visite}
        onChange={(o) => op.changerOrientation(type, o)}
      />
    ),
  };
}
