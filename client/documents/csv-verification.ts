// What a CSV import is about to do, worked out before anything is written: the lines found, the
// columns matched and those ignored, the lines whose record number the module already holds, and
// the cells that the record form would refuse. The import itself still takes every line as it is.
import { validerFormulaire } from "../screens/module/formulaire";
import type { DefinitionChamp, DefinitionModule, Valeurs } from "../modules/types";
import {
  associerEntetes,
  completerLigne,
  estNumerique,
  lireNombreCsv,
  lireTableauCsv,
  nombreCsv,
  valeursLigne,
  type LigneBruteCsv,
} from "./csv";

/** A cell that the record form would refuse, or that the import reads otherwise than written. */
export interface RemarqueCellule {
  /** The field's label. */
  readonly libelle: string;
  /** The cell as written ("" when empty or absent). */
  readonly valeur: string;
  readonly message: string;
}

export interface LigneApercu {
  /** Row in the file, from 1, header and blank rows counted. */
  readonly rang: number;
  /** The values the import stores for this line, before automatic and computed values. */
  readonly valeurs: Valeurs;
  /** The line's record number, trimmed; "" when it has none. */
  readonly numero: string;
  /** Its record number already names a record of the module. */
  readonly doublon: boolean;
  readonly remarques: readonly RemarqueCellule[];
}

export interface ColonneReconnue {
  readonly entete: string;
  readonly libelle: string;
}

export interface ApercuImportCsv {
  readonly separateur: string;
  readonly lignes: readonly LigneApercu[];
  readonly colonnesReconnues: readonly ColonneReconnue[];
  /** Headers that name no field; their cells are not imported. */
  readonly entetesIgnores: readonly string[];
  /** Labels of required fields that no column fills and that have no automatic value. */
  readonly champsAbsents: readonly string[];
  /** Label of the field that numbers the module's records. */
  readonly libelleNumero: string;
  readonly doublons: number;
  /** Lines with at least one remark. */
  readonly lignesARevoir: number;
}

export const MESSAGE_HORS_CHOIX = "valeur absente des choix de la liste.";
export const MESSAGE_NON_NOMBRE = "n'est pas un nombre : importé comme 0.";

const texteCellule = (v: unknown): string => (v === undefined || v === null ? "" : String(v));

/** The field that numbers records: the first list column, the record's reference everywhere. */
export const champNumero = (module: DefinitionModule): DefinitionChamp | undefined =>
  module.champs.find((c) => c.cle === module.colonnes[0]);

/** Record numbers held by the records, trimmed, empty ones left out. */
export function numerosExistants(module: DefinitionModule, fiches: readonly Valeurs[]): Set<string> {
  const cle = champNumero(module)?.cle;
  const numeros = new Set<string>();
  if (!cle) return numeros;
  for (const f of fiches) {
    const n = texteCellule(f[cle]).trim();
    if (n !== "") numeros.add(n);
  }
  return numeros;
}

/**
 * The remarks of one line: the form's own check on the values as the form would hold them (an empty
 * number stays empty there, automatic values filled in), a drop-down value outside its choices, and a
 * number cell that is not a number. Fields no column fills are left to the file-wide report.
 */
