import { describe, expect, it } from "vitest";
import {
  MAX_INVITATIONS,
  RAISONS_INVITATION as R,
  ajouterInvitation,
  creerInvitation,
  genererCodeInvitation,
  heureLocale,
  lienInvitation,
  lireInvitations,
  messageInvitation,
  verifierInvitation,
  type Invitation,
  segmentsWhatsApp,
} from "./invitations";

const T0 = Date.UTC(2026, 11, 13, 9, 30, 0, 0);
const AWA = { id: "c-1", identifiant: "awa", nom_complet: "Awa Diallo", telephone_whatsapp: "+242 06 12" };

describe("invitation code", () => {
  it.each([
    [0, "000000"],
    [42, "000042"],
    [99_999, "099999"],
    [1_000_000, "000000"],
    [2 ** 32 - 1, "967295"],
    [123_456_789, "456789"],
  ])("random %i gives %s", (aleatoire, code) => {
    expect(genererCodeInvitation(() => aleatoire)).toBe(code);
  });

  it("draws six digits from the platform generator", () => {
    expect(genererCodeInvitation()).toMatch(/^\d{6}$/);
  });
});

describe("invitation", () => {
  it("lives 15 minutes from now and links to the join page without doubled slashes", () => {
    const inv = creerInvitation(AWA, "http://192.168.1.10:47820//", T0, "004217");
    expect(inv).toEqual({
      code: "004217",
      collaborateur_id: "c-1",
      identifiant: "awa",
      nom_complet: "Awa Diallo",
      telephone_whatsapp: "+242 06 12",
      lien_local: "http://192.168.1.10:47820/rejoindre-equipe?invite=004217",
      cree_le: "2026-12-13T09:30:00.000Z",
      expire_le: "2026-12-13T09:45:00.000Z",
      expire_le_ms: T0 + 900_000,
      statut: "active",
    });
    expect(creerInvitation({ ...AWA, telephone_whatsapp: undefined }, "", T0).telephone_whatsapp).toBe("");
    expect(lienInvitation("http://localhost:5173", "123456")).toBe(
      "http://localhost:5173/rejoindre-equipe?invite=123456",
    );
  });

  const inv = (statut: string): Invitation => ({ ...creerInvitation(AWA, "http://h", T0, "123456"), statut });
  it.each([
    ["active", " 123456 ", 0, null],
    ["active", "123456", 900_000, null],
    ["active", "123456", 900_001, R.expiree],
    ["reservee", "123456", 60_000, null],
    ["expiree", "123456", 60_000, null],
    ["expiree", "123456", 900_001, R.expiree],
    ["active", "123457", 0, R.incorrecte],
    ["active", "123457", 900_001, R.expiree],
    ["consommee", "123456", 10 * 900_000, R.consommee],
    ["consommee", "000000", 0, R.consommee],
    ["annulee", "123456", 0, R.annulee],
  ])("%s, code %j, %i ms after creation: %s", (statut, code, maintenant, raison) => {
    const attendu = raison === null ? { valide: true } : { valide: false, raison };
    expect(verifierInvitation(inv(statut), code, T0 + maintenant)).toEqual(attendu);
  });

  it("refuses an invitation whose expiry cannot be read", () => {
    const cassee = { ...inv("active"), expire_le_ms: Number.NaN, expire_le: "?" };
    expect(verifierInvitation(cassee, "123456", T0)).toEqual({ valide: false, raison: R.expiree });
  });

  it("keeps the newest 30: the 31st pushes the oldest out", () => {
    let liste: Invitation[] = [];
    for (let i = 0; i < 31; i++) {
      liste = ajouterInvitation(liste, creerInvitation(AWA, "http://h", T0 + i, String(i).padStart(6, "0")));
    }
    expect(liste).toHaveLength(MAX_INVITATIONS);
    expect(liste[0]?.code).toBe("000030");
    expect(liste.at(-1)?.code).toBe("000001");
  });

  it("reads a stored list forgivingly", () => {
    const lues = lireInvitations([
      { code: "111111", expire_le: "2026-12-13T09:45:00.000Z", statut: "reservee" },
      { identifiant: "sans-code" },
      null,
      "texte",
    ]);
    expect(lues).toHaveLength(1);
    expect(lues[0]).toMatchObject({
      code: "111111",
      expire_le_ms: T0 + 900_000,
      statut: "reservee",
      lien_local: "",
    });
    expect(lireInvitations("pas une liste")).toEqual([]);
  });
});

