import { useEffect, useRef } from "react";
import type { Valeurs } from "../modules/types";
import { texteRemarque, type ApercuImportCsv, type LigneApercu } from "./csv-verification";
import { useImportCsv, type OperationsImport } from "./use-import-csv";
import { useEtapeRetour } from "../ui/retour";
import "./dialogue-import-csv.css";

/** Lines listed in each part of the preview; the rest is counted. */
const LIGNES_MONTREES = 30;

export interface ProprietesDialogueImport {
  readonly fichier: File;
  /** The module's records, to find the lines whose record number it already holds. */
  readonly existantes: readonly Valeurs[];
  readonly operations: OperationsImport;
  readonly onTermine: (message: string, modifie: boolean) => void;
}

const FOCALISABLES = "button:not([disabled]), input:not([disabled]), [tabindex='0']";

function Reste({ total }: { readonly total: number }) {
  return total > LIGNES_MONTREES ? <li>… et {total - LIGNES_MONTREES} autre(s) ligne(s).</li> : null;
}

function Doublons({
  lignes,
  apercu,
}: {
  readonly lignes: readonly LigneApercu[];
  readonly apercu: ApercuImportCsv;
}) {
  return (
    <ul
      className="ic-liste ic-liste-numeros"
      aria-label={`Lignes dont le ${apercu.libelleNumero} existe déjà`}
    >
      {lignes.slice(0, LIGNES_MONTREES).map((l) => (
        <li key={l.rang}>
          Ligne {l.rang} : {l.numero}
        </li>
      ))}
      <Reste total={lignes.length} />
    </ul>
  );
}

function Remarques({ lignes }: { readonly lignes: readonly LigneApercu[] }) {
  return (
    <ul className="ic-liste" aria-label="Valeurs que le formulaire refuserait">
      {lignes.slice(0, LIGNES_MONTREES).map((l) => (
        <li key={l.rang}>
          <strong>Ligne {l.rang}</strong> — {l.remarques.map(texteRemarque).join(" · ")}
        </li>
      ))}
      <Reste total={lignes.length} />
    </ul>
  );
}

/**
 * Shows what an import is about to do and writes it once confirmed; Escape or "Annuler" leave
 * without writing anything. Tab stays inside the dialog.
 */