function remarquesLigne(
  module: DefinitionModule,
  champs: readonly (DefinitionChamp | null)[],
  ligne: LigneBruteCsv,
  absents: ReadonlySet<string>,
  maintenant: Date,
): RemarqueCellule[] {
  const remarques: RemarqueCellule[] = [];
  const ecrites = new Map<string, string>();
  const vues: Valeurs = {};
  champs.forEach((champ, i) => {
    const cellule = ligne.cellules[i];
    if (!champ || cellule === undefined) return;
    ecrites.set(champ.cle, cellule);
    if (!estNumerique(champ) || cellule === "") vues[champ.cle] = cellule;
    else vues[champ.cle] = nombreCsv(cellule);
  });
  const erreurs = validerFormulaire(module, completerLigne(module, vues, maintenant));
  for (const champ of module.champs) {
    if (absents.has(champ.cle)) continue;
    const valeur = ecrites.get(champ.cle) ?? "";
    const erreur = erreurs[champ.cle];
    if (erreur !== undefined) {
      remarques.push({ libelle: champ.libelle, valeur, message: erreur });
    } else if (champ.options && valeur !== "" && !champ.options.includes(valeur)) {
      remarques.push({ libelle: champ.libelle, valeur, message: MESSAGE_HORS_CHOIX });
    } else if (estNumerique(champ) && valeur !== "" && lireNombreCsv(valeur) === null) {
      remarques.push({ libelle: champ.libelle, valeur, message: MESSAGE_NON_NOMBRE });
    }
  }
  return remarques;
}

/**
 * Works out an import of `texte` into `module` whose records are `existantes`: an error value when
 * the file holds no data line.
 */
export function apercuImportCsv(
  module: DefinitionModule,
  texte: string,
  existantes: readonly Valeurs[],
  maintenant: Date,
): { ok: true; apercu: ApercuImportCsv } | { ok: false; message: string } {
  const lu = lireTableauCsv(texte);
  if (!lu.ok) return lu;
  const { entetes, lignes, separateur } = lu.tableau;
  const champs = associerEntetes(module, entetes);
  const colonnesReconnues: ColonneReconnue[] = [];
  const entetesIgnores: string[] = [];
  entetes.forEach((entete, i) => {
    const champ = champs[i];
    if (champ) colonnesReconnues.push({ entete, libelle: champ.libelle });
    // A column without a header is worth naming only when something is written under it.
    else if (entete !== "") entetesIgnores.push(entete);
    else if (lignes.some((l) => (l.cellules[i] ?? "") !== ""))
      entetesIgnores.push(`colonne ${i + 1} (sans titre)`);
  });
  const remplis = new Set(champs.flatMap((c) => (c ? [c.cle] : [])));
  const absents = new Set(
    module.champs
      .filter((c) => c.obligatoire && !c.auto && c.type !== "calcule" && !remplis.has(c.cle))
      .map((c) => c.cle),
  );
  const numero = champNumero(module);
  const existants = numerosExistants(module, existantes);
  const colonneNumero = numero ? champs.indexOf(numero) : -1;
  const apercuLignes = lignes.map((ligne): LigneApercu => {
    const n = colonneNumero >= 0 ? (ligne.cellules[colonneNumero] ?? "").trim() : "";
    return {
      rang: ligne.rang,
      valeurs: valeursLigne(champs, ligne.cellules),
      numero: n,
      doublon: n !== "" && existants.has(n),
      remarques: remarquesLigne(module, champs, ligne, absents, maintenant),
    };
  });
  return {
    ok: true,
    apercu: {
      separateur,
      lignes: apercuLignes,
      colonnesReconnues,
      entetesIgnores,
      champsAbsents: module.champs.filter((c) => absents.has(c.cle)).map((c) => c.libelle),
      libelleNumero: numero?.libelle ?? "N°",
      doublons: apercuLignes.filter((l) => l.doublon).length,
      lignesARevoir: apercuLignes.filter((l) => l.remarques.length > 0).length,
    },
  };
}

/** The lines to write, in file order: all of them, or those whose number the module does not hold. */
export const lignesAImporter = (
  apercu: ApercuImportCsv,
  sansDoublons: boolean,
): { valeurs: Valeurs; rang: number }[] =>
  apercu.lignes.filter((l) => !(sansDoublons && l.doublon)).map(({ valeurs, rang }) => ({ valeurs, rang }));

/** A remark as one line of text: the label and the cell when it holds something, then the message. */
export const texteRemarque = (r: RemarqueCellule): string =>
  r.valeur === "" ? r.message : `${r.libelle} « ${r.valeur} » : ${r.message}`;
