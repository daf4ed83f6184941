import { presenterRefus } from "./presentation-refus";
import type { RefusEnregistre } from "./refus-conflits";
import { Dialogue } from "../ui/dialogue";
import "./collaborateur.css";
import "../ui/boutons.css";

export interface ProprietesDialogueRefus {
  readonly refus: readonly RefusEnregistre[];
  /** One refusal read (its `op_uuid`), or all of them. */
  readonly onRetirer: (opUuid?: string) => void;
  readonly onFermer: () => void;
}

/** The changes the principal device refused for good, with its reasons, until the user clears them. */
export function DialogueRefus({ refus, onRetirer, onFermer }: ProprietesDialogueRefus) {
  return (
    <Dialogue
      large
      etiquette="Modifications refusées par l'appareil maître"
      titre={`Modifications refusées (${refus.length})`}
      actions={
        <>
          {refus.length > 1 && (
            <button type="button" className="maveko-bouton" onClick={() => onRetirer()}>
              Tout retirer
            </button>
          )}
          <button type="button" className="maveko-bouton maveko-bouton-principal" onClick={onFermer}>
            Fermer
          </button>
        </>
      }
    >
      <p>
        L'appareil maître a refusé définitivement ces modifications : elles ne sont pas enregistrées.
        Relisez-les, reportez ailleurs ce qui doit l'être, puis retirez-les de la liste.
      </p>
      {refus.length === 0 ? (
        <p>Aucune modification refusée.</p>
      ) : (
        <ul className="collab-refus">
          {refus.map((r) => {
            const p = presenterRefus(r);
            return (
              <li key={p.cle}>
                <strong>{p.titre}</strong>
                <span className="collab-refus-motif">Motif : {p.motif}</span>
                {p.quand && <span className="collab-refus-quand">{p.quand}</span>}
                {p.valeurs.length > 0 && (
                  <dl>
                    {p.valeurs.map((v) => (
                      <div key={v.libelle}>
                        <dt>{v.libelle}</dt>
                        <dd>{v.valeur}</dd>
                      </div>
                    ))}
                  </dl>
                )}
                <button type="button" className="maveko-bouton" onClick={() => onRetirer(r.op_uuid)}>
                  Retirer de la liste
                </button>
              </li>
            );
          })}
        </ul>
      )}
    </Dialogue>
  );
}
