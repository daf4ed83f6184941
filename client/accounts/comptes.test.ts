import { afterEach, describe, expect, it, vi } from "vitest";
import { filtrerPin, lireCompte, type Compte } from "./compte";
import { MESSAGES_DEVERROUILLAGE as M, identifiantInitial, verifierDeverrouillage } from "./deverrouillage";
import {
  DELAI_MAX_MS,
  apresEchec,
  attenteRestante,
  delaiApresEchecs,
  dureeLisible,
  lireEssais,
  messageAttente,
  type EssaisParCompte,
} from "./essais";
import { verifierPremierAcces } from "./premier-acces";
import { genererSelHex, hacherSecret, pbkdf2Hex } from "./secret";
import { RAISONS_VERROUILLAGE, entreeDemarrage, texteExpiration } from "./session";
import { VeilleInactivite, type CauseExpiration } from "./veille";

const SEL = "000102030405060708090a0b0c0d0e0f";

describe("credential hash", () => {
  it("matches the published PBKDF2-HMAC-SHA-256 vectors", async () => {
    const sel = new TextEncoder().encode("salt");
    expect(await pbkdf2Hex("password", sel, 1, 32)).toBe(
      "120fb6cffcf8b32c43e7225256c4f837a86548c92ccc35480805987cb70be17b",
    );
    expect(await pbkdf2Hex("password", sel, 4096, 32)).toBe(
      "c5e478d59288c841aa530db6845c4c8d962893a001ce4e11a4963873aa98134a",
    );
  });

  it("hashes a PIN with 600 000 iterations over the hex-decoded salt, the same every time", async () => {
    // Reference computed with OpenSSL's PBKDF2 (node:crypto pbkdf2Sync), an independent implementation.
    const attendu = "93922e39f17be3ac82ee49e41b689b2f825ffcb9b18c64406350c92b4fa3c59c";
    expect(await hacherSecret("123456", SEL)).toBe(attendu);
    expect(await hacherSecret("123456", SEL.toUpperCase())).toBe(attendu);
  });

  it("gives the same PIN different hashes under different salts and keeps secrets as typed", async () => {
    const [a, b] = [genererSelHex(), genererSelHex()];
    expect(a).toMatch(/^[0-9a-f]{32}$/);
    expect(genererSelHex(4)).toMatch(/^[0-9a-f]{8}$/);
    expect(a).not.toBe(b);
    const hashes = await Promise.all([
      hacherSecret("123456", a),
      hacherSecret("123456", b),
      hacherSecret(" secret", a),
      hacherSecret("secret", a),
    ]);
    expect(new Set(hashes).size).toBe(4);
    for (const h of hashes) expect(h).toMatch(/^[0-9a-f]{64}$/);
  });

  it("refuses a salt that is not hex", async () => {
    await expect(hacherSecret("123456", "xyz")).rejects.toThrow("Sel de compte illisible.");
  });
});

it.each([
  ["12a3b4", "1234"],
  ["1234567", "123456"],
  ["٣١٢", ""],
  [" 98 76 54 ", "987654"],
  ["12 34 56", "123456"],
  ["*482913*", "482913"],
  ["Code : 482-913 (15 min)", "482913"],
])("a PIN field typed %j keeps %j", (saisie, garde) => expect(filtrerPin(saisie)).toBe(garde));

const compte = (p: Partial<Compte>): Compte => ({
  id: "id-" + (p.identifiant ?? "x"),
  identifiant: "x",
  nom_affiche: "x",
  nom_complet: "x",
  role: "operateur",
  sel_hex: SEL,
  pin_hash_hex: "hash-of-123456",
  actif: true,
  cree_le: "2026-01-01T00:00:00.000Z",
  ...p,
});

const PROPRIO = compte({ identifiant: "Maman.Awa", role: "proprietaire" });
const REVOQUE = compte({ identifiant: "sage", actif: false });
const COMPTES = [PROPRIO, REVOQUE];
const hacherFactice = vi.fn(async (pin: string) => `hash-of-${pin}`);

