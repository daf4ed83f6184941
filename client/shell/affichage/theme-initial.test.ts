import { describe, expect, it } from "vitest";
import script from "../../public/theme-initial.js?raw";
import { lireTheme } from "./theme";

class Memoire {
  constructor(readonly donnees: Record<string, string>) {}
  getItem(cle: string): string | null {
    return this.donnees[cle] ?? null;
  }
  setItem(cle: string, valeur: string): void {
    this.donnees[cle] = valeur;
  }
}

/** Runs the page's first-paint script on these storages and returns the theme it put on the root. */
function themeInitial(local: Memoire, session: Memoire | "refuse"): string | null {
  let theme: string | null = null;
  const racine = { setAttribute: (_nom: string, v: string) => (theme = v) };
  const stockageSession =
    session === "refuse"
      ? {
          getItem: () => {
            throw new Error("refusé");
          },
        }
      : session;
  new Function("sessionStorage", "localStorage", "document", script)(stockageSession, local, {
    documentElement: racine,
  });
  return theme;
}

describe("theme of the first paint", () => {
  it.each([
    ["nothing stored", {}, {}, "clair"],
    ["the device's dark theme", { "maveko-theme": "sombre" }, {}, "sombre"],
    [
      "the account's own theme wins",
      { "maveko-theme": "sombre", "maveko-theme-u1": "clair" },
      { "maveko-session-uid": "u1" },
      "clair",
    ],
    ["an account theme without a session", { "maveko-theme-u1": "sombre" }, {}, "clair"],
    [
      "an unknown value",
      { "maveko-theme": "bleu", "maveko-theme-u1": "bleu" },
      { "maveko-session-uid": "u1" },
      "clair",
    ],
  ])("%s: the shell's rule", (_cas, local, session, attendu) => {
    const compte = session["maveko-session-uid" as keyof typeof session] as string | undefined;
    expect(lireTheme(new Memoire({ ...local }), compte)).toBe(attendu);
    expect(themeInitial(new Memoire({ ...local }), new Memoire({ ...session }))).toBe(attendu);
  });

  it("leaves the light theme of the page when storage is refused", () => {
    expect(themeInitial(new Memoire({ "maveko-theme": "sombre" }), "refuse")).toBeNull();
  });
});
