import { useCallback, useEffect, useRef, useState } from "react";
import { IDENTITE } from "../lib/identite";
import { dateDuJour } from "../modules/formules";
import type { DefinitionModule } from "../modules/types";
import {
  badgeModule,
  estReussi,
  ligneCarte,
  ligneProgression,
  modulesReussis,
  questionsModule,
  referenceDiplome,
  SEUIL_REUSSITE,
  type Reponses,
} from "./formation";
import { chargerFormation, evaluerModule, type EtatFormation } from "./formation-donnees";
import { DialogueTitre } from "./dialogue-titre";
import type { DemandeTitre } from "./titre-officiel";
import "./guidance.css";
import "../ui/boutons.css";

export interface ProprietesEcranFormation {
  readonly modules: readonly DefinitionModule[];
  /** The signed-in account's full name: the learner whose results are read and kept. */
  readonly nomComplet: string;
  /** Stands in for the learner when the account has no full name. */
  readonly identifiant?: string;
  /** Practise on a module: the shell turns training mode on and opens that module. */
  readonly onPratiquer: (moduleId: string) => void;
}

const ETAT_VIDE: EtatFormation = { resultats: {}, pratiques: {} };

/** Offline training: one card per module, its five-question evaluation, certificates and diploma. */
export function EcranFormation({ modules, nomComplet, identifiant, onPratiquer }: ProprietesEcranFormation) {
  const apprenant = nomComplet.trim() || (identifiant ?? "").trim();
  const [etat, setEtat] = useState<EtatFormation>(ETAT_VIDE);
  const [message, setMessage] = useState("");
  const [quiz, setQuiz] = useState<string | null>(null);
  const [reponses, setReponses] = useState<Reponses>({});
  const [titre, setTitre] = useState<DemandeTitre | null>(null);
  const [occupe, setOccupe] = useState(false);
  const formulaireQuiz = useRef<HTMLFormElement>(null);

  // A read started for a previous learner must not overwrite the current one's results.
  const derniereLecture = useRef(0);
  const recharger = useCallback(async () => {
    const numero = ++derniereLecture.current;
    const r = await chargerFormation(modules, apprenant);
    if (numero !== derniereLecture.current) return;
    if (r.ok) setEtat(r.etat);
    else setMessage(r.message);
  }, [modules, apprenant]);

  useEffect(() => {
    void recharger();
  }, [recharger]);

  const moduleQuiz = modules.find((m) => m.id === quiz);

  // The quiz opens above the cards: bring it into view from whichever card opened it.
  useEffect(() => {
    if (quiz) formulaireQuiz.current?.scrollIntoView?.({ block: "start" });
  }, [quiz]);

  const reussis = modulesReussis(modules, etat.resultats);
  const tousReussis = modules.length > 0 && reussis === modules.length;

  const fermerQuiz = () => {
    setQuiz(null);
    setReponses({});
  };

  const corriger = async () => {
    if (!moduleQuiz || occupe) return;
    setOccupe(true);
    const issue = await evaluerModule(moduleQuiz, apprenant, reponses);
    setOccupe(false);
    setMessage(issue.message);
    if (!issue.ok) return;
    fermerQuiz();
    await recharger();
  };

  const ouvrirDiplome = () => {
    const maintenant = Date.now();
    const aujourdhui = dateDuJour(new Date(maintenant));
    setTitre({
      typeTitre: "diplome",
      dateReussite: aujourdhui,
      dateDelivrance: aujourdhui,
      reference: referenceDiplome(maintenant),
    });
  };

  return (
    <div className="formation">
      <header className="aide-entete">
        <h2>Formation officielle — {IDENTITE.nom}</h2>
        <p className="formation-progression">{ligneProgression(apprenant, reussis, modules.length)}</p>
      </header>

      {message && (
        <div className="formation-message" role="status">
          <span>{message}</span>
          <button type="button" className="maveko-bouton" onClick={() => setMessage("")}>
            Fermer
          </button>
        </div>
      )}

      {moduleQuiz && (
        <form
          ref={formulaireQuiz}
          className="guide-carte formation-quiz"
          onSubmit={(e) => {
            e.preventDefault();
            void corriger();
          }}
        >
          <h3>Évaluation vérifiée — {moduleQuiz.nom} (notée sur 20)</h3>
          {questionsModule(moduleQuiz).map((q, i) => (
            <fieldset key={q.id}>
              <legend>
                Question {i + 1}/5 — {q.enonce}
              </legend>
              {q.options.map((option, j) => (
                <label key={j} className="formation-option">
                  <input
                    type="radio"
                    name={`${moduleQuiz.id}-${q.id}`}
                    checked={reponses[q.id] === j}
                    onChange={() => setReponses((r) => ({ ...r, [q.id]: j }))}
                  />
                  {option}
                </label>
              ))}
            </fieldset>
          ))}
          <div className="guide-actions">
            <button type="button" className="maveko-bouton" onClick={fermerQuiz}>
              Annuler
            </button>
            <button type="submit" className="maveko-bouton maveko-bouton-principal" disabled={occupe}>
              Corriger et noter (/20)
            </button>
          </div>
        </form>
      )}

      {tousReussis && (
        <section className="guide-carte formation-diplome">
          <h3>Diplôme officiel MAVEKO de fin de formation acquis</h3>
          <p>Tous les 5 modules ont atteint le seuil de {SEUIL_REUSSITE}/20.</p>
          <button type="button" className="maveko-bouton maveko-bouton-principal" onClick={ouvrirDiplome}>
            Ouvrir le diplôme officiel MAVEKO
          </button>
        </section>
      )}

      <div className="aide-cartes">
        {modules.map((m) => {
          const resultat = etat.resultats[m.id];
          const badge = badgeModule(resultat);
          return (
            <section key={m.id} className="guide-carte formation-carte" aria-label={m.nom}>
              <div className="formation-carte-tete">
                <h3>{m.nom}</h3>
                <span className={`formation-badge ${badge.ton}`}>{badge.libelle}</span>
              </div>
              <p>{ligneCarte(m, etat.pratiques[m.id] ?? 0, resultat)}</p>
              <div className="guide-actions">
                <button type="button" className="maveko-bouton" onClick={() => onPratiquer(m.id)}>
                  S'entraîner en mode formation
                </button>
                <button
                  type="button"
                  className="maveko-bouton maveko-bouton-principal"
                  onClick={() => {
                    setQuiz(m.id);
                    setReponses({});
                    setMessage("");
                  }}
                >
                  Passer l'évaluation (/20)
                </button>
                {resultat && estReussi(resultat.note) && (
                  <button
                    type="button"
                    className="maveko-bouton"
                    onClick={() =>
                      setTitre({
                        typeTitre: "certificat",
                        moduleNom: m.nom,
                        note: resultat.note,
                        dateReussite: resultat.date_reussite ?? "",
                        dateDelivrance: resultat.date_delivrance ?? "",
                        reference: resultat.reference,
                      })
                    }
                  >
                    Certificat officiel
                  </button>
                )}
              </div>
            </section>
          );
        })}
      </div>

      {titre && (
        <DialogueTitre
          demande={titre}
          apprenant={apprenant}
          onFermer={() => setTitre(null)}
          onMessage={setMessage}
        />
      )}
    </div>
  );
}
