// The module screen's document actions: each returns the message its banner shows.
import { creerFiches } from "../db/fiches";
import { dateDuJour } from "../modules/formules";
import type { DefinitionModule, Fiche, Valeurs } from "../modules/types";
import type { AlignementTableau } from "./barre-alignement";
import { base64DepuisTexte } from "./base64";
import { demandeDepuisModule, demandeFicheVierge, nomFichierPdf, nomFichierVierge } from "./contenu";
import { MESSAGE_CSV_LECTEUR, MIME_CSV, nomFichierCsv, texteCsv } from "./csv";
import { apercuImportCsv, lignesAImporter, type ApercuImportCsv } from "./csv-verification";
import { DialogueImportCsv } from "./dialogue-import-csv";
import type { DemandeDocument } from "./demande";
import { LIBELLE_LONG, type Orientation, type TypeDocument } from "./format";
import { imprimerDemande } from "./impression";
import {
  ecrireLignesCsv,
  lireFichierCsv,
  PREMIER_LOT_DISTANT,
  type CheminEnregistrement,
  type ResultatImport,
} from "./import-csv";
import { enregistrerDemandePdf } from "./pdf";
import { lireDisposition, memoriserOrientationStockee, orientationStockee } from "./preferences";
import {
  formaterMontant as formaterParDefaut,
  type FormateurMontant,
  type ProfilDocuments,
} from "./profil-documents";
import { ApercuModule } from "./apercu-a4";
import {
  creerVisite,
  orientationsOuverture,
  orientationVierge,
  type VisiteDocuments,
} from "./orientations-visite";
import { SelecteurOrientationVisite } from "./selecteur-orientation";
import { enregistrerFichier, ouvrirWhatsApp } from "./sortie-fichier";
import type { PreparationImport } from "./use-import-csv";
import { MESSAGE_RESUME_WHATSAPP, resumeWhatsApp } from "./whatsapp";

/** What the A4 preview is opened for: the shown records as a list, or one record as a sheet. */
export interface RequeteApercu {
  titre: string;
  fiches: readonly Fiche[];
  type: "liste" | "fiche";
}

/** What the module screen gives the preview it opens: its message area and the way to close it. */
export interface ControleApercu {
  readonly message: string;
  readonly onMessage: (message: string) => void;
  readonly onFermer: () => void;
}

/** What the module screen gives the import dialog it opens for a chosen file. */
export interface ControleImportCsv {
  /** The module's records as the screen holds them. */
  readonly existantes: readonly Valeurs[];
  /** The banner's message, and whether records may have been written (the list is then read again). */
  readonly onTermine: (message: string, modifie: boolean) => void;
}

/** Same shape as the module screen's callbacks. */
export interface ActionsDocuments {
  exporterPdfListe?: (fiches: readonly Fiche[], titre: string) => Promise<string | void>;
  exporterPdfFiche?: (fiche: Fiche) => Promise<string | void>;
  ficheVierge?: () => Promise<string | void>;
  rendreApercu?: (requete: RequeteApercu, controle: ControleApercu) => unknown;
  imprimerFiche?: (fiche: Fiche) => Promise<string | void>;
  exporterCsv?: (fiches: readonly Fiche[]) => Promise<string | void>;
  rendreImportCsv?: (fichier: File, controle: ControleImportCsv) => unknown;
  partagerWhatsApp?: (fiche: Fiche) => Promise<string | void>;
  selecteurOrientation?: (type: "liste" | "fiche") => unknown;
  alignement?: AlignementTableau;
}

export interface ContexteDocuments {
  readonly module: DefinitionModule;
  readonly profil: ProfilDocuments;
  /** Journal user of imported records. */
  readonly identifiant: string;
  readonly peutEcrire: boolean;
  readonly formation?: boolean;
  /** WhatsApp recipient of record summaries; the default number when absent. */
  readonly telephone?: string;
  readonly formaterMontant?: FormateurMontant;
  /**
   * Save path of a batch of imported lines: the records port's creation of new records; this
   * device's database when absent (pages that hold no port).
   */
  readonly enregistrer?: CheminEnregistrement;
  /** Each line saved costs a request to the principal device: the first batch is a small one. */
  readonly enregistrementParRequete?: boolean;
  /** After a CSV import wrote records, for callers that hold no module screen (which signals itself). */
  readonly onDonneesModifiees?: () => void;
  /**
   * The orientations of the module visit, shared by the pickers, the preview and the blank form;
   * a visit of their own, read from storage, when absent.
   */
  readonly visite?: VisiteDocuments;
  readonly maintenant?: () => Date;
}

const texteErreur = (e: unknown): string => (e instanceof Error ? e.message : String(e));

