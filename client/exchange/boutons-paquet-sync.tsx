import { useRef, useState, type ChangeEvent } from "react";
import { Icone } from "../ui/icone";
import type { Enregistreur } from "./operations-sauvegarde";
import type { Conflit } from "./paquet";
import { exporterPaquet, importerPaquet } from "./synchronisation";
import "./exchange.css";
import "../ui/boutons.css";

export interface ProprietesBoutonsPaquetSync {
  /** The device short identifier computed at start-up ("OVL-" and eight hexadecimal digits). */
  readonly appareilEmetteur: string;
  /** Journal user of the deletions: the current account's `identifiant`, or "proprietaire". */
  readonly utilisateur: string;
  /** The team screen's message area. */
  readonly onMessage: (message: string) => void;
  /** Conflicts found by an import, to append at the end of the shell's queue. */
  readonly onConflits: (conflits: Conflit[]) => void;
  /** After an import: the shell recounts the records. */
  readonly onDonneesModifiees: () => void;
  readonly enregistrer?: Enregistreur;
}

/** "Exporter paquet sync (.json)" and "Importer paquet sync (.json)" of the team screen. */
export function BoutonsPaquetSync(p: ProprietesBoutonsPaquetSync) {
  const selecteur = useRef<HTMLInputElement>(null);
  const [travail, setTravail] = useState<"" | "export" | "import">("");

  async function exporter() {
    setTravail("export");
    try {
      const r = await exporterPaquet(p.appareilEmetteur, p.enregistrer ? { enregistrer: p.enregistrer } : {});
      p.onMessage(r.message);
    } catch (e) {
      p.onMessage(`Export du paquet impossible : ${e instanceof Error ? e.message : String(e)}`);
    } finally {
      setTravail("");
    }
  }

  async function importer(e: ChangeEvent<HTMLInputElement>) {
    const fichier = e.target.files?.[0];
    e.target.value = "";
    if (!fichier) return;
    setTravail("import");
    try {
      let texte: string;
      try {
        texte = await fichier.text();
      } catch {
        texte = "";
      }
      const r = await importerPaquet(texte, p.utilisateur);
      // A refused package has applied nothing.
      if (r.ok) p.onDonneesModifiees();
      if (r.conflits.length > 0) p.onConflits(r.conflits);
      p.onMessage(r.message);
    } finally {
      setTravail("");
    }
  }

  return (
    <div className="ech-bloc">
      <button
        type="button"
        className="maveko-bouton"
        disabled={travail !== ""}
        onClick={() => void exporter()}
      >
        <Icone nom="exporter" taille={18} />
        {travail === "export" ? "Export en cours…" : "Exporter paquet sync (.json)"}
      </button>
      <button
        type="button"
        className="maveko-bouton"
        disabled={travail !== ""}
        onClick={() => selecteur.current?.click()}
      >
        <Icone nom="importer" taille={18} />
        {travail === "import" ? "Import en cours…" : "Importer paquet sync (.json)"}
      </button>
      <input
        ref={selecteur}
        type="file"
        accept="application/json"
        hidden
        aria-label="Importer paquet sync (.json)"
        onChange={(e) => void importer(e)}
      />
    </div>
  );
}
