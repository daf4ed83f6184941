import { lazy, Suspense, useState } from "react";
import type { FormateurMontant, ProfilDocuments } from "../documents/profil-documents";
import { dateDuJour } from "../modules/formules";
import { MODULE_CONSULTATIONS } from "../modules/consultations-prenatales";
import { Icone } from "../ui/icone";
import { texteTrimestre } from "./exports";
import { exporterAgenda } from "./export-agenda";
import { jourDepuisTexte } from "./jours";
import {
  ecartJours,
  LIBELLE_ETAT_CONTACT,
  MESSAGE_TERME_DEPASSE,
  pourcentage,
  texteJoursRestants,
  type Suivi,
} from "./suivi";
import { useSuiviGrossesse } from "./use-suivi-grossesse";
import "./grossesse.css";
import "../ui/boutons.css";

// The preview and the PDF code load with the first plan, not with the dashboard.
const ApercuPlan = lazy(() => import("./apercu-plan"));

export interface ProprietesSuiviGrossesse {
  readonly structure: ProfilDocuments;
  readonly formation: boolean;
  readonly formaterMontant: FormateurMontant;
  /** Opens a record's sheet in its module. */
  readonly onOuvrirFiche: (moduleId: string, id: string) => void;
  /** The settings screen, when this account may reach it on this device. */
  readonly onParametres?: () => void;
  readonly message: string;
  readonly onMessage: (message: string) => void;
}

/** The dashboard card: where the pregnancy stands and what comes next. */
export function SuiviGrossesse(p: ProprietesSuiviGrossesse) {
  const suivi = useSuiviGrossesse({
    structure: p.structure,
    formation: p.formation,
  });
  const [apercu, setApercu] = useState(false);
  const [occupe, setOccupe] = useState(false);
  if (!suivi) {
    return (
      <section className="gr-carte" aria-labelledby="gr-titre" aria-busy="true">
        <h3 id="gr-titre">Suivi de grossesse</h3>
      </section>
    );
  }
  const agenda = async () => {
    setOccupe(true);
    try {
      p.onMessage(await exporterAgenda(suivi));
    } finally {
      setOccupe(false);
    }
  };
  return (
    <section className="gr-carte" aria-labelledby="gr-titre">
      <div className="gr-entete">
        <h3 id="gr-titre">Suivi de grossesse</h3>
        <div className="gr-actions">
          <button type="button" className="maveko-bouton" onClick={() => setApercu(true)}>
            <Icone nom="document" taille={18} /> Plan de suivi A4
          </button>
          <button type="button" className="maveko-bouton" disabled={occupe} onClick={() => void agenda()}>
            <Icone nom="calendrier" taille={18} /> Exporter vers l'agenda
          </button>
        </div>
      </div>
      <Terme suivi={suivi} onParametres={p.onParametres} />
      {suivi.contacts.length > 0 && <Contacts suivi={suivi} />}
      <Prochaines suivi={suivi} onOuvrirFiche={p.onOuvrirFiche} />
      <Rappels suivi={suivi} />
      <Preparatifs suivi={suivi} devise={p.structure.devise} formater={p.formaterMontant} />
      {apercu && (
        <Suspense fallback={null}>
          <ApercuPlan
            suivi={suivi}
            structure={p.structure}
            formaterMontant={p.formaterMontant}
            message={p.message}
            onMessage={p.onMessage}
            onFermer={() => setApercu(false)}
          />
        </Suspense>
      )}
    </section>
  );
}

function Terme({ suivi, onParametres }: { suivi: Suivi; onParametres?: () => void }) {
  const t = suivi.terme;
  if (!t) {
    return (
      <p className="gr-invitation">
        Renseignez la date prévue d'accouchement (DPA) pour suivre le terme et le calendrier des consultations
        {onParametres ? (
          <>
            .{" "}
            <button type="button" className="gr-lien" onClick={onParametres}>
              Renseigner la DPA
            </button>
          </>
        ) : (
          " (Paramètres du propriétaire)."
        )}
      </p>
    );
  }
  const pct = Math.round(t.progression * 100);
  return (
    <div className="gr-terme">
      <strong className="gr-sa">{t.texte}</strong>
      <span className="gr-details">
        {t.mois} · {texteTrimestre(t.trimestre)} · {texteJoursRestants(t.joursRestants)} ({t.dpa})
      </span>
      <Barre libelle="Avancement de la grossesse" pourcent={pct} />
      {t.depasse && (
        <p className="gr-alerte" role="alert">
          {MESSAGE_TERME_DEPASSE}
          {onParametres && (
            <>
              {" "}
              <button type="button" className="gr-lien" onClick={onParametres}>
                Modifier la DPA
              </button>
            </>
          )}
        </p>
      )}
    </div>
  );
}

