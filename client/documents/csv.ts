import type { DefinitionChamp, DefinitionModule, Valeurs } from "../modules/types";

export const MIME_CSV = "text/csv;charset=utf-8";
const BOM = "\uFEFF";

export const MESSAGE_CSV_VIDE = "Le fichier CSV ne contient aucune donnée à importer.";
export const MESSAGE_CSV_ILLISIBLE =
  "Impossible de lire ce fichier CSV. Vérifiez l'encodage UTF-8 et les colonnes.";
export const MESSAGE_CSV_LECTEUR = "Rôle Lecteur : import CSV refusé.";

/** A cell as the export writes it: quoted, with quotes doubled, when it holds ; " CR or LF. */
export function celluleCsv(valeur: unknown): string {
  const texte = valeur === null || valeur === undefined ? "" : String(valeur);
  return /[;"\r\n]/.test(texte) ? `"${texte.replace(/"/g, '""')}"` : texte;
}

/** The exported file: BOM, labels as headers, one line per record, ";" and CR LF. */
export function texteCsv(module: DefinitionModule, fiches: readonly Valeurs[]): string {
  const lignes = [
    module.champs.map((c) => celluleCsv(c.libelle)).join(";"),
    ...fiches.map((f) => module.champs.map((c) => celluleCsv(f[c.cle])).join(";")),
  ];
  return BOM + lignes.join("\r\n");
}

/** "module1-01-12-2026.csv", from today's JJ/MM/AAAA. */
export const nomFichierCsv = (module: DefinitionModule, aujourdhui: string): string =>
  `${module.id}-${aujourdhui.replace(/\//g, "-")}.csv`;

/** Cells of one line; the separator inside quotes is text, "" inside quotes is one quote. */
export function analyserLigneCsv(ligne: string, separateur: string): string[] {
  return analyserEnregistrements(ligne, separateur)[0]?.cellules ?? [""];
}

/** One row of a file: its cells, and whether its text held nothing but white space. */
export interface EnregistrementCsv {
  readonly cellules: string[];
  readonly blanc: boolean;
}

/**
 * Splits a whole file into rows of cells. A quote opens a quoted part only at the start of a
 * cell (spaces aside); elsewhere it is a plain character, so a stray quote cannot swallow the
 * lines after it. A line feed inside quotes stays in the cell, so a value with a line break
 * imports back whole; a CR just before a line feed is part of the end.
 */
export function analyserEnregistrements(texte: string, separateur: string): EnregistrementCsv[] {
  const lignes: EnregistrementCsv[] = [];
  let cellules: string[] = [];
  let cellule = "";
  let guillemets = false;
  let blanc = true;
  const n = texte.length;
  for (let i = 0; i < n; i += 1) {
    const c = texte[i]!;
    if (guillemets) {
      if (c === '"') {
        if (texte[i + 1] === '"') {
          cellule += '"';
          i += 1;
        } else guillemets = false;
      } else cellule += c;
    } else if (c === "\n" || (c === "\r" && texte[i + 1] === "\n")) {
      if (c === "\r") i += 1;
      cellules.push(cellule.trim());
      lignes.push({ cellules, blanc });
      cellules = [];
      cellule = "";
      blanc = true;
    } else {
      if (c.trim() !== "") blanc = false;
      if (c === '"' && cellule.trim() === "") {
        guillemets = true;
        cellule = "";
      } else if (c === separateur) {
        cellules.push(cellule.trim());
        cellule = "";
      } else cellule += c;
    }
  }
  cellules.push(cellule.trim());
  lignes.push({ cellules, blanc });
  return lignes;
}

/** ";" when the header line has one, else ",". */
export function detecterSeparateur(texte: string): string {
  const debut = texte.replace(/^\uFEFF/, "");
  const premiere = debut.split(/\r?\n/).find((l) => l.trim() !== "") ?? "";
  return premiere.includes(";") ? ";" : ",";
}

/** A header or a field name as compared: composed accents (a file from a Mac decomposes them), case ignored. */
const nomCompare = (texte: string): string => texte.normalize("NFC").toLowerCase();

/** For each header, the first field whose key or label matches it (case ignored), else null. */
export function associerEntetes(
  module: DefinitionModule,
  entetes: readonly string[],
): (DefinitionChamp | null)[] {
  const noms = module.champs.map((c) => ({
    champ: c,
    cle: nomCompare(c.cle),
    libelle: nomCompare(c.libelle),
  }));
  return entetes.map((e) => {
    const nom = nomCompare(e);
    return noms.find((n) => n.cle === nom || n.libelle === nom)?.champ ?? null;
  });
}

/** "25 000" → 25000, "10,5" → 10.5; null for a cell that is not a finite number ("" included). */
export function lireNombreCsv(cellule: string): number | null {
  const propre = cellule.replace(/\s+/g, "").replace(",", ".");
  if (propre === "") return null;
  const n = Number(propre);
  return Number.isFinite(n) ? n : null;
}

/** The number the import stores: anything that is not a finite number gives 0. */
export const nombreCsv = (cellule: string): number => lireNombreCsv(cellule) ?? 0;

const NUMERIQUES = new Set(["entier", "decimal", "montant"]);
export const estNumerique = (champ: DefinitionChamp): boolean => NUMERIQUES.has(champ.type);

/** A data line of a file: its cells and its row (from 1, as a spreadsheet numbers rows). */
export interface LigneBruteCsv {
  readonly cellules: readonly string[];
  readonly rang: number;
}

/** A file cut into its header and its data lines, before any field is involved. */
export interface TableauCsv {
  readonly separateur: string;
  readonly entetes: readonly string[];
  readonly lignes: readonly LigneBruteCsv[];
}

/**
 * Cuts a file's text into header and data lines: the BOM dropped, the separator chosen from the
 * header line, blank rows skipped (their rows still counted). An error value when no data line
 * follows the header.
 */
export function lireTableauCsv(
  texte: string,
): { ok: true; tableau: TableauCsv } | { ok: false; message: string } {
  const sansBom = texte.replace(/^\uFEFF/, "");
  const separateur = detecterSeparateur(sansBom);
  // Only blank lines are skipped: a line of bare separators is a record of automatic values.
  const enregistrements = analyserEnregistrements(sansBom, separateur)
    .map((l, i) => ({ cellules: l.cellules, blanc: l.blanc, rang: i + 1 }))
    .filter((l) => !l.blanc);
  if (enregistrements.length < 2) return { ok: false, message: MESSAGE_CSV_VIDE };
  return {
    ok: true,
    tableau: {
      separateur,
      entetes: enregistrements[0]!.cellules,
      lignes: enregistrements.slice(1).map(({ cellules, rang }) => ({ cellules, rang })),
    },
  };
}

/** The field values of one data line under the mapped headers: numbers read, other cells as text. */
export function valeursLigne(
  champs: readonly (DefinitionChamp | null)[],
  cellules: readonly string[],
): Valeurs {
  const valeurs: Valeurs = { est_exemple: false };
  champs.forEach((champ, i) => {
    const cellule = cellules[i];
    if (!champ || cellule === undefined) return;
    valeurs[champ.cle] = estNumerique(champ) ? nombreCsv(cellule) : cellule;
  });
  return valeurs;
}

/**
 * Reads a file's text into the field values of each data line, with the row each comes from
 * (from 1, the header's included, blank rows counted, as a spreadsheet numbers them); an error
 * value when it holds none.
 */
export function analyserCsv(
  module: DefinitionModule,
  texte: string,
): { ok: true; lignes: Valeurs[]; rangs: number[] } | { ok: false; message: string } {
  const lu = lireTableauCsv(texte);
  if (!lu.ok) return lu;
  const champs = associerEntetes(module, lu.tableau.entetes);
  return {
    ok: true,
    lignes: lu.tableau.lignes.map((l) => valeursLigne(champs, l.cellules)),
    rangs: lu.tableau.lignes.map((l) => l.rang),
  };
}

/** The import stopped at a line that could not be saved; the lines before it stay saved. */
export const messageCsvInterrompu = (rang: number, importees: number): string =>
  `${MESSAGE_CSV_ILLISIBLE} Import arrêté à la ligne ${rang} du fichier (${importees} ligne(s) importée(s) avant elle).`;

/** Completes an imported line: computed fields recomputed, empty fields given their automatic value. */
export function completerLigne(module: DefinitionModule, valeurs: Valeurs, maintenant: Date): Valeurs {
  const resultat: Valeurs = { ...valeurs };
  for (const champ of module.champs) {
    if (champ.type === "calcule") {
      if (champ.calcule) resultat[champ.cle] = champ.calcule(resultat);
      continue;
    }
    const v = resultat[champ.cle];
    if ((v === undefined || v === null || String(v).trim() === "") && champ.auto) {
      resultat[champ.cle] = champ.auto(maintenant);
    }
  }
  return resultat;
}
