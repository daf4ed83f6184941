// The record form inside the real desktop window (WebKitGTK), typed into with WebDriver key
// actions: an amount entered with Tab is replaced by what is typed, and a decimal is refused.
import { test } from "node:test";
import assert from "node:assert/strict";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { openSession, startDriver, setUpOwner } from "./lib/webdriver.mjs";

const TOUCHES = { Tab: "\uE004", Shift: "\uE008", Control: "\uE009", End: "\uE010" };

/** Presses keys as a keyboard does: each of `suite` down then up, holding `avec` meanwhile. */
async function clavier(driver, page, suite, avec = []) {
  const actions = [
    ...avec.map((t) => ({ type: "keyDown", value: TOUCHES[t] })),
    ...[...suite].flatMap((c) => [
      { type: "keyDown", value: c },
      { type: "keyUp", value: c },
    ]),
    ...avec.map((t) => ({ type: "keyUp", value: TOUCHES[t] })),
  ];
  const r = await fetch(`${driver.base}/session/${page.id}/actions`, {
    method: "POST",
    headers: { "content-type": "application/json" },
    body: JSON.stringify({ actions: [{ type: "key", id: "clavier", actions }] }),
  });
  assert.ok(r.ok, await r.text());
}

const champ = (page, id) =>
  page.run(`const el = document.getElementById(${JSON.stringify(id)});
    return el ? [el.selectionStart, el.selectionEnd, el.value, document.activeElement === el] : null;`);

test("an amount entered with Tab is replaced, a decimal refused, in the real window", { timeout: 240_000 }, async () => {
  const dossiers = ["ovelune-formes-home-", "ovelune-formes-data-"].map((p) => mkdtempSync(join(tmpdir(), p)));
  const driver = await startDriver({ USERPROFILE: dossiers[0], XDG_DATA_HOME: dossiers[1] });
  let page;
  try {
    page = await openSession(driver);
    await setUpOwner(page);
    await page.click("Charger des exemples (5 modules)");
    // The button goes once the examples are counted.
    await page.waitFor(
      "return ![...document.querySelectorAll('button')].some((b) => b.textContent.includes('Charger des exemples'));",
      30_000,
    );
    await page.run("document.querySelector('.maveko-acces').click();");
    await page.waitFor(
      `const l = [...document.querySelectorAll('tr')].find((x) => x.textContent.includes('CPN-OVL-001'));
       const b = l?.querySelector('button[aria-label="Modifier"]');
       if (b) b.click();
       return !!b;`,
      30_000,
    );
    await page.waitFor("return document.getElementById('champ-montant_verse')?.value === '5 000';");

    // Tab from the expected amount selects the whole paid amount, raw; typing replaces it.
    await page.run("document.getElementById('champ-montant_attendu').focus();");
    await clavier(driver, page, TOUCHES.Tab);
    assert.deepEqual(await champ(page, "champ-montant_verse"), [0, 4, "5000", true]);
    await clavier(driver, page, "2000");
    assert.deepEqual((await champ(page, "champ-montant_verse")).slice(2), ["2000", true]);

    // Back with Shift+Tab into the expected amount, then a decimal there is refused on its field.
    await clavier(driver, page, TOUCHES.Tab, ["Shift"]);
    const attendu = await champ(page, "champ-montant_attendu");
    assert.equal(attendu[0], 0);
    assert.equal(attendu[1], attendu[2].length);
    await clavier(driver, page, "12,5");
    await page.click("Mettre à jour");
    await page.waitFor("return document.body.innerText.includes('Le champ « Frais prévus » attend un montant entier, sans virgule ni point.');");
    assert.equal((await champ(page, "champ-montant_attendu"))[2], "12,5");

    // Ctrl+A then typing replaces it; the record holds what was typed.
    await page.run("document.getElementById('champ-montant_attendu').focus();");
    await clavier(driver, page, "a", ["Control"]);
    await clavier(driver, page, "12500");
    await page.click("Mettre à jour");
    await page.waitFor("return document.body.innerText.includes('Modifications enregistrées.');");
    const fiche = await page.run(`
      const db = await new Promise((ok, ko) => { const r = indexedDB.open("maveko_com_maveko_ovelune"); r.onsuccess = () => ok(r.result); r.onerror = () => ko(r.error); });
      const toutes = await new Promise((ok, ko) => { const r = db.transaction("consultations_prenatales_ovl").objectStore("consultations_prenatales_ovl").getAll(); r.onsuccess = () => ok(r.result); r.onerror = () => ko(r.error); });
      db.close();
      const f = toutes.find((x) => x.numero_cpn === "CPN-OVL-001");
      return [f.montant_attendu, f.montant_verse];`);
    assert.deepEqual(fiche, [12500, 2000]);
  } finally {
    await page?.close().catch(() => {});
    await driver.stop();
    for (const d of dossiers) rmSync(d, { recursive: true, force: true });
  }
});
