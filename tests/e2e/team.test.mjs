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

/**
 * Mounts the team screen for the stored owner, as the shell would in a plain browser; with
 * `hoteFictif`, on a desktop whose LAN commands are answered by a recording stand-in.
 */
async function monterEquipe(page, { hoteFictif = false } = {}) {
  await page.evaluate(async (hoteFictif) => {
    const { lireComptes } = await import("/accounts/operations.ts");
    const { serveurWifi } = await import("/lib/host/wifi.ts");
    const { chargerStructure } = await import("/settings/enregistrement.ts");
    const comptes = await lireComptes();
    window.__messages = [];
    await window.__monter("/lan/ecran-equipe.tsx", "EcranEquipe", {
      compte: comptes[0],
      comptes,
      structure: await chargerStructure(),
      message: "",
      onMessage: (m) => window.__messages.push(m),
      onComptesModifies: (liste) => (window.__comptes = liste),
      telephone: false,
      libelleRole: (r) => ({ proprietaire: "Propriétaire", operateur: "Opérateur" })[r] ?? "Lecteur",
      natif: hoteFictif,
      serveur: hoteFictif ? window.__hote : serveurWifi(),
      etatWifi: null,
      onEtatWifi: (etat) => (window.__etat = etat),
      onCycleLan: hoteFictif ? async () => window.__hote.appels.push("cycle") : undefined,
    });
  }, hoteFictif);
}

async function creerProprietaire(page) {
  await page.evaluate(async () => {
    const { creerProprietaire } = await import("/accounts/operations.ts");
    const { STRUCTURE_DEFAUT, changerPays } = await import("/settings/profil.ts");
    const r = await creerProprietaire("maman.awa", "135790", {
      ...changerPays(STRUCTURE_DEFAUT, "SN"),
      signataireNom: "Dr Awa Mbemba",
    });
    if (!r.ok) throw new Error(r.message);
  });
}

