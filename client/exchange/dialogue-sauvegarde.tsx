import { useEffect, useRef } from "react";
import type { EtatDialogueSauvegarde } from "./dialogue";
import { saisirPhrase } from "./dialogue";
import "../ui/boutons.css";

export interface ProprietesDialogueSauvegarde {
  readonly etat: EtatDialogueSauvegarde;
  readonly occupe: boolean;
  readonly onChanger: (etat: EtatDialogueSauvegarde) => void;
  readonly onSoumettre: () => void;
  readonly onAnnuler: () => void;
}

/** Pass phrase dialog of the encrypted backup, export or restore. */
export function DialogueSauvegarde({
  etat,
  occupe,
  onChanger,
  onSoumettre,
  onAnnuler,
}: ProprietesDialogueSauvegarde) {
  const champ = useRef<HTMLInputElement>(null);
  useEffect(() => champ.current?.focus(), []);
  const exporter = etat.mode === "export";
  return (
    <div className="ech-voile" role="presentation">
      <form
        className="ech-dialogue"
        role="dialog"
        aria-modal="true"
        aria-label="Sauvegarde chiffrée AES-256-GCM"
        onSubmit={(e) => {
          e.preventDefault();
          if (!occupe) onSoumettre();
        }}
        onKeyDown={(e) => {
          if (e.key === "Escape" && !occupe) onAnnuler();
        }}
      >
        <h2>{exporter ? "Exporter une sauvegarde chiffrée" : "Restaurer une sauvegarde chiffrée"}</h2>
        <p>
          Chiffrement local AES-256-GCM (PBKDF2 600 000 itérations). Conservez soigneusement cette phrase
          secrète.
        </p>
        <label className="ech-champ">
          <span>Phrase secrète *</span>
          <input
            ref={champ}
            type="password"
            autoComplete={exporter ? "new-password" : "current-password"}
            placeholder="6 caractères minimum"
            value={etat.phrase}
            disabled={occupe}
            onChange={(e) => onChanger(saisirPhrase(etat, e.target.value))}
          />
        </label>
        {etat.erreur && (
          <p className="ech-erreur" role="alert">
            {etat.erreur}
          </p>
        )}
        {occupe && (
          <p className="ech-progression" role="status">
            {exporter ? "Chiffrement en cours…" : "Déchiffrement en cours…"}
          </p>
        )}
        <div className="ech-actions">
          <button type="button" className="maveko-bouton" disabled={occupe} onClick={onAnnuler}>
            Annuler
          </button>
          <button type="submit" className="maveko-bouton maveko-bouton-principal" disabled={occupe}>
            {exporter ? "Chiffrer et enregistrer" : "Déchiffrer et restaurer"}
          </button>
        </div>
      </form>
    </div>
  );
}
