// CSV import in the whole client, in Chromium: files chosen through the module screen's file input,
// the preview dialog read and driven with the keyboard, and what ends up in the real IndexedDB. A
// re-imported export (also read back by LibreOffice Calc), a French Excel file in Windows-1252 made by iconv, and the dialog's layout at
// a phone's, a tablet's and a desktop's width in both themes.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { BLANK_PAGE, fermerSuiteClient, ouvrirSuiteClient } from "./lib/browser.mjs";

const AXE = readFileSync(createRequire(import.meta.url).resolve("axe-core/axe.min.js"), "utf8");
const ARTEFACTS = fileURLToPath(new URL("./artifacts/csv-import/", import.meta.url));
const PROPRIO = { id: "u1", identifiant: "marie", nom_complet: "Marie Kouka", role: "proprietaire", actif: true };
const NOM_MODULE1 = "Consultations prénatales (CPN) mois par mois, constantes et rendez-vous maternité";
const TABLE1 = "consultations_prenatales_ovl";

describe("CSV import", { timeout: 600_000 }, () => {
  let suite;
  before(async () => {
    suite = await ouvrirSuiteClient("ovelune-csv-");
    mkdirSync(ARTEFACTS, { recursive: true });
  });
  after(() => fermerSuiteClient(suite));

  /** The whole client signed in as the owner, with module1's three examples written as records, on module1. */
  async function ouvrir({ largeur = 1280, hauteur = 900, theme = "clair" } = {}) {
    const context = await suite.browser.newContext({ acceptDownloads: true, viewport: { width: largeur, height: hauteur } });
    const page = await context.newPage();
    page.setDefaultTimeout(60_000);
    page.setDefaultNavigationTimeout(120_000);
    const erreurs = [];
    page.on("pageerror", (e) => erreurs.push(e));
    await page.goto(suite.server.origin + BLANK_PAGE);
    await page.evaluate(
      async ({ proprio, theme }) => {
        const { ecrireObjet } = await import("/db/stores.ts");
        const { enregistrerFiche } = await import("/db/fiches.ts");
        const { MODULE_CONSULTATIONS: m } = await import("/modules/consultations-prenatales.ts");
        const { recalculer } = await import("/modules/modules.ts");
        await ecrireObjet("comptes", proprio);
        for (const v of m.exemples) await enregistrerFiche(m.table, { ...recalculer(m, v), est_exemple: false }, "marie");
        localStorage.setItem("maveko-theme", theme);
        localStorage.setItem(`maveko-theme-${proprio.id}`, theme);
        sessionStorage.setItem("maveko-session-uid", proprio.id);
      },
      { proprio: PROPRIO, theme },
    );
    await page.goto(suite.server.origin + "/");
    await page.getByRole("heading", { name: /^Tableau de bord/ }).waitFor();
    // Wide screens have the side bar; narrower ones the Modules drawer.
    const laterale = page.locator(`.maveko-barre-laterale button[title="${NOM_MODULE1}"]`);
    if (await laterale.isVisible()) await laterale.click();
    else {
      await page.locator(".maveko-bouton-modules").click();
      await page.getByRole("navigation", { name: "Menu principal" }).getByRole("button", { name: NOM_MODULE1, exact: true }).click();
    }
    await page.getByRole("heading", { name: NOM_MODULE1 }).waitFor();
    await page.getByText("3 éléments").waitFor();
    return { page, erreurs, telephone: largeur < 640, fermer: () => context.close() };
  }

  /** Chooses `chemin` through the "Importer CSV" button's file picker; returns the dialog. */
  async function choisir(page, chemin, telephone = false) {
    if (telephone) await page.getByRole("button", { name: /^Outils/ }).click();
    const [selecteur] = await Promise.all([
      page.waitForEvent("filechooser"),
      page.getByRole("button", { name: "Importer CSV" }).click(),
    ]);
    await selecteur.setFiles(chemin);
    const dialogue = page.getByRole("dialog", { name: "Importer un fichier CSV" });
    await dialogue.getByText(/ligne\(s\) trouvée\(s\) dans le fichier/).waitFor();
    return dialogue;
  }

  /** The rows of a French semicolon CSV in UTF-8 as LibreOffice Calc reads them (fr-FR), values unformatted. */
  function lireAvecCalc(chemin) {
    const sortie = join(suite.dossier, "calc");
    execFileSync("soffice", [
      `-env:UserInstallation=file://${join(suite.dossier, "profil-calc")}`,
      "--headless",
      "--infilter=CSV:59,34,76,1,,1036",
      "--convert-to",
      "csv:Text - txt - csv (StarCalc):44,34,76,1,,1036,false,true,false",
      "--outdir",
      sortie,
      chemin,
    ], { stdio: "ignore" });
    const converti = join(sortie, chemin.split("/").pop());
    return JSON.parse(
      execFileSync("python3", [
        "-c",
        "import csv, json, sys; print(json.dumps(list(csv.reader(open(sys.argv[1], encoding='utf-8', newline='')))))",
        converti,
      ]),
    );
  }

  const lireModule1 = (page) =>
    page.evaluate(async (table) => (await import("/db/stores.ts")).lireStore(table), TABLE1);
  const carte = (page, libelle) =>
    page.locator(".mv-carte", { hasText: libelle }).locator(".mv-carte-valeur").innerText();
  const focalise = (page) =>
    page.evaluate(() => {
      const el = document.activeElement;
      if (el?.getAttribute("role") === "dialog") return "dialogue";
      const texte = el?.labels?.[0]?.textContent ?? el?.textContent ?? "";
      return el?.getAttribute("aria-label") ?? texte.trim();
    });
  const banniere = (page) => page.locator(".mv-bandeau span");

  test("re-importing the module's own export: its lines are found, left out, and the new line alone is written", async () => {
    const { page, erreurs, fermer } = await ouvrir();
    const resteAvant = await carte(page, "Reste à recouvrer");
    const [telechargement] = await Promise.all([
      page.waitForEvent("download"),
      page.locator(".mv-outils").getByRole("button", { name: "CSV", exact: true }).click(),
    ]);
    const exporte = join(suite.dossier, telechargement.suggestedFilename());
    await telechargement.saveAs(exporte);
    const texteExporte = readFileSync(exporte, "utf8");
    assert.ok(texteExporte.startsWith("\uFEFFN° CPN;Date CPN;Mois suivi;"));
    // Read back by Python's csv module, as a spreadsheet would: eleven columns on every row.
    const lu = JSON.parse(
      execFileSync("python3", [
        "-c",
        "import csv, json, sys; print(json.dumps(list(csv.reader(open(sys.argv[1], encoding='utf-8-sig', newline=''), delimiter=';'))))",
        exporte,
      ]),
    );
    assert.deepEqual(lu.map((r) => r.length), [11, 11, 11, 11]);
    assert.deepEqual(lu.slice(1).map((r) => [r[0], r[2], r[6]]), [
      ["CPN-OVL-003", "Mois 6 (T2)", "6500"],
      ["CPN-OVL-002", "Mois 5 (T2)", "5000"],
      ["CPN-OVL-001", "Mois 4 (T2)", "5000"],
    ]);
    // And by LibreOffice Calc in French: same columns, accents from the BOM, amounts as numbers, and
    // the date of the 12th of October read day first (written back month first: a date, not a text).
    const calc = lireAvecCalc(exporte);
    assert.deepEqual(calc[0], lu[0]);
    assert.deepEqual(calc.map((r) => r.length), [11, 11, 11, 11]);
    const premiere = calc.find((r) => r[0] === "CPN-OVL-001");
    assert.deepEqual([premiere[1], premiere[6]], ["10/12/2026", "5000"]);

    // The export as it is (the list order: newest first): every line already present, none to write unless asked.
    let dialogue = await choisir(page, exporte);
    await dialogue.getByText("3 ligne(s) trouvée(s) dans le fichier.").waitFor();
    await dialogue.getByText(/^Colonnes reconnues \(11\) : N° CPN, Date CPN, Mois suivi/).waitFor();
    await dialogue.getByRole("heading", { name: "3 ligne(s) portent un N° CPN déjà présent dans ce module" }).waitFor();
    await dialogue.getByText("Ligne 4 : CPN-OVL-001").waitFor();
    const choix = dialogue.getByRole("checkbox", { name: "Ne pas importer les 3 ligne(s) déjà présente(s)" });
    assert.equal(await choix.isChecked(), true);
    assert.equal(await dialogue.getByRole("button", { name: "Aucune ligne à importer" }).isDisabled(), true);
    assert.equal(await dialogue.getByText(/Colonnes non reconnues/).count(), 0);

    // Keyboard: Tab walks details, choice, Annuler, Importer, and stays in the dialog; Escape cancels.
    assert.equal(await focalise(page), "dialogue");
    await page.keyboard.press("Tab");
    assert.equal(await focalise(page), "Détails de l'import");
    await page.keyboard.press("Tab");
    assert.match(await focalise(page), /^Ne pas importer/);
    await page.keyboard.press("Space");
    assert.equal(await choix.isChecked(), false);
    await page.keyboard.press("Tab");
    assert.equal(await focalise(page), "Annuler");
    await page.keyboard.press("Tab");
    assert.equal(await focalise(page), "Importer 3 ligne(s)");
    await page.keyboard.press("Tab");
    assert.equal(await focalise(page), "Détails de l'import");
    await page.keyboard.press("Shift+Tab");
    assert.equal(await focalise(page), "Importer 3 ligne(s)");
    await page.keyboard.press("Escape");
    await dialogue.waitFor({ state: "detached" });
    assert.equal(await banniere(page).innerText(), "Import CSV annulé : aucune ligne importée.");
    assert.equal(await focalise(page), "Importer CSV");
    assert.equal((await lireModule1(page)).length, 3);
    // Back (the window's, a phone's) cancels as well, and stays on the module. A record written
    // meanwhile (the LAN cycle, say) shows once the dialog is closed.
    dialogue = await choisir(page, exporte);
    await page.evaluate(async (table) => {
      const { enregistrerFiche } = await import("/db/fiches.ts");
      await enregistrerFiche(table, { numero_cpn: "CPN-LAN", etablissement: "CSI" }, "awa");
    }, TABLE1);
    await page.evaluate(() => window.dispatchEvent(new Event("maveko-back")));
    await dialogue.waitFor({ state: "detached" });
    await page.getByRole("heading", { name: NOM_MODULE1 }).waitFor();
    assert.equal(await banniere(page).innerText(), "Import CSV annulé : aucune ligne importée.");
    await page.getByText("4 éléments").waitFor();

    // The export with one line added by hand: a date that does not exist and no centre.
    const ajoute = join(suite.dossier, "reimport.csv");
    writeFileSync(ajoute, `${texteExporte}\r\nCPN-NOUVEAU;31/02/2026;Mois 9 — Terme;;Sage-femme Lucie;;4000;1000;;Planifiée;`);
    dialogue = await choisir(page, ajoute);
    await dialogue.getByText("4 ligne(s) trouvée(s) dans le fichier.").waitFor();
    await dialogue.getByRole("heading", { name: "1 ligne(s) contiennent des valeurs que le formulaire refuserait" }).waitFor();
    const remarque = await dialogue.locator("li", { hasText: "Ligne 5" }).innerText();
    assert.equal(
      remarque,
      "Ligne 5 — Date CPN « 31/02/2026 » : La date 31/02/2026 n'existe pas dans le calendrier. · Le champ « Maternité / Centre » est obligatoire.",
    );
    await dialogue.getByRole("button", { name: "Importer 1 ligne(s)" }).click();
    await dialogue.waitFor({ state: "detached" });
    assert.equal(
      await banniere(page).innerText(),
      "1 ligne(s) importée(s) depuis le fichier CSV. 3 ligne(s) déjà présente(s) dans le module laissée(s) de côté.",
    );
    await page.getByText("5 éléments").waitFor();
    const fiches = await lireModule1(page);
    assert.equal(fiches.length, 5);
    const nouvelle = fiches.find((f) => f.numero_cpn === "CPN-NOUVEAU");
    // Imported as written, as the import has always done.
    assert.equal(nouvelle.date_consultation, "31/02/2026");
    assert.equal(nouvelle.reste_a_payer, 3000);
    assert.equal(nouvelle.version_enregistrement, 1);
    const reste = (t) => Number(t.replace(/\D/g, ""));
    assert.equal(reste(await carte(page, "Reste à recouvrer")), reste(resteAvant) + 3000);
    const creations = await page.evaluate(async () =>
      (await (await import("/db/journal.ts")).lireJournal()).filter((e) => e.action === "CREATION").length,
    );
    assert.equal(creations, 5);
    assert.deepEqual(erreurs, []);
    await fermer();
  });

  test("a French Excel file in Windows-1252 keeps its accents, its dash and all its columns", async () => {
    const source = join(suite.dossier, "excel-utf8.csv");
    const fichier = join(suite.dossier, "excel-windows-1252.csv");
    writeFileSync(
      source,
      [
        "N° CPN;Date CPN;Mois suivi;Maternité / Centre;Sage-femme / Médecin;Poids / Tension / HU;Frais prévus;Montant payé;Reste dû;Statut;Conseils de la sage-femme, questions à poser à la prochaine CPN et date du prochain rendez-vous",
        "CPN-W-1;14/12/2026;Mois 9 — Terme;Maternité Évêché;Sage-femme Hélène;62 kg;6 500;0;6500;Planifiée;\"Cœur fœtal perçu ; frais 6 500 € – à régler\"",
        "CPN-W-2;15/12/2026;Mois 8 (T3);Centre Médical Lumière;Dr Ngoma;;5000;5000;0;Réalisée;« Rendez-vous » confirmé",
      ].join("\r\n"),
    );
    execFileSync("iconv", ["-f", "UTF-8", "-t", "WINDOWS-1252", "-o", fichier, source]);
    const octets = readFileSync(fichier);
    assert.ok(octets.includes(0x97) && octets.includes(0xe9), "the fixture holds Windows-1252 bytes");

    const { page, erreurs, fermer } = await ouvrir({ largeur: 800, hauteur: 1000 });
    const dialogue = await choisir(page, fichier);
    await dialogue.getByText("excel-windows-1252.csv · Windows-1252 · séparateur « ; »").waitFor();
    await dialogue.getByText("2 ligne(s) trouvée(s) dans le fichier.").waitFor();
    await dialogue.getByText(/^Colonnes reconnues \(11\)/).waitFor();
    assert.equal(await dialogue.getByText(/Colonnes non reconnues|déjà présent|refuserait/).count(), 0);
    await dialogue.getByRole("button", { name: "Importer 2 ligne(s)" }).focus();
    await page.keyboard.press("Enter");
    await dialogue.waitFor({ state: "detached" });
    assert.equal(await banniere(page).innerText(), "2 ligne(s) importée(s) depuis le fichier CSV.");
    await page.getByText("Maternité Évêché").waitFor();
    const w1 = (await lireModule1(page)).find((f) => f.numero_cpn === "CPN-W-1");
    assert.deepEqual(
      [w1.mois_grossesse, w1.etablissement, w1.praticien, w1.montant_attendu, w1.observations],
      ["Mois 9 — Terme", "Maternité Évêché", "Sage-femme Hélène", 6500, "Cœur fœtal perçu ; frais 6 500 € – à régler"],
    );
    assert.ok(!JSON.stringify(await lireModule1(page)).includes("\uFFFD"));
    assert.deepEqual(erreurs, []);
    await fermer();
  });

  test("a long file: the progress moves while the lines are written, and every line is saved", async () => {
    const fichier = join(suite.dossier, "long-1500.csv");
    const lignes = Array.from({ length: 1500 }, (_, i) => `CPN-G-${i};14/12/2026;Mois 9 — Terme;CSI ${i};Dr Ngoma;1000;0;Planifiée`);
    writeFileSync(fichier, ["N° CPN;Date CPN;Mois suivi;Maternité / Centre;Sage-femme / Médecin;Frais prévus;Montant payé;Statut", ...lignes].join("\r\n"));
    const { page, erreurs, fermer } = await ouvrir();
    const dialogue = await choisir(page, fichier);
    await page.evaluate(() => {
      window.__progres = [];
      new MutationObserver(() => {
        const t = document.querySelector("[role=dialog] [role=status]")?.textContent;
        if (t && t !== window.__progres.at(-1)) window.__progres.push(t);
      }).observe(document.body, { subtree: true, childList: true, characterData: true });
    });
    await dialogue.getByRole("button", { name: "Importer 1500 ligne(s)" }).click();
    await dialogue.waitFor({ state: "detached" });
    assert.equal(await banniere(page).innerText(), "1500 ligne(s) importée(s) depuis le fichier CSV.");
    const progres = await page.evaluate(() => window.__progres);
    const faites = progres.map((t) => Number(/^Import en cours : (\d+) \/ 1500 ligne\(s\)…$/.exec(t)?.[1]));
    assert.ok(faites.every((n) => Number.isInteger(n)), progres.join(" | "));
    assert.ok(faites.some((n) => n > 0 && n < 1500), `the progress moved: ${progres.join(" | ")}`);
    assert.deepEqual(faites, [...faites].sort((a, b) => a - b));
    await page.getByText("1503 éléments").waitFor();
    const creations = await page.evaluate(async () =>
      (await (await import("/db/journal.ts")).lireJournal()).filter((e) => e.action === "CREATION").length,
    );
    assert.equal(creations, 1503);
    assert.deepEqual(erreurs, []);
    await fermer();
  });

  const TAILLES = [
    { largeur: 375, hauteur: 812 },
    { largeur: 800, hauteur: 1000 },
    { largeur: 1280, hauteur: 900 },
  ];
  for (const { largeur, hauteur } of TAILLES) {
    for (const theme of ["clair", "sombre"]) {
      test(`the preview holds at ${largeur} px in the ${theme} theme`, async () => {
        const fichier = join(suite.dossier, "long.csv");
        const lignes = Array.from({ length: 80 }, (_, i) =>
          i % 2 === 0
            ? `CPN-OVL-00${(i % 3) + 1};12/10/2026;Mois 4 (T2);Centre ${i};Dr X;5000;0;Réalisée;bleu`
            : `CPN-L-${i};${i}/13/2026;Mois 9 – Terme;;Dr Y;-5;trois;Annulée;vert`,
        );
        writeFileSync(fichier, ["N° CPN;Date CPN;Mois suivi;Maternité / Centre;Praticien;Frais prévus;Montant payé;Statut;Couleur préférée du dossier", ...lignes].join("\n"));
        const { page, erreurs, telephone, fermer } = await ouvrir({ largeur, hauteur, theme });
        const dialogue = await choisir(page, fichier, telephone);
        await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
        await page.screenshot({ path: `${ARTEFACTS}${largeur}-${theme}.png` });
        const mesures = await page.evaluate(() => {
          const boite = document.querySelector("[role=dialog]").getBoundingClientRect();
          const boutons = [...document.querySelectorAll("[role=dialog] button, [role=dialog] label")].map((b) => {
            const r = b.getBoundingClientRect();
            return { texte: b.textContent.trim(), haut: r.top, bas: r.bottom, hauteur: r.height, droite: r.right };
          });
          return { boite, boutons, largeurPage: document.documentElement.scrollWidth, theme: document.documentElement.dataset.theme };
        });
        assert.equal(mesures.theme, theme);
        assert.ok(mesures.largeurPage <= largeur, `page ${mesures.largeurPage} px wide`);
        assert.ok(mesures.boite.left >= 0 && mesures.boite.right <= largeur + 0.5, "the dialog fits across");
        assert.ok(mesures.boite.top >= 0 && mesures.boite.bottom <= hauteur + 0.5, "the dialog fits down");
        for (const b of mesures.boutons) {
          assert.ok(b.haut >= 0 && b.bas <= hauteur && b.droite <= largeur, `${b.texte} is in view`);
          if (telephone) assert.ok(b.hauteur >= 43.5, `${b.texte} is ${b.hauteur} px tall`);
        }
        await page.addScriptTag({ content: AXE });
        const fautes = await page.evaluate(async () => {
          const { violations } = await window.axe.run(document.querySelector("[role=dialog]"), { resultTypes: ["violations"] });
          return violations
            .filter((v) => v.impact === "serious" || v.impact === "critical")
            .flatMap((v) => v.nodes.map((n) => `${v.id}: ${n.target.join(" ")}`));
        });
        assert.deepEqual(fautes, []);
        // The long lists scroll inside the dialog and say how many more there are.
        await dialogue.getByText(/^… et \d+ autre\(s\) ligne\(s\)\.$/).first().waitFor();
        await page.keyboard.press("Escape");
        await dialogue.waitFor({ state: "detached" });
        assert.equal((await lireModule1(page)).length, 3);
        assert.deepEqual(erreurs, []);
        await fermer();
      });
    }
  }
});
