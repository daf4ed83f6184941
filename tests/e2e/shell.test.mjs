// The client shell in Chromium: entry screens, frame, navigation, roles, theme and dashboard.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { BLANK_PAGE, launchChromium, startClientServer } from "./lib/browser.mjs";

const COMPTES = {
  u1: { id: "u1", identifiant: "marie", nom_complet: "Marie Kouka", role: "proprietaire", actif: true },
  u2: { id: "u2", identifiant: "jules", nom_complet: "Jules Mbemba", role: "operateur", actif: true },
  u3: { id: "u3", identifiant: "ines", nom_complet: "Inès Ngoma", role: "lecteur", actif: true },
  u4: { id: "u4", identifiant: "paul", nom_complet: "Paul Obami", role: "gestionnaire", actif: false },
  u5: { id: "u5", identifiant: "awa", nom_complet: "Awa Sow", role: "gestionnaire", actif: true },
};

describe("client shell", { timeout: 240_000 }, () => {
  let server;
  let browser;
  before(async () => {
    server = await startClientServer();
    browser = await launchChromium();
  });
  after(async () => {
    await browser?.close();
    await server?.close();
  });

  /** A fresh browser profile holding `comptes`, signed in as `session` (or not), at `largeur` px. */
  async function ouvrir({ comptes = [], session = null, largeur = 1280 } = {}) {
    const context = await browser.newContext({ viewport: { width: largeur, height: 800 } });
    const page = await context.newPage();
    const erreurs = [];
    page.on("pageerror", (e) => erreurs.push(e));
    await page.goto(server.origin + BLANK_PAGE);
    await page.evaluate(
      async ({ comptes, session }) => {
        const { ecrireObjet } = await import("/db/stores.ts");
        for (const c of comptes) await ecrireObjet("comptes", c);
        if (session) sessionStorage.setItem("maveko-session-uid", session);
      },
      { comptes, session },
    );
    await page.goto(server.origin + "/");
    return { page, erreurs, fermer: () => context.close() };
  }

  test("the page itself shows the loading line, in the stored theme, before the client runs", async () => {
    const context = await browser.newContext({ viewport: { width: 375, height: 700 } });
    const page = await context.newPage();
    await page.goto(server.origin + BLANK_PAGE);
    await page.evaluate(() => localStorage.setItem("maveko-theme", "sombre"));
    // Without its script the client never mounts: what shows is the page's own markup.
    await page.route("**/shell/main.tsx", (route) => route.abort());
    await page.goto(server.origin + "/");
    const chargement = page.getByText("Chargement de MAVEKO Ovelune Pro...");
    await chargement.waitFor();
    assert.equal(await page.evaluate(() => document.documentElement.dataset.theme), "sombre");
    assert.equal(await page.evaluate(() => getComputedStyle(document.documentElement).backgroundColor), "rgb(20, 20, 23)");
    assert.equal(await chargement.evaluate((el) => getComputedStyle(el).color), "rgb(242, 243, 245)");

    // With it, the client takes the place over.
    await page.unroute("**/shell/main.tsx");
    await page.reload();
    await page.getByText("Initialisation de l'appareil maître").waitFor();
    assert.equal(await chargement.count(), 0);
    await context.close();
  });

  test("chooses the entry screen from the accounts and the session", async () => {
    const vide = await ouvrir({ session: "u1" });
    await vide.page.getByText("Initialisation de l'appareil maître").waitFor();
    await vide.fermer();

    const revoque = await ouvrir({ comptes: [COMPTES.u1, COMPTES.u4], session: "u4" });
    await revoque.page.getByText("Saisissez votre code PIN à 6 chiffres pour accéder à vos données locales.").waitFor();
    await revoque.fermer();

    const actif = await ouvrir({ comptes: [COMPTES.u1], session: "u1" });
    await actif.page.getByRole("heading", { name: "Tableau de bord — Mon Entreprise" }).waitFor();
    assert.match(await actif.page.locator(".maveko-session").innerText(), /République du Congo · FCFA · Session : Marie Kouka \(Propriétaire\)/);
    assert.match(await actif.page.getByText(/^OVL-[0-9A-F]{8}$/).innerText(), /^OVL-/);
    assert.deepEqual(actif.erreurs, []);
    await actif.fermer();
  });

  test("entry titles keep a readable contrast in both themes", async () => {
    const { page, erreurs, fermer } = await ouvrir({ comptes: [COMPTES.u1] });
    await page.locator(".verrou-titre").waitFor();
    for (const theme of ["clair", "sombre"]) {
      const rapports = await page.evaluate((theme) => {
        document.documentElement.dataset.theme = theme;
        const luminance = (couleur) => {
          const [r, g, b] = couleur.match(/[\d.]+/g).slice(0, 3).map((v) => {
            const c = Number(v) / 255;
            return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
          });
          return 0.2126 * r + 0.7152 * g + 0.0722 * b;
        };
        const rapport = (texte, fond) => {
          const [a, b] = [luminance(getComputedStyle(texte).color), luminance(getComputedStyle(fond).backgroundColor)];
          return (Math.max(a, b) + 0.05) / (Math.min(a, b) + 0.05);
        };
        const bandeau = document.querySelector(".maveko-bandeau-entree");
        const carte = document.querySelector(".verrou-carte");
        return [rapport(bandeau.querySelector("h1"), bandeau), rapport(carte.querySelector(".verrou-titre"), carte)];
      }, theme);
      for (const r of rapports) assert.ok(r >= 4.5, `${theme}: ${r.toFixed(2)}`);
    }
    assert.deepEqual(erreurs, []);
    await fermer();
  });

  test("loads the examples once and counts them per module", async () => {
    const { page, fermer } = await ouvrir({ comptes: [COMPTES.u1], session: "u1" });
    await page.getByRole("button", { name: "Charger des exemples (5 modules)" }).click();
    await page.locator(".maveko-carte", { hasText: "Total enregistrements" }).getByText("15").waitFor();
    assert.equal(await page.getByRole("button", { name: "Charger des exemples (5 modules)" }).count(), 0);
    const badges = await page.locator(".maveko-acces .maveko-badge").allInnerTexts();
    assert.deepEqual(badges, ["3", "3", "3", "3", "3"]);
    await fermer();
  });

  test("shows each role only what it may use", async () => {
    const lecteur = await ouvrir({ comptes: [COMPTES.u3], session: "u3" });
    await lecteur.page.getByRole("heading", { name: /^Tableau de bord/ }).waitFor();
    assert.equal(await lecteur.page.getByRole("button", { name: "Charger des exemples (5 modules)" }).count(), 0);
    await lecteur.fermer();

    const operateur = await ouvrir({ comptes: [COMPTES.u2], session: "u2", largeur: 800 });
    const { page } = operateur;
    await page.getByRole("button", { name: "Modules — menu principal", exact: true }).click();
    const menu = page.getByRole("navigation", { name: "Menu principal" });
    await menu.waitFor();
    const textes = await menu.innerText();
    for (const absent of ["Paramètres", "Équipe & Wi-Fi", "Journal SHA-256"]) assert.ok(!textes.includes(absent), absent);
    for (const present of ["Tableau de bord", "Formation", "Aide interactive", "À propos", "Verrouiller la session"]) {
      assert.ok(textes.includes(present), present);
    }
    assert.equal(await page.getByRole("button", { name: "Paramètres" }).count(), 0);
    await operateur.fermer();

    const gestionnaire = await ouvrir({ comptes: [COMPTES.u5], session: "u5" });
    const laterale = gestionnaire.page.getByRole("navigation", { name: "Navigation principale" });
    await laterale.getByRole("button", { name: "Audit" }).click();
    await gestionnaire.page.getByRole("heading", { name: "Journal d'audit chaîné (SHA-256)" }).waitFor();
    assert.equal(await laterale.getByRole("button", { name: "Équipe" }).count(), 0);
    assert.equal(await gestionnaire.page.getByRole("button", { name: "Paramètres" }).count(), 0);
    await gestionnaire.fermer();
  });

  test("navigates with the history and the Back chain", async () => {
    const { page, fermer } = await ouvrir({ comptes: [COMPTES.u1], session: "u1" });
    const retour = () => page.evaluate(() => window.dispatchEvent(new Event("maveko-back")));
    const titre = () => page.locator("main h2").first().innerText();
    await page.getByRole("heading", { name: /^Tableau de bord/ }).waitFor();
    await page.locator(".maveko-acces").nth(1).click();
    await page.getByRole("heading", { name: /^Examens biologiques/ }).waitFor();
    await page.getByRole("navigation", { name: "Navigation principale" }).getByRole("button", { name: "Aide" }).click();
    await page.getByRole("heading", { name: "Aide interactive" }).waitFor();
    await retour();
    assert.match(await titre(), /^Examens biologiques/);
    await retour();
    assert.match(await titre(), /^Tableau de bord/);
    await retour();
    assert.match(await titre(), /^Tableau de bord/);
    await fermer();
  });

  test("lays out the phone frame: bottom bar on the dashboard, context bar on secondary screens", async () => {
    const { page, fermer } = await ouvrir({ comptes: [COMPTES.u1], session: "u1", largeur: 390 });
    const barre = page.getByRole("navigation", { name: "Navigation mobile" });
    await barre.waitFor();
    assert.deepEqual(await barre.getByRole("button").allInnerTexts(), ["Consultations CPN", "Examens & Échos", "Soins & Alertes", "Plus"]);
    assert.equal(await page.evaluate(() => document.documentElement.classList.contains("maveko-apk-phone")), true);
    await barre.getByRole("button", { name: "Plus" }).click();
    await page.getByRole("navigation", { name: "Menu Plus" }).getByRole("button", { name: "À propos" }).click();
    await page.locator(".maveko-barre-contexte").getByText("À propos").waitFor();
    assert.equal(await barre.count(), 0);
    await page.locator(".maveko-barre-contexte").getByRole("button", { name: "Retour" }).click();
    await barre.waitFor();
    const taille = await page.evaluate(() => {
      const h = document.querySelector(".maveko-titre-app");
      return { tient: h.scrollWidth <= h.clientWidth + 1, police: parseFloat(getComputedStyle(h).fontSize) };
    });
    assert.ok(taille.tient && taille.police <= 16.5 && taille.police >= 10, JSON.stringify(taille));
    await fermer();
  });

  test("keeps the theme and form sizes of each account", async () => {
    const { page, fermer } = await ouvrir({ comptes: [COMPTES.u1, COMPTES.u5], session: "u1" });
    await page.getByRole("button", { name: "Changer de thème" }).click();
    assert.equal(await page.evaluate(() => document.documentElement.dataset.theme), "sombre");
    const stocke = await page.evaluate(() => [localStorage.getItem("maveko-theme"), localStorage.getItem("maveko-theme-u1")]);
    assert.deepEqual(stocke, ["sombre", "sombre"]);
    assert.equal(await page.evaluate(() => getComputedStyle(document.documentElement).getPropertyValue("--maveko-field-height").trim()), "44px");
    await page.evaluate(() => {
      localStorage.setItem("maveko-theme-u5", "clair");
      sessionStorage.setItem("maveko-session-uid", "u5");
    });
    await page.reload();
    await page.getByRole("heading", { name: /^Tableau de bord/ }).waitFor();
    assert.equal(await page.evaluate(() => document.documentElement.dataset.theme), "clair");
    await fermer();
  });
});
