import type { DefinitionModule, Fiche } from "../../modules/types";
import { BadgeStatut } from "./badges";
import { presenterChamp } from "./libelles";
import { estChampMontant } from "./liste";
import type { FormatMontant } from "./montants";
import type { ActionsDocuments } from "./proprietes";

export interface ProprietesFicheDetail {
  readonly module: DefinitionModule;
  readonly fiche: Fiche;
  readonly devise: string;
  readonly telephone: boolean;
  readonly peutEcrire: boolean;
  readonly peutSupprimer: boolean;
  readonly formaterMontant: FormatMontant;
  readonly documents?: ActionsDocuments;
  readonly surModifier: () => void;
  readonly surSupprimer: () => void;
  readonly surAction: (action: () => Promise<string | void> | void) => void;
}

const texte = (v: unknown): string => (v === undefined || v === null ? "" : String(v));

export function FicheDetail(p: ProprietesFicheDetail) {
  const { module, fiche, documents: d } = p;
  const premiere = module.colonnes[0];
  const reference =
    premiere && texte(fiche[premiere]) !== "" ? texte(fiche[premiere]) : texte(fiche.id).slice(0, 8);
  const statut = texte(fiche.statut);
  const apercu = () => d?.apercu?.({ titre: module.objetCentral, fiches: [fiche], type: "fiche" });
  return (
    <article className="mv-fiche">
      <header className="mv-fiche-entete">
        <div>
          <h2 className="mv-titre">
            Fiche {module.objetCentral} — {reference}
          </h2>
          <p className="mv-attenue">Version {texte(fiche.version_enregistrement)}</p>
        </div>
        {statut !== "" && <BadgeStatut statut={statut} />}
      </header>
      <dl className="mv-fiche-grille">
        {module.champs.map((champ) => {
          const v = fiche[champ.cle];
          const manquant = v === undefined || v === null;
          const affiche = manquant ? "—" : estChampMontant(champ) ? p.formaterMontant(v, p.devise) : texte(v);
          const large = champ.type === "textarea" || affiche.length > 26;
          return (
            <div key={champ.cle} className={large ? "mv-fiche-item mv-fiche-large" : "mv-fiche-item"}>
              <dt>{presenterChamp(champ, p.devise).libelle}</dt>
              <dd>{!manquant && champ.type === "statut" ? <BadgeStatut statut={v} /> : affiche}</dd>
            </div>
          );
        })}
      </dl>
      <div className="mv-fiche-actions mv-non-imprime">
        {p.peutSupprimer && (
          <button type="button" className="maveko-bouton maveko-bouton-danger" onClick={p.surSupprimer}>
            Supprimer
          </button>
        )}
        {p.peutEcrire && (
          <button type="button" className="maveko-bouton" onClick={p.surModifier}>
            Modifier
          </button>
        )}
        {d?.partagerWhatsApp && (
          <button
            type="button"
            className="maveko-bouton"
            onClick={() => p.surAction(() => d.partagerWhatsApp?.(fiche))}
          >
            WhatsApp
          </button>
        )}
        {d?.selecteurOrientation ? <>{d.selecteurOrientation("fiche") as React.ReactNode}</> : null}
        {d?.apercu && (
          <button type="button" className="maveko-bouton" onClick={apercu}>
            Aperçu
          </button>
        )}
        {d?.imprimerFiche && (
          <button
            type="button"
            className="maveko-bouton"
            onClick={() => p.surAction(() => d.imprimerFiche?.(fiche))}
          >
            Imprimer
          </button>
        )}
        {p.telephone
          ? d?.apercu && (
              <button type="button" className="maveko-bouton maveko-bouton-principal" onClick={apercu}>
                PDF interne
              </button>
            )
          : d?.exporterPdfFiche && (
              <button
                type="button"
                className="maveko-bouton maveko-bouton-principal"
                onClick={() => p.surAction(() => d.exporterPdfFiche?.(fiche))}
              >
                Exporter PDF
              </button>
            )}
      </div>
    </article>
  );
}