/** Operations shared by the module screen's buttons and the A4 preview. */
export function operationsDocuments(ctx: ContexteDocuments) {
  const formater = ctx.formaterMontant ?? formaterParDefaut;
  const maintenant = ctx.maintenant ?? (() => new Date());
  const visite = ctx.visite ?? nouvelleVisite();

  const demande = (fiches: readonly Valeurs[], titre: string, orientation: Orientation, type: TypeDocument) =>
    demandeDepuisModule(
      { module: ctx.module, fiches, titre, orientation, typeDocument: type },
      {
        structure: ctx.profil,
        formaterMontant: formater,
        aujourdhui: dateDuJour(maintenant()),
        disposition: lireDisposition(ctx.module.id),
      },
    );

  async function exporterPdf(
    fiches: readonly Valeurs[],
    titre: string,
    orientation: Orientation,
    type: TypeDocument,
    ouvrirApres = false,
  ): Promise<string> {
    const libelle = LIBELLE_LONG[orientation];
    try {
      const r = await enregistrerDemandePdf(
        demande(fiches, titre, orientation, type),
        nomFichierPdf(ctx.module, orientation, maintenant().getTime()),
        ouvrirApres,
      );
      if (r.message) return `${r.message} (${libelle})`;
      return r.ok ? `Export PDF terminé (${libelle}).` : "Échec de l'export PDF.";
    } catch (e) {
      return `Erreur export PDF : ${texteErreur(e)}`;
    }
  }

  async function imprimer(demandeDoc: DemandeDocument): Promise<string> {
    const libelle = LIBELLE_LONG[demandeDoc.orientation ?? "portrait"];
    try {
      const r = await imprimerDemande(demandeDoc);
      if (r.message) return `${r.message} (${libelle})`;
      return r.ok ? `Impression prête (${libelle}).` : "Impression impossible.";
    } catch (e) {
      return `Erreur impression : ${texteErreur(e)}`;
    }
  }

  async function ficheVierge(): Promise<string> {
    const orientation = orientationVierge(visite.lire(), orientationStockee("vierge"));
    const libelle = LIBELLE_LONG[orientation];
    try {
      const r = await enregistrerDemandePdf(
        demandeFicheVierge(ctx.module, orientation, {
          structure: ctx.profil,
          aujourdhui: dateDuJour(maintenant()),
        }),
        nomFichierVierge(ctx.module, orientation),
      );
      if (r.message) return `${r.message} (${libelle})`;
      return r.ok ? `Fiche vierge PDF générée (${libelle}).` : "Échec fiche vierge.";
    } catch (e) {
      return `Erreur export PDF : ${texteErreur(e)}`;
    }
  }

  function changerOrientation(type: TypeDocument, orientation: Orientation): void {
    visite.choisir(type, orientation);
  }

  function partagerWhatsApp(fiche: Valeurs): string {
    void ouvrirWhatsApp(resumeWhatsApp(ctx.module, fiche, ctx.profil, formater));
    return MESSAGE_RESUME_WHATSAPP;
  }

  async function exporterCsv(fiches: readonly Valeurs[]): Promise<string | void> {
    if (fiches.length === 0) return;
    const r = await enregistrerFichier(
      nomFichierCsv(ctx.module, dateDuJour(maintenant())),
      MIME_CSV,
      base64DepuisTexte(texteCsv(ctx.module, fiches)),
    );
    return r.ok ? `${fiches.length} ligne(s) CSV exportée(s). ${r.message}` : r.message;
  }

  /** Reads and checks a chosen file against the module's records; nothing is written. */
  async function preparerImportCsv(
    fichier: Blob,
    existantes: readonly Valeurs[],
  ): Promise<PreparationImport> {
    if (!ctx.peutEcrire) return { ok: false, message: MESSAGE_CSV_LECTEUR };
    const lu = await lireFichierCsv(fichier);
    if (!lu.ok) return lu;
    const r = apercuImportCsv(ctx.module, lu.texte, existantes, maintenant());
    return r.ok ? { ok: true, apercu: r.apercu, encodage: lu.encodage } : r;
  }

  /** Writes the checked lines, all or those whose number the module does not hold yet. */
  async function importerCsv(
    apercu: ApercuImportCsv,
    choix: { sansDoublons: boolean; onProgression?: (faites: number, total: number) => void },
  ): Promise<ResultatImport> {
    if (!ctx.peutEcrire) return { ok: false, importees: 0, message: MESSAGE_CSV_LECTEUR };
    const enregistrer: CheminEnregistrement =
      ctx.enregistrer ??
      (async (table, liste) =>
        (await creerFiches(table, liste, ctx.identifiant, ctx.formation === true)).map(() => ({
          ok: true,
        })));
    const lignes = lignesAImporter(apercu, choix.sansDoublons);
    const r = await ecrireLignesCsv(ctx.module, lignes, {
      enregistrer,
      maintenant,
      onProgression: choix.onProgression,
      // Each line sent to the principal device is one request: small batches keep the progress moving.
      premierLot: ctx.enregistrementParRequete ? PREMIER_LOT_DISTANT : undefined,
    });
    if (r.importees > 0 || r.ok) ctx.onDonneesModifiees?.();
    const laissees = apercu.lignes.length - lignes.length;
    return r.ok && laissees > 0 ? { ...r, message: `${r.message} ${messageLaissees(laissees)}` } : r;
  }

  return {
    visite,
    formater,
    demande,
    exporterPdf,
    imprimer,
    ficheVierge,
    changerOrientation,
    partagerWhatsApp,
    exporterCsv,
    preparerImportCsv,
    importerCsv,
  };
}

const messageLaissees = (n: number): string =>
  `${n} ligne(s) déjà présente(s) dans le module laissée(s) de côté.`;

export type OperationsDocuments = ReturnType<typeof operationsDocuments>;

/** A visit read from the stored orientations, its choices stored back. */
export const nouvelleVisite = (): VisiteDocuments =>
  creerVisite(orientationsOuverture(orientationStockee), memoriserOrientationStockee);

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
