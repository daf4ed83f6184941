import { useRef, useState, type ChangeEvent, type ReactNode } from "react";
import { Icone } from "../ui/icone";
import { useAmenerEnVue } from "../ui/amener-en-vue";
import { effacerExemples, genererExemples } from "../db/exemples";
import { MESSAGE_ENREGISTREMENT_DEFAUT } from "./enregistrement";
import { lireImageReduite } from "./image-fichier";
import { PAYS, changerPays, libellePays, type Structure } from "./profil";
import "./settings.css";
import "../ui/boutons.css";

export interface ProprietesEcranParametres {
  readonly structure: Structure;
  /** Every keystroke: the profile in the shell's state changes at once, unsaved. */
  readonly onChangerStructure: (structure: Structure) => void;
  /** The shell's save (store, journal, banner message, LAN refresh). */
  readonly onEnregistrer: (structure: Structure, message?: string) => void | Promise<void>;
  /** The banner's text; other blocks of the screen write theirs through `onMessage` too. */
  readonly message: string;
  readonly onMessage: (message: string) => void;
  /** Phone layout: shows the row of links to the cards. */
  readonly telephone?: boolean;
  /** Account the examples are written under. */
  readonly utilisateur: string;
  /** After examples were generated or erased: the shell recounts the records. */
  readonly onDonneesModifiees?: () => void;
  /** Card of the document orientation defaults. */
  readonly orientation?: ReactNode;
  /** Form display sliders, sample field and reset button. */
  readonly affichage?: ReactNode;
  /** Encrypted backup export and restore buttons. */
  readonly sauvegarde?: ReactNode;
  /** The pregnancy follow-up's settings (DPA and fund goal), stored with the profile. */
  readonly grossesse?: ReactNode;
}

type ImageProfil = "logoDataUrl" | "signatureDataUrl" | "cachetDataUrl";
type Drapeau = "afficherLogo" | "apposerSignature" | "apposerCachet";

const VISUELS: readonly {
  membre: ImageProfil;
  drapeau: Drapeau;
  bouton: string;
  case: string;
  largeurMax: number;
}[] = [
  {
    membre: "logoDataUrl",
    drapeau: "afficherLogo",
    bouton: "Importer mon logo",
    case: "Afficher mon logo sur les PDF",
    largeurMax: 80,
  },
  {
    membre: "signatureDataUrl",
    drapeau: "apposerSignature",
    bouton: "Importer ma signature",
    case: "Apposer ma signature",
    largeurMax: 80,
  },
  {
    membre: "cachetDataUrl",
    drapeau: "apposerCachet",
    bouton: "Importer mon cachet",
    case: "Apposer mon cachet",
    largeurMax: 44,
  },
];

const MESSAGE_VISUEL = "Visuel importé et activé pour vos documents A4.";
const MESSAGE_MANUSCRIT =
  "Retour au manuscrit activé : vos documents laissent un espace libre pour signature manuelle.";

