// Table layout and orientation preferences in the real application: the alignment mode of a
// module's list kept across a reload and carried into the list PDF, and the settings block.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { join } from "node:path";
import { ouvrirSuiteClient, fermerSuiteClient } from "./lib/browser.mjs";

describe("table layout and orientation preferences", { timeout: 300_000 }, () => {
  let server;
  let browser;
  let dossier;
  before(async () => ({ server, browser, dossier } = await ouvrirSuiteClient("ovelune-align-")));
  after(() => fermerSuiteClient({ server, browser, dossier }));

  /** A new device: the owner set up with the assistant, the examples loaded. */
  async function appareil() {
    const context = await browser.newContext({ acceptDownloads: true, viewport: { width: 1280, height: 900 } });
    const page = await context.newPage();
    const erreurs = [];
    page.on("pageerror", (e) => erreurs.push(e));
    await page.goto(server.origin + "/");
    await page.getByLabel("Identifiant du Propriétaire *").fill("awa");
    await page.getByLabel("Code PIN personnel (6 chiffres) *").fill("123456");
    await page.getByRole("button", { name: "Configurer ma structure" }).click();
    await page.getByLabel("Nom de votre structure").fill("Maternité Espoir");
    await page.getByRole("button", { name: "Créer le compte et démarrer" }).click();
    await page.getByRole("heading", { name: "Tableau de bord — Maternité Espoir" }).waitFor({ timeout: 60_000 });
    await page.getByRole("button", { name: "Charger des exemples (5 modules)" }).click();
    await page.locator(".maveko-carte", { hasText: "Total enregistrements" }).getByText("15").waitFor();
    return { context, page, erreurs };
  }

  const ouvrirModule1 = async (page) => {
    await page.locator(".maveko-acces").first().click();
    await page.locator(".mv-table tbody tr").first().waitFor();
  };

  test("alignment mode: target, column and cell settings, kept after a reload and in the list PDF", async () => {
    const { context, page, erreurs } = await appareil();
    await ouvrirModule1(page);
    const table = page.locator(".mv-table");
    const entete = (texte) => table.locator("thead th", { hasText: texte });
    const cellule = (ligne, colonne) => table.locator("tbody tr").nth(ligne).locator("td").nth(colonne);
    const style = (loc) =>
      loc.evaluate((el) => {
        const s = getComputedStyle(el);
        return `${s.textAlign} ${s.verticalAlign} ${s.paddingTop} ${s.paddingLeft}`;
      });
    const barre = page.getByRole("toolbar", { name: "Alignement et espacement des cellules du tableau" });
    const bouton = (nom) => barre.getByRole("button", { name: nom, exact: true });
    const alignement = page.getByRole("button", { name: /^Alignement/ });

    assert.equal(await alignement.innerText(), "Alignement");
    assert.equal(await barre.count(), 0);
    // Column 4 (after the check box) is "Maternité / Centre", a text column: left by default.
    assert.equal(await style(cellule(1, 4)), "left middle 10px 12px");

    // Switching on targets the first shown record's first column.
    await alignement.click();
    await barre.waitFor();
    assert.equal(await barre.locator(".mv-alignement-cible").innerText(), "Ligne 1 · N° CPN");
    assert.equal(await bouton("Cellule").getAttribute("aria-pressed"), "true");
    assert.equal(await bouton("Centré").getAttribute("aria-pressed"), "true");
    assert.ok((await cellule(0, 1).getAttribute("class")).includes("mv-cible-alignement"));

    // A header click in the mode selects the column instead of sorting it.
    const triAvant = await entete("Maternité / Centre").getAttribute("aria-sort");
    await entete("Maternité / Centre").click();
    assert.equal(await barre.locator(".mv-alignement-cible").innerText(), "En-tête · Maternité / Centre");
    assert.equal(await entete("Maternité / Centre").getAttribute("aria-sort"), triAvant);
    assert.equal(await bouton("Colonne").getAttribute("aria-pressed"), "true");
    await bouton("Droite").click();
    await bouton("Bas").click();
    assert.equal(await alignement.innerText(), "Alignement (1)");
    assert.equal(await style(cellule(0, 4)), "right bottom 10px 12px");
    assert.equal(await style(entete("Maternité / Centre")), "right bottom 10px 12px");

    // One body cell of that column, on its own.
    await cellule(1, 4).click();
    assert.equal(await barre.locator(".mv-alignement-cible").innerText(), "Ligne 2 · Maternité / Centre");
    assert.equal(await bouton("Cellule").getAttribute("aria-pressed"), "true");
    await bouton("Gauche").click();
    await bouton("Confort").click();
    assert.equal(await alignement.innerText(), "Alignement (2)");
    assert.equal(await style(cellule(1, 4)), "left bottom 14px 16px");
    assert.equal(await style(cellule(2, 4)), "right bottom 10px 12px");

    const stocke = await page.evaluate(() => JSON.parse(localStorage.getItem("maveko-table-align-v1")));
    const idLigne2 = Object.keys(stocke.module1.cellules)[0].split("::")[0];
    assert.deepEqual(stocke.module1, {
      densiteGlobale: "normal",
      colonnes: { etablissement: { h: "right", v: "bottom" } },
      cellules: { [`${idLigne2}::etablissement`]: { h: "left", pad: "confort" } },
    });

    // Switched off, the settings stay on the list.
    await alignement.click();
    assert.equal(await barre.count(), 0);
    assert.equal(await style(cellule(1, 4)), "left bottom 14px 16px");

    await page.reload();
    await page.getByRole("heading", { name: "Tableau de bord — Maternité Espoir" }).waitFor({ timeout: 60_000 });
    await ouvrirModule1(page);
    assert.equal(await alignement.innerText(), "Alignement (2)");
    assert.equal(await style(cellule(1, 4)), "left bottom 14px 16px");
    assert.equal(await style(cellule(0, 4)), "right bottom 10px 12px");

    // On a phone the mode shows the full table instead of the three short columns.
    await page.setViewportSize({ width: 390, height: 800 });
    await page.locator(".mv-table-telephone").waitFor();
    await page.getByRole("button", { name: /^Outils/ }).click();
    await alignement.click();
    await barre.waitFor();
    assert.equal(await page.locator(".mv-table-telephone").count(), 0);
    assert.equal(await style(cellule(1, 4)), "left bottom 14px 16px");
    await page.getByRole("button", { name: /^Outils/ }).click();
    await alignement.click();
    await page.locator(".mv-table-telephone").waitFor();
    await page.setViewportSize({ width: 1280, height: 900 });
    await page.locator(".mv-table:not(.mv-table-telephone)").waitFor();

    // Outside the mode a double click on a cell selects it and switches the mode on; on a header
    // it sorts once, as its first click.
    await entete("Mois suivi").dblclick();
    assert.equal(await barre.locator(".mv-alignement-cible").innerText(), "En-tête · Mois suivi");
    assert.equal(await bouton("Colonne").getAttribute("aria-pressed"), "true");
    assert.equal(await entete("Mois suivi").getAttribute("aria-sort"), "ascending");
    assert.equal(await entete("Mois suivi").getAttribute("title"), "Cliquer pour aligner cette colonne");
    await alignement.click();
    await barre.waitFor({ state: "detached" });
    await cellule(2, 2).dblclick();
    assert.equal(await barre.locator(".mv-alignement-cible").innerText(), "Ligne 3 · Date CPN");

    // The list document still builds with these settings.
    await page.getByRole("button", { name: "Aperçu", exact: true }).click();
    const apercu = page.getByRole("dialog", { name: /^Visualiseur PDF A4 : État — / });
    await apercu.waitFor();
    const [download] = await Promise.all([
      page.waitForEvent("download", { timeout: 120_000 }),
      apercu.getByRole("button", { name: "Enregistrer PDF" }).click(),
    ]);
    const chemin = join(dossier, download.suggestedFilename());
    await download.saveAs(chemin);
    assert.match(download.suggestedFilename(), /^module1-landscape-\d+\.pdf$/);
    const lu = execFileSync("pdftotext", ["-layout", chemin, "-"], { encoding: "utf8" });
    for (const attendu of ["ÉTAT — CONSULTATIONS PRÉNATALES", "Maternité / Centre", "CPN-OVL-002", "TOTAL (3)"]) {
      assert.ok(lu.includes(attendu), `${attendu} manque dans :\n${lu}`);
    }
    // The PDF takes the same layout: the second row's centre starts left of the right-aligned others.
    const debuts = lu
      .split("\n")
      .filter((l) => l.includes("RAD Aroruviri"))
      .map((l) => l.indexOf("RAD Aroruviri"));
    assert.equal(debuts.length, 3, lu);
    assert.ok(debuts[1] < debuts[0] && debuts[0] === debuts[2], `${debuts} :\n${lu}`);
    await apercu.getByRole("button", { name: "Fermer le visualiseur documentaire" }).click();
    await apercu.waitFor({ state: "detached" });
    await bouton("Réinitialiser").click();
    assert.equal(await alignement.innerText(), "Alignement");
    assert.equal(await style(cellule(1, 4)), "left middle 10px 12px");
    assert.deepEqual(
      await page.evaluate(() => JSON.parse(localStorage.getItem("maveko-table-align-v1")).module1),
      { densiteGlobale: "normal", colonnes: {}, cellules: {} },
    );
    assert.deepEqual(erreurs, []);
    await context.close();
  });

  test("settings block: each row remembers its orientation, the reset brings the recommendations back", async () => {
    const { context, page, erreurs } = await appareil();
    const ouvrirParametres = async () => {
      await page.getByRole("button", { name: "Paramètres" }).first().click();
      await page.getByRole("heading", { name: "Orientation par défaut des impressions et exports PDF", level: 3 }).waitFor();
    };
    const ligne = (libelle) => page.locator(".ligne-orientation", { hasText: libelle });
    const choisie = async (libelle) =>
      ligne(libelle).getByRole("radio", { checked: true }).innerText();
    const stockees = () => page.evaluate(() => localStorage.getItem("maveko-doc-orientation-v1"));

    await ouvrirParametres();
    assert.deepEqual(
      [await choisie("Fiches individuelles"), await choisie("États récapitulatifs & tableaux"), await choisie("Fiches vierges terrain (PDF)")],
      ["Portrait", "Paysage", "Paysage"],
    );
    assert.equal(await ligne("Fiches individuelles").locator(".indice").innerText(), "(Recommandé : Portrait)");

    await ligne("Fiches individuelles").getByRole("radio", { name: "Paysage" }).click();
    await page.getByText("Orientation des fiches individuelles enregistrée : Paysage.").first().waitFor();
    await ligne("États récapitulatifs & tableaux").getByRole("radio", { name: "Portrait" }).click();
    await page.getByText("Orientation des états récapitulatifs enregistrée : Portrait.").first().waitFor();
    assert.deepEqual(JSON.parse(await stockees()), {
      fiche: "landscape",
      liste: "portrait",
      vierge: "landscape",
      contrat: "portrait",
      derniere: "portrait",
    });

    // The module screen's list picker follows the stored choice; a change there shows in the block.
    await page.getByRole("navigation", { name: "Navigation principale" }).getByRole("button", { name: "Accueil" }).click();
    await ouvrirModule1(page);
    const outils = page.locator(".mv-outils");
    assert.equal(await outils.getByRole("radio", { checked: true }).innerText(), "Portrait");
    await outils.getByRole("radio", { name: "Paysage" }).click();
    await ouvrirParametres();
    assert.equal(await choisie("États récapitulatifs & tableaux"), "Paysage");
    assert.equal(await choisie("Fiches individuelles"), "Paysage");

    await page.getByRole("button", { name: "Rétablir les recommandations (Portrait / Paysage)" }).click();
    await page
      .getByText("Orientations recommandées rétablies (Portrait pour fiches, Paysage pour états et fiches vierges).")
      .first()
      .waitFor();
    assert.equal(await stockees(), null);
    assert.equal(await choisie("Fiches individuelles"), "Portrait");
    assert.deepEqual(erreurs, []);
    await context.close();
  });
});
