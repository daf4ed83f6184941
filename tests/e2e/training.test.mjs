// Training screen in Chromium: the real component on the blank page, the quiz marked and kept in
// the browser's IndexedDB across a reload, and the certificate PDF read back with pdftotext.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { startClientPage } from "./lib/browser.mjs";

const APPRENANT = "Awa Mbemba-Nkounkou";

/** Mounts the training screen with the five modules; `onPratiquer` records the module asked for. */
async function monterFormation(page) {
  await page.evaluate(async (nomComplet) => {
    const source = await (await fetch("/shell/main.tsx")).text();
    const url = (nom) =>
      source.match(new RegExp(`from "([^"]*/deps/${nom}\\?v=\\w+)"`))[1];
    const React = (await import(url("react\\.js"))).default;
    const { createRoot } = (await import(url("react-dom_client\\.js"))).default;
    const { MODULES } = await import("/modules/modules.ts");
    const { EcranFormation } = await import("/guidance/ecran-formation.tsx");
    document.body.replaceChildren();
    const racine = createRoot(
      document.body.appendChild(document.createElement("div")),
    );
    window.__pratiques = [];
    racine.render(
      React.createElement(EcranFormation, {
        modules: MODULES,
        nomComplet,
        identifiant: "awa",
        onPratiquer: (id) => window.__pratiques.push(id),
      }),
    );
  }, APPRENANT);
}

/** Statement and options of each question of the first module, with the index of the right one. */
const questionsCpn = (page) =>
  page.evaluate(async () => {
    const { MODULES } = await import("/modules/modules.ts");
    const { questionsModule } = await import("/guidance/formation.ts");
    return questionsModule(MODULES[0]).map((q) => ({
      options: q.options,
      bonne: q.bonne,
    }));
  });

