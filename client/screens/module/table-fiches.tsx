import { useEffect, useRef } from "react";
import type { DefinitionModule, Fiche } from "../../modules/types";
import { BadgeExemple, BadgeStatut } from "./badges";
import type { ColonneListeTelephone } from "./libelles";
import { estChampMontant, totalColonne, type SensTri } from "./liste";
import type { FormatMontant } from "./montants";
import type { AlignementTable, CelluleTable } from "./proprietes";

export interface ProprietesTable {
  readonly module: DefinitionModule;
  readonly visibles: readonly Fiche[];
  /** How many rows are drawn; more are added as the end of the table comes into view. */
  readonly limite: number;
  readonly surPlus: () => void;
  readonly selection: ReadonlySet<string>;
  readonly triColonne: string | null;
  readonly triSens: SensTri;
  readonly peutEcrire: boolean;
  readonly devise: string;
  readonly formaterMontant: FormatMontant;
  readonly surTri: (cle: string) => void;
  readonly surSelection: (id: string) => void;
  readonly surToutSelectionner: () => void;
  readonly surOuvrir: (fiche: Fiche) => void;
  readonly surModifier: (fiche: Fiche) => void;
}

/** The table layout of the desktop table and its alignment mode. */
interface ProprietesAlignement {
  readonly alignement?: AlignementTable;
  readonly modeAlignement?: boolean;
  readonly cible?: CelluleTable | null;
  /** A click (in the mode) or a double click (outside it) on a header (null row) or body cell. */
  readonly surCellule?: (ligne: string | null, colonne: string, doubleClic: boolean) => void;
}

const texte = (v: unknown): string => (v === undefined || v === null ? "" : String(v));

/**
 * Marks the frame with `data-defile="oui"` while its table is wider than it, so the stylesheet
 * keeps the actions column in sight; followed as the window, the side bar or the rows change.
 */
function useDefilementHorizontal(ref: React.RefObject<HTMLElement>) {
  useEffect(() => {
    const el = ref.current;
    if (!el) return;
    const suivre = () => {
      el.dataset.defile = el.scrollWidth > el.clientWidth + 1 ? "oui" : "non";
    };
    suivre();
    if (typeof ResizeObserver === "undefined") return;
    const obs = new ResizeObserver(suivre);
    obs.observe(el);
    if (el.firstElementChild) obs.observe(el.firstElementChild);
    return () => obs.disconnect();
  }, [ref]);
}

function Sentinelle({ surVisible }: { surVisible: () => void }) {
  const ref = useRef<HTMLTableRowElement>(null);
  useEffect(() => {
    const el = ref.current;
    if (!el || typeof IntersectionObserver === "undefined") return;
    const obs = new IntersectionObserver(
      (entrees) => {
        if (entrees.some((e) => e.isIntersecting)) surVisible();
      },
      { rootMargin: "600px" },
    );
    obs.observe(el);
    return () => obs.disconnect();
  }, [surVisible]);
  return (
    <tr ref={ref} className="mv-sentinelle" aria-hidden="true">
      <td colSpan={99} />
    </tr>
  );
}

