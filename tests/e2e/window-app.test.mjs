// The finished client inside the real desktop window: set-up, dashboard, and a PDF that leaves
// through the host command into the documents folder (pdfmake loaded as a separate chunk).
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { openSession, startDriver, setUpOwner } from "./lib/webdriver.mjs";

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

test("sets up the owner and saves a PDF under Documents from the real window", { timeout: 180_000 }, async () => {
  const home = mkdtempSync(join(tmpdir(), "ovelune-app-"));
  const driver = await startDriver({ USERPROFILE: home, XDG_DATA_HOME: mkdtempSync(join(tmpdir(), "ovelune-app-data-")) });
  let page;
  try {
    page = await openSession(driver);
    await setUpOwner(page);
    const idCourt = await page.run("return document.body.innerText.match(/OVL-[0-9A-F]{8}/)?.[0] ?? null;");
    assert.match(idCourt, /^OVL-[0-9A-F]{8}$/);

    await page.run("document.querySelector('.maveko-acces').click();");
    await page.waitFor("return [...document.querySelectorAll('button')].some((b) => b.textContent.trim() === 'Fiche vierge');");
    await page.click("Fiche vierge");
    const dossier = join(home, "Documents", "MAVEKO Ovelune Pro");
    // The blank form follows the list's orientation, landscape by default for this module.
    const fichier = join(dossier, "fiche-vierge-module1-landscape.pdf");
    for (let i = 0; i < 300 && !existsSync(fichier); i++) await sleep(100);
    assert.ok(existsSync(fichier), `${fichier} enregistré`);
    await sleep(300);
    const texte = execFileSync("pdftotext", ["-layout", fichier, "-"], { encoding: "utf8" });
    assert.match(texte, /Maternité Espoir/);
    assert.match(texte, /A4 Paysage · Page 1 sur 1/);
    const banniere = await page.waitFor(
      "return [...document.querySelectorAll('[role=status]')].map((e) => e.textContent).find((t) => t.includes('Fichier enregistré dans')) ?? null;",
    );
    assert.match(banniere, /Fichier enregistré dans : .*fiche-vierge-module1-landscape\.pdf/);
  } finally {
    await page?.close().catch(() => {});
    await driver.stop();
  }
});
