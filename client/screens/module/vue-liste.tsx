import type { DefinitionModule } from "../../modules/types";
import { FILTRE_TOUS } from "./liste";
import { TableBureau, TableTelephone } from "./table-fiches";
import type { EcranModuleEtat } from "./use-ecran-module";

interface ProprietesVueListe {
  readonly ecran: EcranModuleEtat;
  readonly module: DefinitionModule;
  readonly devise: string;
  readonly telephone: boolean;
}

/** The list view: indicators, search and filter, selection actions, then the table of records. */
export function VueListe({ ecran, module, devise, telephone }: ProprietesVueListe) {
  const { visibles, selection, formater, alignement, modeAlignement, documents: docs } = ecran;
  const { peutEcrire, peutSupprimer } = ecran.permissions;
  const champStatut = module.champs.find((c) => c.type === "statut");
  const aucune = ecran.fiches.length === 0;

  // What the desktop and phone tables both receive.
  const communTables = {
    module,
    visibles,
    limite: ecran.limite,
    surPlus: ecran.afficherPlus,
    selection,
    triColonne: ecran.triColonne,
    triSens: ecran.triSens,
    peutEcrire,
    devise,
    formaterMontant: formater,
    surTri: ecran.surTri,
  };

  return (
    <>
      <section className="mv-indicateurs" aria-label="Indicateurs">
        {ecran.indicateurs.map((ind) => (
          <div key={ind.libelle} className="mv-carte">
            <span className="mv-carte-libelle">{ind.libelle}</span>
            <strong className="mv-carte-valeur">
              {ind.estMontant ? formater(ind.valeur, devise) : String(ind.valeur)}
            </strong>
          </div>
        ))}
      </section>
      <div className="mv-barre-liste">
        <input
          type="search"
          className="mv-entree mv-recherche"
          placeholder="Rechercher…"
          aria-label={`Rechercher dans ${module.nom}`}
          value={ecran.recherche}
          onChange={(e) => ecran.setRecherche(e.target.value)}
        />
        <select
          className="mv-entree mv-filtre"
          aria-label="Filtrer par statut"
          value={ecran.filtreStatut}
          onChange={(e) => ecran.setFiltreStatut(e.target.value)}
        >
          <option value={FILTRE_TOUS}>Tous</option>
          {(champStatut?.options ?? []).map((o) => (
            <option key={o} value={o}>
              {o}
            </option>
          ))}
        </select>
        {peutEcrire && (
          <button
            type="button"
            className="mv-bouton-ajouter"
            aria-label={`Ajouter ${module.objetCentral}`}
            title={`Ajouter ${module.objetCentral}`}
            onClick={ecran.nouveau}
          >
            +
          </button>
        )}
      </div>
      {selection.size > 0 && (
        <div className="mv-barre-selection">
          {peutSupprimer && (
            <button
              type="button"
              className="maveko-bouton maveko-bouton-danger"
              onClick={() =>
                ecran.setConfirmation({
                  ids: [...selection],
                  nom: `${selection.size} élément(s) sélectionné(s)`,
                })
              }
            >
              Supprimer ({selection.size})
            </button>
          )}
          {docs?.exporterPdfListe && (
            <button
              type="button"
              className="maveko-bouton"
              onClick={() =>
                ecran.lancer(() =>
                  docs.exporterPdfListe?.(
                    visibles.filter((f) => selection.has(f.id)),
                    `${module.nom} — Sélection`,
                  ),
                )
              }
            >
              Exporter PDF sélection
            </button>
          )}
        </div>
      )}
      {ecran.chargement ? (
        <p className="mv-attenue">Chargement des données locales...</p>
      ) : visibles.length === 0 ? (
        aucune ? (
          <div className="mv-vide">
            <p>Aucun élément enregistré dans {module.nom}.</p>
            {peutEcrire && (
              <button type="button" className="maveko-bouton maveko-bouton-principal" onClick={ecran.nouveau}>
                Créer le premier élément
              </button>
            )}
          </div>
        ) : (
          <div className="mv-vide">
            <p>Aucun résultat ne correspond à votre recherche ou à vos filtres.</p>
            <button type="button" className="maveko-bouton" onClick={ecran.effacerFiltres}>
              Effacer les filtres
            </button>
          </div>
        )
      ) : telephone && !(modeAlignement && alignement) ? (
        <TableTelephone
          {...communTables}
          surSelection={() => undefined}
          surToutSelectionner={() => undefined}
          surOuvrir={ecran.ouvrir}
          surModifier={ecran.modifier}
          colonnes={ecran.colonnesTel}
          surMenu={ecran.setMenuLigne}
        />
      ) : (
        <>
          {modeAlignement &&
            (alignement?.barre({
              cible: ecran.cibleAffichee,
              portee: ecran.portee,
              surPortee: ecran.setPortee,
            }) as React.ReactNode)}
          <TableBureau
            {...communTables}
            surSelection={ecran.basculerSelection}
            surToutSelectionner={ecran.toutSelectionner}
            surOuvrir={ecran.ouvrir}
            surModifier={ecran.modifier}
            alignement={alignement}
            modeAlignement={modeAlignement}
            cible={ecran.cibleAffichee}
            surCellule={alignement ? ecran.surCellule : undefined}
          />
        </>
      )}
    </>
  );
}