describe("unlock checks", () => {
  afterEach(() => hacherFactice.mockClear());

  const essayer = (saisieCompte: string, pin: string, essais: EssaisParCompte = {}, maintenant = 0) =>
    verifierDeverrouillage({
      saisieCompte,
      pin,
      comptes: COMPTES,
      essais,
      maintenant,
      hacher: hacherFactice,
    });

  it.each([
    ["  ", "123456", M.identifiantVide, false],
    ["Maman.Awa", "12345", M.pinInvalide, false],
    ["Maman.Awa", "12345a", M.pinInvalide, false],
    ["inconnu", "123456", M.introuvable, false],
    ["SAGE", "123456", M.revoque, false],
    ["sage", "000000", M.revoque, false],
  ])("%j with %j is refused with %j before any hashing", async (saisie, pin, message, viderPin) => {
    expect(await essayer(saisie, pin)).toEqual({ ok: false, message, viderPin, essais: {} });
    expect(hacherFactice).not.toHaveBeenCalled();
  });

  it("accepts the owner's identifier in any case and with spaces around", async () => {
    const r = await essayer("  maman.awa ", "123456");
    expect(r).toEqual({ ok: true, compte: PROPRIO, essais: {} });
    expect(hacherFactice).toHaveBeenCalledWith("123456", SEL);
  });

  it("counts a wrong PIN, empties the field and clears the count on the right PIN", async () => {
    const faux = await essayer("maman.awa", "654321", {}, 1000);
    expect(faux).toEqual({
      ok: false,
      message: M.pinIncorrect,
      viderPin: true,
      essais: { [PROPRIO.id]: { echecs: 1, bloqueJusqua: 1000 } },
    });
    const bon = await essayer("maman.awa", "123456", {
      ...faux.essais,
      autre: { echecs: 2, bloqueJusqua: 0 },
    });
    expect(bon.ok && bon.essais).toEqual({ autre: { echecs: 2, bloqueJusqua: 0 } });
  });

  it("makes the sixth attempt wait after five wrong PINs, without hashing, then lets it through", async () => {
    let essais: EssaisParCompte = {};
    for (let i = 0; i < 5; i++) essais = (await essayer("maman.awa", "000000", essais, 10_000)).essais;
    expect(essais[PROPRIO.id]).toEqual({ echecs: 5, bloqueJusqua: 40_000 });
    hacherFactice.mockClear();
    const bloque = await essayer("maman.awa", "123456", essais, 39_001);
    expect(bloque).toEqual({ ok: false, message: messageAttente(999), viderPin: true, essais });
    expect(bloque.ok || bloque.message).toBe(
      "Trop de codes PIN incorrects pour ce compte. Patientez 1 s avant un nouvel essai.",
    );
    expect(hacherFactice).not.toHaveBeenCalled();
    // The wait belongs to the account: another one is checked at once.
    expect((await essayer("sage", "123456", essais, 39_001)).ok).toBe(false);
    expect((await essayer("maman.awa", "123456", essais, 40_000)).ok).toBe(true);
  });
});

