// Documents in Chromium: real PDFs from the module examples read back with pdftotext, CSV export
// and import through the real database, the browser-download outlet and the A4 preview.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { BLANK_PAGE, ouvrirSuiteClient, fermerSuiteClient } from "./lib/browser.mjs";

const PROFIL = {
  nomOrganisme: "Maternité Espoir",
  niveaux: ["Service des consultations"],
  devise: "FCFA",
  mentionsDroite: "République du Congo\nDevise : FCFA (XAF)",
  villeSignature: "Brazzaville",
  signataireNom: "Hortense Ikonga",
  signataireFonction: "Sage-femme responsable",
};

describe("documents", { timeout: 300_000 }, () => {
  let server;
  let browser;
  let dossier;
  before(async () => ({ server, browser, dossier } = await ouvrirSuiteClient("ovelune-docs-")));
  after(() => fermerSuiteClient({ server, browser, dossier }, { garderDossier: !!process.env.GARDER_PDF }));

  async function ouvrir(orientations) {
    const context = await browser.newContext({ acceptDownloads: true, viewport: { width: 1280, height: 900 } });
    const page = await context.newPage();
    const erreurs = [];
    page.on("pageerror", (e) => erreurs.push(e));
    await page.goto(server.origin + BLANK_PAGE);
    if (orientations) {
      await page.evaluate((o) => localStorage.setItem("maveko-doc-orientation-v1", JSON.stringify(o)), orientations);
    }
    return { page, erreurs, fermer: () => context.close() };
  }

  /** Runs `action` in the page and returns the download it starts: name, bytes and the action's result. */
  async function telecharger(page, action, arg) {
    const [download, resultat] = await Promise.all([page.waitForEvent("download"), page.evaluate(action, arg)]);
    const chemin = join(dossier, download.suggestedFilename());
    await download.saveAs(chemin);
    return { nom: download.suggestedFilename(), chemin, octets: readFileSync(chemin), resultat };
  }

  const texte = (chemin, ...options) => execFileSync("pdftotext", [...options, chemin, "-"], { encoding: "utf8" });

  test("list PDF and record sheet from the examples, read back with pdftotext", async () => {
    const { page, erreurs, fermer } = await ouvrir({ liste: "portrait", fiche: "landscape" });
    const liste = await telecharger(
      page,
      async (profil) => {
        const { actionsDocumentsPour } = await import("/documents/actions.tsx");
        const { MODULE_CONSULTATIONS: m } = await import("/modules/consultations-prenatales.ts");
        const fiches = m.exemples.map((v, i) => ({ ...v, id: `ex-${i}`, reste_a_payer: i === 2 ? 6500 : 0 }));
        const actions = actionsDocumentsPour({ module: m, profil, identifiant: "marie", peutEcrire: true });
        return actions.exporterPdfListe(fiches, `État — ${m.nom}`);
      },
      PROFIL,
    );
    assert.match(liste.nom, /^module1-portrait-\d{13}\.pdf$/);
    assert.equal(liste.resultat, `Fichier « ${liste.nom} » téléchargé. (Portrait (A4 vertical))`);
    assert.equal(liste.octets.subarray(0, 5).toString(), "%PDF-");
    const lu = texte(liste.chemin, "-layout");
    for (const attendu of [
      "ÉTAT — CONSULTATIONS PRÉNATALES",
      "Maternité Espoir",
      "Service des consultations",
      "N° CPN",
      "Maternité / Centre",
      "Frais prévus",
      "CPN-OVL-003",
      "TOTAL (3)",
      "16 500 FCFA",
      "Fait à Brazzaville, le",
      "Sage-femme responsable",
      "Signature et cachet",
      "Hortense Ikonga",
      "A4 Portrait · Page 1 sur 1",
    ]) {
      assert.ok(lu.includes(attendu), `${attendu} manque dans :\n${lu}`);
    }
    assert.match(execFileSync("pdfinfo", [liste.chemin], { encoding: "utf8" }), /Page size:\s+595\.\d+ x 841\.\d+ pts/);

    const fiche = await telecharger(
      page,
      async (profil) => {
        const { actionsDocumentsPour } = await import("/documents/actions.tsx");
        const { MODULE_CONSULTATIONS: m } = await import("/modules/consultations-prenatales.ts");
        const actions = actionsDocumentsPour({ module: m, profil, identifiant: "marie", peutEcrire: true });
        return actions.exporterPdfFiche({ ...m.exemples[0], id: "ex-0" });
      },
      PROFIL,
    );
    const luFiche = texte(fiche.chemin, "-layout");
    for (const attendu of ["CONSULTATION CPN", "Rubrique", "Information", "Réf. : CPN-OVL-001", "A4 Paysage · Page 1 sur 1"]) {
      assert.ok(luFiche.includes(attendu), `${attendu} manque dans :\n${luFiche}`);
    }
    assert.match(execFileSync("pdfinfo", [fiche.chemin], { encoding: "utf8" }), /Page size:\s+841\.\d+ x 595\.\d+ pts/);

    // A long list spills onto more pages; every footer carries its number and the total.
    const longue = await telecharger(
      page,
      async (profil) => {
        const { actionsDocumentsPour } = await import("/documents/actions.tsx");
        const { MODULE_CONSULTATIONS: m } = await import("/modules/consultations-prenatales.ts");
        const fiches = Array.from({ length: 90 }, (_, i) => ({ ...m.exemples[i % 3], id: `r${i}` }));
        return actionsDocumentsPour({ module: m, profil, identifiant: "marie", peutEcrire: true }).exporterPdfListe(
          fiches,
          "Liste longue",
        );
      },
      PROFIL,
    );
    const pages = Number(/Pages:\s+(\d+)/.exec(execFileSync("pdfinfo", [longue.chemin], { encoding: "utf8" }))[1]);
    assert.ok(pages >= 2);
    assert.ok(texte(longue.chemin, "-f", "2", "-l", "2").includes(`A4 Portrait · Page 2 sur ${pages}`));
    assert.ok(texte(longue.chemin, "-f", String(pages), "-l", String(pages)).includes("TOTAL (90)"));

    const vierge = await telecharger(
      page,
      async (profil) => {
        const { actionsDocumentsPour } = await import("/documents/actions.tsx");
        const { MODULE_CONSULTATIONS: m } = await import("/modules/consultations-prenatales.ts");
        return actionsDocumentsPour({ module: m, profil, identifiant: "marie", peutEcrire: true }).ficheVierge();
      },
      PROFIL,
    );
    assert.equal(vierge.nom, "fiche-vierge-module1-landscape.pdf");
    assert.equal(vierge.resultat, "Fichier « fiche-vierge-module1-landscape.pdf » téléchargé. (Paysage (A4 horizontal))");
    const luVierge = texte(vierge.chemin, "-layout");
    assert.ok(luVierge.includes("Repère") && luVierge.includes("Réf. app"));
    assert.match(luVierge, /^ *10 +\[ ?\]/m);
    assert.deepEqual(erreurs, []);
    await fermer();
  });

  test("CSV export and import back through the real database", async () => {
    const { page, erreurs, fermer } = await ouvrir();
    const csv = await telecharger(page, async () => {
      const { enregistrerFiche } = await import("/db/fiches.ts");
      const { actionsDocumentsPour } = await import("/documents/actions.tsx");
      const { MODULE_CONSULTATIONS: m } = await import("/modules/consultations-prenatales.ts");
      const ecrites = [];
      for (const [i, v] of m.exemples.entries()) {
        const valeurs = i === 0 ? { ...v, observations: 'Ligne 1; "fer"\nLigne 2', etablissement: "Centre; aile B" } : v;
        ecrites.push(await enregistrerFiche(m.table, valeurs, "marie"));
      }
      const actions = actionsDocumentsPour({ module: m, profil: { nomOrganisme: "X", devise: "FCFA" }, identifiant: "marie", peutEcrire: true });
      return actions.exporterCsv(ecrites);
    });
    assert.match(csv.nom, /^module1-\d{2}-\d{2}-\d{4}\.csv$/);
    assert.equal(csv.resultat, `3 ligne(s) CSV exportée(s). Fichier « ${csv.nom} » téléchargé.`);
    const contenu = csv.octets.toString("utf8");
    assert.ok(contenu.startsWith("\uFEFFN° CPN;Date CPN;"));
    assert.ok(contenu.includes('"Centre; aile B"') && contenu.includes('"Ligne 1; ""fer""\nLigne 2"'));
    assert.equal(contenu.split("\r\n").length, 4);

    const retour = await page.evaluate(async (texte) => {
      const { actionsDocumentsPour, operationsDocuments } = await import("/documents/actions.tsx");
      const { MODULE_CONSULTATIONS: m } = await import("/modules/consultations-prenatales.ts");
      const { lireStore } = await import("/db/stores.ts");
      const { lireJournal } = await import("/db/journal.ts");
      const progres = [];
      let modifiees = 0;
      const op = operationsDocuments({
        module: m,
        profil: { nomOrganisme: "X", devise: "FCFA" },
        identifiant: "ines",
        peutEcrire: true,
        onDonneesModifiees: () => (modifiees += 1),
      });
      // Every line is a new record when asked for, even those whose number the module holds.
      const preparation = await op.preparerImportCsv(new File([texte], "retour.csv", { type: "text/csv" }), await lireStore(m.table));
      const { message } = await op.importerCsv(preparation.apercu, {
        sansDoublons: false,
        onProgression: (n, total) => progres.push(`${n} / ${total}`),
      });
      const lecteur = actionsDocumentsPour({ module: m, profil: { nomOrganisme: "X", devise: "FCFA" }, identifiant: "l", peutEcrire: false });
      const refus = await operationsDocuments({ module: m, profil: { nomOrganisme: "X", devise: "FCFA" }, identifiant: "l", peutEcrire: false })
        .preparerImportCsv(new File([texte], "retour.csv"), []);
      const toutes = await lireStore(m.table);
      const creations = (await lireJournal()).filter((e) => e.action === "CREATION" && e.utilisateur === "ines");
      return {
        message,
        progres,
        modifiees,
        toutes,
        creations: creations.length,
        lecteur: typeof lecteur.rendreImportCsv,
        refus,
        doublons: preparation.apercu.doublons,
      };
    }, contenu);
    assert.equal(retour.message, "3 ligne(s) importée(s) depuis le fichier CSV.");
    assert.equal(retour.progres.at(-1), "3 / 3");
    assert.equal(retour.modifiees, 1);
    assert.equal(retour.creations, 3);
    assert.equal(retour.lecteur, "undefined");
    assert.deepEqual(retour.refus, { ok: false, message: "Rôle Lecteur : import CSV refusé." });
    assert.equal(retour.doublons, 3);
    assert.equal(retour.toutes.length, 6);
    const importee = retour.toutes.find((f) => f.version_enregistrement === 1 && f.observations?.startsWith("Ligne 1") && f.est_exemple === false && f.id);
    const originale = retour.toutes.filter((f) => f.numero_cpn === "CPN-OVL-001");
    assert.equal(originale.length, 2);
    assert.equal(new Set(originale.map((f) => f.id)).size, 2);
    assert.equal(importee.observations, 'Ligne 1; "fer"\nLigne 2');
    assert.equal(importee.etablissement, "Centre; aile B");
    assert.equal(importee.montant_attendu, 5000);
    assert.equal(importee.reste_a_payer, 0);
    assert.deepEqual(erreurs, []);
    await fermer();
  });

  test("print: the page is written into a hidden frame whose own print is called, then the frame goes", async () => {
    const { page, erreurs, fermer } = await ouvrir();
    await page.evaluate(() =>
      localStorage.setItem(
        "maveko-table-align-v1",
        JSON.stringify({ module1: { densiteGlobale: "compact", colonnes: { etablissement: { h: "right" } }, cellules: {} } }),
      ),
    );
    const r = await page.evaluate(async () => {
      const { operationsDocuments } = await import("/documents/actions.tsx");
      const { MODULE_CONSULTATIONS: m } = await import("/modules/consultations-prenatales.ts");
      window.__impressions = [];
      window.print = () => window.__impressions.push("fenêtre");
      const fiches = m.exemples.map((v, i) => ({
        ...v,
        id: `ex-${i}`,
        etablissement: i === 1 ? '<script>window.parent.__injecte = 1</script> & "CSI"' : v.etablissement,
      }));
      const op = operationsDocuments({ module: m, profil: { nomOrganisme: "Espoir <b>", devise: "FCFA" }, identifiant: "x", peutEcrire: true });
      const message = await op.imprimer(op.demande(fiches, "État <i>CPN</i>", "landscape", "liste"));
      // The frame is written at once and printed 180 ms later: record its own print call.
      const cadre = document.querySelector("iframe");
      cadre.contentWindow.print = () => window.__impressions.push("cadre");
      const doc = cadre.contentDocument;
      const cellules = [...doc.querySelectorAll("tbody tr")].map((tr) => [...tr.cells].map((td) => td.textContent));
      return {
        message,
        cache: [cadre.style.visibility, cadre.style.width, cadre.style.height, cadre.style.position],
        titre: doc.title,
        h1: doc.querySelector("h1").textContent,
        organisme: doc.querySelector(".organisme").textContent,
        entetes: [...doc.querySelectorAll("thead th")].map((th) => th.textContent),
        alignementCentre: doc.querySelector("thead th:nth-child(4)").style.textAlign,
        padding: doc.querySelector("tbody td").style.padding,
        cellules,
        scripts: doc.querySelectorAll("script").length + doc.querySelectorAll("b, i").length,
      };
    });
    assert.equal(r.message, "Aperçu d'impression A4 envoyé vers l'imprimante. (Paysage (A4 horizontal))");
    assert.deepEqual(r.cache, ["hidden", "0px", "0px", "fixed"]);
    assert.equal(r.titre, "État <i>CPN</i>");
    assert.equal(r.h1, "État <i>CPN</i>");
    assert.equal(r.organisme, "Espoir <b>");
    assert.deepEqual(r.entetes.slice(0, 4), ["N° CPN", "Date CPN", "Mois suivi", "Maternité / Centre"]);
    assert.equal(r.alignementCentre, "right");
    assert.equal(r.padding, "6px 9px");
    assert.equal(r.cellules.length, 4);
    assert.ok(r.cellules.some((c) => c[3] === '<script>window.parent.__injecte = 1</script> & "CSI"'), JSON.stringify(r.cellules));
    assert.equal(r.cellules[3][0], "TOTAL (3)");
    assert.equal(r.scripts, 0);

    await page.waitForFunction(() => window.__impressions.length > 0);
    await page.waitForFunction(() => document.querySelector("iframe") === null, null, { timeout: 10_000 });
    assert.deepEqual(await page.evaluate(() => [window.__impressions, window.__injecte]), [["cadre"], undefined]);
    assert.deepEqual(erreurs, []);
    await fermer();
  });

  test("A4 preview pages through a list and closes with Escape", async () => {
    const { page, erreurs, fermer } = await ouvrir({ liste: "portrait" });
    await page.evaluate(async () => {
      // CommonJS packages: their members sit on the default export once pre-bundled.
      const reactMod = await import("/@id/react");
      const React = reactMod.default ?? reactMod;
      const domMod = await import("/@id/react-dom/client");
      const createRoot = domMod.createRoot ?? domMod.default.createRoot;
      const { operationsDocuments } = await import("/documents/actions.tsx");
      const { ApercuModule } = await import("/documents/apercu-a4.tsx");
      const { MODULE_CONSULTATIONS: m } = await import("/modules/consultations-prenatales.ts");
      const fiches = Array.from({ length: 17 }, (_, i) => ({ ...m.exemples[i % 3], id: `r${i}` }));
      const operations = operationsDocuments({ module: m, profil: { nomOrganisme: "Espoir", devise: "FCFA" }, identifiant: "x", peutEcrire: true });
      const racine = document.createElement("div");
      document.body.appendChild(racine);
      window.__messages = [];
      const App = () => {
        const [ouvert, setOuvert] = React.useState(true);
        return ouvert
          ? React.createElement(ApercuModule, {
              requete: { titre: "État — Consultations", fiches, type: "liste" },
              operations,
              moduleId: m.id,
              onMessage: (t) => window.__messages.push(t),
              onFermer: () => setOuvert(false),
            })
          : React.createElement("p", null, "fermé");
      };
      createRoot(racine).render(React.createElement(App));
    });
    const dialogue = page.getByRole("dialog", { name: "Visualiseur PDF A4 : État — Consultations" });
    await dialogue.waitFor();
    await page.getByText("Page 1 / 2", { exact: true }).waitFor();
    assert.equal(await page.getByRole("button", { name: "Préc." }).isDisabled(), true);
    await page.getByRole("button", { name: "Suiv." }).click();
    await page.getByText("Page 2 / 2", { exact: true }).waitFor();
    assert.match(await page.locator(".pied-page").innerText(), /A4 Portrait · Page 2 \/ 2/);
    assert.ok((await page.locator(".feuille-a4").innerText()).includes("TOTAL (17)"));
    await page.getByRole("radio", { name: "Paysage" }).click();
    await page.getByText("Page 1 / 2", { exact: true }).waitFor();
    assert.equal(
      await page.evaluate(() => JSON.parse(localStorage.getItem("maveko-doc-orientation-v1")).liste),
      "landscape",
    );
    await page.keyboard.press("Escape");
    await page.getByText("fermé").waitFor();
    assert.deepEqual(erreurs, []);
    await fermer();
  });
});
