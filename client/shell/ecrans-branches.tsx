import type { ReactNode } from "react";
import { EcranEquipe } from "../accounts/ecran-equipe";
import { EcranAPropos } from "../guidance/ecran-a-propos";
import { EcranAide } from "../guidance/ecran-aide";
import { MODULES } from "../modules/modules";
import { BlocOrientationParametres } from "../documents/bloc-orientation";
import { BlocSauvegarde } from "../exchange/bloc-sauvegarde";
import { BoutonsPaquetSync } from "../exchange/boutons-paquet-sync";
import { EcranFormation } from "../guidance/ecran-formation";
import { BlocReglagesGrossesse } from "../grossesse/bloc-reglages";
import { EcranJournal } from "../screens/journal/ecran-journal";
import { EcranParametres } from "../settings/ecran-parametres";
import type { Ecran } from "./ecrans";
import { REGISTRE_ECRANS } from "./ecrans";
import { ReglagesAffichage } from "./reglages-affichage";
import { libelleRole } from "./roles";
import { EcranModuleDocuments } from "./ecran-module-documents";
import { TableauDeBord } from "./tableau-de-bord";
import type { Shell } from "./use-shell";

export interface ContexteEcran {
  readonly shell: Shell;
  readonly telephone: boolean;
}

/** One entry per screen: what the frame shows for it. Features plug their screens in here. */
const BRANCHES: Partial<Record<Ecran, (c: ContexteEcran) => ReactNode>> = {
  accueil: ({ shell, telephone }) => <TableauDeBord shell={shell} telephone={telephone} />,
  module: ({ shell, telephone }) => <EcranModuleDocuments shell={shell} telephone={telephone} />,
  journal: () => <EcranJournal />,
  parametres: ({ shell, telephone }) => (
    <EcranParametres
      structure={shell.profil}
      onChangerStructure={shell.setProfil}
      onEnregistrer={shell.enregistrerProfil}
      message={shell.message}
      onMessage={shell.setMessage}
      telephone={telephone}
      utilisateur={shell.compte?.identifiant ?? ""}
      onDonneesModifiees={() => void shell.rafraichirCompteurs()}
      orientation={<BlocOrientationParametres onMessage={shell.setMessage} />}
      sauvegarde={
        <BlocSauvegarde
          structure={shell.profil}
          utilisateur={shell.compte?.identifiant ?? "proprietaire"}
          dialogue={shell.dialogueSauvegarde}
          onDialogue={shell.setDialogueSauvegarde}
          message={shell.message}
          onMessage={shell.setMessage}
          onStructureRestauree={shell.setProfil}
          onDonneesModifiees={() => void shell.rafraichirCompteurs()}
        />
      }
      grossesse={<BlocReglagesGrossesse structure={shell.profil} onEnregistrer={shell.enregistrerProfil} />}
      affichage={
        <ReglagesAffichage
          preferences={shell.preferences}
          telephone={telephone}
          onChanger={shell.setPreferences}
        />
      }
    />
  ),
  aide: ({ shell }) => (
    <EcranAide
      modules={MODULES}
      onOuvrirModule={shell.ouvrirModule}
      onOuvrirFormation={() => shell.allerA("formation")}
    />
  ),
  apropos: () => <EcranAPropos />,
  equipe: ({ shell, telephone }) => (
    <EcranEquipe
      compte={shell.compte}
      comptes={shell.comptes}
      structure={shell.profil}
      message={shell.message}
      onMessage={shell.setMessage}
      onComptesModifies={shell.setComptes}
      telephone={telephone}
      libelleRole={libelleRole}
      natif={shell.natif}
      serveur={shell.serveurWifi}
      etatWifi={shell.etatWifi}
      onEtatWifi={shell.setEtatWifi}
      onRafraichirSnapshot={shell.cycleLan}
      onCycleLan={shell.cycleLan}
      paquetsSync={(afficher) => (
        <BoutonsPaquetSync
          appareilEmetteur={shell.idCourt}
          utilisateur={shell.compte?.identifiant ?? "proprietaire"}
          onMessage={afficher}
          onConflits={shell.conflits.ajouter}
          onDonneesModifiees={() => void shell.rafraichirCompteurs()}
        />
      )}
    />
  ),
  formation: ({ shell }) => (
    <EcranFormation
      modules={MODULES}
      nomComplet={shell.compte?.nom_complet ?? ""}
      identifiant={shell.compte?.identifiant ?? ""}
      onPratiquer={shell.entrainerSur}
    />
  ),
};

function EnPreparation({ titre }: { titre: string }) {
  return (
    <section className="maveko-ecran-vide">
      <h2>{titre}</h2>
      <p>Cet écran sera disponible dans une prochaine version.</p>
    </section>
  );
}

export function EcranCourant(contexte: ContexteEcran) {
  const { nav } = contexte.shell;
  const branche = BRANCHES[nav.ecran];
  if (branche) return <>{branche(contexte)}</>;
  return <EnPreparation titre={REGISTRE_ECRANS[nav.ecran].titreDefaut} />;
}
