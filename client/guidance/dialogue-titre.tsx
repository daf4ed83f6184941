import { useEffect, useRef, useState } from "react";
import { enregistrerTitrePdf } from "./formation-donnees";
import "../ui/boutons.css";
import { CACHET_PNG, LOGO_MAKER_PNG, MAKER, SIGNATURE_PNG } from "../lib/marque";
import {
  attestationCourte,
  enteteDialogue,
  LIEU_DELIVRANCE,
  LIGNE_CONTACT,
  ligneTitre,
  type DemandeTitre,
} from "./titre-officiel";

export interface ProprietesDialogueTitre {
  readonly demande: DemandeTitre;
  readonly apprenant: string;
  readonly onFermer: () => void;
  /** The training screen's banner. */
  readonly onMessage: (message: string) => void;
}

/** A certificate or the diploma on screen, laid out like its PDF, with the PDF one click away. */
export function DialogueTitre({ demande, apprenant, onFermer, onMessage }: ProprietesDialogueTitre) {
  const [occupe, setOccupe] = useState(false);
  // The screen's banner sits under the dialog: the outcome is repeated here so that it is seen.
  const [issue, setIssue] = useState("");
  const boite = useRef<HTMLDivElement>(null);

  // Focus inside the dialog, so that Escape closes it and the keyboard starts there.
  useEffect(() => boite.current?.focus(), []);

  const telecharger = async () => {
    setOccupe(true);
    const r = await enregistrerTitrePdf({ ...demande, apprenant });
    setOccupe(false);
    const texte = r.message || "Titre PDF généré.";
    setIssue(texte);
    onMessage(texte);
  };

  return (
    <div
      className="formation-voile"
      onKeyDown={(e) => {
        if (e.key === "Escape") onFermer();
      }}
    >
      <div
        ref={boite}
        tabIndex={-1}
        className="formation-dialogue"
        role="dialog"
        aria-modal="true"
        aria-label="Titre officiel MAVEKO"
      >
        <div className="formation-dialogue-tete">
          <h3>{enteteDialogue(demande)}</h3>
          <button type="button" className="maveko-bouton" onClick={onFermer}>
            Fermer
          </button>
        </div>

        <article className="formation-titre">
          <div className="formation-bande" />
          <div className="formation-titre-entete">
            <div>
              <strong className="formation-maker">{MAKER.nom}</strong>
              <em>{MAKER.slogan}</em>
              {LIGNE_CONTACT && <span>{LIGNE_CONTACT}</span>}
            </div>
            <img src={LOGO_MAKER_PNG} alt="Logo officiel MAVEKO" />
            <div className="formation-references">
              <strong>Réf. : {demande.reference}</strong>
              <span>Réussite : {demande.dateReussite}</span>
              <span>Délivré le : {demande.dateDelivrance}</span>
            </div>
          </div>
          <div className="formation-double-trait" />
          <p className="formation-ligne-titre">{ligneTitre(demande)}</p>
          <p className="formation-decerne">Décerné à</p>
          <p className="formation-apprenant">{apprenant}</p>
          <p className="formation-attestation">{attestationCourte(demande, apprenant)}</p>
          <div className="apropos-signature formation-signature">
            <p>
              Fait à {LIEU_DELIVRANCE}, le {demande.dateDelivrance}
            </p>
            <p className="apropos-pour">POUR {MAKER.nom}</p>
            <p className="apropos-titre">{MAKER.titreSignataire}</p>
            <div className="apropos-visuels">
              <img className="signature" src={SIGNATURE_PNG} alt="Signature officielle du Manager MAVEKO" />
              <img className="cachet" src={CACHET_PNG} alt="Cachet circulaire officiel MAVEKO" />
            </div>
            <div className="apropos-trait" />
            {MAKER.nomSignataire && <p className="apropos-nom">{MAKER.nomSignataire}</p>}
          </div>
        </article>

        <div className="guide-actions">
          {issue && (
            <p className="formation-issue" role="status">
              {issue}
            </p>
          )}
          <button
            type="button"
            className="maveko-bouton maveko-bouton-principal"
            disabled={occupe}
            onClick={() => void telecharger()}
          >
            {occupe ? "Génération du PDF…" : "Télécharger en PDF officiel"}
          </button>
        </div>
      </div>
    </div>
  );
}
