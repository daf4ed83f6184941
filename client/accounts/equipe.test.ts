import "fake-indexeddb/auto";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { lireJournal, verifierJournal } from "../db/journal";
import { base, supprimerBase } from "../db/schema";
import type { Compte } from "./compte";
import {
  MESSAGES_EQUIPE as M,
  basculerAcces,
  creerCollaborateur,
  inviterCollaborateur,
  lireInvitationsStockees,
  remplacerInvitations,
  validerCodeInvitation,
  type SaisieCollaborateur,
} from "./equipe";
import { RAISONS_INVITATION } from "./invitations";
import { lireComptes } from "./operations";
import { hacherSecret } from "./secret";

const T0 = Date.UTC(2026, 11, 13, 9, 30, 0, 0);
const BASE = "http://192.168.1.10:47820/";
const PROPRIETAIRE: Compte = {
  id: "p-1",
  identifiant: "maman.awa",
  nom_affiche: "maman.awa",
  nom_complet: "Dr Awa",
  role: "proprietaire",
  sel_hex: "00",
  pin_hash_hex: "00",
  actif: true,
  cree_le: "2026-01-01T00:00:00.000Z",
};
const SAISIE: SaisieCollaborateur = {
  nomComplet: "  Fatou Ndiaye ",
  identifiant: " Fatou.N ",
  motDePasse: " mot de passe ",
  pin: "246810",
  role: "gestionnaire",
  telephone: " +242 06 555 ",
};

beforeEach(async () => {
  await supprimerBase();
  await base().comptes.add({ ...PROPRIETAIRE });
  vi.useFakeTimers({ toFake: ["Date"] });
  vi.setSystemTime(T0);
});
afterEach(() => vi.useRealTimers());

async function creer(saisie: Partial<SaisieCollaborateur> = {}) {
  const r = await creerCollaborateur({ ...SAISIE, ...saisie }, await lireComptes(), BASE, "maman.awa");
  if (!r.ok) throw new Error(r.message);
  return r;
}

describe("creating a collaborator", () => {
  it("stores the account with one salt for both secrets, its invitation and the journal entry", async () => {
    const r = await creer();
    expect(r.message).toBe(
      `Collaborateur créé (premier accès protégé). Invitation ${r.invitation.code} valable 15 minutes prête.`,
    );
    const stocke = (await lireComptes()).find((c) => c.identifiant === "fatou.n");
    expect(stocke).toMatchObject({
      identifiant: "fatou.n",
      nom_affiche: "fatou.n",
      nom_complet: "Fatou Ndiaye",
      role: "gestionnaire",
      actif: true,
      premier_acces: true,
      telephone_whatsapp: "+242 06 555",
      cree_le: "2026-12-13T09:30:00.000Z",
    });
    // The password is hashed exactly as typed, spaces included, with the PIN's salt.
    expect(stocke?.pin_hash_hex).toBe(await hacherSecret("246810", stocke?.sel_hex ?? ""));
    expect(stocke?.mot_de_passe_hash_hex).toBe(await hacherSecret(" mot de passe ", stocke?.sel_hex ?? ""));
    expect(JSON.stringify(await base().comptes.toArray())).not.toContain("246810");

    expect(await lireInvitationsStockees()).toEqual([r.invitation]);
    expect(r.invitation).toMatchObject({
      collaborateur_id: stocke?.id,
      identifiant: "fatou.n",
      telephone_whatsapp: "+242 06 555",
      lien_local: `http://192.168.1.10:47820/rejoindre-equipe?invite=${r.invitation.code}`,
      statut: "active",
    });
    const journal = await lireJournal();
    expect(journal.map((e) => [e.utilisateur, e.action, e.cible, e.details])).toEqual([
      ["maman.awa", "AJOUT_COLLABORATEUR", "fatou.n", "gestionnaire"],
    ]);
  });

  it.each([
    [{ nomComplet: "  " }, M.formulaireIncomplet],
    [{ identifiant: " " }, M.formulaireIncomplet],
    [{ motDePasse: "12345" }, M.formulaireIncomplet],
    [{ pin: "12345" }, M.formulaireIncomplet],
    [{ pin: "12345a" }, M.formulaireIncomplet],
    [{ identifiant: "MAMAN.Awa" }, M.identifiantExistant],
  ])("refuses %j and stores nothing", async (champ, message) => {
    const r = await creerCollaborateur({ ...SAISIE, ...champ }, await lireComptes(), BASE, "maman.awa");
    expect(r).toEqual({ ok: false, message });
    expect(await base().comptes.count()).toBe(1);
    expect(await lireInvitationsStockees()).toEqual([]);
    expect(await lireJournal()).toEqual([]);
  });

  it("refuses a twin created elsewhere after the screen read its list", async () => {
    const ecranPerime = await lireComptes();
    await creer();
    const r = await creerCollaborateur({ ...SAISIE, identifiant: "FATOU.n" }, ecranPerime, BASE, "x");
    expect(r).toEqual({ ok: false, message: M.identifiantExistant });
    expect(await base().comptes.count()).toBe(2);
  });

  it("never creates an owner, whatever role is asked for", async () => {
    const r = await creer({ role: "proprietaire" });
    expect(r.compte.role).toBe("operateur");
  });
});