describe("wrong-PIN delay", () => {
  it.each([
    [0, 0],
    [4, 0],
    [5, 30_000],
    [6, 60_000],
    [7, 120_000],
    [9, 480_000],
    [10, DELAI_MAX_MS],
    [500, DELAI_MAX_MS],
  ])("after %i wrong PINs the next attempt waits %i ms", (echecs, delai) => {
    expect(delaiApresEchecs(echecs)).toBe(delai);
  });

  it("counts down and never waits longer than the rule when the clock goes back", () => {
    const e = apresEchec({ echecs: 5, bloqueJusqua: 0 }, 100_000);
    expect(e).toEqual({ echecs: 6, bloqueJusqua: 160_000 });
    expect(attenteRestante(e, 130_000)).toBe(30_000);
    expect(attenteRestante(e, 160_000)).toBe(0);
    expect(attenteRestante(e, -1e12)).toBe(60_000);
    expect(attenteRestante(undefined, 0)).toBe(0);
  });

  it.each([
    [999, "1 s"],
    [30_000, "30 s"],
    [60_000, "1 min"],
    [150_001, "2 min 31 s"],
  ])("%i ms reads %s", (ms, texte) => expect(dureeLisible(ms)).toBe(texte));

  it.each([
    [null, {}],
    ["{", {}],
    ["[]", {}],
    [
      '{"a":{"echecs":3,"bloqueJusqua":5},"b":{"echecs":"3"},"c":null,"d":{"echecs":0,"bloqueJusqua":1}}',
      { a: { echecs: 3, bloqueJusqua: 5 } },
    ],
  ])("stored %j reads as %j", (texte, attendu) => expect(lireEssais(texte)).toEqual(attendu));
});

describe("start-up entry", () => {
  const A = compte({ id: "a", identifiant: "a" });
  const B = compte({ id: "b", identifiant: "b", actif: false });
  const C = compte({ id: "c", identifiant: "c" });
  const verrouille = { etat: "verrouille", compte: A, raison: RAISONS_VERROUILLAGE.demarrage };
  it.each([
    [[], "a", { etat: "assistant" }],
    [[A, B, C], "c", { etat: "deverrouille", compte: C }],
    [[A, B, C], null, verrouille],
    [[A, B, C], "b", verrouille],
    [[A, B, C], "disparu", verrouille],
  ])("accounts %#: marker %j", (comptes, marqueur, attendu) => {
    expect(entreeDemarrage(comptes as Compte[], marqueur)).toEqual(attendu);
  });
});

describe("lock screen's first account", () => {
  const B = compte({ id: "b", identifiant: "b", actif: false });
  const P = compte({ id: "zz-owner", identifiant: "Proprio", role: "proprietaire" });
  const C = compte({ id: "aa-collab", identifiant: "collab" });
  it.each([
    // Accounts come in key order: a collaborator with a lower random id comes before the owner.
    [[C, P], "zz-owner", "Proprio"],
    [[C, P], "aa-collab", "collab"],
    [[C, P], null, "collab"],
    [[B, C, P], undefined, "collab"],
    [[B, C, P], "b", "collab"],
    [[B], "disparu", "b"],
    [[], "x", ""],
  ])("accounts %#, locked session %j → %j", (comptes, idSession, attendu) => {
    expect(identifiantInitial(comptes as Compte[], idSession)).toBe(attendu);
  });
});

describe("account reader", () => {
  it("fills what is missing and refuses what cannot be an account", () => {
    expect(lireCompte({ id: "1", identifiant: "awa", actif: "oui", role: 3 })).toEqual({
      id: "1",
      identifiant: "awa",
      nom_affiche: "awa",
      nom_complet: "awa",
      role: "",
      sel_hex: "",
      pin_hash_hex: "",
      actif: false,
      cree_le: "",
    });
    for (const o of [null, "x", { id: "1" }, { identifiant: "a" }]) expect(lireCompte(o)).toBeNull();
  });
});