function Barre({ libelle, pourcent }: { libelle: string; pourcent: number }) {
  return (
    <div
      className="gr-barre"
      role="progressbar"
      aria-label={libelle}
      aria-valuemin={0}
      aria-valuemax={100}
      aria-valuenow={pourcent}
    >
      <span style={{ width: `${pourcent}%` }} />
    </div>
  );
}

function Contacts({ suivi }: { suivi: Suivi }) {
  return (
    <div className="gr-bloc">
      <h4>Contacts prénatals recommandés (8)</h4>
      <ol className="gr-contacts">
        {suivi.contacts.map((c) => (
          <li
            key={c.numero}
            className={`gr-contact gr-etat-${c.etat}`}
            title={`Fenêtre du ${c.debut}${c.fin ? ` au ${c.fin}` : " à l'accouchement"}`}
          >
            <span className="gr-contact-sa">{c.semaine} SA</span>
            <span className="gr-contact-etat">{LIBELLE_ETAT_CONTACT[c.etat]}</span>
          </li>
        ))}
      </ol>
    </div>
  );
}

function Prochaines({
  suivi,
  onOuvrirFiche,
}: {
  suivi: Suivi;
  onOuvrirFiche: (moduleId: string, id: string) => void;
}) {
  const aujourdhui = jourDepuisTexte(dateDuJour(new Date())) ?? 0;
  const c = suivi.prochaineConsultation;
  return (
    <div className="gr-bloc">
      {!suivi.terme?.depasse && (
        <>
          <h4>Prochaine consultation</h4>
          {c ? (
            <p className="gr-ligne">
              <strong>{c.date}</strong> ({ecartJours(c.jour, aujourdhui)})
              {c.etablissement && ` · ${c.etablissement}`}
            </p>
          ) : (
            <p className="gr-ligne gr-attenue">Aucune consultation planifiée.</p>
          )}
        </>
      )}
      {suivi.consultationsEnRetard.length > 0 && (
        <>
          <h4>Consultations planifiées en retard</h4>
          <ul className="gr-liste">
            {suivi.consultationsEnRetard.map((r) => (
              <li key={r.id}>
                <span className="gr-pastille gr-rouge">En retard</span>{" "}
                <button
                  type="button"
                  className="gr-lien"
                  onClick={() => onOuvrirFiche(MODULE_CONSULTATIONS.id, r.id)}
                >
                  {r.numero || "Consultation"} du {r.date}
                </button>
                {r.etablissement && <span className="gr-attenue"> · {r.etablissement}</span>}
              </li>
            ))}
          </ul>
        </>
      )}
    </div>
  );
}

function Rappels({ suivi }: { suivi: Suivi }) {
  return (
    <div className="gr-bloc">
      <h4>Soins et rappels à faire (14 jours)</h4>
      {suivi.rappels.length === 0 ? (
        <p className="gr-ligne gr-attenue">Aucun rappel à faire dans les 14 prochains jours.</p>
      ) : (
        <ul className="gr-liste">
          {suivi.rappels.map((r) => (
            <li key={r.id}>
              <strong>{r.date}</strong> · {r.intitule || r.categorie}
              {r.urgent && (
                <>
                  {" "}
                  <span className="gr-pastille gr-rouge">{r.priorite}</span>
                </>
              )}
              {r.enRetard && (
                <>
                  {" "}
                  <span className="gr-pastille gr-orange">En retard</span>
                </>
              )}
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}

function Preparatifs({
  suivi,
  devise,
  formater,
}: {
  suivi: Suivi;
  devise: string;
  formater: FormateurMontant;
}) {
  const v = suivi.valise;
  const pct = Math.round(v.part * 100);
  return (
    <div className="gr-bloc gr-grille">
      <div>
        <h4>Valise maternité</h4>
        <p className="gr-ligne">
          {v.prets} / {v.total} article(s) dans la valise ou prêts{v.total > 0 && ` (${pourcentage(v.part)})`}
        </p>
        <Barre libelle="Valise prête" pourcent={pct} />
      </div>
      <div>
        <h4>Cagnotte accouchement</h4>
        <p className="gr-ligne">
          Solde net : <strong className="gr-montant">{formater(suivi.soldeNet, devise)}</strong>
        </p>
        {suivi.objectifCagnotte !== undefined && (
          <p className="gr-ligne">
            Objectif <span className="gr-montant">{formater(suivi.objectifCagnotte, devise)}</span> :{" "}
            {suivi.manqueObjectif ? (
              <>
                il manque <span className="gr-montant">{formater(suivi.manqueObjectif, devise)}</span>
              </>
            ) : (
              "atteint"
            )}
          </p>
        )}
        <p className="gr-ligne">
          Reste dû (CPN, examens, valise) :{" "}
          <strong className="gr-montant">{formater(suivi.resteAPayer, devise)}</strong>
        </p>
      </div>
    </div>
  );
}
