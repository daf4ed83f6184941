import { useRef, useState, type ChangeEvent } from "react";
import { Icone } from "../ui/icone";
import { lireStructure, type Structure } from "../settings/profil";
import { ouvrirExport, ouvrirImport, type EtatDialogueSauvegarde } from "./dialogue";
import { DialogueSauvegarde } from "./dialogue-sauvegarde";
import { exporterSauvegarde, importerSauvegarde, type Enregistreur } from "./operations-sauvegarde";
import { MESSAGE_PHRASE_COURTE, phraseAcceptable } from "./sauvegarde";
import "./exchange.css";
import "../ui/boutons.css";

export interface ProprietesBlocSauvegarde {
  /** The profile as the client holds it, unsaved edits included. */
  readonly structure: Structure;
  /** Journal user of the restore: the current account's `identifiant`, or "proprietaire". */
  readonly utilisateur: string;
  /** The dialog state, held by the shell so that Back can close it; `null` when closed. */
  readonly dialogue: EtatDialogueSauvegarde | null;
  readonly onDialogue: (etat: EtatDialogueSauvegarde | null) => void;
  /** The settings screen's banner. */
  readonly onMessage: (message: string) => void;
  /** A restore brought a profile: already overlaid on the defaults. */
  readonly onStructureRestauree: (structure: Structure) => void;
  /** After a restore: the shell recounts the records. */
  readonly onDonneesModifiees: () => void;
  /** File output routine; the real one unless a test page gives another. */
  readonly enregistrer?: Enregistreur;
}

/** "Exporter sauvegarde AES-256-GCM" and "Restaurer sauvegarde", with their pass phrase dialog. */
export function BlocSauvegarde(p: ProprietesBlocSauvegarde) {
  const selecteur = useRef<HTMLInputElement>(null);
  const [occupe, setOccupe] = useState(false);
  const { dialogue } = p;
  // Back may close the dialog while the key derivation runs: an error must not reopen it then.
  const ouvert = useRef(dialogue !== null);
  ouvert.current = dialogue !== null;
  const rouvrirAvec = (etat: EtatDialogueSauvegarde, erreur: string) => {
    if (ouvert.current) p.onDialogue({ ...etat, erreur });
  };

  async function choisirFichier(e: ChangeEvent<HTMLInputElement>) {
    const fichier = e.target.files?.[0];
    // Reset at once so that choosing the same file again still fires.
    e.target.value = "";
    if (!fichier) return;
    try {
      p.onDialogue(ouvrirImport(await fichier.text()));
    } catch {
      p.onMessage("Impossible de lire ce fichier de sauvegarde.");
    }
  }

  async function soumettre() {
    if (!dialogue) return;
    if (!phraseAcceptable(dialogue.phrase)) {
      p.onDialogue({ ...dialogue, erreur: MESSAGE_PHRASE_COURTE });
      return;
    }
    setOccupe(true);
    try {
      if (dialogue.mode === "export") {
        const r = await exporterSauvegarde(
          p.structure,
          dialogue.phrase,
          p.enregistrer ? { enregistrer: p.enregistrer } : {},
        );
        if (!r.ok) return rouvrirAvec(dialogue, r.erreur);
        p.onDialogue(null);
        p.onMessage(r.message);
        return;
      }
      const r = await importerSauvegarde(dialogue.fichierTexte ?? "", dialogue.phrase, p.utilisateur);
      if (!r.ok) return rouvrirAvec(dialogue, r.erreur);
      if (r.structure) p.onStructureRestauree(lireStructure(r.structure));
      p.onDonneesModifiees();
      p.onDialogue(null);
      p.onMessage(r.message);
    } finally {
      setOccupe(false);
    }
  }

  return (
    <div className="ech-bloc">
      <button type="button" className="maveko-bouton" onClick={() => p.onDialogue(ouvrirExport())}>
        <Icone nom="cadenas" taille={18} />
        Exporter sauvegarde AES-256-GCM
      </button>
      <button type="button" className="maveko-bouton" onClick={() => selecteur.current?.click()}>
        <Icone nom="importer" taille={18} />
        Restaurer sauvegarde
      </button>
      <input
        ref={selecteur}
        type="file"
        accept="application/json,.json"
        hidden
        aria-label="Restaurer sauvegarde"
        onChange={(e) => void choisirFichier(e)}
      />
      {dialogue && (
        <DialogueSauvegarde
          etat={dialogue}
          occupe={occupe}
          onChanger={p.onDialogue}
          onSoumettre={() => void soumettre()}
          onAnnuler={() => p.onDialogue(null)}
        />
      )}
    </div>
  );
}
