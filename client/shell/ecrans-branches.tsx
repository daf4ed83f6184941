import { lazy, Suspense, type ComponentType, type ReactNode } from "react";
import { MODULES } from "../modules/modules";
import type { Ecran } from "./ecrans";
import { libelleRole } from "./roles";
import { TableauDeBord } from "./tableau-de-bord";
import type { Shell } from "./use-shell";

/**
 * A screen's code loads the first time it is shown: the first screen needs only the dashboard, and
 * the module screen, the documents, the exchange and the QR code then stay out of memory until used.
 */
function aLaDemande<M, K extends keyof M>(charger: () => Promise<M>, nom: K): M[K] {
  // eslint-disable-next-line @typescript-eslint/no-explicit-any -- the caller's type comes back below
  const composant = lazy(async () => ({ default: (await charger())[nom] as ComponentType<any> }));
  return composant as unknown as M[K];
}

const EcranModuleDocuments = aLaDemande(() => import("./ecran-module-documents"), "EcranModuleDocuments");
const EcranJournal = aLaDemande(() => import("../screens/journal/ecran-journal"), "EcranJournal");
const EcranParametres = aLaDemande(() => import("../settings/ecran-parametres"), "EcranParametres");
const BlocOrientationParametres = aLaDemande(
  () => import("../documents/bloc-orientation"),
  "BlocOrientationParametres",
);
const BlocSauvegarde = aLaDemande(() => import("../exchange/bloc-sauvegarde"), "BlocSauvegarde");
const ReglagesAffichage = aLaDemande(() => import("./reglages-affichage"), "ReglagesAffichage");
const EcranAide = aLaDemande(() => import("../guidance/ecran-aide"), "EcranAide");
const EcranAPropos = aLaDemande(() => import("../guidance/ecran-a-propos"), "EcranAPropos");
const EcranEquipe = aLaDemande(() => import("../lan/ecran-equipe"), "EcranEquipe");
const BoutonsPaquetSync = aLaDemande(() => import("../exchange/boutons-paquet-sync"), "BoutonsPaquetSync");
const EcranFormation = aLaDemande(() => import("../guidance/ecran-formation"), "EcranFormation");
const BlocReglagesGrossesse = aLaDemande(() => import("../grossesse/bloc-reglages"), "BlocReglagesGrossesse");

export interface ContexteEcran {
  readonly shell: Shell;
  readonly telephone: boolean;
}

/**
 * What the frame draws for each screen declared in `ecrans.ts` (one entry each, or the build fails),
 * and which members of the shell it hands down: a screen gets what it uses, not the shell.
 */
const BRANCHES: Readonly<Record<Ecran, (c: ContexteEcran) => ReactNode>> = {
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
      nonEcritesLan={shell.nonEcritesLan}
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

export function EcranCourant(contexte: ContexteEcran) {
  return (
    <Suspense
      fallback={
        <p role="status" style={{ padding: 24 }}>
          Chargement de l'écran…
        </p>
      }
    >
      {BRANCHES[contexte.shell.nav.ecran](contexte)}
    </Suspense>
  );
}
