// A phone's change outlives the principal's window: the window (the real executable, driven through
// WebDriver) is killed right after the phone (Chromium) got its 200, before any exchange cycle could
// take the change in; started again, the principal takes it from the host at start, with no action
// from the owner and the LAN server still off, and its list holds the record exactly once.
import { test } from "node:test";
import assert from "node:assert/strict";
import { mkdtempSync, readdirSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { launchChromium } from "./lib/browser.mjs";
import { openSession, openSidebarEntry, setUpOwner, startDriver } from "./lib/webdriver.mjs";

const ANDROID =
  "Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/126.0 Mobile Safari/537.36";
const TABLE = "consultations_prenatales_ovl";
const MARQUE = "Centre de santé Après Coupure";

/** The application processes started by the driver (the window's host, not its WebKit children). */
function applications(racine) {
  const enfants = new Map();
  for (const nom of readdirSync("/proc")) {
    if (!/^\d+$/.test(nom)) continue;
    try {
      const stat = readFileSync(`/proc/${nom}/stat`, "utf8");
      const champs = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
      const commande = stat.slice(stat.indexOf("(") + 1, stat.lastIndexOf(")"));
      enfants.set(Number(nom), { ppid: Number(champs[1]), commande });
    } catch {
      // Gone meanwhile.
    }
  }
  return [...enfants].filter(([, p]) => p.ppid === racine && p.commande === "ovelune").map(([pid]) => pid);
}

/** The records of the module's store whose `etablissement` is the marker, read in the window. */
const fichesMarquees = (principal) =>
  principal.run(
    `const [table, marque] = arguments;
     const bases = await indexedDB.databases();
     const nom = bases.map((b) => b.name).find((x) => x.startsWith("maveko_"));
     const db = await new Promise((ok, ko) => { const r = indexedDB.open(nom); r.onsuccess = () => ok(r.result); r.onerror = () => ko(r.error); });
     const lire = (store) => new Promise((ok) => { const r = db.transaction(store).objectStore(store).getAll(); r.onsuccess = () => ok(r.result); });
     const fiches = (await lire(table)).filter((f) => f.etablissement === marque);
     const journal = (await lire("journal")).filter((e) => fiches.some((f) => e.cible === table + ":" + f.id));
     db.close();
     return { fiches, journal: journal.map((e) => e.action + " " + e.utilisateur) };`,
    TABLE,
    MARQUE,
  );

test(
  "a change the phone got its 200 for survives the principal window's death and is stored exactly once",
  { timeout: 420_000 },
  async (t) => {
    const dossiers = ["ovelune-reprise-home-", "ovelune-reprise-data-", "ovelune-reprise-local-"].map((p) =>
      mkdtempSync(join(tmpdir(), p)),
    );
    const [home, donnees, local] = dossiers;
    const env = { USERPROFILE: home, XDG_DATA_HOME: donnees, LOCALAPPDATA: local };
    let driver = await startDriver(env);
    let principal;
    let navigateur;
    t.after(async () => {
      await navigateur?.close().catch(() => {});
      await principal?.close().catch(() => {});
      await driver.stop();
      for (const d of dossiers) rmSync(d, { recursive: true, force: true });
    });

    // The principal: owner, one collaborator whose PIN hash the phone can send as it is, the server on.
    principal = await openSession(driver);
    await setUpOwner(principal);
    await principal.run(`
      const bases = await indexedDB.databases();
      const nom = bases.map((b) => b.name).find((x) => x.startsWith("maveko_"));
      const db = await new Promise((ok) => { const r = indexedDB.open(nom); r.onsuccess = () => ok(r.result); });
      const t = db.transaction("comptes", "readwrite");
      t.objectStore("comptes").put({
        id: "collab-1", identifiant: "fatou.n", nom_complet: "Fatou Ndiaye", role: "operateur", actif: true,
        sel_hex: "00112233445566778899aabbccddeeff", pin_hash_hex: "empreinte-fatou", mot_de_passe_hash_hex: "",
        premier_acces: false, cree_le: "2026-01-01T00:00:00.000Z",
      });
      await new Promise((ok) => (t.oncomplete = ok));
      db.close();`);
    await openSidebarEntry(principal, "Équipe");
    await principal.click("Activer le partage Wi-Fi local");
    const port = await principal.waitFor(
      "return document.body.innerText.match(/Actif · http:\\/\\/[\\d.]+:(\\d+)/)?.[1] ?? null;",
      60_000,
    );
    const origine = `http://127.0.0.1:${port}`;

    // The phone signs in and opens the consultations.
    navigateur = await launchChromium();
    const contexte = await navigateur.newContext({ userAgent: ANDROID, viewport: { width: 375, height: 800 } });
    const phone = await contexte.newPage();
    await phone.goto(origine);
    await phone.getByRole("tab", { name: "Connexion directe" }).waitFor();
    const connexion = await phone.evaluate(async () => {
      const r = await fetch("/api/wifi/login", {
        method: "POST",
        body: JSON.stringify({
          identifiant: "fatou.n",
          pin_hash_hex: "empreinte-fatou",
          mot_de_passe_hash_hex: "",
          code_invite: "",
          device_label: "Téléphone / Tablette Android",
        }),
      });
      const corps = await r.json();
      if (corps.token) sessionStorage.setItem("maveko-wifi-secondary-token", corps.token);
      return corps;
    });
    assert.ok(connexion.token, JSON.stringify(connexion));
    await phone.reload();
    await phone.getByText("Connecté au Wi-Fi équipe · Fatou Ndiaye (Opérateur)").waitFor({ timeout: 60_000 });
    await phone.getByRole("button", { name: "Modules — menu principal", exact: true }).click();
    await phone
      .getByRole("navigation", { name: "Menu principal" })
      .getByRole("button", { name: /^Consultations/ })
      .click();
    await phone.getByRole("button", { name: /^Ajouter/ }).click();
    await phone.locator("#champ-mois_grossesse").selectOption({ index: 3 });
    await phone.locator("#champ-etablissement").fill(MARQUE);
    await phone.locator("#champ-praticien").fill("Sage-femme Diop");
    await phone.locator("#champ-montant_attendu").fill("10000");
    await phone.locator("#champ-montant_verse").fill("4000");

    // The window dies as soon as the phone has its 200, well before the next 2-second cycle.
    const [app] = applications(driver.pid);
    assert.ok(app, "processus de la fenêtre introuvable");
    let ecart = null;
    const tue = new Promise((ok) => {
      phone.on("response", (r) => {
        if (!r.url().endsWith("/api/wifi/mutate") || r.status() !== 200 || ecart !== null) return;
        const t200 = Date.now();
        process.kill(app, "SIGKILL");
        ecart = Date.now() - t200;
        ok();
      });
    });
    await phone.getByRole("button", { name: "Enregistrer", exact: true }).click();
    await tue;
    assert.ok(ecart < 100, `fenêtre fermée ${ecart} ms après le 200`);
    principal = null;
    await driver.stop();

    // Started again: the owner does nothing, the server stays off, and the change arrives.
    driver = await startDriver(env);
    principal = await openSession(driver);
    await principal.waitFor(
      "return document.body.innerText.includes('Déverrouiller') || document.body.innerText.includes('Code PIN');",
      60_000,
    );
    let lu = null;
    for (let i = 0; i < 60 && !(lu?.fiches.length > 0); i++) {
      lu = await fichesMarquees(principal);
      if (lu.fiches.length === 0) await new Promise((r) => setTimeout(r, 500));
    }
    assert.equal(lu.fiches.length, 1, "la fiche du téléphone n'est pas arrivée après le redémarrage");
    assert.deepEqual(lu.journal, ["CREATION fatou.n"]);

    // Unlocked, its list shows the record once; with the server running again, still once.
    // Two accounts are active: the owner's is chosen.
    await principal.fill("Compte *", "awa");
    await principal.fill("Code PIN", "123456");
    await principal.click("Déverrouiller l'application");
    await principal.waitFor("return document.body.innerText.includes('Tableau de bord — Maternité Espoir');", 60_000);
    await openSidebarEntry(principal, "Équipe");
    await principal.click("Activer le partage Wi-Fi local");
    await principal.waitFor("return document.body.innerText.includes('Partage Wi-Fi local actif sur');", 60_000);
    // Two exchange cycles with the server running.
    await new Promise((r) => setTimeout(r, 5000));
    await openSidebarEntry(principal, "Consultations");
    const lignes = await principal.waitFor(
      `const n = [...document.querySelectorAll("tbody tr")].filter((tr) => tr.innerText.includes(${JSON.stringify(MARQUE)})).length;
       return n > 0 ? n : null;`,
      30_000,
    );
    assert.equal(lignes, 1);
    const fin = await fichesMarquees(principal);
    assert.equal(fin.fiches.length, 1);
    assert.deepEqual(fin.journal, ["CREATION fatou.n"]);
  },
);
