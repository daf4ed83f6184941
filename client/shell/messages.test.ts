import { describe, expect, it } from "vitest";
import { REGISTRE_ECRANS } from "./ecrans";
import { cleEcran, messageDe, poserMessage } from "./messages";

describe("messages belong to their screen", () => {
  const m1 = cleEcran({ ecran: "module", moduleId: "module1" });
  const m2 = cleEcran({ ecran: "module", moduleId: "module2" });
  const parametres = cleEcran({ ecran: "parametres", moduleId: "module1" });
  const equipe = cleEcran({ ecran: "equipe", moduleId: "module2" });

  it.each([
    // [produced on, shown on, shown text]
    [parametres, parametres, "15 exemples supprimés"],
    [parametres, equipe, ""],
    [parametres, m1, ""],
    [m1, m2, ""],
    [m1, m1, "15 exemples supprimés"],
    [equipe, equipe, "15 exemples supprimés"],
  ])("produced on %s, shown on %s → %j", (produit, affiche, attendu) => {
    expect(messageDe(poserMessage("15 exemples supprimés", produit), affiche)).toBe(attendu);
  });

  it("clears with an empty text and shows nothing without a message", () => {
    expect(poserMessage("", equipe)).toBeNull();
    expect(messageDe(null, equipe)).toBe("");
  });

  it("names each module apart and ignores the module of other screens", () => {
    expect(new Set([m1, m2, parametres, equipe]).size).toBe(4);
    expect(cleEcran({ ecran: "equipe", moduleId: "module1" })).toBe(equipe);
  });

  it("lets the frame draw the message only where the screen has no area of its own", () => {
    const propres = Object.values(REGISTRE_ECRANS)
      .filter((e) => e.zoneMessagePropre)
      .map((e) => e.ecran)
      .sort();
    expect(propres).toEqual(["equipe", "module", "parametres"]);
  });
});
