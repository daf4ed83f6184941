// Test page of the backup block, the sync buttons and the conflict dialog, wired the way the
// shell wires them; used by the browser tests, not part of the built client.
import { useCallback, useEffect, useState } from "react";
import { createRoot } from "react-dom/client";
import { genererExemples } from "../db/exemples";
import { enregistrerFiche, lireTombstones, supprimerFiches } from "../db/fiches";
import { lireJournal } from "../db/journal";
import { ecrireParametre, lireParametre, lireStore, viderStore } from "../db/stores";
import { chargerStructure } from "../settings/enregistrement";
import { STRUCTURE_DEFAUT, type Structure } from "../settings/profil";
import { BlocSauvegarde } from "./bloc-sauvegarde";
import { BoutonsPaquetSync } from "./boutons-paquet-sync";
import type { EtatDialogueSauvegarde } from "./dialogue";
import { ModaleConflitsSync } from "./modale-conflits";
import type { Conflit } from "./paquet";
import { useFileConflits } from "./use-file-conflits";

const parametres = new URLSearchParams(location.search);
const appareil = parametres.get("appareil") ?? "OVL-0000AAAA";
const utilisateur = parametres.get("utilisateur") ?? "awa";

let changerStructure: (s: Structure) => void = () => undefined;
let ajouterConflits: (c: readonly Conflit[]) => void = () => undefined;
let changementsDonnees = 0;

function Demo() {
  const [structure, setStructure] = useState<Structure>(STRUCTURE_DEFAUT);
  const [dialogue, setDialogue] = useState<EtatDialogueSauvegarde | null>(null);
  const [message, setMessage] = useState("");
  changerStructure = setStructure;
  const surDonnees = useCallback(() => {
    changementsDonnees += 1;
  }, []);
  const file = useFileConflits({ utilisateur, onMessage: setMessage, onDonneesModifiees: surDonnees });
  ajouterConflits = file.ajouter;
  const { vider } = file;

  useEffect(() => {
    void chargerStructure().then(setStructure);
  }, []);

  // The shell's Back chain: the backup dialog first, then the conflict list.
  useEffect(() => {
    const retour = () => {
      if (dialogue) setDialogue(null);
      else vider();
    };
    window.addEventListener("maveko-back", retour);
    return () => window.removeEventListener("maveko-back", retour);
  }, [dialogue, vider]);

  return (
    <main style={{ padding: 16 }}>
      <p>
        Profil : <output id="profil">{structure.nomOrganisme}</output>
      </p>
      <p id="message" role="status">
        {message}
      </p>
      <BlocSauvegarde
        structure={structure}
        utilisateur={utilisateur}
        dialogue={dialogue}
        onDialogue={setDialogue}
        message={message}
        onMessage={setMessage}
        onStructureRestauree={setStructure}
        onDonneesModifiees={surDonnees}
      />
      <BoutonsPaquetSync
        appareilEmetteur={appareil}
        utilisateur={utilisateur}
        onMessage={setMessage}
        onConflits={file.ajouter}
        onDonneesModifiees={surDonnees}
      />
      <ModaleConflitsSync
        conflits={file.conflits}
        onResoudre={file.resoudre}
        onFermer={file.vider}
        devise={structure.devise}
      />
    </main>
  );
}

Object.assign(window, {
  __demo: {
    genererExemples,
    enregistrerFiche,
    supprimerFiches,
    lireStore,
    viderStore,
    lireJournal,
    lireTombstones,
    lireParametre,
    ecrireParametre,
    changerStructure: (s: Structure) => changerStructure(s),
    ajouterConflits: (c: readonly Conflit[]) => ajouterConflits(c),
    changementsDonnees: () => changementsDonnees,
  },
});

const racine = document.getElementById("root");
if (racine) createRoot(racine).render(<Demo />);
