import { IDENTITE } from "../lib/identite";
import { LogoOvelune } from "../ui/logo-ovelune";
import { CACHET_PNG, LOGO_MAKER_PNG, MAKER, SIGNATURE_PNG, lignesContact } from "../lib/marque";
import "./guidance.css";

/** About screen: the application, its version and its maker's card. */
export function EcranAPropos() {
  return (
    <div className="apropos">
      <div className="apropos-entete">
        <LogoOvelune className="apropos-icone" taille={58} />
        <span className="apropos-logo">
          <img src={LOGO_MAKER_PNG} alt="Logo officiel MAVEKO" />
        </span>
        <div>
          <h2>À propos — {IDENTITE.nom}</h2>
          <p>Version publique {IDENTITE.version}</p>
        </div>
      </div>

      <p>{IDENTITE.finalite}</p>
      <p className="apropos-lignes">
        <span>
          <strong>Version publique :</strong> {IDENTITE.version}
        </span>
        {lignesContact(MAKER).map((l) => (
          <span key={l.libelle}>
            <strong>{l.libelle}</strong> {l.valeur}
          </span>
        ))}
      </p>
      <hr />

      <section className="apropos-carte">
        <p className="apropos-legende">Éditeur officiel</p>
        <p className="apropos-slogan">{MAKER.slogan}</p>
        <div className="apropos-signature">
          <p className="apropos-pour">POUR {MAKER.nom}</p>
          <p className="apropos-titre">{MAKER.titreSignataire}</p>
          <div className="apropos-visuels">
            <img className="signature" src={SIGNATURE_PNG} alt="Signature officielle du Manager MAVEKO" />
            <img className="cachet" src={CACHET_PNG} alt="Cachet circulaire officiel MAVEKO" />
          </div>
          <div className="apropos-trait" />
          {MAKER.nomSignataire && <p className="apropos-nom">{MAKER.nomSignataire}</p>}
        </div>
      </section>
    </div>
  );
}
