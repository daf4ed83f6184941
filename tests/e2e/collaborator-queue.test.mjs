// A phone (Chromium) against the LAN server of the real executable, started from its console: a save
// the host cannot store now stays queued and says why, a version conflict stays on the phone across
// « Reporter » and a reload until it is settled, and a change refused for good is listed with the
// host's reason until the user clears it.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { pbkdf2Sync } from "node:crypto";
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { launchChromium } from "./lib/browser.mjs";
import { startConsole } from "./lib/console.mjs";
import { freePort } from "./lib/net.mjs";

const ARTEFACTS = fileURLToPath(new URL("./artifacts/collaborator-queue/", import.meta.url));
const ANDROID =
  "Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/126.0 Mobile Safari/537.36";
const TABLE = "consultations_prenatales_ovl";
const DISQUE = "Espace disque insuffisant sur l'appareil maître : modification non enregistrée.";
const LECTEUR = "Rôle Lecteur : accès strictement en lecture seule.";

const hacher = (secret, sel) => pbkdf2Sync(secret, Buffer.from(sel, "hex"), 600_000, 32, "sha256").toString("hex");
const SEL = "00112233445566778899aabbccddeeff";
const compte = (role) => ({
  id: "c-fatou",
  identifiant: "fatou.n",
  nom_complet: "Fatou Ndiaye",
  role,
  actif: true,
  premier_acces: false,
  sel_hex: SEL,
  pin_hash_hex: hacher("135790", SEL),
  mot_de_passe_hash_hex: hacher("perso-fatou", SEL),
});
const fiche = (version, praticien) => ({
  id: "cpn-liberte",
  numero_cpn: "CON-0001",
  date_consultation: "05/12/2026",
  mois_grossesse: "Mois 3 (T1)",
  etablissement: "Centre de santé Liberté 6",
  praticien,
  montant_attendu: 10000,
  montant_verse: 4000,
  reste_a_payer: 6000,
  statut: "Planifiée",
  version_enregistrement: version,
  op_uuid: `op-principal-${version}`,
  cree_le: "2026-12-01T09:00:00.000Z",
  modifie_le: `2026-12-0${version}T09:00:00.000Z`,
  est_exemple: false,
  est_formation: false,
});
const snapshot = (role, record) => ({
  app_nom: "MAVEKO Ovelune Pro",
  app_version: "1.0.1",
  identifiant_paquet: "com.maveko.ovelune",
  structure: { nomOrganisme: "Maternité Espoir" },
  comptes: [compte(role)],
  invitations: [],
  tables: { [TABLE]: [record] },
  tombstones: [],
});

async function remplirConsultation(phone, etablissement, observations = "") {
  await phone.getByRole("button", { name: /^Ajouter/ }).click();
  await phone.locator("#champ-mois_grossesse").selectOption({ index: 3 });
  await phone.locator("#champ-etablissement").pressSequentially(etablissement);
  await phone.locator("#champ-praticien").fill("Sage-femme Diop");
  await phone.locator("#champ-montant_attendu").fill("10000");
  await phone.locator("#champ-montant_verse").fill("4000");
  if (observations) await phone.locator("#champ-observations").fill(observations);
  await phone.getByRole("button", { name: "Enregistrer", exact: true }).click();
}

async function ouvrirConsultations(phone) {
  await phone.getByRole("button", { name: "Modules — menu principal", exact: true }).click();
  await phone.getByRole("navigation", { name: "Menu principal" }).getByRole("button", { name: /^Consultations/ }).click();
}

/** Signs the phone in directly, typing as a user would. */
async function seConnecter(phone, port) {
  await phone.goto(`http://127.0.0.1:${port}/`);
  await phone.getByRole("tab", { name: "Connexion directe" }).click();
  await phone.getByLabel("Identifiant collaborateur *").pressSequentially("fatou.n");
  await phone.getByLabel("Mot de passe personnel *").pressSequentially("perso-fatou");
  await phone.getByLabel("Code PIN personnel à 6 chiffres *").pressSequentially("135790");
  await phone.getByLabel("Code PIN personnel à 6 chiffres *").press("Enter");
  await phone.getByText("Connecté au Wi-Fi équipe · Fatou Ndiaye (Gestionnaire)").waitFor({ timeout: 60_000 });
}

