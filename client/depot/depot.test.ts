import { describe, expect, it, vi } from "vitest";
import { depotSelonMode, type Depot } from "./depot";

/** A port whose every operation says which one answered. */
function temoin(nom: string): Depot & { appels: string[] } {
  const appels: string[] = [];
  const noter = <T>(op: string, r: T) => {
    appels.push(`${nom}.${op}`);
    return r;
  };
  return {
    appels,
    lire: async () => noter("lire", []),
    lireTables: async () => noter("lireTables", {}),
    surveiller: () => noter("surveiller", () => undefined),
    enregistrer: async () => noter("enregistrer", { ok: true }),
    creer: async () => noter("creer", []),
    supprimer: async () => noter("supprimer", { ok: true }),
    ecritureParRequete: () => noter("ecritureParRequete", nom === "reel"),
  };
}

describe("real records from one port, training records from the other", () => {
  const ctx = (formation: boolean) => ({ utilisateur: "awa", formation });
  it.each<[string, (d: Depot, formation: boolean) => unknown]>([
    ["lire", (d, f) => d.lire("t", f)],
    ["lireTables", (d, f) => d.lireTables(f)],
    ["surveiller", (d, f) => d.surveiller(["t"], f, () => undefined)],
    ["enregistrer", (d, f) => d.enregistrer(ctx(f), "t", {}, null)],
    ["creer", (d, f) => d.creer(ctx(f), "t", [])],
    ["supprimer", (d, f) => d.supprimer(ctx(f), "t", ["a"])],
    ["ecritureParRequete", (d, f) => d.ecritureParRequete(f)],
  ])("%s", async (op, appeler) => {
    const reel = temoin("reel");
    const formation = temoin("formation");
    const d = depotSelonMode(reel, formation);
    await appeler(d, false);
    await appeler(d, true);
    expect([...reel.appels, ...formation.appels]).toEqual([`reel.${op}`, `formation.${op}`]);
  });

  it("offers examples where the real records are", () => {
    const exemples = vi.fn(async () => undefined);
    expect(
      depotSelonMode(temoin("reel"), { ...temoin("formation"), chargerExemples: exemples }).chargerExemples,
    ).toBe(undefined);
    expect(
      depotSelonMode({ ...temoin("reel"), chargerExemples: exemples }, temoin("formation")).chargerExemples,
    ).toBe(exemples);
  });
});
