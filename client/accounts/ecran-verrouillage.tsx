import { useEffect, useLayoutEffect, useMemo, useRef, useState, type FormEvent } from "react";
import { IDENTITE } from "../lib/identite";
import { Icone } from "../ui/icone";
import { filtrerPin, libelleCompte, type Compte } from "./compte";
import { identifiantInitial, trouverCompte } from "./deverrouillage";
import { attenteRestante, messageAttente } from "./essais";
import { lireEssaisStockes, tenterDeverrouillage } from "./operations";
import { SOUS_TITRE_PAR_DEFAUT } from "./session";
import "./accounts.css";

export interface ProprietesEcranVerrouillage {
  readonly comptes: readonly Compte[];
  readonly raisonVerrouillage: string;
  /** Id of the account whose session was locked; none at start-up. */
  readonly idSession?: string | null;
  /** Called with the account once its PIN has matched. */
  readonly onConnecte: (compte: Compte) => void;
  /** Fits the one-line title (the frame's title fitting, 14 to 20 px). */
  readonly ajusterTitre?: (titre: HTMLElement) => void;
}

export function texteEtatPin(chiffres: number, occupe: boolean): string {
  if (occupe) return "Vérification sécurisée…";
  if (chiffres === 0) return "Saisissez vos 6 chiffres";
  if (chiffres < 6) return `${chiffres} / 6 chiffres saisis`;
  return "PIN complet — prêt à déverrouiller";
}

/** PIN lock screen of the principal device. */
export function EcranVerrouillage({
  comptes,
  raisonVerrouillage,
  idSession,
  onConnecte,
  ajusterTitre,
}: ProprietesEcranVerrouillage) {
  const actifs = useMemo(() => comptes.filter((c) => c.actif), [comptes]);
  const [saisieCompte, setSaisieCompte] = useState(() => identifiantInitial(comptes, idSession));
  const [pin, setPin] = useState("");
  const [erreur, setErreur] = useState("");
  const [occupe, setOccupe] = useState(false);
  const [maintenant, setMaintenant] = useState(() => Date.now());
  const [essais, setEssais] = useState(() => lireEssaisStockes());
  const titre = useRef<HTMLHeadingElement>(null);
  const champPin = useRef<HTMLInputElement>(null);
  // Bumped when a refusal empties the PIN: the field takes the focus back once it is enabled again.
  const [reprendrePin, setReprendrePin] = useState(0);

  useLayoutEffect(() => {
    if (titre.current && ajusterTitre) ajusterTitre(titre.current);
  }, [ajusterTitre]);

  useEffect(() => {
    if (reprendrePin > 0) champPin.current?.focus();
  }, [reprendrePin]);

  const compte = trouverCompte(comptes, saisieCompte);
  const attente = compte ? attenteRestante(essais[compte.id], maintenant) : 0;
  const enAttente = attente > 0;

  // While an account waits, tick each second so the remaining time counts down on screen.
  useEffect(() => {
    if (!enAttente) return;
    const minuterie = setInterval(() => setMaintenant(Date.now()), 1000);
    return () => clearInterval(minuterie);
  }, [enAttente]);

  const changerCompte = (valeur: string) => {
    setSaisieCompte(valeur);
    setErreur("");
  };
  const changerPin = (valeur: string) => {
    setPin(filtrerPin(valeur));
    setErreur("");
  };

  async function soumettre(e: FormEvent) {
    e.preventDefault();
    if (occupe) return;
    setOccupe(true);
    try {
      const r = await tenterDeverrouillage(saisieCompte, pin, comptes);
      setEssais(r.essais);
      setMaintenant(Date.now());
      if (r.ok) {
        setErreur("");
        onConnecte(r.compte);
        return;
      }
      setErreur(r.message);
      if (r.viderPin) {
        setPin("");
        setReprendrePin((n) => n + 1);
      }
    } finally {
      setOccupe(false);
    }
  }

  return (
    <div className="verrou">
      <form className="verrou-carte" onSubmit={soumettre} noValidate>
        <h2 className="verrou-titre" ref={titre}>
          {IDENTITE.nom}
        </h2>
        <p className="verrou-raison">{raisonVerrouillage || SOUS_TITRE_PAR_DEFAUT}</p>

        <label className="verrou-champ">
          <span>Compte *</span>
          {actifs.length > 1 ? (
            <select value={saisieCompte} onChange={(e) => changerCompte(e.target.value)} disabled={occupe}>
              {actifs.map((c) => (
                <option key={c.id} value={c.identifiant}>
                  {libelleCompte(c)}
                </option>
              ))}
            </select>
          ) : (
            <input
              type="text"
              value={saisieCompte}
              onChange={(e) => changerCompte(e.target.value)}
              autoComplete="username"
              autoCapitalize="none"
              spellCheck={false}
              disabled={occupe}
            />
          )}
        </label>

        <label className="verrou-champ">
          <span>Code PIN (6 chiffres) *</span>
          <input
            ref={champPin}
            type="password"
            inputMode="numeric"
            autoComplete="current-password"
            placeholder="••••••"
            value={pin}
            onChange={(e) => changerPin(e.target.value)}
            disabled={occupe}
            autoFocus
          />
        </label>

        <div className="verrou-points" aria-hidden="true">
          {[0, 1, 2, 3, 4, 5].map((i) => (
            <span key={i} className={i < pin.length ? "plein" : ""} />
          ))}
        </div>
        <p className="verrou-etat" aria-live="polite">
          {texteEtatPin(pin.length, occupe)}
        </p>

        {enAttente && (
          <p className="verrou-attente" role="status">
            {messageAttente(attente)}
          </p>
        )}
        {erreur && !erreur.startsWith("Trop de codes PIN") && (
          <p className="verrou-erreur" role="alert">
            {erreur}
          </p>
        )}

        <button type="submit" className="verrou-bouton" disabled={occupe || enAttente}>
          <Icone nom="cadenas" />
          {occupe ? "Vérification..." : "Déverrouiller l'application"}
        </button>
      </form>
    </div>
  );
}
