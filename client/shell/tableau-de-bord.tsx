import { useEffect } from "react";
import { useDepot } from "../depot/contexte";
import { unALaFois } from "../lib/un-a-la-fois";
import { MODULES, TABLES_MODULES } from "../modules/modules";
import { Icone } from "../ui/icone";
import { totalCompteurs } from "./compteurs";
import { paysParCode } from "../settings/profil";
import { formaterMontant } from "../settings/montants";
import { SuiviGrossesse } from "../grossesse/carte-suivi";
import { ecranAutorise } from "./ecrans";
import { libelleRole } from "./roles";
import type { Shell } from "./use-shell";

/** What the dashboard reads from the shell. */
export type ShellTableauDeBord = Pick<
  Shell,
  | "profil"
  | "compte"
  | "compteurs"
  | "permissions"
  | "estCollaborateur"
  | "collaborateurEnLigne"
  | "idCourt"
  | "modeFormation"
  | "message"
  | "setMessage"
  | "chargerExemples"
  | "rafraichirCompteurs"
  | "allerA"
  | "ouvrirModule"
  | "ouvrirFiche"
>;

/** The landing screen of every role. */
export function TableauDeBord({ shell, telephone }: { shell: ShellTableauDeBord; telephone: boolean }) {
  const { profil, compte, compteurs, permissions, rafraichirCompteurs } = shell;
  const depot = useDepot();
  // The counts follow the records while they are shown; a burst of changes costs two reads.
  useEffect(() => {
    const relire = unALaFois(rafraichirCompteurs);
    void relire();
    return depot.surveiller(TABLES_MODULES, false, () => void relire());
  }, [depot, rafraichirCompteurs]);
  const total = totalCompteurs(compteurs);
  const role = libelleRole(compte?.role);
  const nom = compte?.nom_complet || compte?.identifiant || "";
  const exemplesPossibles = total === 0 && depot.chargerExemples !== undefined && permissions.peutEcrire;
  return (
    <section className="maveko-accueil" aria-labelledby="accueil-titre">
      <h2 id="accueil-titre">Tableau de bord — {profil.nomOrganisme}</h2>
      {telephone ? (
        <div className="maveko-puces">
          <span className="maveko-puce">
            {paysParCode(profil.paysCode).nom} · {profil.devise}
          </span>
          <span className="maveko-puce">
            {nom} · {role}
          </span>
        </div>
      ) : (
        <p className="maveko-session">
          {paysParCode(profil.paysCode).nom} · {profil.devise} · Session : <strong>{nom}</strong> ({role})
        </p>
      )}
      <div className="maveko-actions">
        {exemplesPossibles && (
          <button
            type="button"
            className="maveko-bouton maveko-bouton-principal"
            onClick={() => void shell.chargerExemples()}
          >
            Charger des exemples (5 modules)
          </button>
        )}
        <button type="button" className="maveko-bouton" onClick={() => shell.allerA("aide")}>
          <Icone nom="aide" taille={18} /> Guide interactif
        </button>
      </div>
      <div className="maveko-cartes">
        <div className="maveko-carte">
          <span className="maveko-carte-libelle">Total enregistrements</span>
          <strong className="maveko-carte-valeur">{total}</strong>
        </div>
        <div className="maveko-carte">
          <span className="maveko-carte-libelle">Modules intégrés</span>
          <strong className="maveko-carte-valeur">{MODULES.length}</strong>
        </div>
        {shell.estCollaborateur ? (
          <div className="maveko-carte">
            <span className="maveko-carte-libelle">Mode collaborateur</span>
            <strong className="maveko-carte-valeur maveko-carte-valeur-petite">
              {shell.collaborateurEnLigne ? "Wi-Fi synchronisé" : "Hors ligne"}
            </strong>
          </div>
        ) : (
          <div className="maveko-carte">
            <span className="maveko-carte-libelle">ID court appareil</span>
            <strong className="maveko-carte-valeur maveko-carte-valeur-petite">{shell.idCourt}</strong>
          </div>
        )}
      </div>
      <SuiviGrossesse
        structure={profil}
        formation={shell.modeFormation}
        formaterMontant={formaterMontant}
        onOuvrirFiche={shell.ouvrirFiche}
        onParametres={
          ecranAutorise("parametres", permissions, shell.estCollaborateur)
            ? () => shell.allerA("parametres")
            : undefined
        }
        message={shell.message}
        onMessage={shell.setMessage}
      />
      <h3>Accès rapide aux cinq modules</h3>
      <div className="maveko-acces-rapide">
        {MODULES.map((m) => (
          <button
            key={m.id}
            type="button"
            className="maveko-bouton maveko-acces"
            onClick={() => shell.ouvrirModule(m.id)}
          >
            <Icone nom={m.icone} taille={22} />
            <span>{telephone ? (m.nomCourt ?? m.nom) : m.nom}</span>
            <span className="maveko-badge">{compteurs[m.id] ?? 0}</span>
          </button>
        ))}
      </div>
    </section>
  );
}
