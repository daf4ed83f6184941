import { IDENTITE } from "../lib/identite";
import { LOGO_MAKER_PNG } from "../lib/images-marque";
import { LogoOvelune } from "../ui/logo-ovelune";
import { Cadre } from "./cadre";
import { EcranCourant } from "./ecrans-branches";
import { useDisposition } from "./use-disposition";
import { useShell } from "./use-shell";
import { useEffect } from "react";
import { ContexteDepot } from "../depot/contexte";
import { EcranVerrouillage } from "../accounts/ecran-verrouillage";
import { AssistantDemarrage } from "../guidance/assistant-demarrage";
import { EcranRejoindre } from "../lan/ecran-rejoindre";
import { ajusterTitre, elementTitreDom } from "./affichage/ajuster-titre";
import { FournisseurRetour } from "../ui/retour";

function BandeauEntree({ bureau }: { bureau: boolean }) {
  return (
    <header className="maveko-bandeau-entree">
      <LogoOvelune taille={32} />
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
        <main>
          <EcranRejoindre
            structureNom={shell.collaborateur?.structure_nom}
            inviteParam={shell.collaborateur?.inviteParam ?? ""}
            message={shell.messageCollaborateur}
            onConnecte={shell.connecterCollaborateur}
          />
        </main>
      </>
    );
  }
  if (!shell.compte) {
    return (
      <>
        <BandeauEntree bureau={bureau} />
        <main>
          <AssistantDemarrage onTerminer={({ compte, structure }) => shell.connecter(compte, structure)} />
        </main>
      </>
    );
  }
  if (shell.verrouille && !shell.estCollaborateur) {
    return (
      <>
        <BandeauEntree bureau={bureau} />
        <main>
          <EcranVerrouillage
            comptes={shell.comptes}
            raisonVerrouillage={shell.raisonVerrou}
            idSession={shell.idSessionVerrouillee}
            onConnecte={(compte) => shell.connecter(compte)}
            ajusterTitre={(el) => ajusterTitre(elementTitreDom(el), { min: 14, max: 20 })}
          />
        </main>
      </>
    );
  }
  return (
    <ContexteDepot.Provider value={shell.depot}>
      <FournisseurRetour pile={shell.pileRetour}>
        <Cadre
          shell={shell}
          largeur={disposition.largeur}
          telephone={disposition.telephone}
          clavier={disposition.clavier}
        >
          <EcranCourant shell={shell} telephone={disposition.telephone} />
        </Cadre>
      </FournisseurRetour>
    </ContexteDepot.Provider>
  );
}
