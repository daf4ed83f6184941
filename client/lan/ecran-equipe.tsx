import { useEffect, useId, useRef, useState, type FormEvent, type ReactNode } from "react";
import { ouvrirWhatsApp } from "../documents/sortie-fichier";
import { IDENTITE } from "../lib/identite";
import { etatWifiParDefaut, type EtatServeurWifi, type ServeurWifi } from "../lib/host/wifi";
import { genererQrCodeSvg } from "../qr/qr";
import { useAmenerEnVue } from "../ui/amener-en-vue";
import { paysParCode, type Structure } from "../settings/profil";
import { filtrerPin, type Compte } from "../accounts/compte";
import {
  ROLES_COLLABORATEUR,
  basculerAcces,
  creerCollaborateur,
  inviterCollaborateur,
  utilisateurJournal,
  validerCodeInvitation,
} from "../accounts/equipe";
import {
  NOM_WIFI_PAR_DEFAUT,
  lienInvitation,
  messageInvitation,
  segmentsWhatsApp,
  type Invitation,
} from "../accounts/invitations";
import { lireComptes } from "../accounts/operations";
import "../accounts/accounts.css";
import type { ModificationNonEcrite } from "./cycle";
import { baseDesLiens, basculerServeur } from "./hote";
import { PanneauHoteWifi } from "./panneau-hote";
import { construireSnapshot } from "./snapshot";

export interface ProprietesEcranEquipe {
  /** The signed-in owner: journal user and the name that closes the invitation message. */
  readonly compte: Compte | null;
  readonly comptes: readonly Compte[];
  readonly structure: Structure;
  /**
   * The screen's one message area (shared with the LAN panel and the sync package buttons). Kept
   * by the screen itself when not given; `onMessage` hears every message either way.
   */
  readonly message?: string;
  readonly onMessage?: (message: string) => void;
  /** The accounts as stored after a change, for the shell's list. */
  readonly onComptesModifies: (comptes: Compte[]) => void;
  readonly telephone: boolean;
  readonly libelleRole: (role: string) => string;
  readonly natif: boolean;
  readonly serveur: ServeurWifi;
  readonly etatWifi: EtatServeurWifi | null;
  readonly onEtatWifi: (etat: EtatServeurWifi) => void;
  /** Pushes a fresh snapshot to a running server; by default built here and pushed. */
  readonly onRafraichirSnapshot?: () => Promise<void>;
  /** Collaborators' changes the exchange cycle could not store here, for the owner to see. */
  readonly nonEcritesLan?: readonly ModificationNonEcrite[];
  /** One LAN exchange cycle at once, after a revoke (the snapshot is pushed either way). */
  readonly onCycleLan?: () => Promise<void>;
  /** The sync package buttons, given the screen's message area to report into. */
  readonly paquetsSync?: (afficher: (message: string) => void) => ReactNode;
  /** The page's origin, base of links while the server is stopped. */
  readonly origine?: string;
}

interface Formulaire {
  nomComplet: string;
  identifiant: string;
  motDePasse: string;
  pin: string;
  role: string;
  telephone: string;
}

/**
 * What the screen keeps for the life of the page. The password and PIN are left out on purpose:
 * initial secrets do not linger in memory once the owner has left the screen.
 */
const memoire: {
  formulaire: Omit<Formulaire, "motDePasse" | "pin"> | null;
  nomWifi: string;
  invitation: Invitation | null;
  code: string;
} = { formulaire: null, nomWifi: NOM_WIFI_PAR_DEFAUT, invitation: null, code: "" };

const ETAT_ARRETE = etatWifiParDefaut();

const AVERTISSEMENT_SERVEUR_ARRETE =
  "Partage Wi-Fi local arrêté : ce lien et ce QR code désignent cet ordinateur seul et ne s'ouvrent sur aucun téléphone. Activez le partage pour les rendre utilisables.";

const MESSAGE_PRESSE_PAPIERS_INDISPONIBLE =
  "Le presse-papiers est indisponible : sélectionnez le texte affiché et copiez-le manuellement.";

async function copier(texte: string): Promise<boolean> {
  try {
    await navigator.clipboard.writeText(texte);
    return true;
  } catch {
    return false;
  }
}

/** A prop kept in step locally, so the screen also reads its own changes when mounted alone. */
function useMiroir<T>(valeur: T): [T, (v: T) => void] {
  const [copie, setCopie] = useState(valeur);
  useEffect(() => setCopie(valeur), [valeur]);
  return [copie, setCopie];
}

