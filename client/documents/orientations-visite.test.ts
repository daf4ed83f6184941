import { describe, expect, it, vi } from "vitest";
import {
  apresChoix,
  creerVisite,
  orientationsOuverture,
  orientationVierge,
  type OrientationsVisite,
} from "./orientations-visite";

const OUVERTURE: OrientationsVisite = { liste: "landscape", fiche: "portrait", listeModifiee: false };

describe("orientations of a module visit", () => {
  it("opens on the stored list and sheet orientations, the list not yet changed", () => {
    expect(orientationsOuverture((t) => (t === "liste" ? "landscape" : "portrait"))).toEqual(OUVERTURE);
  });

  it.each([
    // [choices, blank form's stored orientation, expected list, sheet, blank form]
    [[], "landscape", "landscape", "portrait", "landscape"],
    [[["fiche", "landscape"]], "portrait", "landscape", "landscape", "portrait"],
    [[["liste", "portrait"]], "landscape", "portrait", "portrait", "portrait"],
    // Choosing the list's own orientation again still counts as a change of this visit.
    [[["liste", "landscape"]], "portrait", "landscape", "portrait", "landscape"],
    [[["vierge", "portrait"]], "landscape", "landscape", "portrait", "landscape"],
  ] as const)("choices %j, stored blank %s", (choix, vierge, liste, fiche, attenduVierge) => {
    let etat = OUVERTURE;
    for (const [type, o] of choix) etat = apresChoix(etat, type, o);
    expect([etat.liste, etat.fiche, orientationVierge(etat, vierge)]).toEqual([liste, fiche, attenduVierge]);
  });

  it("stores every choice and tells each reader of the visit once per change", () => {
    const memoriser = vi.fn();
    const visite = creerVisite(OUVERTURE, memoriser);
    const lecteur = vi.fn();
    const arreter = visite.abonner(lecteur);
    visite.choisir("liste", "portrait");
    visite.choisir("vierge", "portrait");
    expect(memoriser.mock.calls).toEqual([
      ["liste", "portrait"],
      ["vierge", "portrait"],
    ]);
    expect(lecteur).toHaveBeenCalledTimes(1);
    expect(visite.lire()).toEqual({ liste: "portrait", fiche: "portrait", listeModifiee: true });
    arreter();
    visite.choisir("fiche", "landscape");
    expect(lecteur).toHaveBeenCalledTimes(1);
    expect(visite.lire().fiche).toBe("landscape");
  });
});
