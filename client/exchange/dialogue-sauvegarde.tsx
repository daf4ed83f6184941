import { useEffect, useRef } from "react";
import type { EtatDialogueSauvegarde } from "./dialogue";
import { ligneConfirmation, saisirConfirmationPhrase, saisirPhrase } from "./dialogue";
import { Dialogue } from "../ui/dialogue";
import "../ui/boutons.css";

/** What the dialog is doing, and whether "Annuler" may still stop it. */
export interface TravailSauvegarde {
  readonly texte: string;
  readonly annulable: boolean;
}

export interface ProprietesDialogueSauvegarde {
  readonly etat: EtatDialogueSauvegarde;
  readonly travail: TravailSauvegarde | null;
  readonly onChanger: (etat: EtatDialogueSauvegarde) => void;
  readonly onSoumettre: () => void;
  readonly onAnnuler: () => void;
}

/** Pass phrase dialog of the encrypted backup, export or restore, with the restore's confirmation. */
export function DialogueSauvegarde({
  etat,
  travail,
  onChanger,
  onSoumettre,
  onAnnuler,
}: ProprietesDialogueSauvegarde) {
  const champ = useRef<HTMLInputElement>(null);
  const confirmer = useRef<HTMLButtonElement>(null);
  const exporter = etat.mode === "export";
  const confirmation = etat.confirmation;
  const occupe = travail !== null;
  const annulable = !occupe || travail.annulable;
  useEffect(() => {
    if (confirmation) confirmer.current?.focus();
    else champ.current?.focus();
  }, [confirmation]);
  return (
    <Dialogue
      etiquette="Sauvegarde chiffrée AES-256-GCM"
      occupe={occupe}
      surSoumettre={(e) => {
        e.preventDefault();
        if (!occupe) onSoumettre();
      }}
      surEchap={annulable ? onAnnuler : undefined}
      titre={exporter ? "Exporter une sauvegarde chiffrée" : "Restaurer une sauvegarde chiffrée"}
      classeActions="ech-actions"
      actions={
        <>
          <button type="button" className="maveko-bouton" disabled={!annulable} onClick={onAnnuler}>
            Annuler
          </button>
          <button
            ref={confirmer}
            type="submit"
            className={`maveko-bouton ${confirmation ? "maveko-bouton-danger" : "maveko-bouton-principal"}`}
            disabled={occupe}
          >
            {confirmation
              ? "Remplacer les fiches et restaurer"
              : exporter
                ? "Chiffrer et enregistrer"
                : "Déchiffrer et restaurer"}
          </button>
        </>
      }
    >
      {confirmation ? (
        <div className="ech-confirmation">
          {etat.origine && <p className="ech-origine">{etat.origine}</p>}
          <p>
            <strong>
              Cette restauration remplace toutes les fiches des cinq modules de cet appareil par celles du
              fichier :
            </strong>
          </p>
          <ul>
            {confirmation.map((l) => (
              <li key={l.nom}>{ligneConfirmation(l)}</li>
            ))}
          </ul>
          <p>Les comptes, le journal d'audit et les invitations ne changent pas.</p>
        </div>
      ) : (
        <>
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
          {exporter && (
            <label className="ech-champ">
              <span>Confirmer la phrase secrète *</span>
              <input
                type="password"
                autoComplete="new-password"
                placeholder="Saisir la même phrase"
                value={etat.confirmationPhrase ?? ""}
                disabled={occupe}
                onChange={(e) => onChanger(saisirConfirmationPhrase(etat, e.target.value))}
              />
            </label>
          )}
        </>
      )}
      {etat.erreur && (
        <p className="ech-erreur" role="alert">
          {etat.erreur}
        </p>
      )}
      {travail && (
        <p className="ech-progression" role="status">
          {travail.texte}
        </p>
      )}
    </Dialogue>
  );
}
