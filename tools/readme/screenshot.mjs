// Takes the README's screenshots of the real window: a new owner, the examples loaded, the dashboard,
// at the window's own size and at a phone's width.
// Run under a display after make build: tools/xvfb.sh node tools/readme/screenshot.mjs
import { execFileSync } from "node:child_process";
import { mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { openSession, startDriver } from "../../tests/e2e/lib/webdriver.mjs";

const sortie = process.argv[2] ?? new URL("../../docs/screenshot.png", import.meta.url).pathname;
const sortieTelephone = process.argv[3] ?? new URL("../../docs/screenshot-phone.png", import.meta.url).pathname;
const temp = (p) => mkdtempSync(join(tmpdir(), p));
const driver = await startDriver({ USERPROFILE: temp("ovelune-doc-"), XDG_DATA_HOME: temp("ovelune-doc-data-") });
try {
  const page = await openSession(driver);
  await page.waitFor("return document.body.innerText.includes(\"Initialisation de l'appareil maître\");", 30_000);
  await page.fill("Identifiant du Propriétaire", "awa");
  await page.fill("Code PIN personnel", "123456");
  await page.click("Configurer ma structure");
  await page.fill("Nom de votre structure", "Maternité Espoir");
  await page.fill("Nom complet du signataire", "Awa Diallo");
  await page.click("Créer le compte et démarrer");
  await page.waitFor("return !!document.querySelector('.maveko-accueil');", 60_000);
  await page.click("Charger des exemples (5 modules)");
  await page.waitFor("return document.querySelector('.maveko-carte-valeur')?.textContent === '15';");
  await new Promise((r) => setTimeout(r, 500));
  const capturer = async (fichier) => {
    const { x, y, width, height } = await page.getRect();
    execFileSync("import", ["-window", "root", "-crop", `${width}x${height}+${x}+${y}`, fichier]);
  };
  await capturer(sortie);

  await page.setRect({ width: 375, height: 812 });
  await page.waitFor("return document.documentElement.classList.contains('maveko-apk-phone');");
  await new Promise((r) => setTimeout(r, 500));
  await capturer(sortieTelephone);
  await page.close();
} finally {
  await driver.stop();
}
console.log(sortie);
console.log(sortieTelephone);
