/** What the shell reads of an account record. */
export interface CompteShell {
  readonly id: string;
  readonly identifiant: string;
  readonly nom_complet?: string;
  readonly role?: string;
  readonly actif?: boolean;
  readonly [membre: string]: unknown;
}

export const CLE_SESSION = "maveko-session-uid";
export const RAISON_DEMARRAGE = "Saisissez votre code PIN à 6 chiffres pour accéder à vos données locales.";

export function estCompte(valeur: unknown): valeur is CompteShell {
  const c = valeur as Partial<CompteShell> | null;
  return typeof c === "object" && c !== null && typeof c.id === "string" && typeof c.identifiant === "string";
}

export function lireSession(): string | null {
  try {
    return sessionStorage.getItem(CLE_SESSION);
  } catch {
    return null;
  }
}

/** Who is current at start: the session's active account, else the first one, locked. */
export function compteAuDemarrage(
  comptes: readonly CompteShell[],
  sessionUid: string | null,
): { compte: CompteShell | null; verrouille: boolean; raison: string } {
  if (comptes.length === 0) return { compte: null, verrouille: false, raison: "" };
  const session = sessionUid ? comptes.find((c) => c.id === sessionUid && c.actif === true) : undefined;
  if (session) return { compte: session, verrouille: false, raison: "" };
  return { compte: comptes[0] ?? null, verrouille: true, raison: RAISON_DEMARRAGE };
}
