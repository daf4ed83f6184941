import { describe, expect, it } from "vitest";
import { avecCause, causeDe } from "./echec";

describe("avecCause", () => {
  it("keeps the cause without changing how the failure shows or compares", () => {
    const erreur = new TypeError("Failed to fetch");
    const echec = avecCause({ ok: false, erreur: "Réseau indisponible." }, erreur);
    expect(causeDe(echec)).toBe(erreur);
    expect(echec).toEqual({ ok: false, erreur: "Réseau indisponible." });
    expect(JSON.stringify(echec)).toBe('{"ok":false,"erreur":"Réseau indisponible."}');
    expect({ ...echec }).toEqual({ ok: false, erreur: "Réseau indisponible." });
  });

  it("has no cause for a plain failure", () => {
    expect(causeDe({ ok: false })).toBeUndefined();
  });
});