export function EcranEquipe(p: ProprietesEcranEquipe) {
  const ids = useId();
  const origine = p.origine ?? globalThis.location?.origin ?? "";
  const [comptes, setComptes] = useMiroir(p.comptes);
  const [message, setMessageLocal] = useMiroir(p.message ?? "");
  const refMessage = useAmenerEnVue<HTMLDivElement>(message);
  const [etatLu, setEtatLocal] = useMiroir(p.etatWifi);
  const etat = etatLu ?? ETAT_ARRETE;
  const [formulaire, setFormulaire] = useState<Formulaire>(() => ({
    nomComplet: "",
    identifiant: "",
    role: "operateur",
    telephone: `${paysParCode(p.structure.paysCode).indicatif} `,
    ...memoire.formulaire,
    motDePasse: "",
    pin: "",
  }));
  const [nomWifi, setNomWifi] = useState(memoire.nomWifi);
  const [invitation, setInvitation] = useState(memoire.invitation);
  const [code, setCode] = useState(memoire.code);
  const [occupe, setOccupe] = useState(false);

  useEffect(() => {
    const { nomComplet, identifiant, role, telephone } = formulaire;
    memoire.formulaire = { nomComplet, identifiant, role, telephone };
    memoire.nomWifi = nomWifi;
    memoire.invitation = invitation;
    memoire.code = code;
  }, [formulaire, nomWifi, invitation, code]);

  // Arriving on the screen reads the accounts afresh (a collaborator may have personalised hers).
  const avertirComptes = useRef(p.onComptesModifies);
  avertirComptes.current = p.onComptesModifies;
  useEffect(() => {
    let annule = false;
    lireComptes().then(
      (lus) => {
        if (annule) return;
        setComptes(lus);
        avertirComptes.current(lus);
      },
      () => undefined,
    );
    return () => {
      annule = true;
    };
  }, [setComptes]);

  const utilisateur = utilisateurJournal(p.compte);
  const baseLiens = baseDesLiens(etat, origine);
  const serveurActif = etat.actif;

  const afficher = (texte: string) => {
    setMessageLocal(texte);
    p.onMessage?.(texte);
  };
  const changerEtat = (suivant: EtatServeurWifi) => {
    setEtatLocal(suivant);
    p.onEtatWifi(suivant);
    // The displayed link follows the server's address; the stored list keeps its own.
    if (suivant.actif && suivant.url_base) {
      setInvitation((i) => (i ? { ...i, lien_local: lienInvitation(suivant.url_base, i.code) } : i));
    }
  };
  const snapshot = () => construireSnapshot(p.structure);
  const rafraichirSnapshot = async () => {
    if (!serveurActif) return;
    try {
      await (
        p.onRafraichirSnapshot ?? (async () => void (await p.serveur.pousserSnapshot(await snapshot())))
      )();
    } catch {
      // The 2-second exchange cycle pushes again.
    }
  };
  const cycleLan = async () => {
    if (!serveurActif || !p.onCycleLan) return;
    try {
      await p.onCycleLan();
    } catch {
      // Retried by the next cycle.
    }
  };
  const rechargerComptes = async () => {
    try {
      const lus = await lireComptes();
      setComptes(lus);
      p.onComptesModifies(lus);
    } catch {
      // The list stays as it was; the change itself is stored.
    }
  };
  const enTache = async (tache: () => Promise<void>) => {
    setOccupe(true);
    try {
      await tache();
    } finally {
      setOccupe(false);
    }
  };

  const creer = (e: FormEvent) => {
    e.preventDefault();
    void enTache(async () => {
      const r = await creerCollaborateur(formulaire, comptes, baseLiens, utilisateur);
      if (!r.ok) return afficher(r.message);
      setInvitation(r.invitation);
      setFormulaire((f) => ({ ...f, nomComplet: "", identifiant: "", motDePasse: "", pin: "" }));
      await rechargerComptes();
      await rafraichirSnapshot();
      afficher(r.message);
    });
  };

  const inviter = (c: Compte) =>
    void enTache(async () => {
      const r = await inviterCollaborateur(c, baseLiens);
      if (!r.ok) return afficher(r.message);
      setInvitation(r.invitation);
      await rafraichirSnapshot();
      afficher(r.message);
    });

  const basculer = (c: Compte) =>
    void enTache(async () => {
      const r = await basculerAcces(c.id, utilisateur);
      if (!r.ok) return afficher(r.message);
      await rechargerComptes();
      await rafraichirSnapshot();
      await cycleLan();
      afficher(r.message);
    });

  const valider = (e: FormEvent) => {
    e.preventDefault();
    void enTache(async () => {
      const r = await validerCodeInvitation(code);
      if (!r.ok) return afficher(r.message);
      setCode("");
      afficher(r.message);
    });
  };

  // From the invitation: the link follows the server's address once it runs (see changerEtat).
  const demarrerServeur = () =>
    void enTache(async () => {
      const r = await basculerServeur({
        serveur: p.serveur,
        etat,
        natif: p.natif,
        snapshot,
        utilisateur,
      });
      changerEtat(r.etat);
      afficher(r.message);
    });

  const texteInvitation = invitation
    ? messageInvitation(IDENTITE.nom, invitation, nomWifi, p.compte?.nom_complet ?? "")
    : "";
  const champ = (cle: keyof Formulaire) => ({
    id: `${ids}-${cle}`,
    value: formulaire[cle],
    onChange: (e: { target: { value: string } }) => {
      const v = cle === "pin" ? filtrerPin(e.target.value) : e.target.value;
      setFormulaire((f) => ({ ...f, [cle]: v }));
    },
  });

  return (
    <div className={`equipe${p.telephone ? " equipe-telephone" : ""}`}>
      <PanneauHoteWifi
        natif={p.natif}
        serveur={p.serveur}
        etat={etat}
        nonEcrites={p.nonEcritesLan}
        utilisateur={utilisateur}
        snapshot={snapshot}
        onEtat={changerEtat}
        onMessage={afficher}
        libelleRole={p.libelleRole}
      >
        {message && (
          <div className="maveko-message" role="status" ref={refMessage}>
            <span>{message}</span>
            <button
              type="button"
              className="maveko-bouton-icone"
              aria-label="Fermer le message"
              onClick={() => afficher("")}
            >
              ×
            </button>
          </div>
        )}
      </PanneauHoteWifi>

      <section className="equipe-carte" aria-labelledby={`${ids}-titre`}>
        <h2 id={`${ids}-titre`}>Créer un collaborateur &amp; générer son invitation (15 min)</h2>
        <form className="equipe-grille" onSubmit={creer} noValidate>
          <label className="verrou-champ" htmlFor={`${ids}-nomComplet`}>
            Nom complet *
            <input type="text" autoComplete="off" {...champ("nomComplet")} />
          </label>
          <label className="verrou-champ" htmlFor={`${ids}-identifiant`}>
            Identifiant *
            <input type="text" autoComplete="off" autoCapitalize="none" {...champ("identifiant")} />
          </label>
          <label className="verrou-champ" htmlFor={`${ids}-motDePasse`}>
            Mot de passe *
            <input
              type="password"
              autoComplete="new-password"
              placeholder="6 caractères min."
              {...champ("motDePasse")}
            />
          </label>
          <label className="verrou-champ" htmlFor={`${ids}-pin`}>
            PIN (6 chiffres) *
            <input type="password" inputMode="numeric" autoComplete="off" {...champ("pin")} />
          </label>
          <label className="verrou-champ" htmlFor={`${ids}-role`}>
            Rôle
            <select {...champ("role")}>
              {ROLES_COLLABORATEUR.map((r) => (
                <option key={r.role} value={r.role}>
                  {r.libelle}
                </option>
              ))}
            </select>
          </label>
          <label className="verrou-champ" htmlFor={`${ids}-telephone`}>
            N° WhatsApp
            <input type="tel" autoComplete="off" {...champ("telephone")} />
          </label>
          <label className="verrou-champ" htmlFor={`${ids}-wifi`}>
            Nom Wi-Fi
            <input
              id={`${ids}-wifi`}
              type="text"
              value={nomWifi}
              onChange={(e) => setNomWifi(e.target.value)}
            />
          </label>
          <div className="equipe-actions equipe-large">
            <button type="submit" className="maveko-bouton maveko-bouton-principal" disabled={occupe}>
              Créer collaborateur &amp; invitation 15 min
            </button>
          </div>
        </form>

        {invitation && (
          <div className="equipe-invitation">
            <div className="equipe-invitation-texte">
              <p>
                Code d'invitation 15 minutes : <strong>{invitation.code}</strong>
              </p>
              <p className="equipe-lien">
                Lien exact : <span>{invitation.lien_local}</span>
              </p>
              {!serveurActif && (
                <div className="equipe-avertissement" role="note">
                  <p>{AVERTISSEMENT_SERVEUR_ARRETE}</p>
                  <button
                    type="button"
                    className="maveko-bouton maveko-bouton-principal"
                    disabled={occupe}
                    onClick={demarrerServeur}
                  >
                    Démarrer le partage Wi-Fi local
                  </button>
                </div>
              )}
              <pre className="equipe-message" aria-label="Message d'invitation">
                {segmentsWhatsApp(texteInvitation).map((s, i) =>
                  s.gras ? <strong key={i}>{s.texte}</strong> : s.texte,
                )}
              </pre>
              <div className="equipe-actions">
                <button
                  type="button"
                  className="maveko-bouton"
                  onClick={() =>
                    void copier(invitation.lien_local).then((ok) =>
                      afficher(
                        ok
                          ? "Lien d'invitation exact copié dans le presse-papiers."
                          : MESSAGE_PRESSE_PAPIERS_INDISPONIBLE,
                      ),
                    )
                  }
                >
                  Copier le lien
                </button>
                <button
                  type="button"
                  className="maveko-bouton"
                  onClick={() =>
                    void copier(texteInvitation).then((ok) =>
                      afficher(
                        ok
                          ? "Message d'invitation copié dans le presse-papiers."
                          : MESSAGE_PRESSE_PAPIERS_INDISPONIBLE,
                      ),
                    )
                  }
                >
                  Copier l'invitation
                </button>
                <button
                  type="button"
                  className="maveko-bouton maveko-bouton-principal"
                  onClick={() =>
                    void ouvrirWhatsApp(texteInvitation, invitation.telephone_whatsapp).then((r) =>
                      afficher(r.message),
                    )
                  }
                >
                  Envoyer sur WhatsApp
                </button>
              </div>
            </div>
            <figure className="equipe-qr">
              <img
                src={genererQrCodeSvg(invitation.lien_local, 200)}
                width={176}
                height={176}
                alt={`QR Code invitation ${invitation.code}`}
              />
              <figcaption>Scanner pour rejoindre</figcaption>
            </figure>
          </div>
        )}

        <form className="equipe-verification" onSubmit={valider} noValidate>
          <h3>Vérifier un code d'invitation (15 minutes)</h3>
          <div className="equipe-ligne">
            <input
              type="text"
              inputMode="numeric"
              aria-label="Code d'invitation à vérifier"
              placeholder="Code à 6 chiffres"
              value={code}
              onChange={(e) => setCode(filtrerPin(e.target.value))}
            />
            <button type="submit" className="maveko-bouton" disabled={occupe}>
              Valider l'invitation
            </button>
          </div>
        </form>

        {/* A narrow screen scrolls the table sideways: the keyboard reaches it too. */}
        <div className="equipe-defilement" tabIndex={0} role="region" aria-label="Comptes de l'équipe">
          <table className="equipe-tableau">
            <thead>
              <tr>
                <th>Identifiant</th>
                <th>Nom</th>
                <th>Rôle</th>
                <th>Premier accès</th>
                <th>Statut</th>
                <th>Actions</th>
              </tr>
            </thead>
            <tbody>
              {comptes.map((c) => {
                const maitre = c.role === "proprietaire";
                return (
                  <tr key={c.id}>
                    <td>{c.identifiant}</td>
                    <td>{c.nom_complet}</td>
                    <td>{p.libelleRole(c.role)}</td>
                    <td>
                      {maitre ? (
                        "—"
                      ) : c.premier_acces ? (
                        <span className="equipe-badge orange">À personnaliser</span>
                      ) : (
                        <span className="equipe-badge vert">Personnalisé</span>
                      )}
                    </td>
                    <td>
                      {c.actif ? (
                        <span className="equipe-badge vert">Actif</span>
                      ) : (
                        <span className="equipe-badge rouge">Révoqué</span>
                      )}
                    </td>
                    <td>
                      {maitre ? (
                        "Maître"
                      ) : (
                        <div className="equipe-actions">
                          {c.actif && (
                            <button
                              type="button"
                              className="maveko-bouton"
                              disabled={occupe}
                              onClick={() => inviter(c)}
                            >
                              Inviter (15 min)
                            </button>
                          )}
                          <button
                            type="button"
                            className={c.actif ? "maveko-bouton maveko-bouton-danger" : "maveko-bouton"}
                            disabled={occupe}
                            onClick={() => basculer(c)}
                          >
                            {c.actif ? "Révoquer" : "Réactiver"}
                          </button>
                        </div>
                      )}
                    </td>
                  </tr>
                );
              })}
            </tbody>
          </table>
        </div>

        {p.paquetsSync && <div className="equipe-actions">{p.paquetsSync(afficher)}</div>}
      </section>
    </div>
  );
}
