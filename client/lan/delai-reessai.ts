// How long a phone waits before sending its queue again after an attempt that did not go through.
// Pure: the caller keeps the count of failures and the clock.

/** The first wait equals the collaborator's tick, so a single failure costs nothing more. */
export const DELAI_REESSAI_BASE_MS = 4000;
export const DELAI_REESSAI_MAX_MS = 60_000;

/**
 * The wait after `echecs` failed attempts in a row (1 or more): doubling from the base up to the
 * ceiling, shortened by up to a fifth with `alea` (0 ≤ alea < 1) so that phones turned away together
 * by a busy host do not all come back at the same instant.
 */
export function delaiReessai(echecs: number, alea = 0): number {
  if (!(echecs >= 1)) return 0;
  const exposant = Math.min(Math.floor(echecs) - 1, 16);
  const plein = Math.min(DELAI_REESSAI_MAX_MS, DELAI_REESSAI_BASE_MS * 2 ** exposant);
  const part = Math.min(Math.max(alea, 0), 1);
  return Math.round(plein * (1 - part / 5));
}

/** The state kept between attempts: failures in a row and the earliest instant of the next one. */
export interface EtatReessai {
  readonly echecs: number;
  readonly prochainEssaiMs: number;
}

export const REESSAI_INITIAL: EtatReessai = { echecs: 0, prochainEssaiMs: 0 };

export const apresEchec = (e: EtatReessai, maintenantMs: number, alea = 0): EtatReessai => {
  const echecs = e.echecs + 1;
  return { echecs, prochainEssaiMs: maintenantMs + delaiReessai(echecs, alea) };
};

export const peutEssayer = (e: EtatReessai, maintenantMs: number): boolean =>
  maintenantMs >= e.prochainEssaiMs;
