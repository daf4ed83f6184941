import "fake-indexeddb/auto";
import { beforeEach, describe, expect, it } from "vitest";
import { lireJournal, verifierJournal } from "../db/journal";
import { base, supprimerBase } from "../db/schema";
import { lireParametre, lireStore } from "../db/stores";
import { STRUCTURE_DEFAUT, changerPays, lireStructure } from "../settings/profil";
import { chargerStructure, enregistrerStructure } from "../settings/enregistrement";
import { lireIdentifiantsLan } from "./compte";
import { MESSAGES_DEVERROUILLAGE } from "./deverrouillage";
import { CLE_ESSAIS } from "./essais";
import {
  MESSAGES_ASSISTANT,
  enregistrerIdentifiantsLan,
  creerProprietaire,
  lireComptes,
  lireMarqueurSession,
  tenterDeverrouillage,
  verrouillerSession,
} from "./operations";
import type { StockageCles } from "../lib/stockage";
import { CLE_SESSION, RAISONS_VERROUILLAGE } from "./session";

class Stockage implements StockageCles {
  readonly m = new Map<string, string>();
  getItem = (c: string) => this.m.get(c) ?? null;
  setItem = (c: string, v: string) => void this.m.set(c, v);
  removeItem = (c: string) => void this.m.delete(c);
}

let session: Stockage;
beforeEach(async () => {
  await supprimerBase();
  session = new Stockage();
  // The operations read the page's own storages.
  Object.defineProperty(globalThis, "sessionStorage", { value: session, configurable: true });
  Object.defineProperty(globalThis, "localStorage", { value: new Stockage(), configurable: true });
});

const STRUCTURE = {
  ...changerPays(STRUCTURE_DEFAUT, "SN"),
  nomOrganisme: "Maternité Espoir",
  signataireNom: "Dr Awa",
};

describe("owner set-up", () => {
  it("stores one owner, the profile and one INITIALISATION entry, and opens the session", async () => {
    const r = await creerProprietaire("  Maman.Awa ", "123456", STRUCTURE);
    expect(r.ok).toBe(true);
    const comptes = await lireStore("comptes");
    expect(comptes).toHaveLength(1);
    const [c] = comptes;
    expect(c).toEqual({
      id: expect.stringMatching(/^[0-9a-f-]{36}$/),
      identifiant: "Maman.Awa",
      nom_affiche: "Maman.Awa",
      nom_complet: "Dr Awa",
      role: "proprietaire",
      sel_hex: expect.stringMatching(/^[0-9a-f]{32}$/),
      pin_hash_hex: expect.stringMatching(/^[0-9a-f]{64}$/),
      actif: true,
      cree_le: expect.stringMatching(/Z$/),
    });
    expect(c).not.toHaveProperty("mot_de_passe_hash_hex");
    expect(c).not.toHaveProperty("premier_acces");
    expect(await lireParametre("structure")).toEqual(STRUCTURE);
    const journal = await lireJournal();
    expect(journal.map((e) => [e.utilisateur, e.action, e.cible, e.details])).toEqual([
      ["Maman.Awa", "INITIALISATION", "appareil_maitre", "Maternité Espoir"],
    ]);
    expect(session.getItem(CLE_SESSION)).toBe(c?.id);
  });

  it.each([
    [" ", "123456", MESSAGES_ASSISTANT.identifiantVide],
    ["awa", "12345", MESSAGES_ASSISTANT.pinInvalide],
  ])("refuses %j / %j and stores nothing", async (id, pin, message) => {
    expect(await creerProprietaire(id, pin, STRUCTURE)).toEqual({ ok: false, message });
    expect(await lireStore("comptes")).toEqual([]);
    expect(await lireJournal()).toEqual([]);
  });

  it("names the owner after the identifier when the profile has no signatory", async () => {
    const r = await creerProprietaire("awa", "123456", STRUCTURE_DEFAUT);
    expect(r.ok && r.compte.nom_complet).toBe("awa");
  });

  it("never creates a second owner, even when two set-ups finish together", async () => {
    const resultats = await Promise.all([
      creerProprietaire("awa", "123456", STRUCTURE),
      creerProprietaire("ben", "654321", STRUCTURE),
    ]);
    expect(resultats.filter((r) => r.ok)).toHaveLength(1);
    expect(resultats.find((r) => !r.ok)).toEqual({ ok: false, message: MESSAGES_ASSISTANT.dejaInitialise });
    expect(await lireComptes()).toHaveLength(1);
    expect((await lireJournal()).length).toBe(1);
  });
});

