// The whole web client in Chromium, as a new user meets it: set-up, dashboard, a module,
// the leave-form guard, the lock, the settings and the other screens of the frame.
import { test } from "node:test";
import assert from "node:assert/strict";
import { startClientPage } from "./lib/browser.mjs";

test("from the first start to the lock screen and back", { timeout: 240_000 }, async (t) => {
  const session = await startClientPage({ path: "/" });
  t.after(() => session.close());
  const { page, errors } = session;
  await page.setViewportSize({ width: 1280, height: 860 });

  // First start: the two steps of the assistant.
  await page.getByLabel("Identifiant du Propriétaire *").fill("awa");
  await page.getByLabel("Code PIN personnel (6 chiffres) *").fill("123456");
  await page.getByLabel("Pays et devise (CFA / RDC hors ligne) *").selectOption("CD");
  await page.getByRole("button", { name: "Configurer ma structure" }).click();
  await page.getByLabel("Nom de votre structure").fill("Maternité Espoir");
  await page.getByLabel("Nom complet du signataire").fill("Awa Diallo");
  await page.getByRole("button", { name: "Créer le compte et démarrer" }).click();
  await page.getByRole("heading", { name: "Tableau de bord — Maternité Espoir" }).waitFor({ timeout: 60_000 });
  assert.match(await page.locator(".maveko-session").innerText(), /^République démocratique du Congo · CDF · Session : /);

  // Examples, then a module with its amounts in the organisation's currency.
  await page.getByRole("button", { name: "Charger des exemples (5 modules)" }).click();
  await page.locator(".maveko-carte", { hasText: "Total enregistrements" }).getByText("15").waitFor();
  await page.locator(".maveko-acces").first().click();
  await page.getByRole("heading", { name: /^Consultations prénatales/ }).first().waitFor();
  assert.match(await page.locator("main").innerText(), /CDF/);

  // A form with unsaved changes holds navigation until the user decides.
  await page.getByRole("button", { name: "Ajouter Consultation CPN" }).click();
  await page.getByLabel(/^Maternité \/ Centre/).fill("CSI Makelekele");
  const laterale = page.getByRole("navigation", { name: "Navigation principale" });
  await laterale.getByRole("button", { name: "Accueil" }).click();
  const dialogue = page.getByRole("alertdialog", { name: "Modifications non enregistrées" });
  await dialogue.waitFor();
  await dialogue.getByRole("button", { name: "Continuer la saisie" }).click();
  assert.equal(await page.getByLabel(/^Maternité \/ Centre/).inputValue(), "CSI Makelekele");
  await laterale.getByRole("button", { name: "Aide" }).click();
  await page.getByRole("alertdialog", { name: "Modifications non enregistrées" }).getByRole("button", { name: "Quitter sans enregistrer" }).click();
  await page.getByRole("heading", { name: "Aide interactive" }).first().waitFor();

  // Manual lock, then the PIN brings the dashboard back.
  await page.getByRole("button", { name: "Verrouiller la session" }).click();
  await page.getByText("Session verrouillée manuellement.").waitFor();
  await page.getByLabel("Code PIN (6 chiffres) *").fill("123456");
  await page.getByRole("button", { name: "Déverrouiller l'application" }).click();
  await page.getByRole("heading", { name: "Tableau de bord — Maternité Espoir" }).waitFor({ timeout: 60_000 });

  // Settings: the display sliders change the form sizes at once, for this account.
  await page.getByRole("button", { name: "Paramètres" }).first().click();
  const hauteur = page.getByLabel(/^Hauteur \(/);
  await hauteur.fill("52");
  const taille = await page.evaluate(() =>
    getComputedStyle(document.documentElement).getPropertyValue("--maveko-field-height").trim(),
  );
  assert.equal(taille, "52px");
  await page.getByRole("button", { name: "Exporter sauvegarde AES-256-GCM" }).waitFor();

  // The other screens of the frame are the real ones.
  await laterale.getByRole("button", { name: "Équipe" }).click();
  await page.getByRole("heading", { name: /^Créer un collaborateur/ }).waitFor();
  await laterale.getByRole("button", { name: "Formation" }).click();
  await page.getByRole("heading", { name: "Formation officielle — MAVEKO Ovelune Pro" }).waitFor();
  await laterale.getByRole("button", { name: "À propos" }).click();
  await page.getByRole("heading", { name: "Formation officielle — MAVEKO Ovelune Pro" }).waitFor({ state: "detached" });
  assert.deepEqual(errors, []);
});
