import { describe, expect, it } from "vitest";
import {
  MAX_INVITATIONS,
  RAISONS_INVITATION as R,
  ajouterInvitation,
  creerInvitation,
  genererCodeInvitation,
  heureLocale,
  lienInvitation,
  EXPIRATION_ILLISIBLE_MS,
  fusionnerStatutsLan,
  lireInvitations,
  lireStatutsLan,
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

  // 0, a negative or a fractional number reads as "never expires" on the LAN server.
  it.each<[string, Record<string, unknown>, number]>([
    ["a whole number", { expire_le_ms: T0 }, T0],
    ["a fraction, rounded down", { expire_le_ms: T0 + 0.7 }, T0],
    ["the text when the number is missing", { expire_le: "2026-12-13T09:45:00.000Z" }, T0 + 900_000],
    [
      "the text when the number is 0",
      { expire_le_ms: 0, expire_le: "2026-12-13T09:45:00.000Z" },
      T0 + 900_000,
    ],
    [
      "the text when the number is negative",
      { expire_le_ms: -5, expire_le: "2026-12-13T09:45:00.000Z" },
      T0 + 900_000,
    ],
    ["a past instant when nothing can be read", { expire_le: "demain" }, EXPIRATION_ILLISIBLE_MS],
    ["a past instant for 0 and no text", { expire_le_ms: 0 }, EXPIRATION_ILLISIBLE_MS],
    [
      "a past instant for a number out of range",
      { expire_le_ms: 1e300, expire_le: "" },
      EXPIRATION_ILLISIBLE_MS,
    ],
  ])("expiry for the LAN server: %s", (_cas, membres, attendu) => {
    const [lue] = lireInvitations([{ code: "111111", ...membres }]);
    expect(lue?.expire_le_ms).toBe(attendu);
    expect(verifierInvitation(lue!, "111111", T0 + 1_000_000).valide).toBe(false);
  });
});

describe("statuses from the LAN server", () => {
  const liste = ["active", "reservee", "expiree", "consommee", "annulee"].map((statut, n) => ({
    ...creerInvitation(AWA, "http://h", T0, `00000${n}`),
    statut,
  }));

  it("only move forward: a used or cancelled code is never taken back", () => {
    const statuts = lireStatutsLan(liste.map((i) => ({ code: i.code, statut: "reservee" })));
    expect(fusionnerStatutsLan(liste, statuts).map((i) => i.statut)).toEqual([
      "reservee",
      "reservee",
      "expiree",
      "consommee",
      "annulee",
    ]);
    const consommes = lireStatutsLan(liste.map((i) => ({ code: i.code, statut: "consommee" })));
    expect(fusionnerStatutsLan(liste, consommes).map((i) => i.statut)).toEqual([
      "consommee",
      "consommee",
      "consommee",
      "consommee",
      "annulee",
    ]);
  });

  it("fold the reports of several pulls, skip what tells nothing and keep unknown codes out", () => {
    const premiers = lireStatutsLan([
      { code: "000000", statut: "consommee" },
      { code: "000001", statut: "inventé" },
      { code: "", statut: "reservee" },
      { statut: "reservee" },
      null,
    ]);
    const tous = lireStatutsLan(
      [
        { code: "000000", statut: "reservee" },
        { code: "000001", statut: "reservee" },
        { code: "999999", statut: "consommee" },
      ],
      premiers,
    );
    expect([...tous]).toEqual([
      ["000000", "consommee"],
      ["000001", "reservee"],
      ["999999", "consommee"],
    ]);
    const fusion = fusionnerStatutsLan(liste, tous);
    expect(fusion.map((i) => i.code)).toEqual(liste.map((i) => i.code));
    expect(fusion[2]).toBe(liste[2]);
    expect(lireStatutsLan("rien").size).toBe(0);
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
      "Sur l'onglet « Code d'invitation (15 min) », saisissez le code d'invitation ; l'onglet « Connexion directe » s'ouvre avec votre identifiant *awa*. Saisissez-y le mot de passe initial et le PIN initial que Dr Awa Mbemba vous remet séparément (ils ne figurent pas dans ce message), puis choisissez votre mot de passe et votre PIN personnels à six chiffres. Les fois suivantes, utilisez directement « Connexion directe ».",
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
