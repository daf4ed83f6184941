import { useState, type ReactNode } from "react";
import type { EtatServeurWifi, ServeurWifi } from "../lib/host/wifi";
import type { ModificationNonEcrite } from "./cycle";
import {
  basculerServeur,
  heureActivite,
  libelleNonEcrite,
  lireSessions,
  revoquerAppareil,
  type ResultatHote,
} from "./hote";

export interface ProprietesPanneauHote {
  readonly natif: boolean;
  readonly serveur: ServeurWifi;
  readonly etat: EtatServeurWifi;
  readonly utilisateur: string;
  /** The snapshot the server starts from. */
  readonly snapshot: () => Promise<string>;
  readonly onEtat: (etat: EtatServeurWifi) => void;
  readonly onMessage: (message: string) => void;
  readonly libelleRole: (role: string) => string;
  /** Collaborators' changes this device could not store, from the exchange cycle. */
  readonly nonEcrites?: readonly ModificationNonEcrite[];
  /** The screen's message area, shown under the heading. */
  readonly children?: ReactNode;
}

/** Start and stop the LAN server, list the connected devices and revoke one. */
export function PanneauHoteWifi(p: ProprietesPanneauHote) {
  const [occupe, setOccupe] = useState(false);
  const sessions = lireSessions(p.etat.sessions);

  const executer = async (action: () => Promise<ResultatHote>) => {
    setOccupe(true);
    try {
      const r = await action();
      p.onEtat(r.etat);
      p.onMessage(r.message);
    } finally {
      setOccupe(false);
    }
  };

  return (
    <section className="equipe-carte" aria-labelledby="equipe-titre-wifi">
      <h2 id="equipe-titre-wifi">Partage Wi-Fi local multi-appareils</h2>
      {p.children}
      {p.etat.erreur_stockage ? (
        <div className="equipe-alerte" role="alert">
          <strong>Enregistrement en échec sur le serveur Wi-Fi</strong>
          <span>{p.etat.erreur_stockage}</span>
          <span>
            Les appareils collaborateurs gardent leurs modifications refusées et les renverront
            automatiquement.
          </span>
        </div>
      ) : null}
      {p.nonEcrites && p.nonEcrites.length > 0 ? (
        <div className="equipe-alerte" role="alert">
          <strong>Modifications reçues non enregistrées sur cet appareil ({p.nonEcrites.length})</strong>
          <ul>
            {p.nonEcrites.map((m) => (
              <li key={m.opUuid}>{libelleNonEcrite(m)}</li>
            ))}
          </ul>
        </div>
      ) : null}
      <p className="equipe-aide">
        Transformez cet appareil maître en serveur Wi-Fi local (zéro cloud). Vos collaborateurs se connectent
        via leur navigateur ou QR Code sur le même réseau Wi-Fi.
      </p>
      <div className="equipe-ligne">
        <span className={`equipe-badge ${p.etat.actif ? "vert" : "gris"}`}>
          {p.etat.actif ? `Actif · ${p.etat.url_base}` : "Serveur Wi-Fi arrêté"}
        </span>
        <button
          type="button"
          className={p.etat.actif ? "maveko-bouton" : "maveko-bouton maveko-bouton-principal"}
          disabled={occupe}
          onClick={() =>
            void executer(() =>
              basculerServeur({
                serveur: p.serveur,
                etat: p.etat,
                natif: p.natif,
                snapshot: p.snapshot,
                utilisateur: p.utilisateur,
              }),
            )
          }
        >
          {p.etat.actif ? "Arrêter le partage Wi-Fi" : "Activer le partage Wi-Fi local"}
        </button>
      </div>
      {p.etat.actif && (
        <div className="equipe-sessions">
          <h3>Appareils secondaires connectés ({sessions.length})</h3>
          {sessions.length === 0 ? (
            <p className="equipe-aide">
              Aucun collaborateur connecté pour le moment. Créez un collaborateur ci-dessous et partagez-lui
              son QR Code ou son lien d'invitation (15 min).
            </p>
          ) : (
            <div className="equipe-defilement">
              <table className="equipe-tableau">
                <thead>
                  <tr>
                    <th>Collaborateur</th>
                    <th>Rôle</th>
                    <th>Appareil</th>
                    <th>Dernière activité</th>
                    <th>Action</th>
                  </tr>
                </thead>
                <tbody>
                  {sessions.map((s) => (
                    <tr key={s.token}>
                      <td>
                        {s.nom_complet} ({s.identifiant})
                      </td>
                      <td>{p.libelleRole(s.role)}</td>
                      <td>{s.device_label}</td>
                      <td>{heureActivite(s.derniere_activite_ms)}</td>
                      <td>
                        <button
                          type="button"
                          className="maveko-bouton maveko-bouton-danger"
                          disabled={occupe}
                          onClick={() =>
                            void executer(() => revoquerAppareil(p.serveur, p.etat, s, p.utilisateur))
                          }
                        >
                          Révoquer cet appareil
                        </button>
                      </td>
                    </tr>
                  ))}
                </tbody>
              </table>
            </div>
          )}
        </div>
      )}
    </section>
  );
}
