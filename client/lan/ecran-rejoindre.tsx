import { useState, type FormEvent, type ReactNode } from "react";
import { filtrerPin } from "../accounts/compte";
import { genererSelHex, hacherSecret } from "../accounts/secret";
import { IDENTITE } from "../lib/identite";
import { apiCollaborateur } from "./api-collaborateur";
import {
  COMPTE_DIRECT,
  seConnecter,
  validerInvitation,
  type CompteConnu,
  type OutilsConnexion,
  type SaisieConnexion,
} from "./connexion-collaborateur";
import { libelleAppareil } from "./libelle-appareil";
import "./rejoindre.css";

export interface ProprietesEcranRejoindre {
  /** The organisation named by the host's server information, when it answered. */
  readonly structureNom?: string;
  /** The `invite` parameter of the page address. */
  readonly inviteParam: string;
  /** Shown first: why the last session ended. */
  readonly message: string;
  readonly onConnecte: (token: string, compte: unknown, structure: unknown) => void;
  readonly outils?: OutilsConnexion;
}

type Onglet = "invitation" | "connexion";

const SAISIE_VIDE: SaisieConnexion = {
  identifiant: "",
  motDePasse: "",
  pin: "",
  nouveauMotDePasse: "",
  confirmationMotDePasse: "",
  nouveauPin: "",
  confirmationPin: "",
};

function outilsParDefaut(): OutilsConnexion {
  return {
    api: apiCollaborateur(),
    hacher: hacherSecret,
    nouveauSel: () => genererSelHex(),
    deviceLabel: libelleAppareil(globalThis.navigator?.userAgent ?? ""),
  };
}

function Champ({ libelle, children }: { libelle: string; children: ReactNode }) {
  return (
    <label className="rej-champ">
      <span>{libelle}</span>
      {children}
    </label>
  );
}

