import { useEffect, useRef } from "react";
import { Dialogue } from "../ui/dialogue";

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
    <Dialogue
      role="alertdialog"
      titre="Modifications non enregistrées"
      idTitre="dialogue-quitter-titre"
      idDescription="dialogue-quitter-texte"
      actions={
        <>
          <button ref={premier} type="button" className="maveko-bouton" onClick={onContinuer}>
            Continuer la saisie
          </button>
          <button type="button" className="maveko-bouton maveko-bouton-danger" onClick={onQuitter}>
            Quitter sans enregistrer
          </button>
        </>
      }
    >
      <p id="dialogue-quitter-texte">
        Un formulaire en cours comporte des modifications non enregistrées. Voulez-vous rester sur ce
        formulaire ou quitter sans enregistrer ?
      </p>
    </Dialogue>
  );
}