const tirer = async (hote) => JSON.parse((await hote.call("tirer_mutations_wifi")).resultat).mutations;

const stocke = (phone, cle) => phone.evaluate((c) => JSON.parse(localStorage.getItem(c) ?? "[]"), cle);

/**
 * The screen as it stands at 375, 800 and 1280 px in both themes: no sideways scrolling, nothing
 * cut inside `zone`, and on a phone every button of `zone` at least 44 px each way. Screenshots are
 * kept for review.
 */
async function verifierMiseEnPage(phone, zone, nom) {
  for (const theme of ["clair", "sombre"]) {
    for (const largeur of [375, 800, 1280]) {
      await phone.setViewportSize({ width: largeur, height: 800 });
      await phone.evaluate((th) => (document.documentElement.dataset.theme = th), theme);
      await phone
        .waitForFunction(() => document.documentElement.scrollWidth <= window.innerWidth, null, { timeout: 5000 })
        .catch(() => assert.fail(`${nom} ${theme} ${largeur}px : la page déborde`));
      const defauts = await zone.evaluate((el, telephone) => {
        const trouves = [];
        if (el.scrollWidth > el.clientWidth + 1) trouves.push(`zone coupée (${el.scrollWidth} > ${el.clientWidth})`);
        for (const b of el.querySelectorAll("button")) {
          const r = b.getBoundingClientRect();
          if (r.width === 0) continue;
          if (b.scrollWidth > b.clientWidth + 1) trouves.push(`texte coupé : ${b.textContent}`);
          if (telephone && (r.height < 44 || r.width < 44)) trouves.push(`cible trop petite : ${b.textContent} ${r.width}×${r.height}`);
        }
        return trouves;
      }, largeur <= 420);
      await phone.screenshot({ path: join(ARTEFACTS, `${nom}-${theme}-${largeur}.png`) });
      assert.deepEqual(defauts, [], `${nom} ${theme} ${largeur}px`);
    }
  }
  await phone.setViewportSize({ width: 375, height: 800 });
  await phone.evaluate(() => (document.documentElement.dataset.theme = "clair"));
}

