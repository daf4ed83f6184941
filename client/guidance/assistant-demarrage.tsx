import { useEffect, useRef, useState, type ChangeEvent } from "react";
import { filtrerPin, type Compte } from "../accounts/compte";
import { MESSAGES_ASSISTANT, creerProprietaire } from "../accounts/operations";
import { ecrireCle, lireCle, stockageWeb } from "../lib/stockage";
import { IDENTITE } from "../lib/identite";
import { PAYS, libellePays, structureInitiale, type Structure } from "../settings/profil";
import {
  CLE_BROUILLON,
  ecrireBrouillon,
  erreurApresSaisie,
  erreurEtape1,
  lireBrouillon,
  type BrouillonAssistant,
  type ErreurAssistant,
} from "./assistant";
import "./guidance.css";
import "../ui/boutons.css";

export interface ProprietesAssistant {
  /** The owner was created, the profile stored and the session opened. */
  readonly onTerminer: (resultat: { compte: Compte; structure: Structure }) => void;
}

/** First-start assistant: owner identifier and PIN, then the organisation, in two steps. */
export function AssistantDemarrage({ onTerminer }: ProprietesAssistant) {
  const [brouillon, setBrouillon] = useState<BrouillonAssistant>(() =>
    lireBrouillon(lireCle(stockageWeb("localStorage"), CLE_BROUILLON)),
  );
  const [modifie, setModifie] = useState(false);
  const [pin, setPin] = useState("");
  const [erreur, setErreur] = useState<ErreurAssistant | null>(null);
  const [occupe, setOccupe] = useState(false);
  const champIdentifiant = useRef<HTMLInputElement>(null);
  const champPin = useRef<HTMLInputElement>(null);
  // A refused finish brings the user to the field in error, on step 1 if need be.
  const focaliser = useRef(false);
  useEffect(() => {
    if (!focaliser.current || brouillon.etape !== 1) return;
    focaliser.current = false;
    (erreur?.champ === "pin" ? champPin : champIdentifiant).current?.focus();
  }, [erreur, brouillon.etape]);

  // The draft is written after each change, never before the first one.
  useEffect(() => {
    if (modifie) ecrireCle(stockageWeb("localStorage"), CLE_BROUILLON, ecrireBrouillon(brouillon));
  }, [brouillon, modifie]);

  const changer = (modif: Partial<BrouillonAssistant>) => {
    setBrouillon((b) => ({ ...b, ...modif }));
    setModifie(true);
  };
  const champ =
    (cle: "identifiant" | "nomOrganisme" | "villeSignature" | "signataireNom" | "signataireFonction") =>
    (e: ChangeEvent<HTMLInputElement>) => {
      changer({ [cle]: e.target.value });
      if (cle === "identifiant") setErreur((er) => erreurApresSaisie(er, e.target.value, pin));
    };
  const changerPin = (saisie: string) => {
    const v = filtrerPin(saisie);
    setPin(v);
    setErreur((er) => erreurApresSaisie(er, brouillon.identifiant, v));
  };

  async function terminer() {
    if (occupe) return;
    const identifiant = brouillon.identifiant.trim();
    const refus = erreurEtape1(identifiant, pin, MESSAGES_ASSISTANT);
    if (refus) {
      setErreur(refus);
      focaliser.current = true;
      if (brouillon.etape !== 1) changer({ etape: 1 });
      return;
    }
    setErreur(null);
    setOccupe(true);
    const structure = structureInitiale(brouillon);
    const r = await creerProprietaire(identifiant, pin, structure);
    setOccupe(false);
    if (!r.ok) return setErreur({ champ: null, message: r.message });
    ecrireCle(stockageWeb("localStorage"), CLE_BROUILLON, null);
    setModifie(false);
    onTerminer({ compte: r.compte, structure });
  }

  const boutonTerminer = (
    <button
      type="button"
      className="maveko-bouton maveko-bouton-principal"
      disabled={occupe}
      onClick={() => void terminer()}
    >
      {occupe ? "Création sécurisée du compte…" : "Créer le compte et démarrer"}
    </button>
  );

  return (
    <div className="assistant">
      <form className="assistant-carte" onSubmit={(e) => e.preventDefault()} noValidate>
        <h2 className="assistant-titre">{IDENTITE.nom}</h2>
        <p className="assistant-sous-titre">Initialisation de l'appareil maître</p>

        {brouillon.etape === 1 ? (
          <>
            <label className="guide-champ">
              <span>Identifiant du Propriétaire *</span>
              <input
                ref={champIdentifiant}
                type="text"
                value={brouillon.identifiant}
                onChange={champ("identifiant")}
                autoComplete="username"
                aria-invalid={erreur?.champ === "identifiant"}
              />
            </label>
            {erreur?.champ === "identifiant" && <ErreurChamp texte={erreur.message} />}
            <label className="guide-champ">
              <span>Code PIN personnel (6 chiffres) *</span>
              <input
                type="password"
                inputMode="numeric"
                autoComplete="new-password"
                value={pin}
                onChange={(e) => changerPin(e.target.value)}
                ref={champPin}
                aria-invalid={erreur?.champ === "pin"}
              />
            </label>
            {erreur?.champ === "pin" && <ErreurChamp texte={erreur.message} />}
            <label className="guide-champ">
              <span>Pays et devise (CFA / RDC hors ligne) *</span>
              <select value={brouillon.paysCode} onChange={(e) => changer({ paysCode: e.target.value })}>
                {PAYS.map((p) => (
                  <option key={p.code} value={p.code}>
                    {libellePays(p)}
                  </option>
                ))}
              </select>
            </label>
            {erreur?.champ === null && <ErreurChamp texte={erreur.message} />}
            <div className="guide-actions">
              <button
                type="button"
                className="maveko-bouton"
                disabled={occupe}
                onClick={() => changer({ etape: 2 })}
              >
                Configurer ma structure
              </button>
              {boutonTerminer}
            </div>
          </>
        ) : (
          <>
            <div className="assistant-rangee">
              <label className="guide-champ" style={{ flexBasis: "65%" }}>
                <span>Nom de votre structure</span>
                <input type="text" value={brouillon.nomOrganisme} onChange={champ("nomOrganisme")} />
              </label>
              <label className="guide-champ" style={{ flexBasis: "35%" }}>
                <span>Ville de signature</span>
                <input type="text" value={brouillon.villeSignature} onChange={champ("villeSignature")} />
              </label>
            </div>
            <div className="assistant-rangee">
              <label className="guide-champ" style={{ flexBasis: "60%" }}>
                <span>Nom complet du signataire</span>
                <input type="text" value={brouillon.signataireNom} onChange={champ("signataireNom")} />
              </label>
              <label className="guide-champ" style={{ flexBasis: "40%" }}>
                <span>Fonction du signataire</span>
                <input
                  type="text"
                  value={brouillon.signataireFonction}
                  onChange={champ("signataireFonction")}
                />
              </label>
            </div>
            {erreur?.champ === null && <ErreurChamp texte={erreur.message} />}
            <div className="guide-actions">
              <button
                type="button"
                className="maveko-bouton"
                disabled={occupe}
                onClick={() => changer({ etape: 1 })}
              >
                Précédent
              </button>
              {boutonTerminer}
            </div>
          </>
        )}
      </form>
    </div>
  );
}

function ErreurChamp({ texte }: { texte: string }) {
  return (
    <p className="guide-erreur" role="alert">
      {texte}
    </p>
  );
}
