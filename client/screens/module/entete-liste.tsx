import { useRef } from "react";
import type { DefinitionModule } from "../../modules/types";
import { ligneCompte } from "./liste";
import type { EcranModuleEtat } from "./use-ecran-module";

interface ProprietesEntete {
  readonly ecran: EcranModuleEtat;
  readonly module: DefinitionModule;
  readonly telephone: boolean;
}

/** The list's document tools: CSV in and out, orientation, table layout, preview, blank form. */
function OutilsListe({ ecran, module }: Omit<ProprietesEntete, "telephone">) {
  const fichierCsv = useRef<HTMLInputElement>(null);
  const { documents: docs, visibles, alignement, modeAlignement, ouvrirApercu, lancer } = ecran;
  return (
    <div className="mv-outils">
      {ecran.permissions.peutEcrire && docs?.rendreImportCsv && (
        <>
          <button type="button" className="maveko-bouton" onClick={() => fichierCsv.current?.click()}>
            Importer CSV
          </button>
          <input
            ref={fichierCsv}
            type="file"
            accept=".csv,text/csv"
            hidden
            onChange={(e) => {
              const f = e.target.files?.[0];
              e.target.value = "";
              if (!f) return;
              ecran.importerCsv(f);
            }}
          />
        </>
      )}
      {docs?.exporterCsv && (
        <button
          type="button"
          className="maveko-bouton"
          disabled={visibles.length === 0}
          onClick={() => lancer(() => docs.exporterCsv?.(visibles))}
        >
          CSV
        </button>
      )}
      {docs?.selecteurOrientation ? <>{docs.selecteurOrientation("liste") as React.ReactNode}</> : null}
      {alignement && (
        <button
          type="button"
          className={modeAlignement ? "maveko-bouton maveko-bouton-principal" : "maveko-bouton"}
          aria-pressed={modeAlignement}
          title="Ajuster l'alignement horizontal, vertical et les marges de chaque cellule du tableau"
          onClick={() => lancer(ecran.basculerAlignement)}
        >
          Alignement{alignement.nombreReglages > 0 ? ` (${alignement.nombreReglages})` : ""}
        </button>
      )}
      {ouvrirApercu && (
        <button
          type="button"
          className="maveko-bouton"
          disabled={visibles.length === 0}
          onClick={() =>
            lancer(() => ouvrirApercu({ titre: `État — ${module.nom}`, fiches: visibles, type: "liste" }))
          }
        >
          Aperçu
        </button>
      )}
      {docs?.ficheVierge && (
        <button type="button" className="maveko-bouton" onClick={() => lancer(() => docs.ficheVierge?.())}>
          Fiche vierge
        </button>
      )}
    </div>
  );
}

/** The list's heading: module name, count line, and the tools (in a drawer on a phone). */
export function EnteteListe({ ecran, module, telephone }: ProprietesEntete) {
  const { tiroir } = ecran;
  const outils = <OutilsListe ecran={ecran} module={module} />;
  return (
    <header className="mv-entete-ligne">
      <div className="mv-entete-titres">
        <h2 className="mv-titre-module">{module.nom}</h2>
        <p className="mv-compte">{ligneCompte(ecran.visibles, ecran.permissions.peutEcrire)}</p>
      </div>
      {telephone ? (
        <div className="mv-tiroir-outils">
          <button
            type="button"
            className="maveko-bouton"
            aria-expanded={tiroir}
            onClick={() => ecran.setTiroir(!tiroir)}
          >
            <img
              src="icones/parametres.svg"
              alt=""
              aria-hidden="true"
              width={18}
              height={18}
              className="maveko-icone"
            />
            Outils {tiroir ? "▴" : "▾"}
          </button>
          {tiroir && outils}
        </div>
      ) : (
        outils
      )}
    </header>
  );
}
