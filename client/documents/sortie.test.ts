import { describe, expect, it, vi } from "vitest";
import type { Hote, PluginMobile } from "../lib/host/detection";
import { MODULE_CONSULTATIONS } from "../modules/consultations-prenatales";
import {
  bornerPage,
  nombrePages,
  pourcentageZoom,
  tranchePage,
  zoomAjuste,
  zoomMoins,
  zoomPlus,
} from "./apercu-calculs";
import { base64DepuisOctets, base64DepuisTexte, nomDossierApp, octetsDepuisBase64 } from "./base64";
import type { DemandeDocument } from "./demande";
import { imprimerContenu, imprimerDansLaFenetre } from "./impression";
import { echapperHtml, pageImpression, valeurInsecable } from "./page-impression";
import { formaterMontant } from "./profil-documents";
import { enregistrerFichier, ouvrirWhatsApp, partagerFichier } from "./sortie-fichier";
import { MAKER } from "../lib/marque";
import { lienDestinataire, NUMERO_WHATSAPP_PAR_DEFAUT, resumeWhatsApp } from "./whatsapp";

describe("Base64 and folder name", () => {
  it("encodes bytes across slice boundaries like the platform does", () => {
    const octets = Uint8Array.from({ length: 70000 }, (_, i) => (i * 31) % 256);
    expect(base64DepuisOctets(octets)).toBe(Buffer.from(octets).toString("base64"));
    expect(Buffer.from(octetsDepuisBase64(base64DepuisOctets(octets))).equals(Buffer.from(octets))).toBe(
      true,
    );
  });

  it("encodes text as UTF-8, beyond Latin-1", () => {
    expect(base64DepuisTexte("é€😀")).toBe(Buffer.from("é€😀", "utf8").toString("base64"));
  });

  it.each([
    ["MAVEKO Ovelune Pro", "MAVEKO Ovelune Pro"],
    ["Résumé/../x: ok", "Resumex ok"],
    ["¿¡", "MAVEKO"],
  ])("folder of %j is %j", (nom, attendu) => {
    expect(nomDossierApp(nom)).toBe(attendu);
  });
});

const bureau = (invoke: (nom: string, args: Record<string, unknown>) => Promise<unknown>): Hote => ({
  genre: "bureau",
  pont: { invoke },
});
const mobile = (plugin: Partial<PluginMobile>): Hote => ({ genre: "mobile", plugin: plugin as PluginMobile });

describe("file output routine", () => {
  it("desktop: the host's path, or its error and no other outlet", async () => {
    const invoke = vi.fn(async () => "/home/u/Documents/MAVEKO Ovelune Pro/a.pdf");
    expect(await enregistrerFichier("a.pdf", "application/pdf", "TWFu", true, bureau(invoke))).toEqual({
      ok: true,
      chemin: "/home/u/Documents/MAVEKO Ovelune Pro/a.pdf",
      message: "Fichier enregistré dans : /home/u/Documents/MAVEKO Ovelune Pro/a.pdf",
    });
    expect(invoke).toHaveBeenCalledWith("enregistrer_fichier_local", {
      dossierApp: "MAVEKO Ovelune Pro",
      nomFichier: "a.pdf",
      contenuBase64: "TWFu",
      ouvrirApres: true,
    });
    const echec = await enregistrerFichier(
      "a.pdf",
      "application/pdf",
      "*",
      false,
      bureau(async () => Promise.reject(new Error("Caractère base64 invalide"))),
    );
    expect(echec).toEqual({
      ok: false,
      message: "Échec d'enregistrement Windows : Caractère base64 invalide",
    });
  });

  it("mobile: saveFile with the app folder; failures become messages", async () => {
    const saveFile = vi.fn(async () => ({ path: "/sdcard/Documents/a.csv" }));
    const r = await enregistrerFichier(
      "a.csv",
      "text/csv;charset=utf-8",
      "QQ==",
      false,
      mobile({ saveFile }),
    );
    expect(r).toEqual({
      ok: true,
      chemin: "/sdcard/Documents/a.csv",
      message: "Fichier enregistré dans : /sdcard/Documents/a.csv",
    });
    expect(saveFile).toHaveBeenCalledWith({
      filename: "a.csv",
      mimeType: "text/csv;charset=utf-8",
      base64: "QQ==",
      folder: "MAVEKO Ovelune Pro",
      openAfter: false,
    });
    const ko = await enregistrerFichier(
      "a",
      "x",
      "",
      false,
      mobile({ saveFile: async () => Promise.reject(new Error("disque")) }),
    );
    expect(ko).toEqual({ ok: false, message: "Échec d'enregistrement Android : disque" });
  });

  it("share: Android sheet when offered, else a save", async () => {
    const shareFile = vi.fn(async () => undefined);
    expect(
      await partagerFichier("a.pdf", "application/pdf", "QQ==", undefined, mobile({ shareFile })),
    ).toEqual({
      ok: true,
      message: "Fenêtre de partage Android ouverte.",
    });
    expect(shareFile).toHaveBeenCalledWith(
      expect.objectContaining({ title: "a.pdf", folder: "MAVEKO Ovelune Pro" }),
    );
    expect(
      await partagerFichier(
        "a.pdf",
        "application/pdf",
        "QQ==",
        "T",
        bureau(async () => "/p/a.pdf"),
      ),
    ).toEqual({
      ok: true,
      message: "Fichier prêt à partager : /p/a.pdf",
    });
  });
});