/** Join and sign-in of a collaborator device. */
export function EcranRejoindre(p: ProprietesEcranRejoindre) {
  const [outils] = useState(() => p.outils ?? outilsParDefaut());
  const [onglet, setOnglet] = useState<Onglet>("invitation");
  const [code, setCode] = useState(() => filtrerPin(p.inviteParam));
  const [connu, setConnu] = useState<CompteConnu>(COMPTE_DIRECT);
  const [saisie, setSaisie] = useState<SaisieConnexion>(SAISIE_VIDE);
  const [info, setInfo] = useState(p.message);
  const [erreur, setErreur] = useState("");
  const [occupe, setOccupe] = useState(false);

  const changer = (cle: keyof SaisieConnexion, valeur: string) => {
    setSaisie((s) => ({ ...s, [cle]: valeur }));
    setErreur("");
  };
  const champPin = (cle: keyof SaisieConnexion) => ({
    type: "password",
    inputMode: "numeric" as const,
    autoComplete: "off",
    placeholder: "••••••",
    value: saisie[cle],
    onChange: (e: { target: { value: string } }) => changer(cle, filtrerPin(e.target.value)),
    disabled: occupe,
  });

  const choisirDirect = () => {
    setOnglet("connexion");
    setConnu((c) => ({ ...COMPTE_DIRECT, identifiant: c.codeInvite ? "" : c.identifiant }));
    setErreur("");
  };

  async function soumettreCode(e: FormEvent) {
    e.preventDefault();
    if (occupe) return;
    setOccupe(true);
    try {
      const r = await validerInvitation(code, outils);
      if (!r.ok) {
        setErreur(r.erreur);
        return;
      }
      setConnu(r.compte);
      setSaisie({ ...SAISIE_VIDE, identifiant: r.compte.identifiant });
      setErreur("");
      setInfo(r.message);
      setOnglet("connexion");
    } finally {
      setOccupe(false);
    }
  }

  async function soumettreConnexion(e: FormEvent) {
    e.preventDefault();
    if (occupe) return;
    setOccupe(true);
    try {
      const r = await seConnecter(saisie, connu, outils);
      if (r.ok) {
        p.onConnecte(r.token, r.compte, r.structure);
        return;
      }
      if (r.compte) setConnu(r.compte);
      setErreur(r.erreur);
    } finally {
      setOccupe(false);
    }
  }

  const apresInvitation = connu.codeInvite !== "";
  const premier = connu.premierAcces;
  return (
    <div className="rej">
      <div className="rej-carte">
        <p className="rej-sous-titre">
          {IDENTITE.nom} · {p.structureNom || "Réseau Wi-Fi local de l'équipe"}
        </p>
        <div className="rej-onglets" role="tablist" aria-label="Mode de connexion">
          <button
            type="button"
            role="tab"
            aria-selected={onglet === "invitation"}
            className={onglet === "invitation" ? "rej-onglet actif" : "rej-onglet"}
            onClick={() => {
              setOnglet("invitation");
              setErreur("");
            }}
          >
            Code d&apos;invitation (15 min)
          </button>
          <button
            type="button"
            role="tab"
            aria-selected={onglet === "connexion"}
            className={onglet === "connexion" ? "rej-onglet actif" : "rej-onglet"}
            onClick={choisirDirect}
          >
            Connexion directe
          </button>
        </div>
        {info && (
          <p className="rej-info" role="status">
            {info}
          </p>
        )}
        {onglet === "invitation" ? (
          <form className="rej-formulaire" onSubmit={soumettreCode} noValidate>
            <Champ libelle="Code d'invitation à 6 chiffres *">
              <input
                type="text"
                inputMode="numeric"
                autoComplete="one-time-code"
                placeholder="000000"
                value={code}
                onChange={(e) => {
                  setCode(filtrerPin(e.target.value));
                  setErreur("");
                }}
                disabled={occupe}
              />
            </Champ>
            <p className="rej-aide">
              Saisissez le code d&apos;invitation à 6 chiffres (valable 15 minutes) communiqué par le
              Propriétaire de l&apos;appareil maître.
            </p>
            {erreur && (
              <p className="rej-erreur" role="alert">
                {erreur}
              </p>
            )}
            <button type="submit" className="rej-bouton" disabled={occupe}>
              {occupe ? "Vérification en cours..." : "Valider le code d'invitation"}
            </button>
          </form>
        ) : (
          <form className="rej-formulaire" onSubmit={soumettreConnexion} noValidate>
            {connu.nom && <p className="rej-collaborateur">Collaborateur : {connu.nom}</p>}
            <Champ libelle="Identifiant collaborateur *">
              <input
                type="text"
                autoComplete="username"
                autoCapitalize="none"
                spellCheck={false}
                value={saisie.identifiant}
                readOnly={apresInvitation}
                onChange={(e) => {
                  changer("identifiant", e.target.value);
                  if (!apresInvitation) setConnu(COMPTE_DIRECT);
                }}
                disabled={occupe}
              />
            </Champ>
            {connu.aMotDePasse && (
              <Champ
                libelle={
                  premier ? "Mot de passe initial (remis par le Propriétaire) *" : "Mot de passe personnel *"
                }
              >
                <input
                  type="password"
                  autoComplete="current-password"
                  value={saisie.motDePasse}
                  onChange={(e) => changer("motDePasse", e.target.value)}
                  disabled={occupe}
                />
              </Champ>
            )}
            <Champ
              libelle={premier ? "Code PIN initial à 6 chiffres *" : "Code PIN personnel à 6 chiffres *"}
            >
              <input {...champPin("pin")} />
            </Champ>
            {premier && (
              <fieldset className="rej-premier-acces">
                <legend>Premier accès — Personnalisation obligatoire</legend>
                <Champ libelle="Nouveau mot de passe personnel (6+ car.) *">
                  <input
                    type="password"
                    autoComplete="new-password"
                    value={saisie.nouveauMotDePasse}
                    onChange={(e) => changer("nouveauMotDePasse", e.target.value)}
                    disabled={occupe}
                  />
                </Champ>
                <Champ libelle="Confirmer le nouveau mot de passe *">
                  <input
                    type="password"
                    autoComplete="new-password"
                    value={saisie.confirmationMotDePasse}
                    onChange={(e) => changer("confirmationMotDePasse", e.target.value)}
                    disabled={occupe}
                  />
                </Champ>
                <Champ libelle="Nouveau PIN (6 chiffres) *">
                  <input {...champPin("nouveauPin")} />
                </Champ>
                <Champ libelle="Confirmer le nouveau PIN *">
                  <input {...champPin("confirmationPin")} />
                </Champ>
              </fieldset>
            )}
            {erreur && (
              <p className="rej-erreur" role="alert">
                {erreur}
              </p>
            )}
            <button type="submit" className="rej-bouton" disabled={occupe}>
              {occupe
                ? "Authentification sécurisée..."
                : premier
                  ? "Enregistrer mes accès et ouvrir l'application"
                  : "Se connecter à l'équipe"}
            </button>
          </form>
        )}
      </div>
    </div>
  );
}
