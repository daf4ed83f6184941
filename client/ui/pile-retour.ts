/**
 * Back (a phone's key, the frame's Retour button) is answered by the innermost open thing first.
 * Fields register at the "champ" level and are asked before the shell's own dialogs and drawers;
 * screens register at the "ecran" level and are asked after them, just before the history.
 * Within a level the latest registration is asked first.
 */
export type NiveauRetour = "champ" | "ecran";

/** One step: `true` when it used the Back press, `false` to let the next one have it. */
export type EtapeRetour = () => boolean;

interface Inscription {
  readonly niveau: NiveauRetour;
  readonly etape: EtapeRetour;
}

export class PileRetour {
  private inscriptions: Inscription[] = [];

  /** Adds a step; the returned function removes it (and only it). */
  inscrire(niveau: NiveauRetour, etape: EtapeRetour): () => void {
    const inscription: Inscription = { niveau, etape };
    this.inscriptions.push(inscription);
    return () => {
      this.inscriptions = this.inscriptions.filter((i) => i !== inscription);
    };
  }

  /** Asks the steps of one level, latest first; `true` as soon as one used the press. */
  traiter(niveau: NiveauRetour): boolean {
    for (const i of [...this.inscriptions].reverse()) {
      if (i.niveau === niveau && i.etape()) return true;
    }
    return false;
  }

  /** Both levels, for a page without a shell: fields first, then screens. */
  traiterTout(): boolean {
    return this.traiter("champ") || this.traiter("ecran");
  }
}
