// Failures as values keep what caused them: the user sees the French message, whoever diagnoses
// the failure (a debugger, a log, a test) still reaches the original error.

/**
 * Attaches `cause` to a failure value as a non-enumerable member, so that the value shows,
 * serialises and compares exactly as before.
 */
export function avecCause<T extends object>(echec: T, cause: unknown): T {
  Object.defineProperty(echec, "cause", { value: cause, enumerable: false, configurable: true });
  return echec;
}

/** What a failure value was caused by, if it keeps it. */
export const causeDe = (echec: object): unknown => (echec as { readonly cause?: unknown }).cause;
