// Encrypted backup and sync packages in Chromium, with real Web Crypto and IndexedDB: the backup
// block, the sync buttons and the conflict dialog on their test page, files through the browser
// download outlet and back in through the file pickers.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { ouvrirSuiteClient, fermerSuiteClient } from "./lib/browser.mjs";

const DEMO = "/exchange/demo.html";
const TABLES = [
  "consultations_prenatales_ovl",
  "examens_echographies_ovl",
  "soins_alertes_prenatales_ovl",
  "valise_maternite_bebe_ovl",
  "budget_maternite_contacts_ovl",
];
const CPN = TABLES[0];

describe("backup and sync", { timeout: 300_000 }, () => {
  let server;
  let browser;
  let dossier;
  before(async () => ({ server, browser, dossier } = await ouvrirSuiteClient("ovelune-exchange-")));
  after(() => fermerSuiteClient({ server, browser, dossier }));

  /** A device of its own: a fresh browser context has its own IndexedDB. */
  async function appareil(query = "") {
    const context = await browser.newContext({
      acceptDownloads: true,
      viewport: { width: 1280, height: 900 },
    });
    const page = await context.newPage();
    const erreurs = [];
    page.on("pageerror", (e) => erreurs.push(e));
    await page.goto(`${server.origin}${DEMO}${query}`);
    await page.waitForFunction(() => window.__demo !== undefined);
    return { page, erreurs, fermer: () => context.close() };
  }

  async function telecharger(page, declencher) {
    const [download] = await Promise.all([
      page.waitForEvent("download"),
      declencher(),
    ]);
    const chemin = join(dossier, download.suggestedFilename());
    await download.saveAs(chemin);
    return {
      nom: download.suggestedFilename(),
      chemin,
      texte: readFileSync(chemin, "utf8"),
    };
  }

  const tables = (page) =>
    page.evaluate(async (noms) => {
      const sortie = {};
      for (const t of noms)
        sortie[t] = (await window.__demo.lireStore(t)).sort((a, b) =>
          a.id.localeCompare(b.id),
        );
      return sortie;
    }, TABLES);

  const message = (page) => page.locator("#message");
  const resultat = (page) =>
    page.getByRole("status", { name: "Résultat de la sauvegarde" });

  test("export, erase, wrong phrase refused, restore with the right phrase", async () => {
    const { page, erreurs, fermer } = await appareil();
    try {
      await page.evaluate(async () => {
        await window.__demo.genererExemples("awa");
        // Typed on the settings screen and not saved yet: the backup carries it all the same.
        window.__demo.changerStructure({
          ...(await window.__demo.lireParametre("structure")),
          nomOrganisme: "Maternité Espoir",
          niveaux: [],
          paysCode: "SN",
          devise: "FCFA",
          mentionsDroite: "Sénégal\nDevise : FCFA (XOF)",
          villeSignature: "Dakar",
          signataireTitre: "",
          signataireNom: "Awa Diop",
          signataireFonction: "Sage-femme",
          afficherLogo: false,
          apposerSignature: false,
          apposerCachet: false,
        });
      });
      await page.locator("#profil", { hasText: "Maternité Espoir" }).waitFor();
      const avant = await tables(page);
      assert.equal(Object.values(avant).flat().length, 15);

      await page
        .getByRole("button", { name: "Exporter sauvegarde AES-256-GCM" })
        .click();
      const dialogue = page.getByRole("dialog", {
        name: "Sauvegarde chiffrée AES-256-GCM",
      });
      await dialogue
        .getByRole("heading", { name: "Exporter une sauvegarde chiffrée" })
        .waitFor();
      await dialogue.getByLabel("Phrase secrète *", { exact: true }).fill("12345");
      await dialogue
        .getByRole("button", { name: "Chiffrer et enregistrer" })
        .click();
      await dialogue
        .getByText("La phrase secrète doit contenir au moins 6 caractères.")
        .waitFor();
      // The phrase is typed twice, with real keys: a typo in either is refused before any work.
      await dialogue.getByLabel("Phrase secrète *", { exact: true }).fill("");
      await dialogue.getByLabel("Phrase secrète *", { exact: true }).click();
      await page.keyboard.type("nuit étoilée");
      await page.keyboard.press("Tab");
      await page.keyboard.type("nuit étoilé");
      await page.keyboard.press("Enter");
      await dialogue
        .getByText("Les deux phrases secrètes ne correspondent pas : saisissez deux fois la même phrase.")
        .waitFor();
      assert.equal(await dialogue.getByRole("status").count(), 0);
      await dialogue.getByLabel("Confirmer la phrase secrète *").press("End");
      await page.keyboard.type("e");
      // The dialog says what it is doing until the file is saved, then the result sits by the block.
      const [fichier] = await Promise.all([
        telecharger(page, () =>
          dialogue
            .getByRole("button", { name: "Chiffrer et enregistrer" })
            .click(),
        ),
        dialogue
          .getByRole("status")
          .filter({ hasText: /Lecture des fiches|Chiffrement AES-256-GCM en cours/ })
          .waitFor(),
      ]);
      assert.match(fichier.nom, /^ovl-sauvegarde-\d{13}\.maveko\.json$/);
      await resultat(page)
        .filter({
          hasText: `Sauvegarde chiffrée AES-256-GCM créée. Fichier « ${fichier.nom} » téléchargé.`,
        })
        .waitFor();
      assert.equal(await dialogue.count(), 0);
      assert.equal(await message(page).textContent(), "");
      const enveloppe = JSON.parse(fichier.texte);
      assert.deepEqual(Object.keys(enveloppe), [
        "version",
        "algorithme",
        "kdf",
        "iterations",
        "sel",
        "iv",
        "donnees",
      ]);
      assert.equal(enveloppe.iterations, 600000);
      assert.equal(enveloppe.sel.length, 16);
      assert.equal(enveloppe.iv.length, 12);
      assert.ok(
        !fichier.texte.includes("Maternité"),
        "the content is not in clear",
      );
      assert.ok(!fichier.texte.endsWith("\n"));

      // Erase everything the backup holds.
      await page.evaluate(async (noms) => {
        for (const t of noms) await window.__demo.viderStore(t);
        await window.__demo.ecrireParametre("structure", {
          nomOrganisme: "Effacé",
        });
        window.__demo.changerStructure({ nomOrganisme: "Effacé" });
      }, TABLES);
      const journalAvant = await page.evaluate(() =>
        window.__demo.lireJournal(),
      );

      const selecteur = page.locator(
        'input[type="file"][accept="application/json,.json"]',
      );
      await selecteur.setInputFiles(fichier.chemin);
      await dialogue
        .getByRole("heading", { name: "Restaurer une sauvegarde chiffrée" })
        .waitFor();
      await dialogue.getByLabel("Phrase secrète *", { exact: true }).fill("nuit etoilee");
      await dialogue
        .getByRole("button", { name: "Déchiffrer et restaurer" })
        .click();
      await dialogue
        .getByText(
          "Phrase secrète incorrecte ou fichier de sauvegarde invalide.",
        )
        .waitFor();
      assert.equal(Object.values(await tables(page)).flat().length, 0);
      assert.deepEqual(
        await page.evaluate(() => window.__demo.lireJournal()),
        journalAvant,
      );
      assert.deepEqual(
        await page.evaluate(() => window.__demo.lireParametre("structure")),
        {
          nomOrganisme: "Effacé",
        },
      );

      // Cancel, then choose the same file again: the picker was reset.
      await dialogue.getByRole("button", { name: "Annuler" }).click();
      assert.equal(await dialogue.count(), 0);
      await selecteur.setInputFiles(fichier.chemin);
      await dialogue.getByLabel("Phrase secrète *", { exact: true }).fill("nuit étoilée");
      await dialogue
        .getByRole("button", { name: "Déchiffrer et restaurer" })
        .click();
      // Decrypted, nothing written yet: the dialog asks, with what the file holds per module.
      await dialogue
        .getByText(/^Cette restauration remplace toutes les fiches des cinq modules/)
        .waitFor();
      // …and says when the backup was made (the instant of its file name) and for whom.
      const origine = await page.evaluate((ms) => {
        const d = new Date(ms);
        const deux = (n) => String(n).padStart(2, "0");
        return `Sauvegarde du ${deux(d.getDate())}/${deux(d.getMonth() + 1)}/${d.getFullYear()} à ${deux(d.getHours())}:${deux(d.getMinutes())} (heure de cet appareil), organisme « Maternité Espoir ».`;
      }, Number(/\d{13}/.exec(fichier.nom)[0]));
      assert.equal(await dialogue.locator(".ech-origine").innerText(), origine);
      assert.deepEqual(await dialogue.getByRole("listitem").allInnerTexts(), [
        "Consultations CPN : 3 fiche(s)",
        "Examens & Échos : 3 fiche(s)",
        "Soins & Alertes : 3 fiche(s)",
        "Valise & Bébé : 3 fiche(s)",
        "Budget & Urgences : 3 fiche(s)",
      ]);
      assert.equal(Object.values(await tables(page)).flat().length, 0);
      await dialogue
        .getByRole("button", { name: "Remplacer les fiches et restaurer" })
        .click();
      await resultat(page)
        .filter({ hasText: "Sauvegarde restaurée : 5 module(s), 15 fiche(s)." })
        .waitFor();
      assert.equal(await dialogue.count(), 0);
      assert.deepEqual(await tables(page), avant);
      const profil = await page.evaluate(() =>
        window.__demo.lireParametre("structure"),
      );
      assert.equal(profil.nomOrganisme, "Maternité Espoir");
      assert.equal(profil.villeSignature, "Dakar");
      assert.equal(
        await page.locator("#profil").textContent(),
        "Maternité Espoir",
      );
      const journal = await page.evaluate(() => window.__demo.lireJournal());
      assert.equal(journal.length, journalAvant.length + 1);
      assert.deepEqual(
        [
          journal.at(-1).action,
          journal.at(-1).cible,
          journal.at(-1).details,
          journal.at(-1).utilisateur,
        ],
        ["RESTAURATION_SAUVEGARDE", "base_locale", "tables=5;lignes=15", "awa"],
      );
      assert.deepEqual(erreurs, []);
    } finally {
      await fermer();
    }
  });

  test("a package from a second device with one record changed on both sides gives one conflict that resolves", async () => {
    const a = await appareil("?appareil=OVL-0000AAAA&utilisateur=awa");
    const b = await appareil("?appareil=OVL-0000BBBB&utilisateur=bintou");
    try {
      await a.page.evaluate(() => window.__demo.genererExemples("awa"));
      const paquetA = await telecharger(a.page, () =>
        a.page
          .getByRole("button", { name: "Exporter paquet sync (.json)" })
          .click(),
      );
      assert.match(paquetA.nom, /^sync-ovl-\d{13}\.json$/);
      await message(a.page)
        .filter({
          hasText:
            "Paquet de synchronisation exporté (incluant 0 suppression(s)).",
        })
        .waitFor();

      const importer = (page, chemin) =>
        page
          .locator('input[type="file"][accept="application/json"]')
          .setInputFiles(chemin);
      await importer(b.page, paquetA.chemin);
      await message(b.page)
        .filter({
          hasText:
            "Synchronisation : 15 ajouté(s), 0 mis à jour, 0 supprimé(s), 0 conflit(s) à arbitrer.",
        })
        .waitFor();

      // Both devices edit the same record to version 2; the second device also deletes one.
      await a.page.evaluate(
        (t) =>
          window.__demo.enregistrerFiche(
            t,
            { id: "ex-module1-1", praticien: "Dr Awa" },
            "awa",
          ),
        CPN,
      );
      await b.page.evaluate(async (t) => {
        await window.__demo.enregistrerFiche(
          t,
          { id: "ex-module1-1", praticien: "Dr Bintou" },
          "bintou",
        );
        await window.__demo.supprimerFiches(t, ["ex-module1-2"], "bintou");
      }, CPN);
      const paquetB = await telecharger(b.page, () =>
        b.page
          .getByRole("button", { name: "Exporter paquet sync (.json)" })
          .click(),
      );
      const contenuB = JSON.parse(paquetB.texte);
      assert.equal(contenuB.appareil_emetteur, "OVL-0000BBBB");
      assert.equal(contenuB.tombstones.length, 1);

      await importer(a.page, paquetB.chemin);
      await message(a.page)
        .filter({
          hasText:
            "Synchronisation : 0 ajouté(s), 0 mis à jour, 1 supprimé(s), 1 conflit(s) à arbitrer.",
        })
        .waitFor();
      const modale = a.page.getByRole("dialog", {
        name: "Résolution de conflit de synchronisation",
      });
      await modale
        .getByRole("heading", {
          name: "Conflit de synchronisation (1 restant)",
        })
        .waitFor();
      assert.ok(
        await modale.getByText("Conflit paquet local (.json)").isVisible(),
      );
      assert.match(
        await modale.textContent(),
        /Module : Consultations prénatales \(CPN\)[^·]* · N° CPN CPN-OVL-001 Conflit paquet local/,
      );
      assert.ok(
        await modale
          .getByRole("columnheader", { name: "Ma version locale (v2)" })
          .isVisible(),
      );
      const differentes = await modale
        .locator("tr.differente")
        .allTextContents();
      assert.deepEqual(differentes, ["Sage-femme / MédecinDr AwaDr Bintou"]);

      await modale
        .getByRole("button", { name: "Prendre la version distante" })
        .click();
      await message(a.page)
        .filter({
          hasText:
            "Conflit résolu sur ex-module1 (version distante appliquée).",
        })
        .waitFor();
      assert.equal(await modale.count(), 0);
      const apres = await a.page.evaluate(
        (t) => window.__demo.lireStore(t),
        CPN,
      );
      const resolue = apres.find((f) => f.id === "ex-module1-1");
      assert.equal(resolue.praticien, "Dr Bintou");
      assert.equal(resolue.version_enregistrement, 3);
      assert.ok(!apres.some((f) => f.id === "ex-module1-2"));
      const journal = await a.page.evaluate(() => window.__demo.lireJournal());
      assert.deepEqual(
        journal.slice(-2).map((e) => [e.action, e.cible, e.details]),
        [
          ["SYNC_TOMBSTONES", "sync_locale", "nb=1"],
          ["CONFLIT_RESOLU_DISTANT", `${CPN}:ex-module1-1`, "version=3"],
        ],
      );

      // The resolved record now travels as the newer one: the second device takes it, no conflict.
      const paquetA2 = await telecharger(a.page, () =>
        a.page
          .getByRole("button", { name: "Exporter paquet sync (.json)" })
          .click(),
      );
      await importer(b.page, paquetA2.chemin);
      await message(b.page)
        .filter({
          hasText:
            "Synchronisation : 0 ajouté(s), 1 mis à jour, 0 supprimé(s), 0 conflit(s) à arbitrer.",
        })
        .waitFor();

      // Three conflicts: "Reporter" drops them all; a later import brings them back, and Back drops them too.
      const conflictuelles = [
        [CPN, "ex-module1-3"],
        [TABLES[1], "ex-module2-1"],
        [TABLES[2], "ex-module3-1"],
      ];
      await a.page.evaluate(async (liste) => {
        for (const [t, id] of liste)
          await window.__demo.enregistrerFiche(
            t,
            { id, note_essai: "A" },
            "awa",
          );
      }, conflictuelles);
      await b.page.evaluate(async (liste) => {
        for (const [t, id] of liste)
          await window.__demo.enregistrerFiche(
            t,
            { id, note_essai: "B" },
            "bintou",
          );
      }, conflictuelles);
      const paquetB2 = await telecharger(b.page, () =>
        b.page
          .getByRole("button", { name: "Exporter paquet sync (.json)" })
          .click(),
      );
      const avantReport = await tables(a.page);
      await importer(a.page, paquetB2.chemin);
      await modale
        .getByRole("heading", {
          name: "Conflit de synchronisation (3 restants)",
        })
        .waitFor();
      await modale.getByRole("button", { name: "Reporter" }).click();
      await modale.waitFor({ state: "detached" });
      await importer(a.page, paquetB2.chemin);
      await modale
        .getByRole("heading", {
          name: "Conflit de synchronisation (3 restants)",
        })
        .waitFor();
      await a.page.evaluate(() =>
        window.dispatchEvent(new Event("maveko-back")),
      );
      await modale.waitFor({ state: "detached" });
      assert.deepEqual(await tables(a.page), avantReport);
      assert.deepEqual([...a.erreurs, ...b.erreurs], []);
    } finally {
      await a.fermer();
      await b.fermer();
    }
  });
  test("a restore confirmed nowhere writes nothing; Annuler works while the key is derived; an oversized count is refused", async () => {
    const { page, erreurs, fermer } = await appareil();
    try {
      await page.evaluate(() => window.__demo.genererExemples("awa"));
      const avant = await tables(page);
      const journal = await page.evaluate(() => window.__demo.lireJournal());
      const ecrire = (nom, enveloppe) => {
        const chemin = join(dossier, nom);
        writeFileSync(chemin, JSON.stringify(enveloppe));
        return chemin;
      };
      // An empty database's backup, whose restore would empty every module.
      const { vide, lent } = await page.evaluate(async () => {
        const { chiffrerSauvegarde } = await import("/exchange/chiffrement.ts");
        const { construireContenu } = await import("/exchange/sauvegarde.ts");
        const contenu = construireContenu({}, {}, 0);
        return {
          vide: await chiffrerSauvegarde(contenu, "nuit étoilée", 1000),
          lent: await chiffrerSauvegarde(contenu, "nuit étoilée", 4_000_000),
        };
      });
      const selecteur = page.locator('input[type="file"][accept="application/json,.json"]');
      const dialogue = page.getByRole("dialog", { name: "Sauvegarde chiffrée AES-256-GCM" });
      const restaurer = async (chemin) => {
        await selecteur.setInputFiles(chemin);
        await dialogue.getByLabel("Phrase secrète *", { exact: true }).fill("nuit étoilée");
        await dialogue.getByRole("button", { name: "Déchiffrer et restaurer" }).click();
      };

      // The confirmation names the loss; Annuler there leaves everything as it was.
      await restaurer(ecrire("vide.maveko.json", vide));
      await dialogue.getByText("Consultations CPN : 0 fiche(s)").waitFor();
      await dialogue.getByRole("button", { name: "Annuler" }).click();
      assert.equal(await dialogue.count(), 0);
      assert.deepEqual(await tables(page), avant);

      // 2 147 483 647 rounds: refused at once with the uniform message, Annuler usable.
      await restaurer(ecrire("enorme.maveko.json", { ...vide, iterations: 2147483647 }));
      await dialogue
        .getByText("Phrase secrète incorrecte ou fichier de sauvegarde invalide.")
        .waitFor();
      await dialogue.getByRole("button", { name: "Annuler" }).click();
      assert.equal(await dialogue.count(), 0);

      // A slow derivation can be left: Annuler is enabled while it runs, and its end brings nothing back.
      await restaurer(ecrire("lent.maveko.json", lent));
      await dialogue.getByRole("status").getByText(/^Déchiffrement du fichier en cours/).waitFor();
      assert.ok(await dialogue.getByRole("button", { name: "Annuler" }).isEnabled());
      await dialogue.getByRole("button", { name: "Annuler" }).click();
      assert.equal(await dialogue.count(), 0);
      // Long enough for the derivation to end.
      await page.waitForTimeout(8000);
      assert.equal(await dialogue.count(), 0);
      assert.equal(await resultat(page).count(), 0);
      assert.deepEqual(await tables(page), avant);
      assert.deepEqual(await page.evaluate(() => window.__demo.lireJournal()), journal);
      assert.deepEqual(erreurs, []);
    } finally {
      await fermer();
    }
  });

  test("a sync package reported invalid has applied nothing", async () => {
    const marqueur = { table: CPN, id: "ex-module1-1", deleted_at: "2026-01-01T00:00:00.000Z", deleted_by: "b" };
    for (const [nom, paquet] of [
      ["tableau.json", { version_format: 1, tables: [], tombstones: [marqueur] }],
      [
        "id-nombre.json",
        {
          version_format: 1,
          tables: { [CPN]: [{ id: "nouvelle", version_enregistrement: 1 }], [TABLES[4]]: [{ id: 12 }] },
          tombstones: [marqueur],
        },
      ],
    ]) {
      const { page, erreurs, fermer } = await appareil();
      try {
        await page.evaluate(() => window.__demo.genererExemples("awa"));
        const avant = await tables(page);
        const journal = await page.evaluate(() => window.__demo.lireJournal());
        const chemin = join(dossier, nom);
        writeFileSync(chemin, JSON.stringify(paquet));
        await page.locator('input[type="file"][accept="application/json"]').setInputFiles(chemin);
        await message(page).filter({ hasText: "Fichier de synchronisation invalide." }).waitFor();
        assert.deepEqual(await tables(page), avant, nom);
        assert.deepEqual(await page.evaluate(() => window.__demo.lireTombstones()), [], nom);
        assert.deepEqual(await page.evaluate(() => window.__demo.lireJournal()), journal, nom);
        assert.deepEqual(erreurs, []);
      } finally {
        await fermer();
      }
    }
  });
});
