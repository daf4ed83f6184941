import { describe, expect, it, vi } from "vitest";
import {
  ErreurHote,
  NOM_PONT_BUREAU,
  detecterHote,
  hoteDisponible,
  invoquer,
  type PontBureau,
} from "./detection";
import { etatWifiParDefaut, serveurWifi } from "./wifi";

const pont = (impl: PontBureau["invoke"]) => ({ [NOM_PONT_BUREAU]: { invoke: impl } });
const coqueNative = { MavekoMobileShell: { isNativePlatform: (): boolean => true }, MavekoNative: {} };

describe("detecterHote", () => {
  it.each([
    ["desktop bridge", pont(async () => undefined), "bureau"],
    [
      "desktop bridge wins over the mobile plug-in",
      { ...coqueNative, ...pont(async () => undefined) },
      "bureau",
    ],
    ["mobile shell with its plug-in", coqueNative, "mobile"],
    ["plug-in outside a native shell", { MavekoNative: {} }, "navigateur"],
    [
      "native shell without the plug-in",
      { MavekoMobileShell: { isNativePlatform: (): boolean => true } },
      "navigateur",
    ],
    ["bridge object without invoke", { [NOM_PONT_BUREAU]: {} }, "navigateur"],
    ["plain page", {}, "navigateur"],
  ])("%s", (_cas, fenetre, genre) => {
    const hote = detecterHote(fenetre as Record<string, unknown>);
    expect(hote.genre).toBe(genre);
    expect(hoteDisponible(hote)).toBe(genre !== "navigateur");
  });
});

describe("invoquer", () => {
  it("turns the bridge's rejection into an error carrying the host's text and its cause", async () => {
    const cause = new Error("Caractère base64 invalide");
    const hote = detecterHote(pont(async () => Promise.reject(cause)));
    if (hote.genre !== "bureau") throw new Error("bureau attendu");
    await expect(invoquer(hote.pont, "lire_source_appareil", {})).rejects.toMatchObject({
      name: "ErreurHote",
      message: "Caractère base64 invalide",
      commande: "lire_source_appareil",
      cause,
    });
  });
});

describe("serveurWifi", () => {
  it("in a plain browser: defaults, never an error", async () => {
    const serveur = serveurWifi({ genre: "navigateur" }, "http://192.168.1.20:47820");
    expect(await serveur.lireEtat()).toEqual(etatWifiParDefaut());
    expect(await serveur.demarrer("{}")).toEqual({
      ...etatWifiParDefaut(),
      url_base: "http://192.168.1.20:47820",
    });
    expect(await serveur.pousserSnapshot("{}")).toEqual({ ok: false, revision: 0 });
    expect(await serveur.tirerMutations()).toEqual({
      mutations: [],
      comptes_maj: [],
      invitations_maj: [],
      sessions: [],
      revision: 0,
    });
  });

  it("on the desktop: status read swallows errors, the others propagate", async () => {
    const invoke = vi.fn(async (nom: string) => {
      if (nom === "demarrer_serveur_wifi") return JSON.stringify({ ...etatWifiParDefaut(), actif: true });
      throw new Error("panne");
    });
    const serveur = serveurWifi({ genre: "bureau", pont: { invoke } });
    expect((await serveur.demarrer("{}")).actif).toBe(true);
    expect(invoke).toHaveBeenCalledWith("demarrer_serveur_wifi", { port: 47820, snapshotJson: "{}" });
    expect(await serveur.lireEtat()).toEqual(etatWifiParDefaut());
    await expect(serveur.tirerMutations()).rejects.toMatchObject({
      message: "panne",
      commande: "tirer_mutations_wifi",
    });
  });

  it("confirms stored changes on each outlet; a mobile shell without confirmation says it cannot", async () => {
    const invoke = vi.fn(async () => JSON.stringify({ ok: true, restantes: 2 }));
    expect(await serveurWifi({ genre: "bureau", pont: { invoke } }).confirmerMutations(["a", "b"])).toEqual({
      ok: true,
      restantes: 2,
    });
    expect(invoke).toHaveBeenCalledWith("confirmer_mutations_wifi", { opUuids: ["a", "b"] });
    const confirmWifiMutations = vi.fn(async () => ({ json: JSON.stringify({ ok: true, restantes: 0 }) }));
    const recent = serveurWifi({ genre: "mobile", plugin: { confirmWifiMutations } as never });
    expect(await recent.confirmerMutations(["a"])).toEqual({ ok: true, restantes: 0 });
    expect(confirmWifiMutations).toHaveBeenCalledWith({ opUuids: ["a"] });
    const ancien = serveurWifi({ genre: "mobile", plugin: {} as never });
    expect(await ancien.confirmerMutations(["a"])).toEqual({ ok: false, restantes: null });
    expect(await serveurWifi({ genre: "navigateur" }).confirmerMutations(["a"])).toEqual({
      ok: true,
      restantes: 0,
    });
    const enPanne = serveurWifi({ genre: "bureau", pont: { invoke: () => Promise.reject(new Error("x")) } });
    await expect(enPanne.confirmerMutations(["a"])).rejects.toBeInstanceOf(ErreurHote);
    await expect(enPanne.confirmerMutations(["a"])).rejects.toMatchObject({ message: "x" });
  });

  it("on the mobile shell: parses the json member", async () => {
    const json = JSON.stringify({ ok: true, revision: 7 });
    const plugin = { updateWifiSnapshot: vi.fn(async () => ({ json })) };
    const serveur = serveurWifi({ genre: "mobile", plugin: plugin as never });
    expect(await serveur.pousserSnapshot("{}")).toEqual({ ok: true, revision: 7 });
  });
});
