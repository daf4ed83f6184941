import { describe, expect, it } from "vitest";
import type { ApiCollaborateur, Corps } from "./api-collaborateur";
import {
  COMPTE_DIRECT,
  MESSAGES_CONNEXION,
  seConnecter,
  validerInvitation,
  type CompteConnu,
  type OutilsConnexion,
  type SaisieConnexion,
} from "./connexion-collaborateur";

/** The host's three entry routes, answered from a table; requests are recorded. */
function outils(reponses: { rejoindre?: Corps | Error; sel?: Corps | Error; connexion?: Corps | Error }) {
  const appels: [string, unknown][] = [];
  const repondre = async (nom: keyof typeof reponses, arg: unknown): Promise<Corps> => {
    appels.push([nom, arg]);
    const r = reponses[nom];
    if (r instanceof Error) throw r;
    return r ?? {};
  };
  const api: ApiCollaborateur = {
    rejoindre: (code) => repondre("rejoindre", code),
    sel: (id) => repondre("sel", id),
    connexion: (demande) => repondre("connexion", demande),
    snapshot: async () => ({ ok: false }),
    ecrire: async () => ({ statut: null, corps: null }),
    deconnexion: async () => {},
  };
  const o: OutilsConnexion = {
    api,
    hacher: async (secret, sel) => `h(${secret},${sel})`,
    nouveauSel: () => "sel-neuf",
    deviceLabel: "Téléphone / Tablette Android",
  };
  return { o, appels };
}

const saisie = (s: Partial<SaisieConnexion> = {}): SaisieConnexion => ({
  identifiant: " Fatou.N ",
  motDePasse: "initial-1",
  pin: "246810",
  nouveauMotDePasse: "",
  confirmationMotDePasse: "",
  nouveauPin: "",
  confirmationPin: "",
  ...s,
});

const PREMIER: CompteConnu = {
  identifiant: "fatou.n",
  nom: "Fatou Ndiaye",
  sel: "a1b2",
  aMotDePasse: true,
  premierAcces: true,
  codeInvite: "482913",
};

describe("invitation code", () => {
  const joint = {
    ok: true,
    identifiant: "fatou.n",
    nom_complet: "Fatou Ndiaye",
    sel_hex: "a1b2",
    a_mot_de_passe: true,
    premier_acces: true,
  };
  it.each([
    ["12345", {}, MESSAGES_CONNEXION.codeInvalide],
    [
      "482913",
      { ok: false, erreur: "Cette invitation a déjà été utilisée." },
      "Cette invitation a déjà été utilisée.",
    ],
    ["482913", { ok: true, identifiant: "fatou.n" }, MESSAGES_CONNEXION.codeRefuse],
    ["482913", new TypeError("Failed to fetch"), MESSAGES_CONNEXION.injoignable],
  ])("%s refused", async (code, reponse, erreur) => {
    expect(await validerInvitation(code, outils({ rejoindre: reponse }).o)).toEqual({ ok: false, erreur });
  });

  it("keeps the account the invitation names, with the messages of both cases", async () => {
    const { o, appels } = outils({ rejoindre: joint });
    expect(await validerInvitation(" 482913 ", o)).toEqual({
      ok: true,
      compte: PREMIER,
      message:
        "Invitation validée pour Fatou Ndiaye. Connectez-vous et personnalisez immédiatement votre mot de passe et votre PIN.",
    });
    expect(appels).toEqual([["rejoindre", "482913"]]);
    const r = await validerInvitation(
      "482913",
      outils({ rejoindre: { ...joint, premier_acces: false, nom_complet: "" } }).o,
    );
    expect(r.ok && r.message).toBe("Invitation validée pour fatou.n. Saisissez vos identifiants.");
  });
});

