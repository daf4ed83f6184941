// A phone (Chromium) works with the principal device (the real window, driven through WebDriver)
// over the LAN server of the real executable on loopback: join, first access, online and offline
// writes, a version conflict, and the owner's revocation.
import { test } from "node:test";
import assert from "node:assert/strict";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { launchChromium } from "./lib/browser.mjs";
import { openSession, openSidebarEntry, setUpOwner, startDriver } from "./lib/webdriver.mjs";

const ANDROID = "Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/126.0 Mobile Safari/537.36";
const texte = (s) => `return document.body.innerText.includes(${JSON.stringify(s)});`;

/** Clicks the principal's sidebar entry whose text starts with `debut`. */
/** Waits on the principal's window until `visible` shows, re-opening `ecran` from the sidebar meanwhile. */
async function attendreSurPrincipal(principal, ecran, visible, timeoutMs = 45_000) {
  const fin = Date.now() + timeoutMs;
  for (;;) {
    // Through the dashboard, so that the screen reads its data afresh.
    await openSidebarEntry(principal, "Accueil");
    await openSidebarEntry(principal, ecran);
    // The screen reads its data asynchronously: give it a moment before going round again.
    for (let i = 0; i < 10; i++) {
      if (await principal.run(texte(visible))) return;
      await new Promise((r) => setTimeout(r, 200));
    }
    if (Date.now() > fin) {
      const vu = await principal.run("return document.body.innerText;");
      throw new Error(`« ${visible} » absent de ${ecran} :\n${vu}`);
    }
    await new Promise((r) => setTimeout(r, 1000));
  }
}

async function remplirConsultation(phone, etablissement) {
  await phone.getByRole("button", { name: /^Ajouter/ }).click();
  await phone.locator("#champ-mois_grossesse").selectOption({ index: 3 });
  await phone.locator("#champ-etablissement").fill(etablissement);
  await phone.locator("#champ-praticien").fill("Sage-femme Diop");
  await phone.locator("#champ-montant_attendu").fill("10000");
  await phone.locator("#champ-montant_verse").fill("4000");
  await phone.getByRole("button", { name: "Enregistrer", exact: true }).click();
}