describe("first access rules", () => {
  const bon = {
    motDePasseInitial: "initial1",
    pinInitial: "111111",
    nouveauMotDePasse: "perso-2026",
    confirmationMotDePasse: "perso-2026",
    nouveauPin: "246810",
    confirmationPin: "246810",
    aUnMotDePasse: true,
  };
  it.each([
    [{}, null],
    [
      { nouveauMotDePasse: "abcde", confirmationMotDePasse: "x" },
      "Votre nouveau mot de passe personnel doit contenir au moins 6 caractères.",
    ],
    [{ confirmationMotDePasse: "perso-2027" }, "La confirmation du nouveau mot de passe ne correspond pas."],
    [
      { nouveauMotDePasse: "initial1", confirmationMotDePasse: "initial1" },
      "Choisissez un mot de passe différent du mot de passe initial.",
    ],
    [{ nouveauMotDePasse: "initial1", confirmationMotDePasse: "initial1", aUnMotDePasse: false }, null],
    [
      { nouveauPin: "24681", confirmationPin: "x" },
      "Votre nouveau PIN personnel doit comporter exactement 6 chiffres.",
    ],
    [{ confirmationPin: "246811" }, "La confirmation du nouveau PIN ne correspond pas."],
    [
      { nouveauPin: "111111", confirmationPin: "111111" },
      "Choisissez un PIN personnel différent du PIN initial.",
    ],
    [{ nouveauMotDePasse: "😀😀😀", confirmationMotDePasse: "😀😀😀" }, null],
  ])("%j gives %j", (changement, message) => {
    expect(verifierPremierAcces({ ...bon, ...changement })).toBe(message);
  });
});

describe("idle watcher", () => {
  afterEach(() => vi.useRealTimers());

  function veille(seuilMs = 900_000) {
    vi.useFakeTimers({ now: 0 });
    const causes: CauseExpiration[] = [];
    const v = new VeilleInactivite({ seuilMs, surExpiration: (c) => causes.push(c) });
    return { v, causes };
  }
  const MIN = 60_000;

  it("locks within 15 s once 15 minutes pass without input, and only once", () => {
    const { v, causes } = veille();
    v.demarrer();
    vi.advanceTimersByTime(14 * MIN);
    v.activite();
    vi.advanceTimersByTime(15 * MIN - 1);
    expect(causes).toEqual([]);
    vi.advanceTimersByTime(15_000);
    expect(causes).toEqual(["inactivite"]);
    expect(v.active).toBe(false);
    vi.advanceTimersByTime(60 * MIN);
    expect(causes).toEqual(["inactivite"]);
  });

  it("uses the collaborator threshold of 5 minutes", () => {
    const { v, causes } = veille(300_000);
    v.demarrer();
    vi.advanceTimersByTime(285_000);
    expect(causes).toEqual([]);
    vi.advanceTimersByTime(15_000);
    expect(causes).toEqual(["inactivite"]);
  });

  // Timers of a hidden page may be suspended: only the clock moves, no check runs meanwhile.
  it.each([
    [14 * MIN, []],
    [15 * MIN, ["arrierePlan"]],
  ])("a page hidden for %i ms with suspended timers gives %j when shown", (duree, attendu) => {
    const { v, causes } = veille();
    v.demarrer();
    v.pageMasquee();
    vi.setSystemTime(duree);
    v.pageVisible();
    expect(causes).toEqual(attendu);
  });

  it("clears a short hidden spell so a later showing does not count it", () => {
    const { v, causes } = veille();
    v.demarrer();
    v.pageMasquee();
    vi.setSystemTime(14 * MIN);
    v.pageVisible();
    v.activite();
    vi.setSystemTime(20 * MIN);
    v.pageVisible();
    expect(causes).toEqual([]);
  });

  it("counts from the opening of the session, not from an earlier long screen", () => {
    const { v, causes } = veille();
    vi.setSystemTime(40 * MIN);
    v.demarrer();
    vi.advanceTimersByTime(15_000);
    expect(causes).toEqual([]);
    v.arreter();
    vi.advanceTimersByTime(60 * MIN);
    expect(causes).toEqual([]);
  });
});

describe("expiry texts", () => {
  it.each([
    ["inactivite", false, "Verrouillage automatique après 15 minutes d'inactivité."],
    ["arrierePlan", false, "Verrouillage automatique après 15 minutes en arrière-plan."],
    ["inactivite", true, "Session Wi-Fi expirée après 5 minutes d'inactivité."],
    ["arrierePlan", true, "Session Wi-Fi fermée après 5 minutes d'inactivité."],
  ] as const)("%s on a collaborator device %s reads %j", (cause, collaborateur, texte) => {
    expect(texteExpiration(cause, collaborateur)).toBe(texte);
  });
});