export function DialogueImportCsv({ fichier, existantes, operations, onTermine }: ProprietesDialogueImport) {
  const imp = useImportCsv(fichier, existantes, operations, onTermine);
  const { etat } = imp;
  const boite = useRef<HTMLDivElement>(null);

  useEffect(() => {
    if (etat.etape === "apercu") boite.current?.focus();
  }, [etat.etape]);

  // Once closed, the keyboard goes back to where it was (the "Importer CSV" button).
  useEffect(() => {
    const avant = document.activeElement;
    return () => {
      if (avant instanceof HTMLElement && avant.isConnected) avant.focus();
    };
  }, []);

  // Back (the shell's step, a phone's back button) cancels like Escape, and never leaves a running import.
  const { annuler } = imp;
  const annulerCourant = useRef(annuler);
  annulerCourant.current = annuler;
  useEtapeRetour(() => {
    annulerCourant.current();
    return true;
  });

  const surTouche = (e: React.KeyboardEvent) => {
    if (e.key === "Escape") {
      e.preventDefault();
      annuler();
      return;
    }
    if (e.key !== "Tab" || !boite.current) return;
    const elements = [...boite.current.querySelectorAll<HTMLElement>(FOCALISABLES)];
    const premier = elements[0];
    const dernier = elements.at(-1);
    if (!premier || !dernier) return;
    const actif = document.activeElement;
    if (e.shiftKey && (actif === premier || actif === boite.current)) {
      e.preventDefault();
      dernier.focus();
    } else if (!e.shiftKey && actif === dernier) {
      e.preventDefault();
      premier.focus();
    }
  };

  let corps: React.ReactNode;
  let actions: React.ReactNode = null;
  if (etat.etape === "lecture") {
    corps = <p role="status">Lecture du fichier CSV…</p>;
  } else if (etat.etape === "ecriture") {
    corps = (
      <div className="ic-progression">
        <p role="status">
          Import en cours : {etat.faites} / {etat.total} ligne(s)…
        </p>
        <progress max={etat.total} value={etat.faites} aria-label="Progression de l'import" />
      </div>
    );
  } else {
    const { apercu, encodage } = etat;
    const doublons = apercu.lignes.filter((l) => l.doublon);
    const aRevoir = apercu.lignes.filter((l) => l.remarques.length > 0);
    corps = (
      <div className="ic-details" tabIndex={0} aria-label="Détails de l'import">
        <p className="ic-fichier">
          {fichier.name} · {encodage} · séparateur « {apercu.separateur} »
        </p>
        <p>
          <strong>{apercu.lignes.length}</strong> ligne(s) trouvée(s) dans le fichier.
        </p>
        <p>
          Colonnes reconnues ({apercu.colonnesReconnues.length}) :{" "}
          {apercu.colonnesReconnues.length === 0
            ? "aucune."
            : apercu.colonnesReconnues
                .map((c) => (c.entete === c.libelle ? c.libelle : `${c.entete} → ${c.libelle}`))
                .join(", ")}
        </p>
        {apercu.entetesIgnores.length > 0 && (
          <p className="ic-alerte">
            Colonnes non reconnues, ignorées ({apercu.entetesIgnores.length}) :{" "}
            {apercu.entetesIgnores.map((e) => `« ${e} »`).join(", ")}
          </p>
        )}
        {apercu.champsAbsents.length > 0 && (
          <p className="ic-alerte">
            Champs obligatoires absents du fichier, laissés vides : {apercu.champsAbsents.join(", ")}
          </p>
        )}
        {doublons.length > 0 && (
          <section className="ic-partie">
            <h4>
              {doublons.length} ligne(s) portent un {apercu.libelleNumero} déjà présent dans ce module
            </h4>
            <p>Les importer créerait ces fiches en double et compterait deux fois leurs montants.</p>
            <Doublons lignes={doublons} apercu={apercu} />
          </section>
        )}
        {aRevoir.length > 0 && (
          <section className="ic-partie">
            <h4>{aRevoir.length} ligne(s) contiennent des valeurs que le formulaire refuserait</h4>
            <p>Elles seront importées telles qu&apos;écrites ; corrigez-les ensuite dans leur fiche.</p>
            <Remarques lignes={aRevoir} />
          </section>
        )}
      </div>
    );
    actions = (
      <>
        {doublons.length > 0 && (
          <label className="ic-choix">
            <input
              type="checkbox"
              checked={imp.sansDoublons}
              onChange={(e) => imp.setSansDoublons(e.target.checked)}
            />
            Ne pas importer les {doublons.length} ligne(s) déjà présente(s)
          </label>
        )}
        <div className="mv-dialogue-actions">
          <button type="button" className="maveko-bouton" onClick={annuler}>
            Annuler
          </button>
          <button
            type="button"
            className="maveko-bouton maveko-bouton-principal"
            disabled={imp.aEcrire === 0}
            onClick={() => void imp.confirmer()}
          >
            {imp.aEcrire === 0 ? "Aucune ligne à importer" : `Importer ${imp.aEcrire} ligne(s)`}
          </button>
        </div>
      </>
    );
  }

  return (
    <div className="mv-voile ic-voile">
      <div
        ref={boite}
        className="mv-dialogue ic-dialogue"
        role="dialog"
        aria-modal="true"
        aria-labelledby="ic-titre"
        aria-busy={etat.etape !== "apercu"}
        tabIndex={-1}
        onKeyDown={surTouche}
      >
        <h3 id="ic-titre">Importer un fichier CSV</h3>
        {corps}
        {actions}
      </div>
    </div>
  );
}