describe("invitations of an existing collaborator", () => {
  it("adds a fresh one in front and keeps the older ones, without a journal entry", async () => {
    const { compte, invitation: premiere } = await creer();
    vi.setSystemTime(T0 + 60_000);
    const r = await inviterCollaborateur(compte, "http://localhost:5173");
    if (!r.ok) throw new Error(r.message);
    expect(r.message).toBe(
      `Nouvelle invitation 15 minutes générée pour Fatou Ndiaye : code ${r.invitation.code}.`,
    );
    expect(await lireInvitationsStockees()).toEqual([r.invitation, premiere]);
    expect(r.invitation.lien_local).toMatch(/^http:\/\/localhost:5173\/rejoindre-equipe\?invite=\d{6}$/);
    expect((await lireJournal()).length).toBe(1);
    expect(await inviterCollaborateur(PROPRIETAIRE, BASE)).toEqual({
      ok: false,
      message: M.proprietaireIntouchable,
    });
  });

  it("keeps at most 30 stored invitations", async () => {
    const { compte } = await creer();
    for (let i = 0; i < 30; i++) await inviterCollaborateur(compte, BASE);
    expect(await lireInvitationsStockees()).toHaveLength(30);
  });
});

describe("revoking and reactivating", () => {
  it("alternates, journals each change and never touches the owner", async () => {
    const { compte } = await creer();
    const revoque = await basculerAcces(compte.id, "maman.awa");
    expect(revoque).toMatchObject({ ok: true, message: "Accès de fatou.n révoqué immédiatement." });
    expect((await lireComptes()).find((c) => c.id === compte.id)?.actif).toBe(false);
    expect(await inviterCollaborateur({ ...compte, actif: false }, BASE)).toEqual({
      ok: false,
      message: M.compteRevoque,
    });
    const reactive = await basculerAcces(compte.id, "maman.awa");
    expect(reactive).toMatchObject({ ok: true, message: "Compte fatou.n réactivé." });
    const apres = (await lireComptes()).find((c) => c.id === compte.id);
    // Credentials are kept as they were.
    expect(apres).toEqual({ ...compte, actif: true });

    expect(await basculerAcces(PROPRIETAIRE.id, "maman.awa")).toEqual({
      ok: false,
      message: M.proprietaireIntouchable,
    });
    expect(await basculerAcces("inconnu", "maman.awa")).toEqual({ ok: false, message: M.compteInconnu });
    const journal = await lireJournal();
    expect(journal.map((e) => [e.action, e.cible, e.details])).toEqual([
      ["AJOUT_COLLABORATEUR", "fatou.n", "gestionnaire"],
      ["REVOCATION_COLLAB", "fatou.n", "gestionnaire"],
      ["REACTIVATION_COLLAB", "fatou.n", "gestionnaire"],
    ]);
    expect(await verifierJournal()).toEqual({ intact: true, total: 3 });
  });
});

describe("validating a code by hand", () => {
  it("accepts it at exactly 15 minutes and marks every copy of the code used", async () => {
    const { invitation, compte } = await creer();
    const autre = await inviterCollaborateur(compte, BASE);
    if (!autre.ok) throw new Error(autre.message);
    // A LAN cycle may bring the same code twice (reserved on the host, kept here).
    await remplacerInvitations([
      { ...invitation, statut: "reservee" },
      autre.invitation,
      { ...invitation, cree_le: "ancienne" },
    ]);
    vi.setSystemTime(T0 + 900_000);
    const r = await validerCodeInvitation(` ${invitation.code} `);
    expect(r).toMatchObject({
      ok: true,
      message: `Invitation ${invitation.code} vérifiée et validée pour Fatou Ndiaye (fatou.n). Ce collaborateur peut se connecter.`,
    });
    const statuts = (await lireInvitationsStockees()).map((i) => [i.code === invitation.code, i.statut]);
    expect(statuts).toEqual([
      [true, "consommee"],
      [false, "active"],
      [true, "consommee"],
    ]);
    expect((await lireJournal()).at(-1)).toMatchObject({
      utilisateur: "fatou.n",
      action: "INVITATION_VALIDEE",
      cible: invitation.code,
      details: "15min_ok",
    });
    expect(await validerCodeInvitation(invitation.code)).toEqual({
      ok: false,
      message: RAISONS_INVITATION.consommee,
    });
  });

  it.each([
    ["12345", 0, M.codeInvalide],
    ["12a456", 0, M.codeInvalide],
    ["autre", 0, M.codeInconnu],
    ["meme", 900_001, RAISONS_INVITATION.expiree],
  ])("refuses %s at +%i ms and stores nothing", async (genre, decalage, message) => {
    const { invitation } = await creer();
    const avant = await lireInvitationsStockees();
    const code =
      genre === "meme"
        ? invitation.code
        : genre === "autre"
          ? invitation.code === "999999"
            ? "999998"
            : "999999"
          : genre;
    vi.setSystemTime(T0 + decalage);
    expect(await validerCodeInvitation(code)).toEqual({ ok: false, message });
    expect(await lireInvitationsStockees()).toEqual(avant);
    expect((await lireJournal()).length).toBe(1);
  });
});