describe("unlock and lock", () => {
  it("unlocks with the real hash, in any case, and keeps the wrong-PIN wait in local storage", async () => {
    const cree = await creerProprietaire("Maman.Awa", "123456", STRUCTURE);
    if (!cree.ok) throw new Error(cree.message);
    const comptes = await lireComptes();
    const local = new Stockage();

    expect(await tenterDeverrouillage(" MAMAN.AWA ", "123456", comptes, local)).toMatchObject({ ok: true });
    for (let i = 1; i <= 5; i++) {
      const r = await tenterDeverrouillage("maman.awa", "000000", comptes, local);
      expect(r).toMatchObject({ ok: false, message: MESSAGES_DEVERROUILLAGE.pinIncorrect });
    }
    expect(JSON.parse(local.getItem(CLE_ESSAIS) ?? "{}")[cree.compte.id].echecs).toBe(5);
    // A fresh read of the storage (a reload) still waits, even for the right PIN.
    const r = await tenterDeverrouillage("maman.awa", "123456", comptes, local);
    expect(r.ok).toBe(false);
    expect(r.ok || r.message).toMatch(/^Trop de codes PIN incorrects pour ce compte\. Patientez (30|29) s/);
  });

  it("locks by forgetting the marker and handing back the reason", async () => {
    const cree = await creerProprietaire("awa", "123456", STRUCTURE);
    expect(cree.ok && lireMarqueurSession()).toBe(cree.ok && cree.compte.id);
    expect(verrouillerSession(RAISONS_VERROUILLAGE.manuel)).toEqual({
      verrouille: true,
      raisonVerrouillage: "Session verrouillée manuellement.",
    });
    expect(lireMarqueurSession()).toBeNull();
  });

  it("stores a first access made on the LAN onto the account, and nothing for other accounts", async () => {
    const cree = await creerProprietaire("awa", "123456", STRUCTURE);
    if (!cree.ok) throw new Error(cree.message);
    await base().comptes.put({
      ...cree.compte,
      id: "c1",
      identifiant: "sage",
      role: "operateur",
      premier_acces: true,
    });
    const maj = lireIdentifiantsLan([
      {
        id: "c1",
        sel_hex: "s",
        pin_hash_hex: "p",
        mot_de_passe_hash_hex: "m",
        premier_acces: false,
        role: "lecteur",
      },
      {
        id: cree.compte.id,
        sel_hex: "s",
        pin_hash_hex: "p",
        mot_de_passe_hash_hex: "m",
        premier_acces: false,
      },
      { id: "absent", sel_hex: "s", pin_hash_hex: "p", mot_de_passe_hash_hex: "m", premier_acces: false },
    ]);
    expect(await enregistrerIdentifiantsLan(maj)).toBe(1);
    expect(await enregistrerIdentifiantsLan(new Map())).toBe(0);
    // Stored in key order, and the owner's key is a random UUID: find each account by name.
    const comptes = await lireComptes();
    const awa = comptes.find((c) => c.identifiant === "awa");
    const sage = comptes.find((c) => c.identifiant === "sage");
    expect(awa).toEqual(cree.compte);
    expect(sage).toMatchObject({
      identifiant: "sage",
      role: "operateur",
      sel_hex: "s",
      pin_hash_hex: "p",
      premier_acces: false,
    });
  });
});

describe("profile storage", () => {
  it("saves the whole profile with a MAJ_PARAMETRES entry and reads it back over the defaults", async () => {
    expect(await chargerStructure()).toEqual(STRUCTURE_DEFAUT);
    await enregistrerStructure(STRUCTURE, "awa");
    await enregistrerStructure({ ...STRUCTURE, nomOrganisme: "" }, "");
    expect(await chargerStructure()).toEqual(lireStructure({ ...STRUCTURE, nomOrganisme: "" }));
    const journal = await lireJournal();
    expect(journal.map((e) => [e.utilisateur, e.action, e.cible, e.details])).toEqual([
      ["awa", "MAJ_PARAMETRES", "structure", "Maternité Espoir"],
      ["proprietaire", "MAJ_PARAMETRES", "structure", ""],
    ]);
    expect((await verifierJournal()).intact).toBe(true);
  });
});
