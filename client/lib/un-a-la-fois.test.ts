import { describe, expect, it } from "vitest";
import { unALaFois } from "./un-a-la-fois";

/** A task whose runs are counted and finished by hand. */
function tacheManuelle() {
  const fins: (() => void)[] = [];
  let enCours = 0;
  let maxEnCours = 0;
  let runs = 0;
  const tache = () =>
    new Promise<void>((resolve) => {
      runs++;
      enCours++;
      maxEnCours = Math.max(maxEnCours, enCours);
      fins.push(() => {
        enCours--;
        resolve();
      });
    });
  return {
    tache,
    finir: async () => {
      fins.shift()?.();
      await new Promise((r) => setTimeout(r, 0));
    },
    get runs() {
      return runs;
    },
    get maxEnCours() {
      return maxEnCours;
    },
  };
}

describe("unALaFois", () => {
  it.each([
    { appelsPendant: 0, runs: 1 },
    { appelsPendant: 1, runs: 2 },
    { appelsPendant: 50, runs: 2 },
  ])("$appelsPendant calls during a run give $runs runs in all", async ({ appelsPendant, runs }) => {
    const t = tacheManuelle();
    const demander = unALaFois(t.tache);
    const promesses = [demander()];
    for (let i = 0; i < appelsPendant; i++) promesses.push(demander());
    await t.finir();
    await t.finir();
    await Promise.all(promesses);
    expect(t.runs).toBe(runs);
    expect(t.maxEnCours).toBe(1);
  });

  it("a call after the runs have ended runs again", async () => {
    const t = tacheManuelle();
    const demander = unALaFois(t.tache);
    const premier = demander();
    await t.finir();
    await premier;
    const second = demander();
    await t.finir();
    await second;
    expect(t.runs).toBe(2);
  });

  it("a failing run does not stop the next one", async () => {
    let runs = 0;
    const demander = unALaFois(async () => {
      runs++;
      if (runs === 1) throw new Error("lecture impossible");
    });
    await demander();
    await demander();
    expect(runs).toBe(2);
  });
});
