/** Idle thresholds: the principal device and a collaborator device. */
export const SEUIL_INACTIVITE_PRINCIPAL_MS = 900_000;
export const SEUIL_INACTIVITE_COLLABORATEUR_MS = 300_000;
export const PERIODE_VERIFICATION_MS = 15_000;

export type CauseExpiration = "inactivite" | "arrierePlan";

export interface OptionsVeille {
  readonly seuilMs: number;
  readonly surExpiration: (cause: CauseExpiration) => void;
  readonly maintenant?: () => number;
  readonly periodeMs?: number;
}

/**
 * Watches for a long pause while a session is open. The shell feeds it input events and page
 * visibility; it calls `surExpiration` once and stops, and the shell starts it again when a
 * session opens. The hidden-page check matters where timers are suspended in the background.
 */
export class VeilleInactivite {
  private derniereActivite = 0;
  private masqueeDepuis: number | null = null;
  private minuterie: ReturnType<typeof setInterval> | null = null;
  private readonly maintenant: () => number;

  constructor(private readonly options: OptionsVeille) {
    this.maintenant = options.maintenant ?? Date.now;
  }

  get active(): boolean {
    return this.minuterie !== null;
  }

  /** Starts counting from now: a session just opened, however long the screen before it took. */
  demarrer(): void {
    this.arreter();
    this.derniereActivite = this.maintenant();
    this.masqueeDepuis = null;
    this.minuterie = setInterval(() => this.verifier(), this.options.periodeMs ?? PERIODE_VERIFICATION_MS);
  }

  arreter(): void {
    if (this.minuterie !== null) clearInterval(this.minuterie);
    this.minuterie = null;
  }

  /** A `pointerdown` or `keydown` on the window. */
  activite(): void {
    this.derniereActivite = this.maintenant();
  }

  pageMasquee(): void {
    this.masqueeDepuis = this.maintenant();
  }

  pageVisible(): void {
    if (this.masqueeDepuis === null) return;
    const duree = this.maintenant() - this.masqueeDepuis;
    this.masqueeDepuis = null;
    if (this.active && duree >= this.options.seuilMs) this.expirer("arrierePlan");
  }

  verifier(): void {
    if (this.active && this.maintenant() - this.derniereActivite >= this.options.seuilMs) {
      this.expirer("inactivite");
    }
  }

  private expirer(cause: CauseExpiration): void {
    this.arreter();
    this.options.surExpiration(cause);
  }
}
