import { IDENTITE } from "../lib/identite";
import { LOGO_MAKER_PNG } from "../lib/images-marque";
import { Cadre } from "./cadre";
import { EcranCourant } from "./ecrans-branches";
import { useDisposition } from "./use-disposition";
import { useShell } from "./use-shell";
import { useEffect } from "react";

function BandeauEntree({ bureau }: { bureau: boolean }) {
  return (
    <header className="maveko-bandeau-entree">
      <img src="favicon.svg" width={32} height={32} alt="" aria-hidden="true" />
      {bureau && <img className="maveko-logo-maker" src={LOGO_MAKER_PNG} height={28} alt="MAVEKO" />}
      <h1>{IDENTITE.nom}</h1>
    </header>
  );
}

/** Root of the web client: start-up, then the entry screen chosen on every render. */
export function App() {
  const shell = useShell();
  const disposition = useDisposition([shell.compte?.id, shell.pret, shell.verrouille, shell.nav.ecran]);
  const { setTelephone } = shell;
  useEffect(() => setTelephone(disposition.telephone), [disposition.telephone, setTelephone]);
  const bureau = disposition.largeur === "bureau";

  if (!shell.pret) return <p className="chargement">Chargement de {IDENTITE.nom}...</p>;
  if (shell.estCollaborateur && !shell.compte) {
    return (
      <>
        <BandeauEntree bureau={bureau} />
        <section className="maveko-ecran-vide">
          <h2>Rejoindre l&apos;équipe</h2>
          <p>La connexion des appareils collaborateurs sera disponible dans une prochaine version.</p>
        </section>
      </>
    );
  }
  if (!shell.compte) {
    return (
      <>
        <BandeauEntree bureau={bureau} />
        <section className="maveko-ecran-vide">
          <h2>Assistant de démarrage</h2>
          <p>La création du compte propriétaire sera disponible dans une prochaine version.</p>
        </section>
      </>
    );
  }
  if (shell.verrouille && !shell.estCollaborateur) {
    return (
      <>
        <BandeauEntree bureau={bureau} />
        <section className="maveko-ecran-vide">
          <h2>Session verrouillée</h2>
          <p>{shell.raisonVerrou}</p>
        </section>
      </>
    );
  }
  return (
    <Cadre
      shell={shell}
      largeur={disposition.largeur}
      telephone={disposition.telephone}
      clavier={disposition.clavier}
    >
      <EcranCourant shell={shell} telephone={disposition.telephone} />
    </Cadre>
  );
}