test("a phone keeps what the principal device has not stored, and shows what it refused", { timeout: 300_000 }, async (t) => {
  mkdirSync(ARTEFACTS, { recursive: true });
  const local = mkdtempSync(join(tmpdir(), "ovelune-file-"));
  const hote = startConsole({ LOCALAPPDATA: local });
  let navigateur;
  t.after(async () => {
    await navigateur?.close().catch(() => {});
    await hote.close();
    rmSync(local, { recursive: true, force: true });
  });
  const port = await freePort();
  const demarre = await hote.call("demarrer_serveur_wifi", {
    port,
    snapshotJson: JSON.stringify(snapshot("gestionnaire", fiche(2, "Dr Sow"))),
  });
  assert.equal(demarre.ok, true, demarre.erreur);
  const pousser = async (snap) => assert.equal((await hote.call("maj_snapshot_wifi", { snapshotJson: JSON.stringify(snap) })).ok, true);

  navigateur = await launchChromium();
  const contexte = await navigateur.newContext({ userAgent: ANDROID, viewport: { width: 375, height: 800 } });
  const phone = await contexte.newPage();
  const erreurs = [];
  phone.on("pageerror", (e) => erreurs.push(e));
  await seConnecter(phone, port);
  await ouvrirConsultations(phone);
  await phone.getByText("1 élément", { exact: true }).waitFor();

  // The host cannot make the change durable (its disk is full): the save is kept and says why.
  const disquePlein = (route) =>
    route.fulfill({ status: 503, contentType: "application/json", body: JSON.stringify({ ok: false, erreur: DISQUE }) });
  await phone.route("**/api/wifi/mutate", disquePlein);
  await remplirConsultation(phone, "Poste de santé Médina");
  await phone
    .getByText(`Modification gardée sur cet appareil et renvoyée automatiquement. Réponse de l'appareil maître : ${DISQUE}`)
    .waitFor();
  await phone.getByText("· 1 opération(s) en attente").waitFor();
  await phone.getByText(`Envoi différé, nouvel essai automatique. Réponse de l'appareil maître : ${DISQUE}`).waitFor();
  await phone.getByText("2 éléments", { exact: true }).waitFor();
  await verifierMiseEnPage(phone, phone.locator(".maveko-bandeau-collab"), "bandeau-envoi-differe");
  // Still kept after a reload, and delivered once the host can store it.
  await phone.reload();
  await phone.getByText("· 1 opération(s) en attente").waitFor({ timeout: 20_000 });
  assert.equal((await stocke(phone, "maveko-wifi-offline-queue"))[0].record.etablissement, "Poste de santé Médina");
  await phone.unroute("**/api/wifi/mutate");
  await phone.getByRole("button", { name: "Synchroniser" }).click();
  await phone.waitForFunction(() => localStorage.getItem("maveko-wifi-offline-queue") === null, null, { timeout: 20_000 });
  await phone.getByText("opération(s) en attente").waitFor({ state: "detached" });
  assert.ok((await tirer(hote)).some((m) => m.record?.etablissement === "Poste de santé Médina"));

  // An offline edit meets a newer version on the host: the conflict stays until it is settled.
  await ouvrirConsultations(phone);
  await phone.getByLabel(/^Rechercher dans Consultations/).fill("Liberté");
  await phone.locator("tbody tr td.mv-cellule-ouvrir").first().click();
  await phone.getByRole("button", { name: "Modifier", exact: true }).click();
  await phone.route("**/api/wifi/mutate", (route) => route.abort("internetdisconnected"));
  await phone.locator("#champ-etablissement").fill("Centre Liberté 6 — version téléphone");
  await phone.getByRole("button", { name: "Mettre à jour", exact: true }).click();
  await phone.getByText("Hors ligne : opération mise en brouillon local et sera synchronisée au retour du Wi-Fi.").waitFor();
  await pousser(snapshot("gestionnaire", fiche(3, "Dr Autre")));
  await phone.unroute("**/api/wifi/mutate");
  // The phone's own tick may replay first and open the dialog over the button: the button's own
  // handler is called then, as a press would, whichever comes first.
  await phone.evaluate(() =>
    [...document.querySelectorAll(".maveko-bandeau-collab button")].find((b) => b.textContent === "Synchroniser")?.click(),
  );
  const dialogue = phone.getByRole("dialog", { name: "Résolution de conflit de synchronisation" });
  await dialogue.getByText("Conflit Wi-Fi (HTTP 409)").waitFor({ timeout: 20_000 });
  await verifierMiseEnPage(phone, dialogue, "conflit-wifi");
  await dialogue.getByRole("button", { name: "Reporter" }).click();
  await dialogue.waitFor({ state: "detached" });
  await phone.getByText("· 1 conflit(s) à arbitrer").waitFor();
  assert.equal((await stocke(phone, "maveko-wifi-conflicts-v1")).length, 1);
  assert.deepEqual(await stocke(phone, "maveko-wifi-offline-queue"), []);
  await phone.reload();
  await dialogue.getByText("Conflit Wi-Fi (HTTP 409)").waitFor({ timeout: 20_000 });
  await dialogue.getByText("Centre Liberté 6 — version téléphone").waitFor();
  await dialogue.getByRole("button", { name: "Reporter" }).click();
  await phone.getByText("· 1 conflit(s) à arbitrer").waitFor();
  await phone.getByRole("button", { name: "Arbitrer les conflits" }).click();
  await dialogue.getByRole("button", { name: "Garder ma version locale" }).click();
  await dialogue.waitFor({ state: "detached" });
  await phone.getByText("conflit(s) à arbitrer").waitFor({ state: "detached" });
  assert.equal(await phone.evaluate(() => localStorage.getItem("maveko-wifi-conflicts-v1")), null);
  const force = (await tirer(hote)).find((m) => m.record?.id === "cpn-liberte");
  assert.equal(force.record.etablissement, "Centre Liberté 6 — version téléphone");
  assert.equal(force.record.version_enregistrement, 4);

  // Refused for good (the owner made the account read-only meanwhile): listed with the host's reason.
  await phone.route("**/api/wifi/mutate", (route) => route.abort("internetdisconnected"));
  await ouvrirConsultations(phone);
  await remplirConsultation(phone, "Poste refusé");
  await phone.getByText("· 1 opération(s) en attente").waitFor();
  await pousser(snapshot("lecteur", force.record));
  await phone.unroute("**/api/wifi/mutate");
  await phone.getByRole("button", { name: "Synchroniser" }).click();
  await phone.getByText("· 1 modification(s) refusée(s)").waitFor({ timeout: 20_000 });
  assert.equal(await phone.evaluate(() => localStorage.getItem("maveko-wifi-offline-queue")), null);
  await phone.getByRole("button", { name: "Voir les refus" }).click();
  const refus = phone.getByRole("dialog", { name: "Modifications refusées par l'appareil maître" });
  await refus.getByText(`Motif : ${LECTEUR}`).waitFor();
  await refus.getByText("Poste refusé").waitFor();
  await verifierMiseEnPage(phone, refus, "refus");
  await refus.getByRole("button", { name: "Fermer" }).click();
  await phone.reload();
  await phone.getByText("· 1 modification(s) refusée(s)").waitFor({ timeout: 20_000 });
  await phone.getByRole("button", { name: "Voir les refus" }).click();
  await refus.getByRole("button", { name: "Retirer de la liste" }).click();
  await phone.getByText("modification(s) refusée(s)").waitFor({ state: "detached" });
  assert.equal(await phone.evaluate(() => localStorage.getItem("maveko-wifi-refused-v1")), null);
  assert.deepEqual(erreurs, []);
});

