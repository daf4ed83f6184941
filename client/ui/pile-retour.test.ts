import { describe, expect, it } from "vitest";
import { PileRetour, type NiveauRetour } from "./pile-retour";

describe("Back stack", () => {
  // Each case: registrations in order (level, whether the step uses the press), the level asked,
  // and which registrations were called, in order, and the answer.
  it.each<[string, readonly [NiveauRetour, boolean][], NiveauRetour | "tout", number[], boolean]>([
    ["empty", [], "ecran", [], false],
    [
      "latest first, stops at the first that uses it",
      [
        ["ecran", true],
        ["ecran", true],
      ],
      "ecran",
      [1],
      true,
    ],
    [
      "goes on past steps that decline",
      [
        ["ecran", true],
        ["ecran", false],
      ],
      "ecran",
      [1, 0],
      true,
    ],
    [
      "none uses it",
      [
        ["ecran", false],
        ["ecran", false],
      ],
      "ecran",
      [1, 0],
      false,
    ],
    [
      "asks only its level",
      [
        ["champ", true],
        ["ecran", false],
      ],
      "ecran",
      [1],
      false,
    ],
    [
      "fields before screens",
      [
        ["champ", true],
        ["ecran", true],
      ],
      "tout",
      [0],
      true,
    ],
    [
      "screens when no field uses it",
      [
        ["ecran", true],
        ["champ", false],
      ],
      "tout",
      [1, 0],
      true,
    ],
  ])("%s", (_cas, inscriptions, niveau, appels, attendu) => {
    const pile = new PileRetour();
    const vus: number[] = [];
    inscriptions.forEach(([n, utilise], i) =>
      pile.inscrire(n, () => {
        vus.push(i);
        return utilise;
      }),
    );
    expect(niveau === "tout" ? pile.traiterTout() : pile.traiter(niveau)).toBe(attendu);
    expect(vus).toEqual(appels);
  });

  it("removes only the step that unregisters, even when registered twice alike", () => {
    const pile = new PileRetour();
    const vus: string[] = [];
    pile.inscrire("ecran", () => (vus.push("a"), false));
    const retirer = pile.inscrire("ecran", () => (vus.push("b"), false));
    pile.inscrire("ecran", () => (vus.push("c"), false));
    retirer();
    retirer();
    pile.traiter("ecran");
    expect(vus).toEqual(["c", "a"]);
  });
});
