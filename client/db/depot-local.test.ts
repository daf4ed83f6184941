import { describe, expect, it, vi } from "vitest";
import type { Fiche, Valeurs } from "../modules/types";
import { depotLocal, type BaseLocale } from "./depot-local";

/** The database's functions as fakes: each write answers as stored. */
const base = (b: Partial<BaseLocale> = {}): BaseLocale => ({
  lireTable: vi.fn(async () => []),
  lireTables: vi.fn(async () => ({})),
  surChangement: vi.fn(() => () => undefined),
  enregistrer: vi.fn(async (_t: string, v: Valeurs) => ({ ...v, id: "n1" }) as Fiche),
  creer: vi.fn(async (_t: string, liste: readonly Valeurs[]) =>
    liste.map((v, i) => ({ ...v, id: `n${i}` }) as Fiche),
  ),
  supprimer: vi.fn(async (_t: string, ids: readonly string[]) => ids.length),
  ...b,
});
const ctx = { utilisateur: "awa", formation: false };

describe("saves and deletes in the local database", () => {
  it("writes through the record write path, in training mode too", async () => {
    const b = base();
    expect((await depotLocal(b).enregistrer(ctx, "t", { a: 1 }, null)).ok).toBe(true);
    await depotLocal(b).enregistrer({ ...ctx, formation: true }, "t", { a: 1 }, null);
    expect(b.enregistrer).toHaveBeenLastCalledWith("t", { a: 1 }, "awa", true);
  });

  it("reports a failing local write", async () => {
    const b = base({ enregistrer: vi.fn().mockRejectedValue(new Error("quota")) });
    expect(await depotLocal(b).enregistrer(ctx, "t", {}, null)).toEqual({ ok: false });
  });

  it("saves a list in one call that rejects as a whole", async () => {
    const b = base();
    const liste = [{ a: 1 }, { a: 2 }];
    expect((await depotLocal(b).creer(ctx, "t", liste)).map((r) => r.ok)).toEqual([true, true]);
    expect(b.creer).toHaveBeenCalledWith("t", liste, "awa", false);
    const echec = base({ creer: vi.fn().mockRejectedValue(new Error("quota")) });
    await expect(depotLocal(echec).creer(ctx, "t", liste)).rejects.toThrow("quota");
  });

  it("deletes in one call", async () => {
    const b = base();
    expect(await depotLocal(b).supprimer(ctx, "t", ["a", "b"])).toEqual({ ok: true });
    expect(b.supprimer).toHaveBeenCalledWith("t", ["a", "b"], "awa");
    const echec = base({ supprimer: vi.fn().mockRejectedValue(new Error("quota")) });
    expect(await depotLocal(echec).supprimer(ctx, "t", ["a"])).toEqual({
      ok: false,
      message: "Suppression non appliquée.",
    });
  });

  it("tells a watcher of its own tables only", () => {
    let abonne: (stores: ReadonlySet<string>) => void = () => undefined;
    const b = base({
      surChangement: (a) => {
        abonne = a;
        return () => undefined;
      },
    });
    const appels = vi.fn();
    depotLocal(b).surveiller(["a", "b"], false, appels);
    abonne(new Set(["journal", "meta"]));
    expect(appels).not.toHaveBeenCalled();
    abonne(new Set(["journal", "b"]));
    expect(appels).toHaveBeenCalledTimes(1);
  });
});