test("a save the host cannot write to its full disk stays on the phone and arrives once there is room", { timeout: 180_000 }, async (t) => {
  const local = mkdtempSync(join(tmpdir(), "ovelune-disque-"));
  try {
    execFileSync("mount", ["-t", "tmpfs", "-o", "size=64k", "tmpfs", local], { stdio: "ignore" });
  } catch {
    rmSync(local, { recursive: true, force: true });
    t.skip("monter un tmpfs n'est pas permis ici (il faut être root) : cas du disque plein non vérifié");
    return;
  }
  const hote = startConsole({ LOCALAPPDATA: local });
  let navigateur;
  t.after(async () => {
    await navigateur?.close().catch(() => {});
    await hote.close();
    execFileSync("umount", [local], { stdio: "ignore" });
    rmSync(local, { recursive: true, force: true });
  });
  const port = await freePort();
  const demarre = await hote.call("demarrer_serveur_wifi", {
    port,
    snapshotJson: JSON.stringify(snapshot("gestionnaire", fiche(2, "Dr Sow"))),
  });
  assert.equal(demarre.ok, true, demarre.erreur);
  if (!("erreur_stockage" in JSON.parse(demarre.resultat))) {
    t.skip("cet hôte ne signale pas ses échecs d'écriture durable");
    return;
  }
  navigateur = await launchChromium();
  const contexte = await navigateur.newContext({ userAgent: ANDROID, viewport: { width: 375, height: 800 } });
  const phone = await contexte.newPage();
  await seConnecter(phone, port);
  await ouvrirConsultations(phone);

  // The host's folder fills up: the host refuses to answer 200 for what it cannot keep.
  const remplissage = join(local, "remplissage");
  assert.throws(() => writeFileSync(remplissage, Buffer.alloc(1 << 20, 120)), { code: "ENOSPC" });
  // Longer than what is left in the last block of the host's files, which a short change could still use.
  await remplirConsultation(phone, "Poste de santé Disque Plein", "Conseils de la sage-femme. ".repeat(400));
  await phone
    .getByText(`Modification gardée sur cet appareil et renvoyée automatiquement. Réponse de l'appareil maître : ${DISQUE}`)
    .waitFor({ timeout: 20_000 });
  await phone.getByText("· 1 opération(s) en attente").waitFor();
  assert.deepEqual(await tirer(hote), []);

  // Room again: the phone's next attempt is stored, once.
  rmSync(remplissage);
  await phone.getByRole("button", { name: "Synchroniser" }).click();
  await phone.waitForFunction(() => localStorage.getItem("maveko-wifi-offline-queue") === null, null, { timeout: 20_000 });
  const recues = (await tirer(hote)).filter((m) => m.record?.etablissement === "Poste de santé Disque Plein");
  assert.equal(recues.length, 1);
});
