import { describe, expect, it } from "vitest";
import { apresEchec, delaiReessai, peutEssayer, REESSAI_INITIAL } from "./delai-reessai";

describe("retry delay", () => {
  it.each([
    [0, 0, 0],
    [1, 0, 4000],
    [2, 0, 8000],
    [3, 0, 16_000],
    [4, 0, 32_000],
    [5, 0, 60_000],
    [40, 0, 60_000],
    [Number.NaN, 0, 0],
    [1, 0.5, 3600],
    [5, 0.999, 48_012],
    [2, 7, 6400],
  ])("after %d failure(s), spread %d: %d ms", (echecs, alea, attendu) => {
    expect(delaiReessai(echecs, alea)).toBe(attendu);
  });

  it("waits longer after each failure, on the caller's clock", () => {
    let e = REESSAI_INITIAL;
    expect(peutEssayer(e, 0)).toBe(true);
    e = apresEchec(e, 1000);
    expect([peutEssayer(e, 4999), peutEssayer(e, 5000)]).toEqual([false, true]);
    e = apresEchec(e, 5000);
    expect(e).toEqual({ echecs: 2, prochainEssaiMs: 13_000 });
  });
});
