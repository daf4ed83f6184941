/** What the shell hands to the module screen, and what the documents feature plugs into it. */
import type { CSSProperties } from "react";
import type { DefinitionModule, Fiche } from "../../modules/types";
import type { Vue } from "./formulaire";
import type { FormatMontant } from "./montants";

export type TypeDocument = "liste" | "fiche";
export type Orientation = "portrait" | "landscape";

export interface RequeteApercu {
  titre: string;
  fiches: readonly Fiche[];
  type: TypeDocument;
}

export interface ControleApercu {
  readonly message: string;
  readonly onMessage: (message: string) => void;
  readonly onFermer: () => void;
}

export interface ControleImportCsv {
  /** The module's records as the screen holds them (record numbers already present). */
  readonly existantes: readonly Fiche[];
  /** The banner's message, and whether records may have been written. */
  readonly onTermine: (message: string, modifie: boolean) => void;
}

/** Document actions, built by the documents feature; each returns the banner's message, if any. */
export interface ActionsDocuments {
  exporterPdfListe?: (fiches: readonly Fiche[], titre: string) => Promise<string | void>;
  exporterPdfFiche?: (fiche: Fiche) => Promise<string | void>;
  ficheVierge?: () => Promise<string | void>;
  /**
   * Draws the A4 preview of a request. The screen keeps the request, so that Back, the module's
   * reset and its message area govern the preview like any other part of the screen.
   */
  rendreApercu?: (requete: RequeteApercu, controle: ControleApercu) => unknown;
  /** Opens the preview; supplied by the screen itself to the parts it draws (record sheet). */
  apercu?: (requete: RequeteApercu) => void;
  imprimerFiche?: (fiche: Fiche) => Promise<string | void>;
  exporterCsv?: (fiches: readonly Fiche[]) => Promise<string | void>;
  /**
   * Draws the import of a chosen CSV file: what it is about to do, then its progress once confirmed.
   * The screen keeps the file while the import runs and reloads its records once it ends.
   */
  rendreImportCsv?: (fichier: File, controle: ControleImportCsv) => unknown;
  partagerWhatsApp?: (fiche: Fiche) => Promise<string | void>;
  /** Orientation pickers and the table layout, drawn and stored by the documents feature. */
  selecteurOrientation?: (type: TypeDocument) => unknown;
  alignement?: AlignementTable;
}

/** A cell of the list table: `ligne` is the record id, or null for the header cell. */
export interface CelluleTable {
  readonly ligne: string | null;
  readonly colonne: string;
  /** Position of the row from 1 in the shown list. */
  readonly position?: number;
}

export type PorteeAlignement = "cellule" | "colonne";

/** The table layout of the module; the screen keeps the alignment mode and its target. */
export interface AlignementTable {
  /** Shown on the "Alignement" button when above zero. */
  readonly nombreReglages: number;
  /** Padding of the cells that take no layout of their own. */
  readonly paddingTable: string;
  styleCellule(ligne: string | null, colonne: string): CSSProperties;
  barre(p: {
    cible: CelluleTable | null;
    portee: PorteeAlignement;
    surPortee: (portee: PorteeAlignement) => void;
  }): unknown;
}

export interface ProprietesEcranModule {
  readonly module: DefinitionModule;
  /** Journal user: the current account's `identifiant`. */
  readonly identifiant: string;
  readonly role?: string;
  /** From the role's permission set. */
  readonly permissions: { readonly peutEcrire: boolean; readonly peutSupprimer: boolean };
  /** `devise` of the organisation profile. */
  readonly devise: string;
  readonly profil?: unknown;
  readonly formation: boolean;
  readonly telephone: boolean;
  readonly surFormulaireModifie?: (modifie: boolean) => void;
  readonly surVueChangee?: (vue: Vue, titre: string) => void;
  readonly surEntrainement?: (moduleId: string) => void;
  readonly surDonneesModifiees?: () => void;
  readonly actionsDocuments?: ActionsDocuments;
  /** Amount formatting of the organisation settings; a local one is used until it is given. */
  readonly formaterMontant?: FormatMontant;
  /** A record to show as its sheet once the list is read (a link from elsewhere). */
  readonly ficheDemandee?: string;
  /** The requested record was looked for: shown when found, forgotten either way. */
  readonly surFicheDemandeeTraitee?: () => void;
}
