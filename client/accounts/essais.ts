/**
 * Throttling of wrong PINs. Six digits leave only 10^6 PINs, so after a few wrong ones each
 * further attempt on that account waits, the delay doubling up to a ceiling. The state is kept
 * per account id in local storage so that a reload does not reset it; a right PIN clears it.
 */
export interface EssaisCompte {
  /** Wrong PINs in a row. */
  echecs: number;
  /** Instant (ms since 1970) before which no further attempt is checked. */
  bloqueJusqua: number;
}

export type EssaisParCompte = Record<string, EssaisCompte>;

export const CLE_ESSAIS = "maveko-pin-essais-v1";
export const ECHECS_LIBRES = 5;
export const DELAI_INITIAL_MS = 30_000;
export const DELAI_MAX_MS = 15 * 60_000;

/** Wait imposed after `echecs` wrong PINs: none up to five, then 30 s doubling, at most 15 min. */
export function delaiApresEchecs(echecs: number): number {
  if (echecs < ECHECS_LIBRES) return 0;
  const doublements = Math.min(echecs - ECHECS_LIBRES, 30);
  return Math.min(DELAI_MAX_MS, DELAI_INITIAL_MS * 2 ** doublements);
}

/**
 * Time left before the next attempt. Never more than the account's current delay, so a system
 * clock set back cannot lock the account out for longer than the rule says.
 */
export function attenteRestante(essais: EssaisCompte | undefined, maintenant: number): number {
  if (!essais) return 0;
  const reste = essais.bloqueJusqua - maintenant;
  return reste > 0 ? Math.min(reste, delaiApresEchecs(essais.echecs)) : 0;
}

export function apresEchec(essais: EssaisCompte | undefined, maintenant: number): EssaisCompte {
  const echecs = (essais?.echecs ?? 0) + 1;
  return { echecs, bloqueJusqua: maintenant + delaiApresEchecs(echecs) };
}

/** "45 s", "2 min", "2 min 30 s", rounded up to the second. */
export function dureeLisible(ms: number): string {
  const secondes = Math.max(1, Math.ceil(ms / 1000));
  const minutes = Math.floor(secondes / 60);
  const reste = secondes % 60;
  if (minutes === 0) return `${reste} s`;
  return reste === 0 ? `${minutes} min` : `${minutes} min ${reste} s`;
}

export const messageAttente = (ms: number): string =>
  `Trop de codes PIN incorrects pour ce compte. Patientez ${dureeLisible(ms)} avant un nouvel essai.`;

/** Stored state, never throwing: anything unreadable counts as no failure. */
export function lireEssais(texte: string | null | undefined): EssaisParCompte {
  if (!texte) return {};
  let brut: unknown;
  try {
    brut = JSON.parse(texte);
  } catch {
    return {};
  }
  if (typeof brut !== "object" || brut === null || Array.isArray(brut)) return {};
  const resultat: EssaisParCompte = {};
  for (const [id, v] of Object.entries(brut as Record<string, unknown>)) {
    const e = v as Partial<EssaisCompte> | null;
    if (
      e &&
      typeof e.echecs === "number" &&
      Number.isInteger(e.echecs) &&
      e.echecs > 0 &&
      typeof e.bloqueJusqua === "number" &&
      Number.isFinite(e.bloqueJusqua)
    ) {
      resultat[id] = { echecs: e.echecs, bloqueJusqua: e.bloqueJusqua };
    }
  }
  return resultat;
}
