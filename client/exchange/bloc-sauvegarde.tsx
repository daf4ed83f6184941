import { useEffect, useRef, useState, type ChangeEvent } from "react";
import { Icone } from "../ui/icone";
import { lireStructure, type Structure } from "../settings/profil";
import {
  MESSAGE_PHRASES_DIFFERENTES,
  ouvrirExport,
  ouvrirImport,
  phrasesConcordent,
  type EtatDialogueSauvegarde,
} from "./dialogue";
import { DialogueSauvegarde, type TravailSauvegarde } from "./dialogue-sauvegarde";
import {
  dechiffrerFichierSauvegarde,
  exporterSauvegarde,
  restaurerContenu,
  type Enregistreur,
  type EtapeExport,
} from "./operations-sauvegarde";
import {
  MESSAGE_PHRASE_COURTE,
  comptesRestauration,
  origineSauvegarde,
  phraseAcceptable,
  type ContenuLu,
} from "./sauvegarde";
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
  /**
   * The settings screen's banner. The block shows its own results beside its buttons, so it only
   * empties the banner then, and drops its result when the banner takes a newer message.
   */
  readonly message?: string;
  readonly onMessage: (message: string) => void;
  /** A restore brought a profile: already overlaid on the defaults. */
  readonly onStructureRestauree: (structure: Structure) => void;
  /** After a restore: the shell recounts the records. */
  readonly onDonneesModifiees: () => void;
  /** File output routine; the real one unless a test page gives another. */
  readonly enregistrer?: Enregistreur;
}

const TRAVAIL_EXPORT: Record<EtapeExport, TravailSauvegarde> = {
  lecture: { texte: "Lecture des fiches des cinq modules…", annulable: true },
  chiffrement: {
    texte: "Chiffrement AES-256-GCM en cours (PBKDF2 600 000 itérations)…",
    annulable: true,
  },
  enregistrement: { texte: "Enregistrement du fichier de sauvegarde…", annulable: false },
};
const TRAVAIL_DECHIFFREMENT: TravailSauvegarde = {
  texte: "Déchiffrement du fichier en cours (PBKDF2)…",
  annulable: true,
};
const TRAVAIL_RESTAURATION: TravailSauvegarde = {
  texte: "Restauration des fiches en cours…",
  annulable: false,
};

/** "Exporter sauvegarde AES-256-GCM" and "Restaurer sauvegarde", with their pass phrase dialog. */
export function BlocSauvegarde(p: ProprietesBlocSauvegarde) {
  const selecteur = useRef<HTMLInputElement>(null);
  const [travail, setTravail] = useState<TravailSauvegarde | null>(null);
  const [resultat, setResultat] = useState("");
  const { dialogue } = p;
  // Back or "Annuler" may close the dialog while the key derivation runs (it cannot be stopped):
  // each run carries a number, and a run that is no longer the current one drops its outcome.
  const tache = useRef(0);
  const contenuLu = useRef<ContenuLu | null>(null);
  const ouvert = dialogue !== null;
  useEffect(() => {
    if (ouvert) return;
    tache.current += 1;
    contenuLu.current = null;
    setTravail(null);
  }, [ouvert]);
  useEffect(() => {
    if (p.message) setResultat("");
  }, [p.message]);

  const courante = (n: number) => tache.current === n;
  const afficherResultat = (texte: string) => {
    setResultat(texte);
    p.onMessage("");
  };
  const ouvrir = (etat: EtatDialogueSauvegarde) => {
    setResultat("");
    p.onDialogue(etat);
  };

  async function choisirFichier(e: ChangeEvent<HTMLInputElement>) {
    const fichier = e.target.files?.[0];
    // Reset at once so that choosing the same file again still fires.
    e.target.value = "";
    if (!fichier) return;
    try {
      ouvrir(ouvrirImport(await fichier.text()));
    } catch {
      afficherResultat("Impossible de lire ce fichier de sauvegarde.");
    }
  }

  async function soumettre() {
    if (!dialogue || travail) return;
    const n = ++tache.current;
    const fin = () => {
      if (courante(n)) setTravail(null);
    };
    try {
      if (dialogue.confirmation) {
        const contenu = contenuLu.current;
        if (!contenu) return p.onDialogue(null);
        setTravail(TRAVAIL_RESTAURATION);
        const r = await restaurerContenu(contenu, p.utilisateur);
        if (!r.ok) return courante(n) && p.onDialogue({ ...dialogue, erreur: r.erreur });
        if (r.structure) p.onStructureRestauree(lireStructure(r.structure));
        p.onDonneesModifiees();
        p.onDialogue(null);
        afficherResultat(r.message);
        return;
      }
      if (!phraseAcceptable(dialogue.phrase)) {
        p.onDialogue({ ...dialogue, erreur: MESSAGE_PHRASE_COURTE });
        return;
      }
      if (!phrasesConcordent(dialogue)) {
        p.onDialogue({ ...dialogue, erreur: MESSAGE_PHRASES_DIFFERENTES });
        return;
      }
      if (dialogue.mode === "export") {
        setTravail(TRAVAIL_EXPORT.lecture);
        const r = await exporterSauvegarde(p.structure, dialogue.phrase, {
          ...(p.enregistrer ? { enregistrer: p.enregistrer } : {}),
          etape: (etape) => courante(n) && setTravail(TRAVAIL_EXPORT[etape]),
          continuer: () => courante(n),
        });
        if (!r.ok && r.annule) return;
        if (!r.ok) return courante(n) && p.onDialogue({ ...dialogue, erreur: r.erreur });
        // Past the hand-over the file exists: its outcome is shown even if Back closed the dialog.
        p.onDialogue(null);
        afficherResultat(r.message);
        return;
      }
      setTravail(TRAVAIL_DECHIFFREMENT);
      const lu = await dechiffrerFichierSauvegarde(dialogue.fichierTexte ?? "", dialogue.phrase);
      if (!courante(n)) return;
      if (!lu.ok) return p.onDialogue({ ...dialogue, erreur: lu.erreur });
      contenuLu.current = lu.contenu;
      p.onDialogue({
        ...dialogue,
        erreur: "",
        confirmation: comptesRestauration(lu.contenu),
        origine: origineSauvegarde(lu.contenu),
      });
    } finally {
      fin();
    }
  }

  return (
    <div className="ech-bloc-sauvegarde">
      <div className="ech-bloc">
        <button type="button" className="maveko-bouton" onClick={() => ouvrir(ouvrirExport())}>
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
      </div>
      {resultat && (
        <p className="ech-resultat" role="status" aria-label="Résultat de la sauvegarde">
          <span>{resultat}</span>
          <button
            type="button"
            className="maveko-bouton-icone"
            aria-label="Fermer le message"
            onClick={() => setResultat("")}
          >
            ×
          </button>
        </p>
      )}
      {dialogue && (
        <DialogueSauvegarde
          etat={dialogue}
          travail={travail}
          onChanger={p.onDialogue}
          onSoumettre={() => void soumettre()}
          onAnnuler={() => {
            tache.current += 1;
            p.onDialogue(null);
          }}
        />
      )}
    </div>
  );
}
