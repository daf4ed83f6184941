// Printing from the real window: the host prints the page in the document's own A4 orientation.
// In test mode (automation and OVELUNE_TEST_IMPRESSION_PDF) it prints to that PDF file without a
// dialog; the file is read back with poppler's pdfinfo and pdftotext.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdtempSync, rmSync, statSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { openSession, startDriver, setUpOwner } from "./lib/webdriver.mjs";

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const temp = (prefix) => mkdtempSync(join(tmpdir(), prefix));

/** The print message that names this orientation, once shown. */
const messageImpression = (libelle) => `return [...document.querySelectorAll('[role=status]')]
  .map((e) => e.textContent).find((t) => /imprimante|Impression/.test(t) && t.includes(${JSON.stringify(libelle)})) ?? null;`;

test("prints the module list to A4 in the chosen orientation, dates on one line", { timeout: 240_000 }, async () => {
  const pdf = join(temp("ovelune-print-"), "impression.pdf");
  const driver = await startDriver({
    USERPROFILE: temp("ovelune-print-home-"),
    XDG_DATA_HOME: temp("ovelune-print-data-"),
    WEBKIT_DISABLE_DMABUF_RENDERER: "1",
    OVELUNE_TEST_IMPRESSION_PDF: pdf,
  });
  let page;
  try {
    page = await openSession(driver);
    await setUpOwner(page);
    await page.click("Charger des exemples (5 modules)");
    await page.run("document.querySelector('.maveko-acces').click();");
    await page.waitFor("return document.querySelectorAll('.mv-table tbody tr').length >= 3;");
    // Dates, record numbers and amounts as the list shows them.
    const valeurs = await page.run(
      "return [...document.querySelectorAll('.mv-table tbody td')].map((c) => c.textContent.match(/\\d{2}\\/\\d{2}\\/\\d{4}|CPN-OVL-\\d{3}|\\d[\\d ]* FCFA/)?.[0]).filter(Boolean);",
    );
    assert.ok(valeurs.filter((v) => v.includes("/")).length >= 3, "the list shows dates");
    assert.ok(valeurs.some((v) => v.endsWith("FCFA")), "the list shows amounts");

    for (const cas of [
      { bouton: "Paysage", taille: /^Page size:\s+842 x 595 pts \(A4\)$/m, pied: "A4 Paysage", libelle: "Paysage (A4 horizontal)" },
      { bouton: "Portrait", taille: /^Page size:\s+595 x 842 pts \(A4\)$/m, pied: "A4 Portrait", libelle: "Portrait (A4 vertical)" },
    ]) {
      rmSync(pdf, { force: true });
      await page.run(
        `const [nom] = arguments;
         [...document.querySelectorAll('.mv-outils button')].find((b) => b.textContent.trim() === nom).click();`,
        cas.bouton,
      );
      await page.run(
        "[...document.querySelectorAll('.mv-outils button')].find((b) => b.textContent.trim() === 'Aperçu').click();",
      );
      await page.waitFor("return !!document.querySelector('[role=dialog] .feuille-a4');");
      await page.click("Imprimer");
      // The message comes once the host has printed: the file is whole by then.
      const message = await page.waitFor(messageImpression(cas.libelle), 60_000);
      assert.ok(message.includes(`Aperçu d'impression A4 envoyé vers l'imprimante. (${cas.libelle})`), message);
      for (let i = 0; i < 50 && !(existsSync(pdf) && statSync(pdf).size > 0); i++) await sleep(100);

      const info = execFileSync("pdfinfo", [pdf], { encoding: "utf8" });
      assert.match(info, cas.taille);
      const texte = execFileSync("pdftotext", ["-layout", pdf, "-"], { encoding: "utf8" });
      assert.match(texte, new RegExp(`${cas.pied} · Page 1 / 1`));
      for (const v of valeurs) assert.ok(texte.includes(v), `« ${v} » imprimé sur une ligne (${cas.bouton})`);
      if (cas.bouton === "Paysage") assert.match(info, /^Pages:\s+1$/m);

      await page.run("document.querySelector('[aria-label=\"Fermer le visualiseur documentaire\"]').click();");
      await page.waitFor("return !document.querySelector('[role=dialog] .feuille-a4');");
    }
  } finally {
    await page?.close().catch(() => {});
    await driver.stop();
  }
});
