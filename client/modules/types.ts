/** Kinds of field a module record can hold; the kind decides entry, storage and display. */
export type TypeChamp =
  "texte" | "date" | "select" | "statut" | "montant" | "entier" | "calcule" | "textarea";

/** Field values of one record, keyed by field key. */
export type Valeurs = Record<string, unknown>;

export interface DefinitionChamp {
  readonly cle: string;
  readonly libelle: string;
  readonly type: TypeChamp;
  readonly obligatoire?: boolean;
  readonly court?: boolean;
  /** Allowed values of a `select` or `statut` field; the first is a new record's default. */
  readonly options?: readonly string[];
  /** Value of a new record, from the given instant. */
  readonly auto?: (maintenant: Date) => string;
  /** Value of a `calcule` field, from the other values of the same record. */
  readonly calcule?: (valeurs: Valeurs) => number;
}

export interface DefinitionIndicateur {
  readonly libelle: string;
  readonly estMontant?: boolean;
  readonly formule: (fiches: readonly Valeurs[]) => number;
}

export interface DescriptionDocument {
  readonly id: string;
  readonly nom: string;
  readonly format: "A4";
  readonly signable: true;
}

export interface DefinitionModule {
  readonly id: string;
  readonly nom: string;
  readonly nomCourt?: string;
  readonly icone: string;
  readonly table: string;
  readonly objetCentral: string;
  readonly champs: readonly DefinitionChamp[];
  /** The list's six columns; the first four are also store indexes, the first is the record's reference. */
  readonly colonnes: readonly string[];
  readonly triDefaut: { readonly colonne: string; readonly sens: "asc" | "desc" };
  readonly indicateurs: readonly DefinitionIndicateur[];
  readonly documents: readonly DescriptionDocument[];
  readonly parametres: readonly never[];
  /** Example records: field values only, computed fields absent. */
  readonly exemples: readonly Valeurs[];
}

/** Members that every stored record carries besides its field values. */
export interface ChampsSysteme {
  id: string;
  op_uuid: string;
  version_enregistrement: number;
  cree_le: string;
  modifie_le: string;
  est_exemple?: boolean;
  est_formation: boolean;
}

/** One stored record of a module store. */
export type Fiche = ChampsSysteme & Valeurs;

export interface ValeurIndicateur {
  readonly libelle: string;
  readonly estMontant: boolean;
  readonly valeur: number;
}