export function TableBureau(p: ProprietesTable & ProprietesAlignement) {
  const { module, alignement, modeAlignement = false } = p;
  const estCible = (ligne: string | null, cle: string) =>
    p.cible !== undefined && p.cible !== null && p.cible.ligne === ligne && p.cible.colonne === cle;
  const classeCible = (ligne: string | null, cle: string) =>
    estCible(ligne, cle) ? "mv-cible-alignement" : "";
  const cellule = (ligne: string | null, cle: string) =>
    p.surCellule
      ? {
          onClick: () => p.surCellule?.(ligne, cle, false),
          onDoubleClick: () => p.surCellule?.(ligne, cle, true),
        }
      : {};
  const parCle = new Map(module.champs.map((c) => [c.cle, c]));
  const colonnes = module.colonnes.slice(0, 6);
  const toutes = p.visibles.length > 0 && p.visibles.every((f) => p.selection.has(f.id));
  const lignes = p.visibles.slice(0, p.limite);
  const cadre = useRef<HTMLDivElement>(null);
  useDefilementHorizontal(cadre);
  return (
    <div className="mv-table-cadre" ref={cadre}>
      <table
        className="mv-table"
        style={
          alignement ? ({ "--mv-pad-cellule": alignement.paddingTable } as React.CSSProperties) : undefined
        }
      >
        <thead>
          <tr>
            <th className="mv-col-case">
              <input
                type="checkbox"
                aria-label="Tout sélectionner"
                title="Tout sélectionner"
                checked={toutes}
                onChange={p.surToutSelectionner}
              />
            </th>
            {colonnes.map((cle) => (
              <th
                key={cle}
                className={classeCible(null, cle) || undefined}
                style={alignement?.styleCellule(null, cle)}
                title={
                  modeAlignement
                    ? "Cliquer pour aligner cette colonne"
                    : "Cliquer pour trier (double-clic pour aligner)"
                }
                aria-sort={
                  p.triColonne === cle ? (p.triSens === "asc" ? "ascending" : "descending") : undefined
                }
                {...cellule(null, cle)}
              >
                <button
                  type="button"
                  className="mv-entete-tri"
                  onClick={(e) => {
                    // The second click of a double click (which selects the column) does not sort again.
                    if (!modeAlignement && e.detail < 2) p.surTri(cle);
                  }}
                >
                  {parCle.get(cle)?.libelle ?? cle}
                  {p.triColonne === cle ? (p.triSens === "asc" ? " [A-Z]" : " [Z-A]") : ""}
                </button>
              </th>
            ))}
            <th className="mv-col-actions">Actions</th>
          </tr>
        </thead>
        <tbody>
          {lignes.map((f) => (
            <tr key={f.id} className={p.selection.has(f.id) ? "mv-ligne-choisie" : undefined}>
              <td className="mv-col-case">
                <input
                  type="checkbox"
                  aria-label={`Sélectionner ${texte(f[colonnes[0] ?? "id"]) || f.id}`}
                  checked={p.selection.has(f.id)}
                  onChange={() => p.surSelection(f.id)}
                />
              </td>
              {colonnes.map((cle, i) => {
                const champ = parCle.get(cle);
                const v = f[cle];
                const montant = estChampMontant(champ);
                return (
                  <td
                    key={cle}
                    className={
                      [montant ? "mv-num" : "", i === 0 ? "mv-col-ref" : "", classeCible(f.id, cle)]
                        .join(" ")
                        .trim() || undefined
                    }
                    style={alignement?.styleCellule(f.id, cle)}
                    {...cellule(f.id, cle)}
                  >
                    {i === 0 && f.est_exemple === true && <BadgeExemple />}
                    {champ?.type === "statut" ? (
                      <BadgeStatut statut={v} />
                    ) : montant ? (
                      p.formaterMontant(v, p.devise)
                    ) : (
                      texte(v)
                    )}
                  </td>
                );
              })}
              <td className="mv-col-actions">
                <button type="button" className="maveko-bouton mv-petit" onClick={() => p.surOuvrir(f)}>
                  Ouvrir
                </button>
                {p.peutEcrire && (
                  <button
                    type="button"
                    className="maveko-bouton mv-petit"
                    aria-label="Modifier"
                    title="Modifier"
                    onClick={() => p.surModifier(f)}
                  >
                    ✎
                  </button>
                )}
              </td>
            </tr>
          ))}
          {lignes.length < p.visibles.length && <Sentinelle surVisible={p.surPlus} />}
        </tbody>
      </table>
    </div>
  );
}

export function TableTelephone(
  p: ProprietesTable & {
    readonly colonnes: readonly ColonneListeTelephone[];
    readonly surMenu: (fiche: Fiche) => void;
  },
) {
  const parCle = new Map(p.module.champs.map((c) => [c.cle, c]));
  const lignes = p.visibles.slice(0, p.limite);
  const avecTotaux = p.visibles.length > 0 && p.colonnes.some((c) => c.estMontant);
  const premiereTexte = p.colonnes.find((c) => c.alignement === "left")?.cle;
  return (
    <div className="mv-table-cadre">
      <table className="mv-table mv-table-telephone">
        <thead>
          <tr>
            {p.colonnes.map((c) => (
              <th key={c.cle} className={`mv-align-${c.alignement}`}>
                <button type="button" className="mv-entete-tri" onClick={() => p.surTri(c.cle)}>
                  {c.entete}
                  {p.triColonne === c.cle ? (p.triSens === "asc" ? " ▲" : " ▼") : ""}
                </button>
              </th>
            ))}
            <th className="mv-col-menu">⋮</th>
          </tr>
        </thead>
        <tbody>
          {lignes.map((f) => (
            <tr key={f.id}>
              {p.colonnes.map((c, i) => {
                const v = f[c.cle];
                const statut = parCle.get(c.cle)?.type === "statut";
                return (
                  <td
                    key={c.cle}
                    className={`mv-align-${c.alignement} mv-cellule-ouvrir${i === 0 ? " mv-col-ref" : ""}`}
                    onClick={() => p.surOuvrir(f)}
                  >
                    {c.cle === premiereTexte && f.est_exemple === true && <BadgeExemple court />}
                    {statut ? (
                      <BadgeStatut statut={v} />
                    ) : c.estMontant ? (
                      p.formaterMontant(v, p.devise)
                    ) : (
                      texte(v)
                    )}
                  </td>
                );
              })}
              <td className="mv-col-menu">
                <button
                  type="button"
                  className="mv-bouton-menu"
                  aria-label={`Actions`}
                  onClick={() => p.surMenu(f)}
                >
                  ⋮
                </button>
              </td>
            </tr>
          ))}
          {lignes.length < p.visibles.length && <Sentinelle surVisible={p.surPlus} />}
        </tbody>
        {avecTotaux && (
          <tfoot>
            <tr className="mv-totaux">
              {p.colonnes.map((c, i) => (
                <td key={c.cle} className={`mv-align-${c.alignement}`}>
                  {i === 0
                    ? `Total (${p.visibles.length})`
                    : c.estMontant
                      ? p.formaterMontant(totalColonne(p.visibles, c.cle), p.devise)
                      : ""}
                </td>
              ))}
              <td />
            </tr>
          </tfoot>
        )}
      </table>
    </div>
  );
}
