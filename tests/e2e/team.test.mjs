// Team screen in Chromium: a collaborator created with the real PBKDF2 and IndexedDB, its
// invitation's QR code read back from a screenshot with zbarimg, then revoked and reactivated.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { startClientPage } from "./lib/browser.mjs";

/** Renders one exported component with the React instance the served sources import. */
async function preparerMontage(page) {
  await page.evaluate(async () => {
    const source = await (await fetch("/shell/main.tsx")).text();
    const url = (nom) => source.match(new RegExp(`from "([^"]*/deps/${nom}\\?v=\\w+)"`))[1];
    const React = (await import(url("react\\.js"))).default;
    const { createRoot } = (await import(url("react-dom_client\\.js"))).default;
    let racine = null;
    window.__monter = async (chemin, nomExport, props) => {
      racine?.unmount();
      document.body.replaceChildren();
      const conteneur = document.body.appendChild(document.createElement("div"));
      const Composant = (await import(chemin))[nomExport];
      racine = createRoot(conteneur);
      racine.render(React.createElement(Composant, props));
    };
  });
}

/** Mounts the team screen for the stored owner, as the shell would in a plain browser. */
async function monterEquipe(page) {
  await page.evaluate(async () => {
    const { lireComptes } = await import("/accounts/operations.ts");
    const { serveurWifi } = await import("/lib/host/wifi.ts");
    const { chargerStructure } = await import("/settings/enregistrement.ts");
    const comptes = await lireComptes();
    window.__messages = [];
    await window.__monter("/accounts/ecran-equipe.tsx", "EcranEquipe", {
      compte: comptes[0],
      comptes,
      structure: await chargerStructure(),
      message: "",
      onMessage: (m) => window.__messages.push(m),
      onComptesModifies: (liste) => (window.__comptes = liste),
      telephone: false,
      libelleRole: (r) => ({ proprietaire: "Propriétaire", operateur: "Opérateur" })[r] ?? "Lecteur",
      natif: false,
      serveur: serveurWifi(),
      etatWifi: null,
      onEtatWifi: () => {},
    });
  });
}