describe("sign-in", () => {
  it.each([
    ["empty identifier", saisie({ identifiant: "  " }), COMPTE_DIRECT, MESSAGES_CONNEXION.identifiantVide],
    ["short PIN", saisie({ pin: "2468" }), COMPTE_DIRECT, MESSAGES_CONNEXION.pinInvalide],
    [
      "no password typed",
      saisie({ motDePasse: "" }),
      { ...PREMIER, premierAcces: false },
      MESSAGES_CONNEXION.motDePasseVide,
    ],
    [
      "new password too short",
      saisie({ nouveauMotDePasse: "abc", nouveauPin: "135790" }),
      PREMIER,
      "Votre nouveau mot de passe personnel doit contenir au moins 6 caractères.",
    ],
    [
      "new password unconfirmed",
      saisie({ nouveauMotDePasse: "perso-22", confirmationMotDePasse: "perso-2", nouveauPin: "135790" }),
      PREMIER,
      "La confirmation du nouveau mot de passe ne correspond pas.",
    ],
    [
      "same password",
      saisie({ nouveauMotDePasse: "initial-1", confirmationMotDePasse: "initial-1", nouveauPin: "135790" }),
      PREMIER,
      "Choisissez un mot de passe différent du mot de passe initial.",
    ],
    [
      "new PIN unconfirmed",
      saisie({
        nouveauMotDePasse: "perso-22",
        confirmationMotDePasse: "perso-22",
        nouveauPin: "135790",
        confirmationPin: "135791",
      }),
      PREMIER,
      "La confirmation du nouveau PIN ne correspond pas.",
    ],
    [
      "same PIN",
      saisie({
        nouveauMotDePasse: "perso-22",
        confirmationMotDePasse: "perso-22",
        nouveauPin: "246810",
        confirmationPin: "246810",
      }),
      PREMIER,
      "Choisissez un PIN personnel différent du PIN initial.",
    ],
  ])("%s", async (_nom, s, connu, erreur) => {
    const { o, appels } = outils({});
    const r = await seConnecter(s, connu, o);
    expect(r.ok === false && r.erreur).toBe(erreur);
    expect(appels.filter(([n]) => n === "connexion")).toEqual([]);
  });

  it("looks the salt up, then stops to ask for the first-access choice", async () => {
    const { o, appels } = outils({
      sel: { ok: true, sel_hex: "a1b2", a_mot_de_passe: true, premier_acces: true },
    });
    const r = await seConnecter(saisie(), COMPTE_DIRECT, o);
    expect(r).toEqual({
      ok: false,
      erreur: MESSAGES_CONNEXION.premierAccesDetecte,
      compte: { ...COMPTE_DIRECT, sel: "a1b2", premierAcces: true },
    });
    expect(appels).toEqual([["sel", "fatou.n"]]);
    const inconnu = await seConnecter(
      saisie(),
      COMPTE_DIRECT,
      outils({ sel: { ok: false, erreur: "Identifiant collaborateur introuvable sur l'appareil maître." } })
        .o,
    );
    expect(inconnu.ok === false && inconnu.erreur).toBe(
      "Identifiant collaborateur introuvable sur l'appareil maître.",
    );
  });

  it("sends only hashes: the typed ones with the account's salt, the new ones with a fresh salt", async () => {
    const { o, appels } = outils({
      connexion: { ok: true, token: "t", compte: { id: "c" }, structure: { nomOrganisme: "Lac" } },
    });
    const r = await seConnecter(
      saisie({
        nouveauMotDePasse: "perso-22",
        confirmationMotDePasse: "perso-22",
        nouveauPin: "135790",
        confirmationPin: "135790",
      }),
      PREMIER,
      o,
    );
    expect(r).toEqual({ ok: true, token: "t", compte: { id: "c" }, structure: { nomOrganisme: "Lac" } });
    expect(appels).toEqual([
      [
        "connexion",
        {
          identifiant: "fatou.n",
          pin_hash_hex: "h(246810,a1b2)",
          mot_de_passe_hash_hex: "h(initial-1,a1b2)",
          code_invite: "482913",
          nouveau_sel_hex: "sel-neuf",
          nouveau_pin_hash_hex: "h(135790,sel-neuf)",
          nouveau_mdp_hash_hex: "h(perso-22,sel-neuf)",
          device_label: "Téléphone / Tablette Android",
        },
      ],
    ]);
  });

  it("signs in directly without a password or new credentials, and reports refusals", async () => {
    const connu = { ...COMPTE_DIRECT, sel: "ff", aMotDePasse: false };
    const { o, appels } = outils({ connexion: { ok: false, erreur: "Code PIN incorrect." } });
    const r = await seConnecter(saisie({ motDePasse: "" }), connu, o);
    expect(r).toEqual({ ok: false, erreur: "Code PIN incorrect.", compte: connu });
    expect(appels[0]?.[1]).toMatchObject({
      mot_de_passe_hash_hex: "",
      code_invite: "",
      nouveau_sel_hex: "",
      nouveau_pin_hash_hex: "",
      nouveau_mdp_hash_hex: "",
    });
    const sansJeton = await seConnecter(
      saisie({ motDePasse: "" }),
      connu,
      outils({ connexion: { ok: true } }).o,
    );
    expect(sansJeton.ok === false && sansJeton.erreur).toBe(MESSAGES_CONNEXION.connexionRefusee);
    const coupe = await seConnecter(
      saisie({ motDePasse: "" }),
      connu,
      outils({ connexion: new TypeError("x") }).o,
    );
    expect(coupe.ok === false && coupe.erreur).toBe(MESSAGES_CONNEXION.communication);
  });
});
