import type { DefinitionModule, Valeurs } from "../modules/types";
import { estChampMontant, valeurNumerique } from "./alignement";
import type { DemandeDocument } from "./demande";
import { formatDe, type Orientation, type TypeDocument } from "./format";
import { dispositionParDefaut, LIGNE_ENTETE, resoudreCellule, type DispositionTableau } from "./mise-en-page";
import type { FormateurMontant, ProfilDocuments } from "./profil-documents";

export interface ContexteContenu {
  readonly structure: ProfilDocuments;
  readonly formaterMontant: FormateurMontant;
  /** Today as JJ/MM/AAAA. */
  readonly aujourdhui: string;
  /** The module's table layout; the default layout without it. */
  readonly disposition?: DispositionTableau;
}

export interface DemandeModule {
  readonly module: DefinitionModule;
  readonly fiches: readonly Valeurs[];
  readonly titre: string;
  readonly orientation: Orientation;
  readonly typeDocument: TypeDocument;
  readonly signable?: boolean;
}

const texte = (v: unknown): string => (v === null || v === undefined ? "" : String(v));

/** Columns of a list document: the list columns, in landscape topped up with short fields. */
export function colonnesListe(module: DefinitionModule, orientation: Orientation): string[] {
  const max = formatDe(orientation).maxColonnes;
  const cles = [...module.colonnes];
  if (orientation === "landscape") {
    for (const champ of module.champs) {
      if (cles.length >= max) break;
      if (!cles.includes(champ.cle) && champ.type !== "textarea") cles.push(champ.cle);
    }
  }
  return cles.slice(0, max);
}

function valeurAffichee(module: DefinitionModule, cle: string, fiche: Valeurs, ctx: ContexteContenu): string {
  const champ = module.champs.find((c) => c.cle === cle);
  if (estChampMontant(champ)) return ctx.formaterMontant(valeurNumerique(fiche[cle]), ctx.structure.devise);
  return texte(fiche[cle]);
}

function contenuListe(demande: DemandeModule, ctx: ContexteContenu): DemandeDocument {
  const { module, fiches, orientation } = demande;
  const disposition = ctx.disposition ?? dispositionParDefaut();
  const cles = colonnesListe(module, orientation);
  const champ = (cle: string) => module.champs.find((c) => c.cle === cle);
  const alignementsEntetes = cles.map((cle) =>
    resoudreCellule(disposition, LIGNE_ENTETE, cle, champ(cle)?.type),
  );
  const montants = cles.map((cle) => estChampMontant(champ(cle)));
  let ligneTotaux: string[] | undefined;
  if (montants.some(Boolean) && fiches.length >= 2) {
    ligneTotaux = cles.map((cle, i) =>
      montants[i]
        ? ctx.formaterMontant(
            fiches.reduce((s, f) => s + valeurNumerique(f[cle]), 0),
            ctx.structure.devise,
          )
        : "",
    );
    ligneTotaux[0] = `TOTAL (${fiches.length})`;
  }
  let reference: string | undefined;
  if (fiches.length === 1) {
    const f = fiches[0]!;
    const premiere = f[cles[0] ?? ""];
    reference = premiere === undefined || premiere === null ? texte(f.id).slice(0, 8) : texte(premiere);
  }
  return {
    titre: demande.titre,
    reference,
    dateDocument: ctx.aujourdhui,
    structure: ctx.structure,
    entetes: cles.map((cle) => champ(cle)?.libelle ?? cle),
    lignes: fiches.map((f) => cles.map((cle) => valeurAffichee(module, cle, f, ctx))),
    ligneTotaux,
    alignements: alignementsEntetes.map((d) => d.h),
    alignementsEntetes,
    alignementsCellules: fiches.map((f) =>
      cles.map((cle) => resoudreCellule(disposition, texte(f.id), cle, champ(cle)?.type)),
    ),
    densiteTableau: disposition.densiteGlobale,
    signable: demande.signable !== false,
    orientation,
    typeDocument: demande.typeDocument,
  };
}

function contenuFiche(demande: DemandeModule, ctx: ContexteContenu): DemandeDocument {
  const { module, orientation } = demande;
  const fiche = demande.fiches[0]!;
  const paires = module.champs.map((champ): [string, string] => [
    champ.libelle,
    estChampMontant(champ)
      ? ctx.formaterMontant(valeurNumerique(fiche[champ.cle]), ctx.structure.devise)
      : texte(fiche[champ.cle]).trim() || "—",
  ]);
  let entetes: string[];
  let lignes: string[][];
  let largeurs: string[];
  if (orientation === "landscape") {
    const moitie = Math.ceil(paires.length / 2);
    entetes = ["Rubrique", "Information", "Rubrique", "Information"];
    lignes = paires.slice(0, moitie).map((p, i) => [...p, ...(paires[i + moitie] ?? ["", ""])]);
    largeurs = ["19%", "31%", "19%", "31%"];
  } else {
    entetes = ["Rubrique", "Information enregistrée"];
    lignes = paires.map((p) => [...p]);
    largeurs = ["34%", "66%"];
  }
  const premiere = fiche[module.colonnes[0] ?? ""];
  return {
    titre: demande.titre,
    reference:
      premiere === undefined || premiere === null || premiere === ""
        ? texte(fiche.id).slice(0, 8)
        : texte(premiere),
    dateDocument: ctx.aujourdhui,
    structure: ctx.structure,
    entetes,
    lignes,
    alignements: entetes.map(() => "left"),
    largeursColonnes: largeurs,
    densiteTableau: "normal",
    signable: demande.signable !== false,
    orientation,
    typeDocument: "fiche",
  };
}

/** The document request of a module's records: a record sheet for one record as "fiche", else a list. */
export function demandeDepuisModule(demande: DemandeModule, ctx: ContexteContenu): DemandeDocument {
  return demande.typeDocument === "fiche" && demande.fiches.length === 1
    ? contenuFiche(demande, ctx)
    : contenuListe(demande, ctx);
}

/** A grid to fill in by hand, then to copy into the application. */
export function demandeFicheVierge(
  module: DefinitionModule,
  orientation: Orientation,
  ctx: Pick<ContexteContenu, "structure" | "aujourdhui">,
): DemandeDocument {
  const format = formatDe(orientation);
  const champs = module.champs.filter((c) => c.type !== "calcule").slice(0, format.maxChampsVierge);
  const nombreLignes = orientation === "landscape" ? 10 : 12;
  return {
    titre: `Fiche de saisie vierge — ${module.nom}`,
    dateDocument: ctx.aujourdhui,
    structure: ctx.structure,
    entetes: ["Repère", ...champs.map((c) => c.libelle), "Reporté", "Réf. app"],
    lignes: Array.from({ length: nombreLignes }, (_, i) => [
      String(i + 1),
      ...champs.map(() => ""),
      "[ ]",
      "",
    ]),
    densiteTableau: "normal",
    signable: false,
    orientation,
    typeDocument: "vierge",
  };
}

export const nomFichierVierge = (module: DefinitionModule, orientation: Orientation): string =>
  `fiche-vierge-${module.id}-${orientation}.pdf`;

export const nomFichierPdf = (
  module: DefinitionModule,
  orientation: Orientation,
  instantMs: number,
): string => `${module.id}-${orientation}-${instantMs}.pdf`;

export const avecExtensionPdf = (nom: string): string =>
  nom.toLowerCase().endsWith(".pdf") ? nom : `${nom}.pdf`;