test("create a collaborator, scan its invitation QR code, revoke and reactivate", { timeout: 240_000 }, async (t) => {
  const session = await startClientPage();
  const dossier = mkdtempSync(join(tmpdir(), "ovelune-equipe-"));
  t.after(async () => {
    await session.close();
    rmSync(dossier, { recursive: true, force: true });
  });
  const { page, context, origin } = session;
  await context.grantPermissions(["clipboard-read", "clipboard-write"], { origin });
  await preparerMontage(page);
  await page.evaluate(async () => {
    const { creerProprietaire } = await import("/accounts/operations.ts");
    const { STRUCTURE_DEFAUT, changerPays } = await import("/settings/profil.ts");
    const r = await creerProprietaire("maman.awa", "135790", {
      ...changerPays(STRUCTURE_DEFAUT, "SN"),
      signataireNom: "Dr Awa Mbemba",
    });
    if (!r.ok) throw new Error(r.message);
  });
  await monterEquipe(page);

  // The owner's row: no revoke button, "—" for first access; the WhatsApp field starts with the prefix.
  const ligneMaitre = page.getByRole("row", { name: /maman\.awa/ });
  assert.deepEqual(await ligneMaitre.getByRole("cell").allInnerTexts(), [
    "maman.awa",
    "Dr Awa Mbemba",
    "Propriétaire",
    "—",
    "Actif",
    "Maître",
  ]);
  assert.equal(await page.getByLabel("N° WhatsApp").inputValue(), "+221 ");

  // A refused form stores nothing and says why.
  await page.getByLabel("Nom complet *").fill("Fatou Ndiaye");
  await page.getByRole("button", { name: "Créer collaborateur & invitation 15 min" }).click();
  await page
    .getByText(
      "Saisissez le nom complet, l'identifiant, un mot de passe initial (6 caractères min.) et un PIN initial à 6 chiffres.",
    )
    .waitFor();

  await page.getByLabel("Identifiant *").fill(" Fatou.N ");
  await page.getByLabel("Mot de passe *").fill("initial-1");
  await page.getByLabel("PIN (6 chiffres) *").pressSequentially("24a6810");
  assert.equal(await page.getByLabel("PIN (6 chiffres) *").inputValue(), "246810");
  await page.getByLabel("N° WhatsApp").fill("+221 77 123 45 67");
  await page.getByLabel("Nom Wi-Fi").fill("");
  await page.getByRole("button", { name: "Créer collaborateur & invitation 15 min" }).click();
  const statut = page.getByRole("status");
  await statut.getByText(/^Collaborateur créé \(premier accès protégé\)\. Invitation \d{6} valable 15 minutes prête\.$/).waitFor();

  const stockee = await page.evaluate(async () => {
    const { lireInvitationsStockees } = await import("/accounts/equipe.ts");
    return (await lireInvitationsStockees())[0];
  });
  assert.equal(stockee.lien_local, `${origin}/rejoindre-equipe?invite=${stockee.code}`);
  await page.getByText(`Code d'invitation 15 minutes : ${stockee.code}`).waitFor();
  // The form keeps role, number and Wi-Fi name, and forgets the rest.
  assert.equal(await page.getByLabel("Identifiant *").inputValue(), "");
  assert.equal(await page.getByLabel("PIN (6 chiffres) *").inputValue(), "");
  assert.equal(await page.getByLabel("N° WhatsApp").inputValue(), "+221 77 123 45 67");
  const message = await page.locator(".equipe-message").innerText();
  assert.match(message, /Connectez votre appareil à le réseau Wi-Fi de l'équipe\./);
  assert.match(message, /demandez-en une nouvelle à Dr Awa Mbemba\.$/);

  // The QR code on screen holds the exact link.
  const qr = page.getByRole("img", { name: `QR Code invitation ${stockee.code}` });
  await qr.evaluate((img) => img.decode());
  const capture = join(dossier, "qr.png");
  writeFileSync(capture, await qr.screenshot());
  const lu = execFileSync("zbarimg", ["--quiet", "--raw", "-Sbinary", capture], { stdio: ["ignore", "pipe", "ignore"] });
  assert.equal(lu.toString("utf8"), stockee.lien_local);
  await page.getByText("Scanner pour rejoindre").waitFor();

  await page.getByRole("button", { name: "Copier le lien" }).click();
  await statut.getByText("Lien d'invitation exact copié dans le presse-papiers.").waitFor();
  assert.equal(await page.evaluate(() => navigator.clipboard.readText()), stockee.lien_local);

  // The collaborator's row, then revoke: badge, button and journal follow.
  const ligne = page.getByRole("row", { name: /fatou\.n/ });
  assert.deepEqual((await ligne.getByRole("cell").allInnerTexts()).slice(0, 5), [
    "fatou.n",
    "Fatou Ndiaye",
    "Opérateur",
    "À personnaliser",
    "Actif",
  ]);
  await ligne.getByRole("button", { name: "Révoquer" }).click();
  await statut.getByText("Accès de fatou.n révoqué immédiatement.").waitFor();
  await ligne.getByText("Révoqué", { exact: true }).waitFor();
  assert.equal(await ligne.getByRole("button", { name: "Inviter (15 min)" }).count(), 0);
  await ligne.getByRole("button", { name: "Réactiver" }).click();
  await statut.getByText("Compte fatou.n réactivé.").waitFor();

  // The code validated by hand, then refused as used.
  const code = page.getByLabel("Code d'invitation à vérifier");
  await code.fill(stockee.code);
  await page.getByRole("button", { name: "Valider l'invitation" }).click();
  await statut
    .getByText(`Invitation ${stockee.code} vérifiée et validée pour Fatou Ndiaye (fatou.n). Ce collaborateur peut se connecter.`)
    .waitFor();
  assert.equal(await code.inputValue(), "");
  await code.fill(stockee.code);
  await page.getByRole("button", { name: "Valider l'invitation" }).click();
  await statut.getByText("Cette invitation a déjà été utilisée.").waitFor();

  // In a plain browser the LAN server does not start.
  await page.getByRole("button", { name: "Activer le partage Wi-Fi local" }).click();
  await statut.getByText(/^Le serveur Wi-Fi local intégré s'exécute nativement/).waitFor();

  const journal = await page.evaluate(async () => {
    const { lireJournal, verifierJournal } = await import("/db/journal.ts");
    return {
      actions: (await lireJournal()).map((e) => [e.utilisateur, e.action, e.cible]),
      chaine: await verifierJournal(),
    };
  });
  assert.deepEqual(journal.actions.slice(1), [
    ["maman.awa", "AJOUT_COLLABORATEUR", "fatou.n"],
    ["maman.awa", "REVOCATION_COLLAB", "fatou.n"],
    ["maman.awa", "REACTIVATION_COLLAB", "fatou.n"],
    ["fatou.n", "INVITATION_VALIDEE", stockee.code],
  ]);
  assert.equal(journal.chaine.intact, true);

  // Leaving the screen and coming back keeps the invitation on display, never the secrets.
  await page.evaluate(() => window.__monter("/guidance/ecran-a-propos.tsx", "EcranAPropos", {}));
  await page.getByText("Scanner pour rejoindre").waitFor({ state: "detached" });
  await monterEquipe(page);
  await page.getByText(`Code d'invitation 15 minutes : ${stockee.code}`).waitFor();
  assert.equal(await page.getByLabel("Mot de passe *").inputValue(), "");
  assert.deepEqual(session.errors, []);
});