test(
  "quiz marked and kept across a reload, certificate PDF through the download outlet",
  { timeout: 240_000 },
  async (t) => {
    const session = await startClientPage();
    const dossier = mkdtempSync(join(tmpdir(), "ovelune-formation-"));
    t.after(async () => {
      await session.close();
      if (!process.env.GARDER_PDF)
        rmSync(dossier, { recursive: true, force: true });
    });
    const { page, errors } = session;

    // One practice record and one real record: only the practice one is counted on the card.
    const nomCpn = await page.evaluate(async () => {
      const { MODULES } = await import("/modules/modules.ts");
      const { enregistrerFiche } = await import("/db/fiches.ts");
      await enregistrerFiche(
        MODULES[0].table,
        { numero_cpn: "ENT-1" },
        "awa",
        true,
      );
      await enregistrerFiche(
        MODULES[0].table,
        { numero_cpn: "REEL-1" },
        "awa",
        false,
      );
      return MODULES[0].nom;
    });
    await monterFormation(page);
    const questions = await questionsCpn(page);
    const carte = page.getByRole("region", { name: nomCpn });
    const ligneCarte = carte.getByText(/^Exercice guidé sur/);

    await carte
      .getByText("Fiches d'entraînement créées : 1 · Note : À évaluer")
      .waitFor();
    await carte.getByText("À commencer").waitFor();
    await page.getByText(`Apprenant : ${APPRENANT}`).waitFor();

    /** Opens the quiz of the first module and answers `bonnes` questions right (the first ones). */
    async function repondre(bonnes) {
      await carte
        .getByRole("button", { name: "Passer l'évaluation (/20)" })
        .click();
      for (const [i, q] of questions.entries()) {
        const choix = i < bonnes ? q.bonne : (q.bonne + 1) % 3;
        await page
          .getByRole("group", { name: new RegExp(`^Question ${i + 1}/5`) })
          .getByLabel(q.options[choix])
          .check();
      }
      await page
        .getByRole("button", { name: "Corriger et noter (/20)" })
        .click();
    }

    // An incomplete quiz is refused and the quiz stays open.
    await carte
      .getByRole("button", { name: "Passer l'évaluation (/20)" })
      .click();
    await page
      .getByRole("group", { name: /^Question 1\/5/ })
      .getByLabel(questions[0].options[0])
      .check();
    await page.getByRole("button", { name: "Corriger et noter (/20)" }).click();
    await page
      .getByText(
        "Répondez à l'ensemble des 5 questions avant de valider votre évaluation.",
      )
      .waitFor();
    await page.getByRole("button", { name: "Annuler" }).click();

    await repondre(3);
    await page
      .getByText(
        "Note obtenue : 12/20 (3/5). Le seuil requis est de 14/20 — relisez le guide et réessayez.",
      )
      .waitFor();
    assert.equal(
      await page.getByRole("group").count(),
      0,
      "the quiz closes after marking",
    );
    await carte.getByText("À reprendre").waitFor();
    assert.match(await ligneCarte.textContent(), /Note : 12\/20$/);
    assert.equal(
      await carte.getByRole("button", { name: "Certificat officiel" }).count(),
      0,
    );

    await repondre(4);
    await page
      .getByText(
        `Évaluation réussie pour « ${nomCpn} » : 16/20 (4/5 bonnes réponses). Certificat officiel débloqué !`,
      )
      .waitFor();
    await carte.getByText("Réussi", { exact: true }).waitFor();

    // A lower mark afterwards leaves the kept mark and the pass alone.
    await repondre(3);
    await page.getByText(/^Note obtenue : 12\/20/).waitFor();
    await page.getByRole("button", { name: "Fermer" }).click();
    assert.equal(await page.getByRole("status").count(), 0);

    await page.reload();
    await monterFormation(page);
    await carte
      .getByText("Fiches d'entraînement créées : 1 · Note : 16/20")
      .waitFor();
    await carte.getByText("Réussi", { exact: true }).waitFor();
    await page.getByText("1 module(s) réussi(s) sur 5").waitFor();
    assert.equal(
      await page
        .getByText("Diplôme officiel MAVEKO de fin de formation acquis")
        .count(),
      0,
    );

    const stocke = await page.evaluate(async () => {
      const { lireStore } = await import("/db/stores.ts");
      const { lireJournal } = await import("/db/journal.ts");
      return {
        formation: await lireStore("formation"),
        journal: (await lireJournal()).map((e) => e.action),
      };
    });
    assert.equal(stocke.formation.length, 1);
    const [resultat] = stocke.formation;
    assert.equal(resultat.id, `${APPRENANT}::module1`);
    assert.equal(resultat.note, 16);
    assert.equal(resultat.etat, "reussi");
    assert.match(resultat.reference, /^CERT-OVL-MODULE1-\d{4}$/);
    assert.match(resultat.date_reussite, /^\d{2}\/\d{2}\/\d{4}$/);
    assert.deepEqual(
      stocke.journal,
      ["CREATION"],
      "training results write no journal entry",
    );

    // Certificate: on screen, then as a PDF through the browser's download outlet.
    await carte.getByRole("button", { name: "Certificat officiel" }).click();
    const dialogue = page.getByRole("dialog", {
      name: "Titre officiel MAVEKO",
    });
    await dialogue
      .getByRole("heading", { name: "Certificat de réussite MAVEKO" })
      .waitFor();
    await dialogue.getByText(`Réf. : ${resultat.reference}`).waitFor();
    const [telechargement] = await Promise.all([
      page.waitForEvent("download"),
      dialogue
        .getByRole("button", { name: "Télécharger en PDF officiel" })
        .click(),
    ]);
    const nomFichier = `Certificat-MAVEKO-${resultat.reference}.pdf`;
    assert.equal(telechargement.suggestedFilename(), nomFichier);
    const chemin = join(dossier, nomFichier);
    await telechargement.saveAs(chemin);
    await dialogue.getByText(`Fichier « ${nomFichier} » téléchargé.`).waitFor();
    assert.equal(
      await page.getByText(`Fichier « ${nomFichier} » téléchargé.`).count(),
      2,
      "dialog and screen banner",
    );

    const texte = execFileSync("pdftotext", [chemin, "-"], {
      encoding: "utf8",
    }).replace(/\s+/g, " ");
    for (const attendu of [
      "CERTIFICAT OFFICIEL DE RÉUSSITE DE MODULE",
      APPRENANT,
      "avec la note vérifiée de 16/20 (seuil requis : 14/20)",
      `Note 16/20`,
      `Réussite : ${resultat.date_reussite}`,
      `Fait à Brazzaville, le ${resultat.date_delivrance}`,
      `Réf. ${resultat.reference} · Page 1 / 1`,
    ]) {
      assert.ok(
        texte.includes(attendu),
        `« ${attendu} » missing from: ${texte}`,
      );
    }
    assert.match(
      execFileSync("pdfinfo", [chemin], { encoding: "utf8" }),
      /Pages:\s+1\n/,
    );
    await dialogue.getByRole("button", { name: "Fermer" }).click();

    // Practice hands the module to the shell.
    await carte
      .getByRole("button", { name: "S'entraîner en mode formation" })
      .click();
    assert.deepEqual(await page.evaluate(() => window.__pratiques), [
      "module1",
    ]);

    // The diploma card appears once all five are passed; each opening makes a new number.
    await page.evaluate(async (apprenant) => {
      const { ecrireObjet } = await import("/db/stores.ts");
      for (const n of [2, 3, 4, 5]) {
        await ecrireObjet("formation", {
          id: `${apprenant}::module${n}`,
          apprenant_id: apprenant,
          module_id: `module${n}`,
          etat: "reussi",
          note: 20,
          date_reussite: "01/12/2026",
          date_delivrance: "01/12/2026",
          reference: `CERT-OVL-MODULE${n}-0001`,
        });
      }
    }, APPRENANT);
    await monterFormation(page);
    await page.getByText("5 module(s) réussi(s) sur 5").waitFor();
    const references = [];
    for (const ms of [1234, 5678]) {
      await page.clock.setFixedTime(new Date(2026, 11, 24, 12, 0, 0, ms));
      await page
        .getByRole("button", { name: "Ouvrir le diplôme officiel MAVEKO" })
        .click();
      await dialogue
        .getByRole("heading", { name: "Diplôme officiel MAVEKO" })
        .waitFor();
      references.push(await dialogue.getByText(/^Réf\. : /).textContent());
      await dialogue.getByText("Délivré le : 24/12/2026").waitFor();
      await page.keyboard.press("Escape");
      await dialogue.waitFor({ state: "detached" });
    }
    assert.deepEqual(references, [
      "Réf. : DIPL-OVL-1234",
      "Réf. : DIPL-OVL-5678",
    ]);
    assert.deepEqual(errors, []);
  },
);