describe("WhatsApp message", () => {
  const invitation = creerInvitation(AWA, "http://192.168.1.10:47820", T0, "004217");
  const heure = heureLocale(T0 + 900_000);

  it("is eighteen lines with the link, code, local expiry time and owner", () => {
    const lignes = messageInvitation("MAVEKO Ovelune Pro", invitation, "Maternité-5G", "Dr Awa Mbemba").split(
      "\n",
    );
    expect(lignes).toEqual([
      "*MAVEKO | Invitation à rejoindre l'équipe*",
      "",
      "Bonjour *Awa Diallo*,",
      "",
      "Votre accès collaborateur à *MAVEKO Ovelune Pro* est prêt.",
      "",
      "*1. Rejoignez le Wi-Fi de l'équipe*",
      "Connectez votre appareil à Maternité-5G. L'appareil maître doit être allumé et le partage local actif.",
      "",
      "*2. Ouvrez votre invitation*",
      "http://192.168.1.10:47820/rejoindre-equipe?invite=004217",
      "Code d'invitation : *004217*",
      `Valable jusqu'à *${heure}*, soit 15 minutes après sa génération.`,
      "",
      "*3. Connectez-vous à votre compte*",
      "Sur « Rejoindre l'équipe », saisissez le code d'invitation. Sur « Connexion collaborateur », utilisez votre identifiant *awa*, votre mot de passe et votre PIN personnel à six chiffres.",
      "",
      "Si votre invitation a expiré, demandez-en une nouvelle à Dr Awa Mbemba.",
    ]);
    expect(heure).toMatch(/^\d\d:\d\d$/);
  });

  it("names the team network when the Wi-Fi name is empty", () => {
    const texte = messageInvitation("X", invitation, "  ", "Y");
    expect(texte.split("\n")[7]).toBe(
      "Connectez votre appareil à le réseau Wi-Fi de l'équipe. L'appareil maître doit être allumé et le partage local actif.",
    );
    expect(texte.endsWith("\n")).toBe(false);
  });

  it("writes the expiry in two-digit local hours and minutes", () => {
    const d = new Date(2026, 0, 5, 7, 3, 59);
    expect(heureLocale(d.getTime())).toBe("07:03");
  });
});

describe("WhatsApp emphasis on screen", () => {
  const g = (texte: string) => ({ texte, gras: true });
  const n = (texte: string) => ({ texte, gras: false });
  it.each([
    ["*MAVEKO | Invitation*", [g("MAVEKO | Invitation")]],
    [
      "Bonjour *Awa Diallo*,\n\nCode : *048213*",
      [n("Bonjour "), g("Awa Diallo"), n(",\n\nCode : "), g("048213")],
    ],
    ["a * b * c", [n("a * b * c")]],
    ["**", [n("**")]],
    ["*début\nfin*", [n("*début\nfin*")]],
    ["5 * 3 = *15*", [n("5 * 3 = "), g("15")]],
    ["", []],
  ])("%j reads as %j", (texte, attendu) => expect(segmentsWhatsApp(texte)).toEqual(attendu));

  it("keeps every character of the invitation but the bold marks", () => {
    const texte = messageInvitation(
      "MAVEKO Ovelune Pro",
      creerInvitation(AWA, "http://192.168.1.5:47820", T0, "048213"),
      "",
      "Moi",
    );
    const segments = segmentsWhatsApp(texte);
    expect(segments.map((s) => s.texte).join("")).toBe(texte.replaceAll("*", ""));
    expect(segments.filter((s) => s.gras).map((s) => s.texte)).toContain("1. Rejoignez le Wi-Fi de l'équipe");
  });
});
