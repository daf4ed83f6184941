// What an answer to a change sent to the LAN server means for the change: delivered, refused for
// good, a version conflict, kept for another try, or the session is gone. One pure rule, no I/O,
// shared by the direct save, the queue replay and the conflict resolution.
import { sensDuStatut } from "./statut-lan";

export type Corps = Record<string, unknown>;

/** An answer as it came: `statut` null when no answer came at all, `corps` null when unreadable. */
export interface ReponseBrute {
  readonly statut: number | null;
  readonly corps: Corps | null;
}

export type IssueEcriture =
  /** The host stored the change (or had already stored it): it leaves the queue. */
  | { readonly genre: "livree"; readonly corps: Corps }
  /** The host will never take this change (invalid, or not allowed for the role): listed, then dropped. */
  | { readonly genre: "refusee"; readonly statut: number; readonly erreur: string }
  /** The host holds a newer version: the user chooses (the change leaves the queue for the dialog). */
  | { readonly genre: "conflit"; readonly current: Corps; readonly erreur: string }
  /**
   * Not delivered this time: the change stays queued, in its place, and is tried again later.
   * `joignable` is false when the host did not answer at all (the device is then offline).
   */
  | { readonly genre: "reessayer"; readonly joignable: boolean; readonly erreur: string }
  /** The session ended (401): the change stays queued for the next sign-in. */
  | { readonly genre: "session"; readonly erreur: string };

export const MESSAGES_ISSUE = {
  horsLigne: "Hors ligne : opération mise en attente de synchronisation.",
  session: "Session révoquée ou expirée.",
  role: "Action refusée pour votre rôle.",
  invalide: "Modification refusée par l'appareil maître : données invalides.",
  conflit: "Conflit de version.",
  illisible: "Réponse illisible de l'appareil maître.",
} as const;

const estObjet = (v: unknown): v is Corps => typeof v === "object" && v !== null && !Array.isArray(v);

/** The host's own French text when it gave one. */
const erreurDe = (corps: Corps | null): string | undefined => {
  const e = corps?.erreur;
  return typeof e === "string" && e.trim() !== "" ? e : undefined;
};

const reessayer = (joignable: boolean, erreur: string): IssueEcriture => ({
  genre: "reessayer",
  joignable,
  erreur,
});

/**
 * The meaning comes from the API description: only its refusals (an invalid change, the role) drop
 * the change for good; every other failure, a busy or failing host (429, 5xx, a disk that cannot
 * store) as much as a status the description does not name, keeps the change, since sending it
 * again is harmless (the host ignores an `op_uuid` it has applied).
 */
export function classerReponseEcriture(r: ReponseBrute): IssueEcriture {
  const { statut, corps } = r;
  if (statut === null) return reessayer(false, MESSAGES_ISSUE.horsLigne);
  switch (sensDuStatut("mutate", statut)) {
    case "session":
      return { genre: "session", erreur: erreurDe(corps) ?? MESSAGES_ISSUE.session };
    case "refused":
      return {
        genre: "refusee",
        statut,
        erreur: erreurDe(corps) ?? (statut === 403 ? MESSAGES_ISSUE.role : MESSAGES_ISSUE.invalide),
      };
    case "conflict":
      // Without the host's record there is nothing to compare: ask again for a readable answer.
      if (estObjet(corps?.current)) {
        return {
          genre: "conflit",
          current: corps.current,
          erreur: erreurDe(corps) ?? MESSAGES_ISSUE.conflit,
        };
      }
      return reessayer(true, erreurDe(corps) ?? MESSAGES_ISSUE.illisible);
    case "success":
      if (corps?.ok === true) return { genre: "livree", corps };
      return reessayer(true, erreurDe(corps) ?? MESSAGES_ISSUE.illisible);
    case "retry":
      if (statut >= 500) {
        return reessayer(
          true,
          erreurDe(corps) ?? `L'appareil maître n'a pas pu enregistrer la modification (HTTP ${statut}).`,
        );
      }
      return reessayer(true, erreurDe(corps) ?? `Réponse inattendue de l'appareil maître (HTTP ${statut}).`);
  }
}
