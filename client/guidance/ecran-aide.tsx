import { useState } from "react";
import { IDENTITE } from "../lib/identite";
import type { DefinitionModule } from "../modules/types";
import { Icone } from "../ui/icone";
import { sujetModule } from "./aide";
import { MAKER } from "../lib/marque";
import "./guidance.css";
import "../ui/boutons.css";

export interface ProprietesEcranAide {
  readonly modules: readonly DefinitionModule[];
  readonly onOuvrirModule: (moduleId: string) => void;
  readonly onOuvrirFormation: () => void;
}

/** Offline help: getting started, then one topic per module built from its definition. */
export function EcranAide({ modules, onOuvrirModule, onOuvrirFormation }: ProprietesEcranAide) {
  // Mounted afresh each time the screen opens, so the topic starts on "Prise en main".
  const [sujet, setSujet] = useState<string | null>(null);
  const module = modules.find((m) => m.id === sujet);

  return (
    <div className="aide">
      <header className="aide-entete">
        <h2>Aide interactive hors ligne — {IDENTITE.nom}</h2>
        <p>
          Guide pas-à-pas disponible sans Internet
          {MAKER.telephoneAssistance && (
            <>
              {" "}
              · Assistance WhatsApp : <strong>{MAKER.telephoneAssistance}</strong>
            </>
          )}
        </p>
        <button type="button" className="maveko-bouton maveko-bouton-principal" onClick={onOuvrirFormation}>
          <Icone nom="formation" className="guide-icone" />
          Ouvrir la Formation
        </button>
      </header>

      <div className="aide-sujets" role="tablist">
        <button
          type="button"
          role="tab"
          aria-selected={sujet === null}
          className={sujet === null ? "aide-sujet actif" : "aide-sujet"}
          onClick={() => setSujet(null)}
        >
          Prise en main
        </button>
        {modules.map((m) => (
          <button
            type="button"
            role="tab"
            key={m.id}
            aria-selected={sujet === m.id}
            className={sujet === m.id ? "aide-sujet actif" : "aide-sujet"}
            onClick={() => setSujet(m.id)}
          >
            <Icone nom={m.icone} taille={18} className="guide-icone" />
            {m.nomCourt || m.nom}
          </button>
        ))}
      </div>

      {module ? <SujetModule module={module} onOuvrirModule={onOuvrirModule} /> : <PriseEnMain />}
    </div>
  );
}

function PriseEnMain() {
  return (
    <div className="aide-cartes">
      <section className="guide-carte">
        <h3>1. Travail 100 % hors ligne et données locales</h3>
        <p>
          Toutes vos données sont enregistrées directement sur votre appareil. Aucune connexion Internet n'est
          requise pour saisir, rechercher, filtrer, imprimer ou exporter vos documents PDF et CSV.
        </p>
      </section>
      <section className="guide-carte">
        <h3>2. Sauvegardes chiffrées et sécurité</h3>
        <p>
          Dans <strong>Paramètres</strong>, exportez régulièrement une sauvegarde chiffrée AES-256-GCM
          protégée par votre phrase secrète. Verrouillez votre session en un clic avec le bouton cadenas dans
          la barre supérieure.
        </p>
      </section>
    </div>
  );
}

function SujetModule({
  module,
  onOuvrirModule,
}: {
  module: DefinitionModule;
  onOuvrirModule: (moduleId: string) => void;
}) {
  const s = sujetModule(module);
  return (
    <section className="guide-carte">
      <h3>Module : {s.nom}</h3>
      <p>
        Objet géré : <strong>{s.objetCentral}</strong> · Document associé : <strong>{s.document}</strong>.
      </p>
      <ol className="aide-etapes">
        <li>
          Touchez le bouton carré <strong>« + »</strong> en haut à droite de la liste pour ouvrir le
          formulaire de création.
        </li>
        <li>
          Renseignez les champs obligatoires : <strong>{s.champsCles}</strong>.
        </li>
        <li>
          Cliquez sur <strong>Ouvrir</strong> sur n'importe quelle ligne pour consulter la fiche complète,
          modifier, partager sur WhatsApp, afficher l'<strong>Aperçu A4</strong>, <strong>Imprimer</strong> ou{" "}
          <strong>Exporter en PDF</strong>.
        </li>
        <li>
          Utilisez <strong>Fiche vierge</strong> pour imprimer un relevé papier à remplir sur le terrain puis
          reporter sans doublon, ou <strong>CSV</strong> pour exporter / importer vos tableaux.
        </li>
      </ol>
      <button
        type="button"
        className="maveko-bouton maveko-bouton-principal"
        onClick={() => onOuvrirModule(s.id)}
      >
        <Icone nom={s.icone} className="guide-icone" />
        Ouvrir {s.nom}
      </button>
    </section>
  );
}
