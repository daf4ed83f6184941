import type { DefinitionModule, Fiche } from "../../modules/types";
import { BadgeStatut } from "./badges";
import { libelleFiche } from "./liste";
import type { EcranModuleEtat } from "./use-ecran-module";

/** The phone's sheet of actions on one row of the list. */
export function MenuLigne({
  ecran,
  module,
  fiche,
}: {
  readonly ecran: EcranModuleEtat;
  readonly module: DefinitionModule;
  readonly fiche: Fiche;
}) {
  const { setMenuLigne, ouvrirApercu, documents: docs } = ecran;
  const { peutEcrire, peutSupprimer } = ecran.permissions;
  return (
    <div className="mv-voile" onPointerDown={(e) => e.target === e.currentTarget && setMenuLigne(null)}>
      <div className="mv-feuille" role="dialog" aria-modal="true" aria-label={libelleFiche(fiche)}>
        <div className="mv-feuille-barre">
          <button type="button" className="maveko-bouton-texte" onClick={() => setMenuLigne(null)}>
            Retour
          </button>
          <strong>{libelleFiche(fiche)}</strong>
          <button type="button" className="maveko-bouton-texte" onClick={() => setMenuLigne(null)}>
            Fermer
          </button>
        </div>
        {fiche.statut !== undefined && <BadgeStatut statut={fiche.statut} />}
        <button type="button" className="mv-feuille-entree" onClick={() => ecran.ouvrir(fiche)}>
          Ouvrir la fiche détaillée
        </button>
        {peutEcrire && (
          <button type="button" className="mv-feuille-entree" onClick={() => ecran.modifier(fiche)}>
            Modifier l&apos;enregistrement
          </button>
        )}
        {ouvrirApercu && (
          <button
            type="button"
            className="mv-feuille-entree"
            onClick={() => {
              setMenuLigne(null);
              ouvrirApercu({ titre: module.objetCentral, fiches: [fiche], type: "fiche" });
            }}
          >
            Consulter / PDF A4 interne
          </button>
        )}
        {docs?.imprimerFiche && (
          <button
            type="button"
            className="mv-feuille-entree"
            onClick={() => {
              setMenuLigne(null);
              ecran.lancer(() => docs.imprimerFiche?.(fiche));
            }}
          >
            Imprimer A4
          </button>
        )}
        {peutSupprimer && (
          <button
            type="button"
            className="mv-feuille-entree mv-danger"
            onClick={() => {
              ecran.setConfirmation({ ids: [fiche.id], nom: libelleFiche(fiche) });
              setMenuLigne(null);
            }}
          >
            Supprimer
          </button>
        )}
      </div>
    </div>
  );
}
