// Accounts, settings and guidance screens in Chromium: the real components mounted from the
// served sources, the real PBKDF2 through Web Crypto and the browser's own storages.
import { test } from "node:test";
import assert from "node:assert/strict";
import { startClientPage } from "./lib/browser.mjs";

/**
 * Installs `window.__monter(chemin, nomExport, props)` on the blank page: it renders one exported
 * component with the very React instance the served sources import, so hooks work as in the app.
 */
async function preparerMontage(page) {
  await page.evaluate(async () => {
    // The page entry imports both, by the URLs every served source uses.
    const source = await (await fetch("/shell/main.tsx")).text();
    const url = (nom) => source.match(new RegExp(`from "([^"]*/deps/${nom}\\?v=\\w+)"`))[1];
    const React = (await import(url("react\\.js"))).default;
    const { createRoot } = (await import(url("react-dom_client\\.js"))).default;
    window.createRoot = createRoot;
    let racine = null;
    window.React = React;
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

const mesures = { timeout: 240_000 };

test(
  "first start, unlock with the real hash, wrong PINs and their wait across a reload",
  mesures,
  async (t) => {
    const session = await startClientPage();
    t.after(() => session.close());
    const { page, context, origin } = session;
    await preparerMontage(page);

    // Assistant: letters dropped from the PIN, a seventh digit refused, the draft kept without the PIN.
    await page.evaluate(() =>
      window.__monter("/guidance/assistant-demarrage.tsx", "AssistantDemarrage", {
        onTerminer: (r) => (window.__termine = r),
      }),
    );
    await page.getByLabel("Identifiant du Propriétaire *").fill("  Maman.Awa ");
    const pinAssistant = page.getByLabel("Code PIN personnel (6 chiffres) *");
    await pinAssistant.pressSequentially("12ab3456");
    await pinAssistant.press("7");
    assert.equal(await pinAssistant.inputValue(), "123456");
    await page.getByLabel("Pays et devise (CFA / RDC hors ligne) *").selectOption("CD");
    await page.getByRole("button", { name: "Configurer ma structure" }).click();
    await page.getByLabel("Nom de votre structure").fill("Maternité Espoir");
    await page.getByLabel("Nom complet du signataire").fill("Dr Awa");
    const brouillon = await page.evaluate(() => localStorage.getItem("maveko-assistant-draft-v1"));
    assert.ok(!brouillon.includes("123456"), brouillon);

    await page.reload();
    await preparerMontage(page);
    await page.evaluate(() =>
      window.__monter("/guidance/assistant-demarrage.tsx", "AssistantDemarrage", {
        onTerminer: (r) => (window.__termine = r),
      }),
    );
    assert.equal(await page.getByLabel("Nom de votre structure").inputValue(), "Maternité Espoir");
    await page.getByRole("button", { name: "Créer le compte et démarrer" }).click();
    // Refused from step 2: back on step 1, the PIN field in focus with its error under it.
    await page.getByText("Le code PIN doit comporter exactement 6 chiffres.").waitFor();
    assert.equal(await page.getByRole("button", { name: "Précédent" }).count(), 0);
    assert.equal(await page.getByLabel("Code PIN personnel (6 chiffres) *").inputValue(), "");
    assert.ok(await page.getByLabel("Code PIN personnel (6 chiffres) *").evaluate((e) => e === document.activeElement));
    await page.getByLabel("Code PIN personnel (6 chiffres) *").fill("123456");
    await page.getByRole("button", { name: "Créer le compte et démarrer" }).click();
    await page.waitForFunction(() => window.__termine);

    const cree = await page.evaluate(async () => {
      const { lireComptes, lireMarqueurSession } = await import("/accounts/operations.ts");
      const { lireJournal } = await import("/db/journal.ts");
      const { chargerStructure } = await import("/settings/enregistrement.ts");
      return {
        comptes: await lireComptes(),
        journal: (await lireJournal()).map((e) => `${e.utilisateur}|${e.action}|${e.cible}|${e.details}`),
        structure: await chargerStructure(),
        marqueur: lireMarqueurSession(),
        brouillon: localStorage.getItem("maveko-assistant-draft-v1"),
        termine: window.__termine.compte.id,
      };
    });
    assert.equal(cree.comptes.length, 1);
    const [proprio] = cree.comptes;
    assert.equal(proprio.identifiant, "Maman.Awa");
    assert.equal(proprio.role, "proprietaire");
    assert.equal(proprio.nom_complet, "Dr Awa");
    assert.match(proprio.sel_hex, /^[0-9a-f]{32}$/);
    assert.match(proprio.pin_hash_hex, /^[0-9a-f]{64}$/);
    assert.deepEqual(cree.journal, ["Maman.Awa|INITIALISATION|appareil_maitre|Maternité Espoir"]);
    assert.equal(cree.structure.devise, "CDF");
    assert.equal(cree.structure.mentionsDroite, "République démocratique du Congo\nDevise : CDF (CDF)");
    assert.equal(cree.structure.signataireFonction, "Le Directeur");
    assert.equal(cree.marqueur, proprio.id);
    assert.equal(cree.termine, proprio.id);
    assert.equal(cree.brouillon, null);

    // A reload keeps the session; a new tab (new session storage) opens locked with the start-up reason.
    const entree = () =>
      page.evaluate(async () => {
        const { lireComptes, lireMarqueurSession } = await import("/accounts/operations.ts");
        const { entreeDemarrage } = await import("/accounts/session.ts");
        const e = entreeDemarrage(await lireComptes(), lireMarqueurSession());
        return [e.etat, e.raison ?? ""];
      });
    await page.reload();
    assert.deepEqual(await entree(), ["deverrouille", ""]);
    const autre = await context.newPage();
    await autre.goto(origin + "/__e2e__.html");
    assert.deepEqual(
      await autre.evaluate(async () => {
        const { lireComptes, lireMarqueurSession } = await import("/accounts/operations.ts");
        const { entreeDemarrage } = await import("/accounts/session.ts");
        const e = entreeDemarrage(await lireComptes(), lireMarqueurSession());
        return [e.etat, e.raison];
      }),
      ["verrouille", "Saisissez votre code PIN à 6 chiffres pour accéder à vos données locales."],
    );
    await autre.close();

    // Lock screen: the owner's identifier in another case unlocks with the real hash.
    const monterVerrou = async () => {
      await preparerMontage(page);
      await page.evaluate(async () => {
        const { lireComptes } = await import("/accounts/operations.ts");
        await window.__monter("/accounts/ecran-verrouillage.tsx", "EcranVerrouillage", {
          comptes: await lireComptes(),
          raisonVerrouillage: "Session verrouillée manuellement.",
          onConnecte: (c) => (window.__connecte = c.id),
        });
      });
    };
    await monterVerrou();
    await page.getByText("Session verrouillée manuellement.").waitFor();
    await page.getByLabel("Compte *").fill(" MAMAN.AWA ");
    const pin = page.getByLabel("Code PIN (6 chiffres) *");
    await pin.fill("123456");
    await page.getByText("PIN complet — prêt à déverrouiller").waitFor();
    await page.getByRole("button", { name: "Déverrouiller l'application" }).click();
    await page.waitForFunction((id) => window.__connecte === id, proprio.id);

    // Five wrong PINs: each says so and empties the field, then the account waits.
    await monterVerrou();
    for (let i = 0; i < 5; i++) {
      await pin.fill("000000");
      await page.getByRole("button", { name: "Déverrouiller l'application" }).click();
      await page.getByText("Code PIN incorrect. Veuillez réessayer.").waitFor();
      await page.waitForFunction(
        () => !document.querySelector("button[type=submit]").textContent.includes("Vérification"),
      );
      assert.equal(await pin.inputValue(), "");
    }
    const attente = page.getByText(
      /^Trop de codes PIN incorrects pour ce compte\. Patientez \d+ s avant un nouvel essai\.$/,
    );
    await attente.waitFor();
    assert.ok(await page.getByRole("button", { name: "Déverrouiller l'application" }).isDisabled());

    await page.reload();
    await monterVerrou();
    await attente.waitFor();
    assert.ok(await page.getByRole("button", { name: "Déverrouiller l'application" }).isDisabled());

    // Once the wait is over, the right PIN unlocks and clears the count.
    await page.evaluate(() => {
      const essais = JSON.parse(localStorage.getItem("maveko-pin-essais-v1"));
      for (const e of Object.values(essais)) e.bloqueJusqua = Date.now() - 1;
      localStorage.setItem("maveko-pin-essais-v1", JSON.stringify(essais));
    });
    await monterVerrou();
    await page.getByLabel("Code PIN (6 chiffres) *").fill("123456");
    await page.getByRole("button", { name: "Déverrouiller l'application" }).click();
    await page.waitForFunction((id) => window.__connecte === id, proprio.id);
    assert.equal(await page.evaluate(() => localStorage.getItem("maveko-pin-essais-v1")), null);
    assert.deepEqual(session.errors, []);
  },
);

test("settings: country change, image upload scaled to 600 px, help and about", mesures, async (t) => {
  const session = await startClientPage();
  t.after(() => session.close());
  const { page } = session;
  await preparerMontage(page);

  // A wrapper that holds the profile as the shell does and saves through the real storage.
  await page.evaluate(async () => {
    const React = window.React;
    const { EcranParametres } = await import("/settings/ecran-parametres.tsx");
    const { STRUCTURE_DEFAUT } = await import("/settings/profil.ts");
    const { enregistrerStructure } = await import("/settings/enregistrement.ts");
    window.__Hote = function Hote() {
      const [structure, setStructure] = React.useState(STRUCTURE_DEFAUT);
      const [message, setMessage] = React.useState("");
      window.__structure = structure;
      return React.createElement(EcranParametres, {
        structure,
        message,
        utilisateur: "awa",
        onMessage: setMessage,
        onChangerStructure: setStructure,
        onEnregistrer: async (s, m) => {
          setStructure(s);
          await enregistrerStructure(s, "awa");
          setMessage(m ?? "Identité et préférences documentaires enregistrées.");
        },
      });
    };
    document.body.replaceChildren();
    window
      .createRoot(document.body.appendChild(document.createElement("div")))
      .render(React.createElement(window.__Hote));
  });

  await page.getByLabel("Pays & devise").selectOption("CD");
  await page.getByLabel("Entreprise *").fill("Maternité Espoir");
  await page.getByLabel("Apposer mon cachet").check();
  await page.getByText("Identité et préférences documentaires enregistrées.").waitFor();
  const apresPays = await page.evaluate(async () => {
    const { chargerStructure } = await import("/settings/enregistrement.ts");
    const { formaterMontant } = await import("/settings/montants.ts");
    const s = await chargerStructure();
    return [s.nomOrganisme, s.devise, s.mentionsDroite, s.apposerCachet, formaterMontant(25000, s.devise)];
  });
  assert.deepEqual(apresPays, [
    "Maternité Espoir",
    "CDF",
    "République démocratique du Congo\nDevise : CDF (CDF)",
    true,
    "25 000 CDF",
  ]);

  // A 1500 × 900 PNG is stored at 600 × 360 and previewed; a file that is no image is refused.
  const png = await page.evaluate(() => {
    const toile = document.createElement("canvas");
    toile.width = 1500;
    toile.height = 900;
    const ctx = toile.getContext("2d");
    ctx.fillStyle = "#1d3f91";
    ctx.fillRect(0, 0, 1500, 900);
    return toile.toDataURL("image/png").split(",")[1];
  });
  await page
    .getByLabel("Importer mon logo")
    .setInputFiles({ name: "logo.png", mimeType: "image/png", buffer: Buffer.from(png, "base64") });
  await page.getByText("Visuel importé et activé pour vos documents A4.").waitFor();
  const apercu = page.getByRole("img", { name: "Aperçu : mon logo" });
  await apercu.waitFor();
  const logo = await page.evaluate(async () => {
    const { chargerStructure } = await import("/settings/enregistrement.ts");
    const s = await chargerStructure();
    const image = new Image();
    image.src = s.logoDataUrl;
    await image.decode();
    return [s.afficherLogo, image.naturalWidth, image.naturalHeight, s.logoDataUrl.slice(0, 22)];
  });
  assert.deepEqual(logo, [true, 600, 360, "data:image/png;base64,"]);

  await page
    .getByLabel("Importer ma signature")
    .setInputFiles({ name: "faux.png", mimeType: "image/png", buffer: Buffer.from("pas une image") });
  await page.getByText("Impossible de charger ce fichier image.").waitFor();
  assert.equal(await page.evaluate(() => window.__structure.signatureDataUrl), undefined);

  await page.getByRole("button", { name: "Retour au manuscrit" }).click();
  await page.getByText(/^Retour au manuscrit activé/).waitFor();
  const manuscrit = await page.evaluate(() => [
    window.__structure.apposerCachet,
    !!window.__structure.logoDataUrl,
  ]);
  assert.deepEqual(manuscrit, [false, true]);

  // Help: a module topic built from its definition, and its open button.
  await page.evaluate(async () => {
    const { MODULES } = await import("/modules/modules.ts");
    await window.__monter("/guidance/ecran-aide.tsx", "EcranAide", {
      modules: MODULES,
      onOuvrirModule: (id) => (window.__module = id),
      onOuvrirFormation: () => (window.__formation = true),
    });
  });
  await page.getByText("1. Travail 100 % hors ligne et données locales").waitFor();
  const premier = await page.evaluate(async () => {
    const { MODULES } = await import("/modules/modules.ts");
    return { id: MODULES[0].id, nom: MODULES[0].nom, court: MODULES[0].nomCourt };
  });
  await page.getByRole("tab", { name: premier.court }).click();
  await page.getByText(`Module : ${premier.nom}`).waitFor();
  await page.getByRole("button", { name: `Ouvrir ${premier.nom}` }).click();
  await page.getByRole("button", { name: "Ouvrir la Formation" }).click();
  assert.deepEqual(await page.evaluate(() => [window.__module, window.__formation]), [premier.id, true]);

  // The idle watcher's page wiring: key input counts as activity, a long hidden spell expires it.
  const causes = await page.evaluate(async () => {
    const { VeilleInactivite } = await import("/accounts/veille.ts");
    const { brancherVeille } = await import("/accounts/veille-navigateur.ts");
    let maintenant = 0;
    const causes = [];
    const veille = new VeilleInactivite({
      seuilMs: 1000,
      maintenant: () => maintenant,
      surExpiration: (c) => causes.push(c),
    });
    const debrancher = brancherVeille(veille, window);
    veille.demarrer();
    const visibilite = (etat) => {
      Object.defineProperty(document, "visibilityState", { value: etat, configurable: true });
      document.dispatchEvent(new Event("visibilitychange"));
    };
    maintenant = 900;
    window.dispatchEvent(new KeyboardEvent("keydown", { key: "a" }));
    maintenant = 1500;
    veille.verifier();
    causes.push(`actif:${veille.active}`);
    visibilite("hidden");
    maintenant = 2500;
    visibilite("visible");
    debrancher();
    return causes;
  });
  assert.deepEqual(causes, ["actif:true", "arrierePlan"]);

  // About: heading, version and the maker's images actually decoded.
  await page.evaluate(() => window.__monter("/guidance/ecran-a-propos.tsx", "EcranAPropos", {}));
  await page.getByText("À propos — MAVEKO Ovelune Pro").waitFor();
  for (const nom of [
    "Logo officiel MAVEKO",
    "Signature officielle du Manager MAVEKO",
    "Cachet circulaire officiel MAVEKO",
  ]) {
    const image = page.getByRole("img", { name: nom });
    await image.waitFor();
    assert.ok(await image.evaluate((i) => i.decode().then(() => i.naturalWidth > 0)), nom);
  }
  assert.deepEqual(session.errors, []);
});

/** Puts text on the clipboard and pastes it into the field with the keyboard, as a user would. */
async function coller(page, champ, texte) {
  await page.evaluate((t) => navigator.clipboard.writeText(t), texte);
  await champ.focus();
  await champ.press("ControlOrMeta+a");
  await champ.press("ControlOrMeta+v");
}

test("digit fields keep a pasted PIN's digits; the assistant's errors go once the field is right", mesures, async (t) => {
  const session = await startClientPage();
  t.after(() => session.close());
  const { page, context, origin } = session;
  await context.grantPermissions(["clipboard-read", "clipboard-write"], { origin });
  await preparerMontage(page);
  await page.evaluate(() =>
    window.__monter("/guidance/assistant-demarrage.tsx", "AssistantDemarrage", {
      onTerminer: (r) => (window.__termine = r),
    }),
  );
  const pin = page.getByLabel("Code PIN personnel (6 chiffres) *");
  const erreurPin = page.getByText("Le code PIN doit comporter exactement 6 chiffres.");
  await pin.fill("123");
  await page.getByRole("button", { name: "Créer le compte et démarrer" }).click();
  await erreurPin.waitFor();
  assert.ok(await pin.evaluate((e) => e === document.activeElement));

  // A PIN pasted with spaces keeps its six digits, and the error goes at once.
  await coller(page, pin, "12 34 56");
  assert.equal(await pin.inputValue(), "123456");
  await erreurPin.waitFor({ state: "detached" });
  await page.getByRole("button", { name: "Configurer ma structure" }).click();
  await page.getByLabel("Nom de votre structure").waitFor();
  assert.equal(await page.getByRole("alert").count(), 0);
  await page.getByRole("button", { name: "Précédent" }).click();

  // The identifier's error also goes with the first character typed.
  await page.getByLabel("Identifiant du Propriétaire *").fill("  ");
  await page.getByRole("button", { name: "Créer le compte et démarrer" }).click();
  await page.getByText("L'identifiant Propriétaire est obligatoire.").waitFor();
  assert.ok(
    await page.getByLabel("Identifiant du Propriétaire *").evaluate((e) => e === document.activeElement),
  );
  await page.getByLabel("Identifiant du Propriétaire *").pressSequentially("awa");
  assert.equal(await page.getByRole("alert").count(), 0);
  await page.getByRole("button", { name: "Créer le compte et démarrer" }).click();
  await page.waitForFunction(() => window.__termine);

  // The lock screen takes the same paste, starred as a copied code would be.
  await page.evaluate(async () => {
    const { lireComptes } = await import("/accounts/operations.ts");
    await window.__monter("/accounts/ecran-verrouillage.tsx", "EcranVerrouillage", {
      comptes: await lireComptes(),
      raisonVerrouillage: "",
      onConnecte: (c) => (window.__connecte = c.id),
    });
  });
  const pinVerrou = page.getByLabel("Code PIN (6 chiffres) *");
  await coller(page, pinVerrou, "*123456*");
  assert.equal(await pinVerrou.inputValue(), "123456");
  await page.getByText("PIN complet — prêt à déverrouiller").waitFor();

  // No made-up contact: the help and about screens leave the unconfigured lines out.
  await page.evaluate(async () => {
    const { MODULES } = await import("/modules/modules.ts");
    await window.__monter("/guidance/ecran-aide.tsx", "EcranAide", {
      modules: MODULES,
      onOuvrirModule: () => undefined,
      onOuvrirFormation: () => undefined,
    });
  });
  await page.getByText("Guide pas-à-pas disponible sans Internet", { exact: true }).waitFor();
  await page.evaluate(() => window.__monter("/guidance/ecran-a-propos.tsx", "EcranAPropos", {}));
  await page.getByText("Version publique :").waitFor();
  const apropos = await page.locator(".apropos").innerText();
  assert.doesNotMatch(apropos, /Assistance officielle|Portail officiel|\+\d{3}|example/);
  assert.deepEqual(session.errors, []);
});