test("a phone joins, writes online and offline, settles a conflict and is revoked", { timeout: 420_000 }, async (t) => {
  const dossiers = ["ovelune-collab-home-", "ovelune-collab-data-", "ovelune-collab-local-"].map((p) =>
    mkdtempSync(join(tmpdir(), p)),
  );
  const [home, donnees, local] = dossiers;
  const driver = await startDriver({ USERPROFILE: home, XDG_DATA_HOME: donnees, LOCALAPPDATA: local });
  let principal;
  let navigateur;
  t.after(async () => {
    await navigateur?.close().catch(() => {});
    await principal?.close().catch(() => {});
    await driver.stop();
    for (const d of dossiers) rmSync(d, { recursive: true, force: true });
  });

  // The principal device: owner, a collaborator with an invitation, the LAN server on.
  principal = await openSession(driver);
  await setUpOwner(principal);
  await openSidebarEntry(principal, "Équipe");
  await principal.fill("Nom complet *", "Fatou Ndiaye");
  await principal.fill("Identifiant *", "fatou.n");
  await principal.fill("Mot de passe *", "initial-1");
  await principal.fill("PIN (6 chiffres) *", "246810");
  await principal.click("Créer collaborateur & invitation 15 min");
  const code = await principal.waitFor(
    "return document.body.innerText.match(/Code d'invitation 15 minutes : (\\d{6})/)?.[1] ?? null;",
    60_000,
  );
  // The tabs the invitation tells the collaborator to use, in its step 3.
  const message = await principal.execute("return document.querySelector('.equipe-message')?.textContent ?? '';");
  const etape3 = message.split("\n")[15] ?? "";
  const onglets = [...new Set([...etape3.matchAll(/« ([^»]+) »/g)].map((m) => m[1]))];
  assert.deepEqual(onglets, ["Code d'invitation (15 min)", "Connexion directe"], etape3);
  assert.match(etape3, /mot de passe initial et le PIN initial que .+ vous remet séparément/);
  await principal.click("Activer le partage Wi-Fi local");
  const port = await principal.waitFor("return document.body.innerText.match(/Actif · http:\\/\\/[\\d.]+:(\\d+)/)?.[1] ?? null;");
  const origine = `http://127.0.0.1:${port}`;

  // The phone opens the invitation link.
  navigateur = await launchChromium();
  const contexte = await navigateur.newContext({ userAgent: ANDROID, viewport: { width: 375, height: 800 } });
  const phone = await contexte.newPage();
  const erreurs = [];
  phone.on("pageerror", (e) => erreurs.push(e));
  await phone.goto(`${origine}/rejoindre-equipe?invite=${code}`);
  await phone.getByText("MAVEKO Ovelune Pro · Maternité Espoir").waitFor();
  // …are the join screen's own tabs.
  assert.deepEqual(await phone.getByRole("tab").allInnerTexts(), onglets);
  assert.equal(await phone.getByLabel("Code d'invitation à 6 chiffres *").inputValue(), code);
  await phone.getByRole("button", { name: "Valider le code d'invitation" }).click();
  await phone
    .getByText("Invitation validée pour Fatou Ndiaye. Connectez-vous et personnalisez immédiatement votre mot de passe et votre PIN.")
    .waitFor();
  await phone.getByText("Collaborateur : Fatou Ndiaye").waitFor();

  // First access: the checks run before anything is sent; pasted PINs keep their digits.
  await phone.getByLabel("Mot de passe initial (remis par le Propriétaire) *").fill("initial-1");
  await phone.getByLabel("Code PIN initial à 6 chiffres *").fill("24 68 10");
  assert.equal(await phone.getByLabel("Code PIN initial à 6 chiffres *").inputValue(), "246810");
  await phone.getByLabel("Nouveau mot de passe personnel (6+ car.) *").fill("perso-fatou");
  await phone.getByLabel("Confirmer le nouveau mot de passe *").fill("perso-fatou");
  await phone.getByLabel("Nouveau PIN (6 chiffres) *").fill("13-57-90");
  await phone.getByLabel("Confirmer le nouveau PIN *").fill("135791");
  await phone.getByRole("button", { name: "Enregistrer mes accès et ouvrir l'application" }).click();
  await phone.getByText("La confirmation du nouveau PIN ne correspond pas.").waitFor();
  await phone.getByLabel("Confirmer le nouveau PIN *").fill("135790");
  await phone.getByRole("button", { name: "Enregistrer mes accès et ouvrir l'application" }).click();
  await phone.getByRole("heading", { name: "Tableau de bord — Maternité Espoir" }).waitFor({ timeout: 60_000 });
  await phone.getByText("Connecté au Wi-Fi équipe · Fatou Ndiaye (Opérateur)").waitFor();
  await phone.getByText("Wi-Fi synchronisé").waitFor();
  // No team, settings or journal on a collaborator device.
  await phone.getByRole("button", { name: "Modules — menu principal", exact: true }).click();
  const tiroir = phone.getByRole("navigation", { name: "Menu principal" });
  assert.deepEqual(
    await tiroir.getByRole("button").allInnerTexts().then((l) => l.filter((x) => /Équipe|Paramètres|Journal/.test(x))),
    [],
  );
  await tiroir.getByRole("button", { name: /^Consultations/ }).click();

  // An online write reaches the principal's list and journal under the collaborator's name.
  await remplirConsultation(phone, "Centre de santé Liberté 6");
  await phone.getByText("Enregistrement créé avec succès.").waitFor();
  await phone.getByText("1 élément", { exact: true }).waitFor();
  await attendreSurPrincipal(principal, "Consultations", "Centre de santé Liberté 6");
  await attendreSurPrincipal(principal, "Audit", "fatou.n");
  assert.ok(await principal.run(`return [...document.querySelectorAll("tr")].some((tr) => tr.innerText.includes("fatou.n") && tr.innerText.includes("CREATION"));`));

  // Offline: the change is queued, survives a reload, and is delivered when the network returns.
  await phone.route("**/api/wifi/mutate", (route) => route.abort("internetdisconnected"));
  await remplirConsultation(phone, "Poste de santé Hors Ligne");
  await phone.getByText("Hors ligne : opération mise en brouillon local et sera synchronisée au retour du Wi-Fi.").waitFor();
  await phone.getByText("Hors ligne (brouillons locaux actifs)").waitFor();
  await phone.getByText("· 1 opération(s) en attente").waitFor();
  await phone.reload();
  await phone.getByText("· 1 opération(s) en attente").waitFor({ timeout: 20_000 });
  // The page starts again on the dashboard, counting the queued record.
  await phone.getByRole("button", { name: "Modules — menu principal", exact: true }).click();
  await tiroir.getByRole("button", { name: /^Consultations/ }).click();
  await phone.getByText("2 éléments", { exact: true }).waitFor();
  const file = await phone.evaluate(() => JSON.parse(localStorage.getItem("maveko-wifi-offline-queue")));
  assert.equal(file.length, 1);
  assert.equal(file[0].record.etablissement, "Poste de santé Hors Ligne");
  await phone.unroute("**/api/wifi/mutate");
  await phone.getByRole("button", { name: "Synchroniser" }).click();
  await phone.waitForFunction(() => localStorage.getItem("maveko-wifi-offline-queue") === null, null, { timeout: 20_000 });
  await phone.getByText("opération(s) en attente").waitFor({ state: "detached" });
  await phone.getByText("Connecté au Wi-Fi équipe · Fatou Ndiaye (Opérateur)").waitFor({ timeout: 20_000 });
  await attendreSurPrincipal(principal, "Consultations", "Poste de santé Hors Ligne");

  // A conflict: the record changes on the host while the phone edits it.
  await phone.getByLabel(/^Rechercher dans Consultations/).fill("Liberté");
  await phone.locator("tbody tr td.mv-cellule-ouvrir").first().click();
  await phone.getByRole("button", { name: "Modifier", exact: true }).click();
  await phone.locator("#champ-etablissement").fill("Centre Liberté 6 — version téléphone");
  await phone.evaluate(async () => {
    const jeton = sessionStorage.getItem("maveko-wifi-secondary-token");
    const snap = await (await fetch("/api/wifi/snapshot", { headers: { Authorization: `Bearer ${jeton}` } })).json();
    const fiche = Object.values(snap.tables)
      .flat()
      .find((f) => f.etablissement === "Centre de santé Liberté 6");
    const r = await fetch("/api/wifi/mutate", {
      method: "POST",
      headers: { Authorization: `Bearer ${jeton}` },
      body: JSON.stringify({
        type: "upsert",
        table: "consultations_prenatales_ovl",
        op_uuid: crypto.randomUUID(),
        base_version: fiche.version_enregistrement,
        record: { ...fiche, praticien: "Autre appareil" },
      }),
    });
    if (!r.ok) throw new Error(await r.text());
  });
  await phone.getByRole("button", { name: "Mettre à jour", exact: true }).click();
  const dialogue = phone.getByRole("dialog", { name: "Résolution de conflit de synchronisation" });
  await dialogue.getByText("Conflit Wi-Fi (HTTP 409)").waitFor();
  await phone.getByText("Conflit de version détecté (HTTP 409) : choisissez la version à conserver.").waitFor();
  await dialogue.getByRole("button", { name: "Garder ma version locale" }).click();
  await dialogue.waitFor({ state: "detached" });
  await phone.getByLabel(/^Rechercher dans Consultations/).fill("version téléphone");
  await phone.getByText("1 élément", { exact: true }).waitFor({ timeout: 20_000 });
  await attendreSurPrincipal(principal, "Consultations", "Centre Liberté 6 — version téléphone");

  // The screens hold at three widths in both themes.
  for (const theme of ["clair", "sombre"]) {
    for (const largeur of [375, 800, 1280]) {
      await phone.setViewportSize({ width: largeur, height: 800 });
      await phone.evaluate((th) => (document.documentElement.dataset.theme = th), theme);
      // The layout follows the width on the next frames.
      await phone
        .waitForFunction(() => document.documentElement.scrollWidth <= window.innerWidth, null, { timeout: 5000 })
        .catch(() => assert.fail(`${theme} ${largeur}px : la page déborde`));
    }
  }

  // Signing out by hand, then back in directly with the personal credentials chosen at first access.
  await phone.setViewportSize({ width: 375, height: 800 });
  await phone.evaluate(() => window.scrollTo(0, 0));
  await phone.getByRole("button", { name: "Déconnexion", exact: true }).click();
  await phone.getByText("Vous avez été déconnecté de l'équipe.").waitFor();
  await phone.getByRole("tab", { name: "Connexion directe" }).click();
  await phone.getByLabel("Identifiant collaborateur *").fill(" Fatou.N ");
  await phone.getByLabel("Mot de passe personnel *").fill("perso-fatou");
  await phone.getByLabel("Code PIN personnel à 6 chiffres *").fill("135790");
  await phone.getByRole("button", { name: "Se connecter à l'équipe" }).click();
  await phone.getByText("Connecté au Wi-Fi équipe · Fatou Ndiaye (Opérateur)").waitFor({ timeout: 60_000 });

  // The owner revokes the device: the phone is signed out with the host's message. The panel's
  // list follows the exchange cycle, so it is read once the new session had time to reach it.
  await new Promise((r) => setTimeout(r, 5000));
  await openSidebarEntry(principal, "Équipe");
  await principal.waitFor(texte("Appareils secondaires connectés (1)"));
  await principal.click("Révoquer cet appareil");
  await phone.getByText("Session révoquée par le Propriétaire.").waitFor({ timeout: 20_000 });
  await phone.getByRole("tab", { name: "Code d'invitation (15 min)" }).waitFor();
  assert.equal(await phone.evaluate(() => sessionStorage.getItem("maveko-wifi-secondary-token")), null);
  assert.deepEqual(erreurs, []);
});
