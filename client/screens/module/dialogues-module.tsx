/** Asks before records are deleted for good. */
export function DialogueSuppression(p: {
  readonly nom: string;
  readonly surAnnuler: () => void;
  readonly surConfirmer: () => void;
}) {
  return (
    <div className="mv-voile">
      <div
        className="mv-dialogue"
        role="alertdialog"
        aria-modal="true"
        aria-labelledby="mv-titre-suppression"
      >
        <h3 id="mv-titre-suppression">Confirmer la suppression</h3>
        <p>
          Voulez-vous supprimer définitivement <strong>{p.nom}</strong> ? Cette opération est enregistrée dans
          le journal d&apos;audit SHA-256.
        </p>
        <div className="mv-dialogue-actions">
          <button type="button" className="maveko-bouton" onClick={p.surAnnuler}>
            Annuler
          </button>
          <button type="button" className="maveko-bouton maveko-bouton-danger" onClick={p.surConfirmer}>
            Confirmer la suppression
          </button>
        </div>
      </div>
    </div>
  );
}

/** Asks what to do with a form left with unsaved changes. */
export function DialogueQuitter(p: {
  readonly surContinuer: () => void;
  readonly surAbandonner: () => void;
  readonly surEnregistrer: () => void;
}) {
  return (
    <div className="mv-voile">
      <div className="mv-dialogue" role="alertdialog" aria-modal="true" aria-labelledby="mv-titre-quitter">
        <h3 id="mv-titre-quitter">Modifications non enregistrées</h3>
        <p>
          Vous avez commencé à renseigner ce formulaire. Souhaitez-vous enregistrer avant de quitter ou
          abandonner vos modifications ?
        </p>
        <div className="mv-dialogue-actions">
          <button type="button" className="maveko-bouton" onClick={p.surContinuer}>
            Continuer la saisie
          </button>
          <button type="button" className="maveko-bouton maveko-bouton-danger" onClick={p.surAbandonner}>
            Abandonner
          </button>
          <button type="button" className="maveko-bouton maveko-bouton-principal" onClick={p.surEnregistrer}>
            Enregistrer
          </button>
        </div>
      </div>
    </div>
  );
}