/** Reads the QR code shown on screen back with zbar. */
async function lireQr(page, code, dossier) {
  const qr = page.getByRole("img", { name: `QR Code invitation ${code}` });
  await qr.evaluate((img) => img.decode());
  const capture = join(dossier, `qr-${Date.now()}.png`);
  writeFileSync(capture, await qr.screenshot());
  return execFileSync("zbarimg", ["--quiet", "--raw", "-Sbinary", capture], {
    stdio: ["ignore", "pipe", "ignore"],
  }).toString("utf8");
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
  await creerProprietaire(page);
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
  assert.equal(await lireQr(page, stockee.code, dossier), stockee.lien_local);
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

test("LAN panel: start rewrites the displayed link, devices listed and revoked, revoke pushes at once", { timeout: 240_000 }, async (t) => {
  const session = await startClientPage();
  const dossier = mkdtempSync(join(tmpdir(), "ovelune-equipe-"));
  t.after(async () => {
    await session.close();
    rmSync(dossier, { recursive: true, force: true });
  });
  const { page, origin } = session;
  await preparerMontage(page);
  await creerProprietaire(page);
  // The native host's LAN commands, answered in the page and recorded.
  await page.evaluate(() => {
    const jeton = "0123456789abcdef".repeat(4);
    const actif = {
      actif: true,
      ip: "192.168.1.10",
      port: 47820,
      url_base: "http://192.168.1.10:47820/",
      revision: 3,
      sessions: [
        {
          token: jeton,
          identifiant: "fatou.n",
          nom_complet: "Fatou Ndiaye",
          role: "operateur",
          device_label: "iPhone / iPad",
          derniere_activite_ms: new Date(2026, 11, 13, 9, 5, 7).getTime(),
        },
      ],
    };
    window.__hote = {
      appels: [],
      async demarrer(snapshotJson, port) {
        this.appels.push(`demarrer:${port}:${JSON.parse(snapshotJson).comptes.length}`);
        return actif;
      },
      async arreter() {
        this.appels.push("arreter");
        return { ok: true };
      },
      async lireEtat() {
        return actif;
      },
      async pousserSnapshot(snapshotJson) {
        const comptes = JSON.parse(snapshotJson).comptes.map((c) => `${c.identifiant}=${c.actif}`);
        this.appels.push(`snapshot:${comptes.sort().join(",")}`);
        return { ok: true, revision: 4 };
      },
      async tirerMutations() {
        return { mutations: [], comptes_maj: [], invitations_maj: [], sessions: [], revision: 4 };
      },
      async revoquerSession(token) {
        this.appels.push(`revoquer:${token.slice(0, 4)}`);
        return { ok: true };
      },
    };
  });
  await monterEquipe(page, { hoteFictif: true });
  await page.getByText("Serveur Wi-Fi arrêté").waitFor();

  await page.getByLabel("Nom complet *").fill("Fatou Ndiaye");
  await page.getByLabel("Identifiant *").fill("fatou.n");
  await page.getByLabel("Mot de passe *").fill("initial-1");
  await page.getByLabel("PIN (6 chiffres) *").fill("246810");
  await page.getByRole("button", { name: "Créer collaborateur & invitation 15 min" }).click();
  const statut = page.getByRole("status");
  await statut.getByText(/^Collaborateur créé/).waitFor();
  const code = (await page.locator(".equipe-invitation strong").first().innerText()).trim();
  assert.equal(await lireQr(page, code, dossier), `${origin}/rejoindre-equipe?invite=${code}`);

  await page.getByRole("button", { name: "Activer le partage Wi-Fi local" }).click();
  await statut
    .getByText(
      "Partage Wi-Fi local actif sur http://192.168.1.10:47820/. Vos collaborateurs peuvent scanner le QR Code ou ouvrir le lien d'invitation.",
    )
    .waitFor();
  await page.getByText("Actif · http://192.168.1.10:47820/").waitFor();
  const nouveauLien = `http://192.168.1.10:47820/rejoindre-equipe?invite=${code}`;
  await page.getByText(nouveauLien, { exact: true }).waitFor();
  assert.equal(await lireQr(page, code, dossier), nouveauLien);
  assert.match(await page.locator(".equipe-message").innerText(), new RegExp(nouveauLien.replace(/[.?/]/g, "\\$&")));
  const stockee = await page.evaluate(async () => (await import("/accounts/equipe.ts")).lireInvitationsStockees());
  assert.equal(stockee[0].lien_local, `${origin}/rejoindre-equipe?invite=${code}`);

  await page.getByText("Appareils secondaires connectés (1)").waitFor();
  const appareil = page.getByRole("row", { name: /iPhone/ });
  assert.deepEqual((await appareil.getByRole("cell").allInnerTexts()).slice(0, 4), [
    "Fatou Ndiaye (fatou.n)",
    "Opérateur",
    "iPhone / iPad",
    "09:05:07",
  ]);
  await appareil.getByRole("button", { name: "Révoquer cet appareil" }).click();
  await statut.getByText("Appareil « fatou.n (iPhone / iPad) » déconnecté et révoqué immédiatement.").waitFor();
  await page.getByText("Appareils secondaires connectés (0)").waitFor();

  // Revoking the account while the server runs pushes the new state and runs a cycle at once.
  await page.getByRole("row", { name: /fatou\.n/ }).getByRole("button", { name: "Révoquer" }).click();
  await statut.getByText("Accès de fatou.n révoqué immédiatement.").waitFor();
  await page.getByRole("button", { name: "Arrêter le partage Wi-Fi" }).click();
  await statut.getByText("Partage Wi-Fi local arrêté. Aucun appareil secondaire ne peut plus se connecter.").waitFor();
  await page.getByText("Serveur Wi-Fi arrêté").waitFor();

  const appels = await page.evaluate(() => window.__hote.appels);
  assert.deepEqual(appels, ["demarrer:47820:2", "revoquer:0123", "snapshot:fatou.n=false,maman.awa=true", "cycle", "arreter"]);
  const actions = await page.evaluate(async () =>
    (await (await import("/db/journal.ts")).lireJournal()).map((e) => e.action),
  );
  assert.deepEqual(actions, [
    "INITIALISATION",
    "AJOUT_COLLABORATEUR",
    "DEMARRAGE_WIFI_LOCAL",
    "REVOCATION_APPAREIL_WIFI",
    "REVOCATION_COLLAB",
    "ARRET_WIFI_LOCAL",
  ]);
  assert.deepEqual(session.errors, []);
});

test("invitation while the server is stopped: said beside it, started from there; WhatsApp bold shown as bold; pasted codes keep their digits", { timeout: 240_000 }, async (t) => {
  const session = await startClientPage();
  t.after(() => session.close());
  const { page, context, origin } = session;
  await context.grantPermissions(["clipboard-read", "clipboard-write"], { origin });
  await preparerMontage(page);
  await creerProprietaire(page);
  await page.evaluate(() => {
    const actif = { actif: true, ip: "192.168.1.10", port: 47820, url_base: "http://192.168.1.10:47820/", revision: 1, sessions: [] };
    window.__hote = {
      appels: [],
      async demarrer(_snapshot, port) {
        this.appels.push(`demarrer:${port}`);
        return actif;
      },
      async arreter() {
        return { ok: true };
      },
      async lireEtat() {
        return actif;
      },
      async pousserSnapshot() {
        return { ok: true, revision: 2 };
      },
      async tirerMutations() {
        return { mutations: [], comptes_maj: [], invitations_maj: [], sessions: [], revision: 2 };
      },
      async revoquerSession() {
        return { ok: true };
      },
    };
  });
  await monterEquipe(page, { hoteFictif: true });
  const coller = async (champ, texte) => {
    await page.evaluate((t) => navigator.clipboard.writeText(t), texte);
    await champ.focus();
    await champ.press("ControlOrMeta+a");
    await champ.press("ControlOrMeta+v");
  };

  await page.getByLabel("Nom complet *").fill("Fatou Ndiaye");
  await page.getByLabel("Identifiant *").fill("fatou.n");
  await page.getByLabel("Mot de passe *").fill("initial-1");
  const pin = page.getByLabel("PIN (6 chiffres) *");
  await coller(pin, "24 68 10");
  assert.equal(await pin.inputValue(), "246810");
  await page.getByRole("button", { name: "Créer collaborateur & invitation 15 min" }).click();
  await page.getByRole("status").getByText(/^Collaborateur créé/).waitFor();
  const code = (await page.locator(".equipe-invitation strong").first().innerText()).trim();

  // The link points at this machine only: the block says so and offers to start the server.
  const invitation = page.locator(".equipe-invitation");
  const avertissement = invitation.getByRole("note");
  await avertissement.getByText(/^Partage Wi-Fi local arrêté : ce lien et ce QR code/).waitFor();
  assert.match(await invitation.innerText(), new RegExp(`Lien exact : ${origin.replace(/[.:/]/g, "\\$&")}`));

  // Bold on screen, asterisks only in the WhatsApp text itself.
  const message = page.getByLabel("Message d'invitation");
  assert.ok(!(await message.innerText()).includes("*"));
  const gras = await message.locator("strong").allInnerTexts();
  assert.deepEqual(gras.slice(0, 3), ["MAVEKO | Invitation à rejoindre l'équipe", "Fatou Ndiaye", "MAVEKO Ovelune Pro"]);
  assert.ok(gras.includes(code));
  assert.equal(
    await message.locator("strong", { hasText: "MAVEKO | Invitation" }).evaluate((e) => Number(getComputedStyle(e).fontWeight) >= 600),
    true,
  );
  await page.getByRole("button", { name: "Copier l'invitation" }).click();
  await page.getByRole("status").getByText("Message d'invitation copié dans le presse-papiers.").waitFor();
  const copie = await page.evaluate(() => navigator.clipboard.readText());
  assert.ok(copie.startsWith("*MAVEKO | Invitation à rejoindre l'équipe*\n\nBonjour *Fatou Ndiaye*,"), copie);

  await avertissement.getByRole("button", { name: "Démarrer le partage Wi-Fi local" }).click();
  await page.getByText("Actif · http://192.168.1.10:47820/").waitFor();
  await avertissement.waitFor({ state: "detached" });
  await page.getByText(`http://192.168.1.10:47820/rejoindre-equipe?invite=${code}`, { exact: true }).waitFor();
  assert.deepEqual(await page.evaluate(() => window.__hote.appels), ["demarrer:47820"]);

  // A code copied with its WhatsApp stars keeps its six digits and validates.
  const champCode = page.getByLabel("Code d'invitation à vérifier");
  await coller(champCode, `*${code}*`);
  assert.equal(await champCode.inputValue(), code);
  await page.getByRole("button", { name: "Valider l'invitation" }).click();
  await page.getByRole("status").getByText(new RegExp(`^Invitation ${code} vérifiée et validée`)).waitFor();
  assert.deepEqual(session.errors, []);
});

test("LAN panel: the host's storage failure and the changes this device cannot store are shown", { timeout: 120_000 }, async (t) => {
  const session = await startClientPage();
  t.after(() => session.close());
  const { page, errors } = session;
  await preparerMontage(page);
  await page.setViewportSize({ width: 375, height: 800 });
  const plein = "Espace disque insuffisant sur l'appareil maître : modification non enregistrée.";
  await page.evaluate(async (plein) => {
    await import("/accounts/accounts.css");
    const { etatWifiParDefaut, serveurWifi } = await import("/lib/host/wifi.ts");
    await window.__monter("/lan/panneau-hote.tsx", "PanneauHoteWifi", {
      natif: true,
      serveur: serveurWifi({ genre: "navigateur" }),
      etat: { ...etatWifiParDefaut(), erreur_stockage: plein },
      utilisateur: "awa",
      snapshot: async () => "{}",
      onEtat: () => {},
      onMessage: () => {},
      libelleRole: (r) => r,
      nonEcrites: [
        {
          opUuid: "o-1",
          table: "consultations_prenatales_ovl",
          id: "0f8c2a51-4d7e-4b7a-9c1e-2b5d8e9f1a3c",
          utilisateur: "fatou.n",
          erreur: "QuotaExceededError",
          echecs: 3,
        },
      ],
    });
  }, plein);
  await page.getByRole("alert").filter({ hasText: plein }).waitFor();
  const liste = page.getByRole("alert").filter({ hasText: "Modifications reçues non enregistrées sur cet appareil (1)" });
  assert.equal(
    await liste.getByRole("listitem").innerText(),
    "Consultations CPN · fiche 0f8c2a51-4d7e-4b7a-9c1e-2b5d8e9f1a3c · par fatou.n : QuotaExceededError (3 essais en échec, nouvel essai automatique toutes les 2 secondes)",
  );
  // A long identifier wraps rather than widening the phone's page.
  assert.ok(await page.evaluate(() => document.documentElement.scrollWidth <= window.innerWidth));
  // Without a failure, neither block shows.
  await page.evaluate(async () => {
    const { etatWifiParDefaut, serveurWifi } = await import("/lib/host/wifi.ts");
    await window.__monter("/lan/panneau-hote.tsx", "PanneauHoteWifi", {
      natif: true,
      serveur: serveurWifi({ genre: "navigateur" }),
      etat: { ...etatWifiParDefaut(), erreur_stockage: "" },
      utilisateur: "awa",
      snapshot: async () => "{}",
      onEtat: () => {},
      onMessage: () => {},
      libelleRole: (r) => r,
      nonEcrites: [],
    });
  });
  await page.getByText("Serveur Wi-Fi arrêté").waitFor();
  assert.equal(await page.getByRole("alert").count(), 0);
  assert.deepEqual(errors, []);
});
