// A new user's day in the whole client, in Chromium: PDFs with a WebP logo, Back and the A4
// preview, one orientation per module visit, the lock screen's account, and messages that stay
// on the screen that produced them.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { join } from "node:path";
import { BLANK_PAGE, fermerSuiteClient, ouvrirSuiteClient } from "./lib/browser.mjs";

const PROPRIO = { id: "u1", identifiant: "marie", nom_complet: "Marie Kouka", role: "proprietaire", actif: true };
const NOM_MODULE1 = "Consultations prénatales (CPN) mois par mois, constantes et rendez-vous maternité";

describe("everyday use", { timeout: 300_000 }, () => {
  let suite;
  before(async () => (suite = await ouvrirSuiteClient("ovelune-jour-")));
  after(() => fermerSuiteClient(suite));

  /** A fresh profile holding `comptes` and signed in as `session`, at `largeur` px, on the app. */
  async function ouvrir({ comptes = [PROPRIO], session = "u1", largeur = 1280, hauteur = 800, avant } = {}) {
    const context = await suite.browser.newContext({ acceptDownloads: true, viewport: { width: largeur, height: hauteur } });
    const page = await context.newPage();
    const erreurs = [];
    page.on("pageerror", (e) => erreurs.push(e));
    await page.goto(suite.server.origin + BLANK_PAGE);
    await page.evaluate(
      async ({ comptes, session }) => {
        const { ecrireObjet } = await import("/db/stores.ts");
        for (const c of comptes) await ecrireObjet("comptes", c);
        if (session) sessionStorage.setItem("maveko-session-uid", session);
      },
      { comptes, session },
    );
    if (avant) await page.evaluate(avant);
    await page.goto(suite.server.origin + "/");
    return { page, erreurs, fermer: () => context.close() };
  }

  async function chargerExemplesEtOuvrirModule1(page) {
    await page.getByRole("button", { name: "Charger des exemples (5 modules)" }).click();
    await page.locator(".maveko-carte", { hasText: "Total enregistrements" }).getByText("15").waitFor();
    await page.getByRole("navigation", { name: "Navigation principale" }).getByRole("button", { name: NOM_MODULE1 }).click();
    await page.getByRole("heading", { name: NOM_MODULE1 }).waitFor();
    await page.getByText("3 éléments (exemples)").waitFor();
  }

  /** Clicks `nom` and saves the download it starts into the suite's folder. */
  async function telecharger(page, cible) {
    const [download] = await Promise.all([page.waitForEvent("download"), cible.click()]);
    const chemin = join(suite.dossier, download.suggestedFilename());
    await download.saveAs(chemin);
    return { nom: download.suggestedFilename(), chemin };
  }

  const webp = (page) =>
    page.evaluate(() => {
      const toile = document.createElement("canvas");
      toile.width = 40;
      toile.height = 20;
      const ctx = toile.getContext("2d");
      ctx.fillStyle = "#1d3f91";
      ctx.fillRect(0, 0, 40, 20);
      return toile.toDataURL("image/webp");
    });

  test("a WebP logo: converted when chosen, and a stored one still gives a list PDF", async () => {
    // Stored earlier (or restored from a backup): the profile holds the WebP bytes as they were.
    const { page, erreurs, fermer } = await ouvrir({
      avant: async () => {
        const { enregistrerStructure, chargerStructure } = await import("/settings/enregistrement.ts");
        const toile = document.createElement("canvas");
        toile.width = 40;
        toile.height = 20;
        toile.getContext("2d").fillRect(0, 0, 40, 20);
        const logo = toile.toDataURL("image/webp");
        if (!logo.startsWith("data:image/webp")) throw new Error("pas de WebP dans ce navigateur");
        const s = await chargerStructure();
        await enregistrerStructure({ ...s, nomOrganisme: "Maternité Espoir", logoDataUrl: logo, afficherLogo: true }, "marie");
      },
    });
    await chargerExemplesEtOuvrirModule1(page);
    await page.getByRole("button", { name: "Aperçu" }).click();
    const apercu = page.getByRole("dialog", { name: `Visualiseur PDF A4 : État — ${NOM_MODULE1}` });
    await apercu.waitFor();
    const pdf = await telecharger(page, apercu.getByRole("button", { name: "Enregistrer PDF" }));
    const lu = execFileSync("pdftotext", ["-layout", pdf.chemin, "-"], { encoding: "utf8" });
    for (const attendu of ["Maternité Espoir", "CPN-OVL-003", "TOTAL (3)"]) assert.ok(lu.includes(attendu), `${attendu} manque :\n${lu}`);
    const images = execFileSync("pdfimages", ["-list", pdf.chemin], { encoding: "utf8" }).trim().split("\n").slice(2);
    assert.equal(images.filter((l) => /^\s*\d+\s+\d+\s+image\b/.test(l)).length, 1, `le logo est dans le PDF :\n${images.join("\n")}`);
    // The status line and, once closed, the module's one banner say the same thing.
    const message = `Fichier « ${pdf.nom} » téléchargé. (Paysage (A4 horizontal))`;
    await apercu.getByRole("status").getByText(message).waitFor();
    await apercu.getByRole("button", { name: "Fermer le visualiseur documentaire" }).click();
    await page.locator(".mv-bandeau").getByText(message).waitFor();
    assert.equal(await page.locator(".maveko-message").count(), 0);

    // Chosen now in the settings: stored as PNG.
    await page.getByRole("button", { name: "Paramètres" }).click();
    const octets = Buffer.from((await webp(page)).split(",")[1], "base64");
    await page.getByLabel("Importer mon logo").setInputFiles({ name: "logo.webp", mimeType: "image/webp", buffer: octets });
    await page.getByText("Visuel importé et activé pour vos documents A4.").waitFor();
    const logo = await page.evaluate(async () => (await (await import("/settings/enregistrement.ts")).chargerStructure()).logoDataUrl);
    assert.match(logo, /^data:image\/png;base64,iVBORw0KGgo/);
    assert.deepEqual(erreurs, []);
    await fermer();
  });

  test("a refused PDF definition ends in « Erreur export PDF : … » instead of waiting for ever", async () => {
    const { page, erreurs, fermer } = await ouvrir();
    const message = await page.evaluate(async () => {
      const { operationsDocuments } = await import("/documents/actions.tsx");
      const { MODULE_CONSULTATIONS: m } = await import("/modules/consultations-prenatales.ts");
      // Bytes no browser decodes, labelled as PNG: neither the library nor the conversion can use them.
      const profil = { nomOrganisme: "X", devise: "FCFA", afficherLogo: true, logoDataUrl: "data:image/png;base64,AAAAAAAA" };
      const op = operationsDocuments({ module: m, profil, identifiant: "marie", peutEcrire: true });
      const delai = new Promise((r) => setTimeout(() => r("délai dépassé"), 20_000));
      return Promise.race([op.exporterPdf([{ ...m.exemples[0], id: "a" }], "X", "portrait", "liste"), delai]);
    });
    assert.match(message, /^Erreur export PDF : /);
    assert.deepEqual(erreurs, []);
    await fermer();
  });

  test("Back closes the A4 preview, from the list and from a record sheet", async () => {
    const { page, erreurs, fermer } = await ouvrir({ largeur: 800 });
    await page.getByRole("button", { name: "Charger des exemples (5 modules)" }).click();
    await page.locator(".maveko-carte", { hasText: "Total enregistrements" }).getByText("15").waitFor();
    await page.getByRole("navigation", { name: "Navigation principale" }).getByRole("button", { name: "Consultations CPN" }).click();
    const titre = page.getByRole("heading", { name: NOM_MODULE1 });
    await titre.waitFor();
    const retour = page.locator(".maveko-entete").getByRole("button", { name: "Retour", exact: true });
    const apercu = page.getByRole("dialog", { name: /^Visualiseur PDF A4/ });

    await page.getByRole("button", { name: "Aperçu" }).click();
    await apercu.waitFor();
    await page.evaluate(() => window.dispatchEvent(new Event("maveko-back")));
    await apercu.waitFor({ state: "detached" });
    assert.ok(await titre.isVisible(), "toujours sur la liste du module");

    await page.getByRole("button", { name: "Ouvrir" }).first().click();
    const fiche = page.getByRole("heading", { name: /^Fiche Consultation CPN — / });
    await fiche.waitFor();
    await page.getByRole("button", { name: "Aperçu" }).click();
    await apercu.waitFor();
    await page.evaluate(() => window.dispatchEvent(new Event("maveko-back")));
    await apercu.waitFor({ state: "detached" });
    assert.ok(await fiche.isVisible(), "toujours sur la fiche");
    // The next Back steps go on as before: the list, then out of the module.
    await retour.click();
    await titre.waitFor();
    await retour.click();
    await page.getByRole("heading", { name: /^Tableau de bord/ }).waitFor();
    assert.equal(await apercu.count(), 0);
    assert.deepEqual(erreurs, []);
    await fermer();
  });

  test("an orientation chosen in the preview reaches the tools picker and the next blank form", async () => {
    const { page, erreurs, fermer } = await ouvrir({
      avant: () => localStorage.setItem("maveko-doc-orientation-v1", JSON.stringify({ liste: "landscape", vierge: "landscape" })),
    });
    await chargerExemplesEtOuvrirModule1(page);
    const outils = page.locator(".mv-outils");
    assert.equal(await outils.getByRole("radio", { name: "Paysage" }).getAttribute("aria-checked"), "true");
    await outils.getByRole("button", { name: "Aperçu" }).click();
    const apercu = page.getByRole("dialog", { name: /^Visualiseur PDF A4/ });
    await apercu.getByRole("radiogroup", { name: "Orientation A4" }).getByRole("radio", { name: "Portrait" }).click();
    await apercu.getByText("Format Portrait (A4 vertical)", { exact: false }).waitFor();
    await page.keyboard.press("Escape");
    await apercu.waitFor({ state: "detached" });
    assert.equal(await outils.getByRole("radio", { name: "Portrait" }).getAttribute("aria-checked"), "true");

    const vierge = await telecharger(page, outils.getByRole("button", { name: "Fiche vierge" }));
    assert.equal(vierge.nom, "fiche-vierge-module1-portrait.pdf");
    assert.match(execFileSync("pdfinfo", [vierge.chemin], { encoding: "utf8" }), /Page size:\s+595\.\d+ x 841\.\d+ pts/);
    await page.locator(".mv-bandeau").getByText("(Portrait (A4 vertical))", { exact: false }).waitFor();
    assert.deepEqual(erreurs, []);
    await fermer();
  });

  test("the lock screen starts on the locked session's account; a wrong PIN gives the PIN field the focus", async () => {
    // The collaborator's random id sorts before the owner's: the store returns it first.
    const comptes = await (async () => {
      const { page, fermer } = await ouvrir({ comptes: [], session: null });
      const r = await page.evaluate(async () => {
        const { hacherSecret, genererSelHex } = await import("/accounts/secret.ts");
        const compte = async (id, identifiant, nom_complet, role, pin) => {
          const sel_hex = genererSelHex();
          return { id, identifiant, nom_affiche: identifiant, nom_complet, role, sel_hex, pin_hash_hex: await hacherSecret(pin, sel_hex), actif: true, cree_le: new Date().toISOString() };
        };
        return [await compte("ff-proprio", "Marie", "Marie Kouka", "proprietaire", "246810"), await compte("00-collab", "jules", "Jules Mbemba", "operateur", "135790")];
      });
      await fermer();
      return r;
    })();
    const { page, erreurs, fermer } = await ouvrir({ comptes, session: "ff-proprio" });
    await page.getByRole("heading", { name: /^Tableau de bord/ }).waitFor();
    await page.getByRole("button", { name: "Verrouiller la session" }).click();
    await page.getByText("Session verrouillée manuellement.").waitFor();
    const compte = page.getByLabel("Compte *");
    assert.equal(await compte.inputValue(), "Marie");

    const pin = page.getByLabel("Code PIN (6 chiffres) *");
    await pin.fill("000000");
    await page.getByRole("button", { name: "Déverrouiller l'application" }).click();
    await page.getByText("Code PIN incorrect. Veuillez réessayer.").waitFor();
    await page.waitForFunction(() => document.activeElement?.getAttribute("type") === "password");
    // Typing straight away goes into the PIN field.
    await page.keyboard.type("246810");
    await page.keyboard.press("Enter");
    await page.getByRole("heading", { name: /^Tableau de bord/ }).waitFor();
    assert.match(await page.locator(".maveko-session").innerText(), /Session : Marie Kouka/);
    assert.deepEqual(erreurs, []);
    await fermer();
  });

  test("messages stay on their screen, one area at a time, brought into view", async () => {
    const { page, erreurs, fermer } = await ouvrir({ largeur: 375, hauteur: 700 });
    const menu = async (nom) => {
      await page.getByRole("button", { name: "Modules — menu principal", exact: true }).click();
      await page.getByRole("navigation", { name: "Menu principal" }).getByRole("button", { name: nom }).click();
    };
    await page.getByRole("button", { name: "Charger des exemples (5 modules)" }).click();
    await page.locator(".maveko-carte", { hasText: "Total enregistrements" }).getByText("15").waitFor();

    // A settings message: shown there, gone from the team screen and from a module list.
    await menu("Paramètres");
    await page.getByRole("button", { name: "Effacer les exemples" }).click();
    const efface = page.getByText("15 exemples supprimés (vos fiches réelles sont préservées).");
    await efface.waitFor();
    assert.ok(await efface.isVisible());
    assert.ok(await efface.evaluate((el) => { const r = el.getBoundingClientRect(); return r.top >= 0 && r.bottom <= innerHeight; }), "le message est à l'écran");
    await menu("Équipe & Wi-Fi");
    await page.getByRole("button", { name: "Importer paquet sync (.json)" }).waitFor();
    assert.equal(await efface.count(), 0);
    await menu("Consultations prénatales (CPN) mois par mois, constantes et rendez-vous maternité");
    await page.getByRole("heading", { name: NOM_MODULE1 }).waitFor();
    assert.equal(await efface.count(), 0);

    // A conflict from a package: the resolution replaces the import's message in the team screen's one area.
    const { fiche, table } = await page.evaluate(async () => {
      const { enregistrerFiche } = await import("/db/fiches.ts");
      const { MODULE_CONSULTATIONS: m } = await import("/modules/consultations-prenatales.ts");
      const valeurs = { numero_cpn: "CPN-9", etablissement: "Centre A", statut: "Planifiée" };
      return { fiche: await enregistrerFiche(m.table, valeurs, "marie"), table: m.table };
    });
    await menu("Équipe & Wi-Fi");
    const paquet = { version_format: 1, appareil_emetteur: "OVL-00000000", genere_le: new Date().toISOString(), tables: { [table]: [{ ...fiche, etablissement: "Centre B" }] }, tombstones: [] };
    // The package buttons sit at the bottom of a phone screen; the message area at the top.
    await page.getByRole("button", { name: "Importer paquet sync (.json)" }).scrollIntoViewIfNeeded();
    await page.getByLabel("Importer paquet sync (.json)").setInputFiles({ name: "sync.json", mimeType: "application/json", buffer: Buffer.from(JSON.stringify(paquet)) });
    const dialogue = page.getByRole("dialog", { name: "Résolution de conflit de synchronisation" });
    await dialogue.waitFor();
    await dialogue.getByRole("button", { name: "Garder ma version locale" }).click();
    await dialogue.waitFor({ state: "detached" });
    const resolu = page.getByText(/^Conflit résolu sur .{10} \(version locale conservée\)\.$/);
    await resolu.waitFor();
    const zones = page.getByRole("status").filter({ hasText: /Synchronisation :|Conflit résolu/ });
    assert.equal(await zones.count(), 1, "une seule zone de message");
    assert.equal(await page.locator(".maveko-principal > .maveko-message").count(), 0);
    await page.waitForFunction(() => {
      const el = [...document.querySelectorAll("[role=status]")].find((e) => e.textContent.includes("Conflit résolu"));
      const r = el?.getBoundingClientRect();
      return r && r.top >= 0 && r.bottom <= innerHeight;
    });
    assert.deepEqual(erreurs, []);
    await fermer();
  });
});
