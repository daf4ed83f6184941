import { useState } from "react";
import { Icone } from "../ui/icone";
import { versionDe } from "../lib/version-enregistrement";
import { nomModuleDeTable, titreConflits, type ChoixConflit, type Conflit } from "./paquet";
import { designationFiche, lignesAffichees } from "./presentation-conflit";
import { Dialogue } from "../ui/dialogue";
import "./exchange.css";
import "../ui/boutons.css";

export interface ProprietesModaleConflits {
  /** The queue; the first conflict is shown, nothing when empty. */
  readonly conflits: readonly Conflit[];
  /** Resolves the first conflict; the caller removes it from the queue when done. */
  readonly onResoudre: (conflit: Conflit, choix: ChoixConflit) => Promise<void> | void;
  /** "Reporter": the caller empties the whole queue. */
  readonly onFermer: () => void;
  /** Currency of the organisation profile, for the amounts. */
  readonly devise?: string;
}

/**
 * A short word (a date, a number, a code) and an amount's figures stay on one line; a currency
 * may go to the next, a long text wraps.
 */
function Valeur({ texte, montant }: { texte: string; montant: boolean }) {
  const espace = texte.lastIndexOf(" ");
  if (montant && espace > 0) {
    return (
      <>
        <span className="ech-insecable">{texte.slice(0, espace)}</span> {texte.slice(espace + 1)}
      </>
    );
  }
  return /^\S{1,24}$/.test(texte) ? <span className="ech-insecable">{texte}</span> : <>{texte}</>;
}

/** Side-by-side comparison of the two versions of the first conflicting record. */
export function ModaleConflitsSync({ conflits, onResoudre, onFermer, devise }: ProprietesModaleConflits) {
  const [occupe, setOccupe] = useState(false);
  const conflit = conflits[0];
  if (!conflit) return null;

  async function resoudre(c: Conflit, choix: ChoixConflit) {
    setOccupe(true);
    try {
      await onResoudre(c, choix);
    } finally {
      setOccupe(false);
    }
  }

  const lignes = lignesAffichees(conflit, devise);
  return (
    <Dialogue
      classe="ech-conflit"
      etiquette="Résolution de conflit de synchronisation"
      classeActions="ech-actions"
      actions={
        <>
          <button
            type="button"
            className="maveko-bouton"
            disabled={occupe}
            onClick={() => void resoudre(conflit, "distant")}
          >
            <Icone nom="importer" taille={18} />
            Prendre la version distante
          </button>
          <button
            type="button"
            className="maveko-bouton maveko-bouton-principal"
            disabled={occupe}
            onClick={() => void resoudre(conflit, "local")}
          >
            <Icone nom="check" taille={18} />
            Garder ma version locale
          </button>
        </>
      }
    >
      <div className="ech-conflit-entete">
        <div>
          <h2>{titreConflits(conflits.length)}</h2>
          <p className="ech-conflit-ligne">
            Module : {nomModuleDeTable(conflit.table)} · {designationFiche(conflit)}{" "}
            <span className={`ech-badge ${conflit.source === "wifi" ? "wifi" : "paquet"}`}>
              {conflit.source === "wifi" ? "Conflit Wi-Fi (HTTP 409)" : "Conflit paquet local (.json)"}
            </span>
          </p>
        </div>
        <button type="button" className="maveko-bouton" disabled={occupe} onClick={onFermer}>
          <Icone nom="fermer" taille={18} />
          Reporter
        </button>
      </div>
      <p>
        Cette fiche a été modifiée en parallèle sur deux appareils. Comparez les champs ci-dessous et
        choisissez la version à conserver : aucune donnée n'est écrasée silencieusement.
      </p>
      {/* Focusable: on a narrow screen a long value may make it scroll sideways. */}
      <div
        className="ech-conflit-table"
        role="region"
        aria-label="Comparaison des deux versions"
        tabIndex={0}
      >
        <table>
          <thead>
            <tr>
              <th scope="col">Champ</th>
              <th scope="col">Ma version locale (v{versionDe(conflit.local)})</th>
              <th scope="col">Version distante / Maître (v{versionDe(conflit.distant)})</th>
            </tr>
          </thead>
          <tbody>
            {lignes.map((l) => (
              <tr key={l.cle} className={l.differente ? "differente" : undefined}>
                <th scope="row">{l.libelle}</th>
                <td>
                  <Valeur texte={l.local} montant={l.montant} />
                </td>
                <td>
                  <Valeur texte={l.distant} montant={l.montant} />
                </td>
              </tr>
            ))}
          </tbody>
        </table>
      </div>
    </Dialogue>
  );
}