describe("WhatsApp", () => {
  it.each([
    ["+242 06 123 45 67", "https://wa.me/242061234567?text="],
    ["", `https://wa.me/${NUMERO_WHATSAPP_PAR_DEFAUT.replace(/\D/g, "")}?text=`],
    [undefined, `https://wa.me/${NUMERO_WHATSAPP_PAR_DEFAUT.replace(/\D/g, "")}?text=`],
  ])("recipient %j", (tel, debut) => {
    expect(lienDestinataire("x", tel).startsWith(debut)).toBe(true);
  });

  it("falls back on the maker's support number, and names no one while it is not configured", () => {
    expect(NUMERO_WHATSAPP_PAR_DEFAUT).toBe(MAKER.telephoneAssistance);
    if (!MAKER.telephoneAssistance) expect(lienDestinataire("x")).toBe("https://wa.me/?text=x");
  });

  it("encodes accents, line breaks and ampersands so they arrive unchanged", () => {
    const message = 'Été & co\n« ok » "x"';
    const url = lienDestinataire(message, "1");
    expect(url).not.toMatch(/[ &"\n]/);
    expect(decodeURIComponent(new URL(url).searchParams.get("text") ?? "")).toBe(message);
    expect(url).toContain("%0A");
    expect(url).toContain("%20");
  });

  it("summary: bold heading then filled fields, amounts formatted", () => {
    const profil = { nomOrganisme: "Maternité Espoir", devise: "FCFA" };
    expect(resumeWhatsApp(MODULE_CONSULTATIONS, {}, profil, formaterMontant)).toBe(
      "*Maternité Espoir — Consultation CPN*",
    );
    expect(
      resumeWhatsApp(
        MODULE_CONSULTATIONS,
        { numero_cpn: "CPN-1", praticien: "  ", montant_attendu: 25000, reste_a_payer: 0 },
        profil,
        formaterMontant,
      ),
    ).toBe(
      "*Maternité Espoir — Consultation CPN*\n- N° CPN : CPN-1\n- Frais prévus : 25 000 FCFA\n- Reste dû : 0 FCFA",
    );
  });

  it("opens through the host, then falls through to the next outlet", async () => {
    const invoke = vi.fn(async () => Promise.reject(new Error("refus")));
    const openWhatsApp = vi.fn(async () => undefined);
    const r = await ouvrirWhatsApp("Bonjour", "06", bureau(invoke));
    expect(r.message).toBe("WhatsApp s'est ouvert avec votre message : appuyez sur Envoyer dans WhatsApp.");
    expect(invoke).toHaveBeenCalledWith("ouvrir_url_externe", { url: "https://wa.me/06?text=Bonjour" });
    await ouvrirWhatsApp("Bonjour", "06", mobile({ openWhatsApp }));
    expect(openWhatsApp).toHaveBeenCalledWith({ url: "https://wa.me/06?text=Bonjour" });
  });
});

describe("print page", () => {
  const profil = {
    nomOrganisme: "<b>Espoir</b> & fils",
    niveaux: ["Niveau secret"],
    devise: "FCFA",
    mentionsDroite: 'Ligne "1"',
  };
  const html = pageImpression({
    titre: "État <script>",
    dateDocument: "01/12/2026",
    structure: profil,
    entetes: ["<i>A</i>"],
    lignes: [["<img src=x onerror=alert(1)>"]],
    ligneTotaux: ["TOTAL (1)"],
    signable: true,
    orientation: "landscape",
    typeDocument: "liste",
  });

  it("escapes every text and leaves the levels out", () => {
    expect(echapperHtml(`<a href="x">&</a>`)).toBe("&lt;a href=&quot;x&quot;&gt;&amp;&lt;/a&gt;");
    expect(html).toContain("&lt;b&gt;Espoir&lt;/b&gt; &amp; fils");
    expect(html).toContain("&lt;img src=x onerror=alert(1)&gt;");
    expect(html).toContain("&lt;i&gt;A&lt;/i&gt;");
    expect(html).not.toContain("<script>");
    expect(html).not.toContain("Niveau secret");
    expect(html).toContain("Ligne &quot;1&quot;");
  });

  it("sets the page, the signature defaults and the footer", () => {
    expect(html).toContain("@page{size:A4 landscape;margin:10mm}");
    expect(html).toContain("Fait à ________, le 01/12/2026");
    expect(html).toContain("Le Responsable");
    expect(html).toContain("A4 Paysage · Page 1 / 1");
    expect(html).toContain('<html lang="fr">');
  });

  it("prints through the Android service when present", async () => {
    const printPdf = vi.fn(async () => undefined);
    expect(await imprimerContenu("QQ==", html, "T", "landscape", mobile({ printPdf }))).toEqual({
      ok: true,
      message: "Service d'impression Android ouvert (Paysage).",
    });
    expect(printPdf).toHaveBeenCalledWith(
      expect.objectContaining({ base64: "QQ==", jobName: "T", orientation: "landscape" }),
    );
  });
});

describe("print page: the last rows stay with the signature", () => {
  const GABARIT = /<tr class="gabarit"[^]*?<\/tr>/g;
  const lignes = [
    ["A1", "a"],
    ["A2", "b"],
    ["A3", "c"],
  ];
  const base: DemandeDocument = {
    titre: "T",
    dateDocument: "01/12/2026",
    structure: { nomOrganisme: "X", devise: "FCFA", villeSignature: "Pointe" },
    entetes: ["Code", "Texte"],
    lignes,
    largeursColonnes: ["30%", "70%"],
    signable: true,
    orientation: "portrait",
    typeDocument: "liste",
  };
  /** Codes of the rows printed in the block with the signature; null when there is no such block. */
  const bloc = (html: string): string[] | null => {
    const debut = html.indexOf('<div class="bloc-final">');
    if (debut < 0) return null;
    const b = html.slice(debut);
    expect(b.indexOf("Fait à Pointe")).toBeGreaterThan(b.indexOf("</table>"));
    return [...b.matchAll(/>(A\d|TOTAL)</g)].map((m) => m[1]!);
  };
  it.each<[string, Partial<DemandeDocument>, string[] | null]>([
    ["two rows asked", { lignesAvecSignature: 2 }, ["A2", "A3"]],
    [
      "the totals row counts as a row",
      { lignesAvecSignature: 2, ligneTotaux: ["TOTAL", "3"] },
      ["A3", "TOTAL"],
    ],
    ["one row always stays under the header", { lignesAvecSignature: 9 }, ["A2", "A3"]],
    ["nothing asked", {}, null],
    ["zero asked", { lignesAvecSignature: 0 }, null],
    ["a document without signature", { lignesAvecSignature: 2, signable: false }, null],
    ["a single row", { lignesAvecSignature: 2, lignes: [["A1", "a"]] }, null],
  ])("%s", (_, changes, attendu) => {
    const complet = pageImpression({ ...base, ...changes });
    const html = complet.replace(GABARIT, "");
    expect(bloc(html)).toEqual(attendu);
    expect(complet !== html).toBe(attendu !== null);
    expect(html.match(/Fait à Pointe/g)?.length ?? 0).toBe(changes.signable === false ? 0 : 1);
    // Every row is printed once, in order.
    const codes = [...html.matchAll(/>(A\d)</g)].map((m) => m[1]);
    expect(codes).toEqual((changes.lignes ?? lignes).map((l) => l[0]));
  });

  it("gives both tables the same columns and keeps the stripes in step", () => {
    const html = pageImpression({ ...base, lignesAvecSignature: 2 });
    // Each table sizes its columns from the other's texts too, in a row of no height.
    const gabarits = [...html.matchAll(GABARIT)].map((m) =>
      [...m[0].matchAll(/<div[^>]*>([^<]*)</g)].map((d) => d[1]),
    );
    expect(gabarits).toEqual([
      ["A2", "A3", "b", "c"],
      ["Code", "A1", "Texte", "a"],
    ]);
    expect(html).toContain("tr.gabarit td{padding-top:0!important;padding-bottom:0!important;");
    const colonnes = '<colgroup><col style="width:30%"><col style="width:70%"></colgroup>';
    expect(html.split(colonnes).length - 1).toBe(2);
    expect(html).toContain(
      '<tr class="paire"><td class="insecable" style="text-align:left;vertical-align:middle;padding:10px 12px">A2</td>',
    );
    expect(html).toContain(".bloc-final{break-inside:avoid;page-break-inside:avoid}");
    // Widths that are not plain percentages are not copied into the style.
    const autre = pageImpression({ ...base, lignesAvecSignature: 2, largeursColonnes: ["*", "x;color:red"] });
    expect(autre).toContain('<col style="width:50.000%">');
    expect(autre).not.toContain("color:red");
  });
});

describe("print page values kept on one line", () => {
  it.each([
    ["14/12/2026", true],
    ["1/2/26", true],
    [formaterMontant(1250000), true],
    ["-1 500 FCFA", true],
    ["12,5 %", true],
    ["42", true],
    ["CPN-OVL-003", true],
    ["Centre / Labo", false],
    ["Observation_très_longue_sans_espace", false],
    ["14/12/2026 au centre", false],
    ["", false],
  ])("%s → %s", (valeur, attendu) => {
    expect(valeurInsecable(valeur)).toBe(attendu);
  });

  it("marks date and amount cells, not text cells", () => {
    const html = pageImpression({
      titre: "T",
      dateDocument: "01/12/2026",
      structure: { nomOrganisme: "X", devise: "FCFA" },
      entetes: ["Date", "Lieu", "Montant"],
      lignes: [["14/01/2026", "Maternité / Centre", "25 000 FCFA"]],
      signable: false,
      orientation: "landscape",
      typeDocument: "liste",
    });
    expect(html).toContain(
      '<td class="insecable" style="text-align:left;vertical-align:middle;padding:10px 12px">14/01/2026</td>',
    );
    expect(html).toContain(
      '<td style="text-align:left;vertical-align:middle;padding:10px 12px">Maternité / Centre</td>',
    );
    expect(html).toContain(">25 000 FCFA</td>");
    expect(html).toContain("td.insecable{white-space:nowrap");
  });
});

describe("printing from the desktop window", () => {
  const bureau = (invoke: (nom: string, args: Record<string, unknown>) => Promise<unknown>): Hote => ({
    genre: "bureau",
    pont: { invoke },
  });

  it.each([
    [async () => "imprime", { ok: true, message: "Aperçu d'impression A4 envoyé vers l'imprimante." }],
    [
      async () => "annule",
      { ok: false, message: "Impression annulée : rien n'a été envoyé à l'imprimante." },
    ],
    [
      async () => Promise.reject(new Error("Impression impossible : la fenêtre est fermée")),
      { ok: false, message: "Impression impossible : la fenêtre est fermée" },
    ],
  ])("hands the page and its orientation to the window and reports its outcome", async (reponse, attendu) => {
    const invoke = vi.fn(reponse);
    expect(await imprimerContenu("", "<html></html>", "T", "landscape", bureau(invoke))).toEqual(attendu);
    expect(invoke).toHaveBeenCalledWith("imprimer_page", { html: "<html></html>", orientation: "landscape" });
  });

  it("leaves the page to the hidden frame when the host does not know the command", async () => {
    const invoke = vi.fn(async () => Promise.reject(new Error("Commande inconnue : imprimer_page")));
    expect(await imprimerDansLaFenetre({ invoke }, "<p>x</p>", "portrait")).toBeNull();
  });
});

describe("preview paging and zoom", () => {
  it.each([
    [16, "portrait", 1],
    [17, "portrait", 2],
    [10, "landscape", 1],
    [12, "landscape", 2],
    [0, "portrait", 1],
  ] as const)("%i rows in %s give %i page(s)", (n, o, pages) => {
    expect(nombrePages(n, o)).toBe(pages);
  });

  it("slices rows, holds the page within the count, prefers native pages", () => {
    expect(tranchePage(1, "portrait")).toEqual({ debut: 16, fin: 32 });
    expect(bornerPage(5, 2)).toBe(1);
    expect(nombrePages(40, "portrait", 3)).toBe(3);
  });

  it("never zooms below 20 % or above 200 %, and width fit never enlarges", () => {
    expect(zoomAjuste("width", 0.5, 3000, 900, 794, 1123)).toBe(1);
    expect(zoomAjuste("width", 1, 420, 900, 794, 1123)).toBe(0.5038);
    expect(zoomAjuste("page", 1, 1200, 600, 794, 1123)).toBe(0.5165);
    expect(zoomAjuste("manual", 0.7, 1200, 600, 794, 1123)).toBe(0.7);
    expect(zoomAjuste("width", 0.5, 100, 100, 1123, 794)).toBe(0.2137);
    let z = 0.3;
    for (let i = 0; i < 5; i += 1) z = zoomMoins(z);
    expect(z).toBe(0.2);
    for (let i = 0; i < 30; i += 1) z = zoomPlus(z);
    expect(z).toBe(2);
    expect(pourcentageZoom(0.5038)).toBe("50 %");
  });
});
