import { useEffect, useRef } from "react";

/** In-page confirmation before leaving a form with unsaved changes. */
export function DialogueQuitter({
  onContinuer,
  onQuitter,
}: {
  onContinuer: () => void;
  onQuitter: () => void;
}) {
  const premier = useRef<HTMLButtonElement>(null);
  useEffect(() => premier.current?.focus(), []);
  return (
    <div className="maveko-voile" role="presentation">
      <div
        className="maveko-dialogue"
        role="alertdialog"
        aria-modal="true"
        aria-labelledby="dialogue-quitter-titre"
        aria-describedby="dialogue-quitter-texte"
      >
        <h2 id="dialogue-quitter-titre">Modifications non enregistrées</h2>
        <p id="dialogue-quitter-texte">
          Un formulaire en cours comporte des modifications non enregistrées. Voulez-vous rester sur ce
          formulaire ou quitter sans enregistrer ?
        </p>
        <div className="maveko-dialogue-actions">
          <button ref={premier} type="button" className="maveko-bouton" onClick={onContinuer}>
            Continuer la saisie
          </button>
          <button type="button" className="maveko-bouton maveko-bouton-danger" onClick={onQuitter}>
            Quitter sans enregistrer
          </button>
        </div>
      </div>
    </div>
  );
}
