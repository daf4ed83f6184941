// The shell's message belongs to the screen that produced it: it shows there only, and goes when
// the user leaves. A message that arrives after the user left (a long export, a late answer) is
// tagged with the screen it was for, so it never lands on another one.
import type { Ecran } from "./ecrans";

export interface MessageEcran {
  readonly texte: string;
  /** The screen the message is for, as `cleEcran` writes it. */
  readonly ecran: string;
}

/** A screen's identity for its messages: each module is a screen of its own. */
export const cleEcran = (nav: { readonly ecran: Ecran; readonly moduleId: string }): string =>
  nav.ecran === "module" ? `module:${nav.moduleId}` : nav.ecran;

/** The message to keep after a producer speaks: an empty text clears it. */
export const poserMessage = (texte: string, ecran: string): MessageEcran | null =>
  texte ? { texte, ecran } : null;

/** What the screen `ecran` shows: its own message, nothing of another screen's. */
export const messageDe = (message: MessageEcran | null, ecran: string): string =>
  message && message.ecran === ecran ? message.texte : "";