/** Settings screen: organisation identity, document images, and the blocks other features add. */
export function EcranParametres(p: ProprietesEcranParametres) {
  const { structure } = p;
  const [occupe, setOccupe] = useState(false);

  const champ =
    (cle: "nomOrganisme" | "villeSignature" | "signataireFonction" | "signataireNom" | "mentionsDroite") =>
    (e: ChangeEvent<HTMLInputElement | HTMLTextAreaElement>) =>
      p.onChangerStructure({ ...structure, [cle]: e.target.value });

  async function exemples(generer: boolean) {
    setOccupe(true);
    try {
      const n = generer ? await genererExemples(p.utilisateur) : await effacerExemples(p.utilisateur);
      p.onDonneesModifiees?.();
      p.onMessage(
        generer ? `${n} exemples créés.` : `${n} exemples supprimés (vos fiches réelles sont préservées).`,
      );
    } catch (e) {
      p.onMessage(`Opération sur les exemples impossible : ${e instanceof Error ? e.message : String(e)}`);
    } finally {
      setOccupe(false);
    }
  }

  const refBanniere = useAmenerEnVue<HTMLDivElement>(p.message);

  return (
    <div className="param">
      {p.telephone && (
        <nav className="param-liens">
          <a href="#param-identite">Identité</a>
          {p.grossesse && <a href="#param-grossesse">Grossesse</a>}
          <a href="#param-visuels">Visuels A4</a>
          {p.orientation && <a href="#param-orientation">Orientation</a>}
          <a href="#param-affichage">Affichage</a>
        </nav>
      )}

      {p.message && (
        <div className="param-banniere" role="status" ref={refBanniere}>
          <span>{p.message}</span>
          <button type="button" className="maveko-bouton" onClick={() => p.onMessage("")}>
            Fermer
          </button>
        </div>
      )}

      <section className="param-carte" id="param-identite">
        <h2>Identité de votre entreprise et documents A4</h2>
        <form
          className="param-grille"
          onSubmit={(e) => {
            e.preventDefault();
            void p.onEnregistrer(structure, MESSAGE_ENREGISTREMENT_DEFAUT);
          }}
        >
          <label className="param-champ">
            <span>Entreprise *</span>
            <input type="text" value={structure.nomOrganisme} onChange={champ("nomOrganisme")} />
          </label>
          <label className="param-champ">
            <span>Pays & devise</span>
            <select
              value={structure.paysCode}
              onChange={(e) => p.onChangerStructure(changerPays(structure, e.target.value))}
            >
              {!PAYS.some((pays) => pays.code === structure.paysCode) && (
                <option value={structure.paysCode}>{libellePays(PAYS[2] as (typeof PAYS)[number])}</option>
              )}
              {PAYS.map((pays) => (
                <option key={pays.code} value={pays.code}>
                  {libellePays(pays)}
                </option>
              ))}
            </select>
          </label>
          <label className="param-champ">
            <span>Ville signature</span>
            <input type="text" value={structure.villeSignature} onChange={champ("villeSignature")} />
          </label>
          <label className="param-champ">
            <span>Fonction</span>
            <input type="text" value={structure.signataireFonction} onChange={champ("signataireFonction")} />
          </label>
          <label className="param-champ">
            <span>Signataire</span>
            <input type="text" value={structure.signataireNom} onChange={champ("signataireNom")} />
          </label>
          <label className="param-champ param-large">
            <span>Mentions en-tête A4</span>
            <textarea rows={3} value={structure.mentionsDroite} onChange={champ("mentionsDroite")} />
          </label>
          <div className="param-actions param-large">
            <button type="submit" className="maveko-bouton maveko-bouton-principal">
              Enregistrer l'identité
            </button>
          </div>
        </form>
      </section>

      {p.grossesse && (
        <section className="param-carte" id="param-grossesse">
          <h2>Suivi de grossesse</h2>
          {p.grossesse}
        </section>
      )}

      <section className="param-carte" id="param-visuels">
        <h2>Logo, signature et cachet client sur vos documents A4 (UNI-17)</h2>
        {VISUELS.map((v) => (
          <LigneVisuel
            key={v.membre}
            {...v}
            structure={structure}
            onEnregistrer={p.onEnregistrer}
            onMessage={p.onMessage}
          />
        ))}
        <div className="param-actions">
          <button
            type="button"
            className="maveko-bouton"
            onClick={() =>
              void p.onEnregistrer(
                { ...structure, apposerSignature: false, apposerCachet: false },
                MESSAGE_MANUSCRIT,
              )
            }
          >
            Retour au manuscrit
          </button>
        </div>
      </section>

      {p.orientation && (
        // The orientation block carries its own heading.
        <section className="param-carte" id="param-orientation">
          {p.orientation}
        </section>
      )}

      <section className="param-carte" id="param-affichage">
        <h2>Affichage des formulaires, sauvegardes chiffrées et exemples</h2>
        {p.affichage}
        {p.sauvegarde}
        <div className="param-actions">
          <button
            type="button"
            className="maveko-bouton"
            disabled={occupe}
            onClick={() => void exemples(true)}
          >
            Générer des exemples
          </button>
          <button
            type="button"
            className="maveko-bouton maveko-bouton-contour-danger"
            disabled={occupe}
            onClick={() => void exemples(false)}
          >
            Effacer les exemples
          </button>
        </div>
      </section>
    </div>
  );
}

interface ProprietesLigneVisuel {
  readonly membre: ImageProfil;
  readonly drapeau: Drapeau;
  readonly bouton: string;
  readonly case: string;
  readonly largeurMax: number;
  readonly structure: Structure;
  readonly onEnregistrer: ProprietesEcranParametres["onEnregistrer"];
  readonly onMessage: (message: string) => void;
}

function LigneVisuel(v: ProprietesLigneVisuel) {
  const selecteur = useRef<HTMLInputElement>(null);
  const [lecture, setLecture] = useState(false);
  const image = v.structure[v.membre];

  async function importer(e: ChangeEvent<HTMLInputElement>) {
    const fichier = e.target.files?.[0];
    e.target.value = "";
    if (!fichier) return;
    setLecture(true);
    try {
      const r = await lireImageReduite(fichier);
      if (!r.ok) {
        v.onMessage(r.message);
        return;
      }
      await v.onEnregistrer({ ...v.structure, [v.membre]: r.dataUrl, [v.drapeau]: true }, MESSAGE_VISUEL);
    } finally {
      setLecture(false);
    }
  }

  return (
    <div className="param-visuel">
      <button
        type="button"
        className="maveko-bouton"
        disabled={lecture}
        onClick={() => selecteur.current?.click()}
      >
        <Icone nom="importer" taille={18} />
        {lecture ? "Lecture…" : v.bouton}
      </button>
      <input
        ref={selecteur}
        type="file"
        accept="image/png,image/jpeg,image/webp"
        hidden
        aria-label={v.bouton}
        onChange={(e) => void importer(e)}
      />
      <label className="param-case">
        <input
          type="checkbox"
          checked={v.structure[v.drapeau]}
          onChange={(e) =>
            void v.onEnregistrer(
              { ...v.structure, [v.drapeau]: e.target.checked },
              MESSAGE_ENREGISTREMENT_DEFAUT,
            )
          }
        />
        {v.case}
      </label>
      {image && (
        <span className="param-apercu">
          <img
            src={image}
            alt={`Aperçu : ${v.bouton.replace("Importer ", "")}`}
            style={{ maxWidth: v.largeurMax }}
          />
        </span>
      )}
    </div>
  );
}
