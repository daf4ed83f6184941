// The module screen alone, in Chromium on the real IndexedDB: list, form, date field, sheet, delete.
import assert from "node:assert/strict";
import { test } from "node:test";
import { startClientPage } from "./lib/browser.mjs";

const DEMO = "/screens/module/demo.html";

async function ouvrir(t, query, viewport) {
  const session = await startClientPage({ path: `${DEMO}?${query}` });
  t.after(() => session.close());
  const { page } = session;
  if (viewport) await page.setViewportSize(viewport);
  await page.waitForFunction(() => window.__demo !== undefined);
  await page.evaluate(async () => {
    await window.__demo.genererExemples("awa");
    window.__demo.remonter();
  });
  await page.getByText("3 éléments (exemples)").waitFor();
  return session;
}

const colonne = (page, n) =>
  page
    .locator("table.mv-table tbody tr")
    .evaluateAll(
      (lignes, i) => lignes.map((l) => l.children[i]?.textContent ?? ""),
      n,
    );

test("module2: search, sort, sheet, new record with date and computed total, validation", async (t) => {
  const { page, errors } = await ouvrir(t, "module=module2", {
    width: 1280,
    height: 900,
  });

  await page.getByLabel("Rechercher dans Examens").fill("echo");
  await page.getByText("1 élément (exemples)").waitFor();
  assert.match((await colonne(page, 3))[0], /Échographie T2 \(morpho\)/);
  await page.getByLabel("Rechercher dans Examens").fill("");

  await page.getByRole("button", { name: /^Total bilan/ }).click();
  assert.deepEqual(await colonne(page, 5), [
    "6 000 FCFA",
    "15 000 FCFA",
    "20 000 FCFA",
  ]);
  assert.ok(
    await page.getByRole("button", { name: "Total bilan [A-Z]" }).isVisible(),
  );

  await page.getByRole("button", { name: "Ouvrir" }).first().click();
  await page
    .getByRole("heading", { name: "Fiche Examen prénatal — EXM-OVL-003" })
    .waitFor();
  assert.ok(await page.getByText("Version 1").isVisible());
  await page.getByRole("button", { name: "Retour à la liste" }).click();

  await page.getByRole("button", { name: "Ajouter Examen prénatal" }).click();
  await page
    .getByRole("heading", { name: "Enregistrer — Examen prénatal" })
    .waitFor();
  const date = page.locator("#champ-date_examen");
  await date.fill("");
  await date.pressSequentially("32");
  await page.getByText("Le jour doit être compris entre 01 et 31.").waitFor();
  await date.fill("");
  await date.pressSequentially("051120269");
  assert.equal(await date.inputValue(), "05/11/2026");
  await page.locator("#champ-laboratoire").fill("Labo Essai");
  await page.locator("#champ-quantite").fill("2");
  await page.locator("#champ-prix_unitaire").fill("5 000");
  await page.locator("#champ-montant_verse").fill("-300");
  assert.equal(
    await page.locator("#champ-montant_total").textContent(),
    "10 000 FCFA",
  );
  await page.getByRole("button", { name: "Enregistrer", exact: true }).click();
  await page.getByText("Le champ « Payé » ne peut pas être négatif.").waitFor();
  await page.locator("#champ-prix_unitaire").focus();
  await page.keyboard.press("Control+A");
  await page.keyboard.press("Backspace");
  await page.getByRole("button", { name: "Enregistrer", exact: true }).click();
  await page.getByText("Le champ « Tarif acte » est obligatoire.").waitFor();
  await page.locator("#champ-prix_unitaire").fill("5000");
  await page.locator("#champ-montant_verse").fill("0");
  assert.equal(
    await page.locator("#champ-prix_unitaire").inputValue(),
    "5 000",
  );
  await page.getByRole("button", { name: "Enregistrer", exact: true }).click();
  await page.getByText("Enregistrement créé avec succès.").waitFor();
  await page.getByText("4 éléments").waitFor();
  // Indicators now count the real record only.
  assert.match(
    await page.locator(".mv-carte").first().textContent(),
    /10 000 FCFA/,
  );
  const stockee = await page.evaluate(async () =>
    (await window.__demo.lireStore("examens_echographies_ovl")).find(
      (f) => f.laboratoire === "Labo Essai",
    ),
  );
  assert.equal(stockee.date_examen, "05/11/2026");
  assert.equal(stockee.montant_total, 10000);
  assert.equal(stockee.est_exemple, false);
  assert.deepEqual(errors, []);
});

test("calendar pop-over: opens on the field's month, picks a day, closes on Escape", async (t) => {
  const { page } = await ouvrir(t, "module=module1", {
    width: 1280,
    height: 900,
  });
  await page.getByRole("button", { name: /^Ajouter/ }).click();
  const date = page.locator("#champ-date_consultation");
  await date.fill("05/03/1910");
  await page
    .getByRole("button", { name: "Ouvrir le calendrier pour Date CPN" })
    .click();
  const cal = page.getByRole("dialog", { name: "Calendrier Date CPN" });
  assert.equal(await cal.getByLabel("Mois").inputValue(), "3");
  assert.equal(await cal.getByLabel("Année").inputValue(), "1910");
  await cal.getByRole("button", { name: "+10a" }).click();
  await cal.getByLabel("Année").selectOption("2026");
  await cal.getByLabel("Mois").selectOption("2");
  // February 2026 starts on a Sunday: six empty cells first.
  assert.equal(
    await cal.locator(".mv-cal-grille > span:not(.mv-cal-entete)").count(),
    6,
  );
  await cal.getByRole("button", { name: "14", exact: true }).click();
  assert.equal(await date.inputValue(), "14/02/2026");
  assert.equal(await cal.count(), 0);
  await page
    .getByRole("button", { name: "Ouvrir le calendrier pour Date CPN" })
    .click();
  assert.ok(
    await cal
      .getByRole("button", { name: "14", exact: true })
      .getAttribute("aria-pressed"),
  );
  await page.keyboard.press("Escape");
  assert.equal(await cal.count(), 0);
  await page
    .getByRole("button", { name: "Ouvrir le calendrier pour Date CPN" })
    .click();
  await page.evaluate(() => window.dispatchEvent(new Event("maveko-back")));
  assert.equal(await cal.count(), 0);
});

test("grouped delete with the in-page confirmation writes one journal entry", async (t) => {
  const { page } = await ouvrir(t, "module=module3", {
    width: 1280,
    height: 900,
  });
  const cases = page.locator("tbody input[type=checkbox]");
  await cases.nth(0).check();
  await cases.nth(1).check();
  await page.getByRole("button", { name: "Supprimer (2)" }).click();
  const dialogue = page.getByRole("alertdialog", {
    name: "Confirmer la suppression",
  });
  assert.match(
    await dialogue.textContent(),
    /Voulez-vous supprimer définitivement 2 élément\(s\) sélectionné\(s\) \?/,
  );
  await dialogue
    .getByRole("button", { name: "Confirmer la suppression" })
    .click();
  await page.getByText("2 élément(s) supprimé(s) définitivement.").waitFor();
  await page.getByText("1 élément (exemples)").waitFor();
  const actions = await page.evaluate(async () =>
    (await window.__demo.lireEntreesRecentes(10)).map(
      (e) => `${e.action} ${e.cible} ${e.details}`,
    ),
  );
  assert.deepEqual(
    actions.filter((a) => a.startsWith("SUPPRESSION")),
    ["SUPPRESSION_GROUPEE soins_alertes_prenatales_ovl nb=2"],
  );
});

test("a draft comes back after Abandonner and goes once saved; an edited example becomes a record", async (t) => {
  const { page } = await ouvrir(t, "module=module4", {
    width: 1280,
    height: 900,
  });
  await page.getByRole("button", { name: /^Ajouter/ }).click();
  await page.locator("#champ-designation").fill("Thermomètre bébé");
  await page.getByRole("button", { name: "Annuler" }).click();
  const quitter = page.getByRole("alertdialog", {
    name: "Modifications non enregistrées",
  });
  await quitter.getByRole("button", { name: "Abandonner" }).click();
  await page.getByRole("button", { name: /^Ajouter/ }).click();
  assert.equal(
    await page.locator("#champ-designation").inputValue(),
    "Thermomètre bébé",
  );
  await page.locator("#champ-quantite").fill("1");
  await page.locator("#champ-prix_unitaire").fill("3500");
  await page.locator("#champ-montant_verse").fill("0");
  await page.getByRole("button", { name: "Enregistrer", exact: true }).click();
  await page.getByText("Enregistrement créé avec succès.").waitFor();
  assert.equal(
    await page.evaluate(() => localStorage.getItem("maveko-draft-module4-op")),
    null,
  );

  await page
    .locator("tr", { hasText: "VAL-OVL-002" })
    .getByRole("button", { name: "Modifier" })
    .click();
  await page
    .getByRole("heading", { name: "Modifier — Article maternité" })
    .waitFor();
  await page.getByRole("button", { name: "Mettre à jour" }).click();
  await page.getByText("Modifications enregistrées.").waitFor();
  const exemples = await page.evaluate(
    async () =>
      (await window.__demo.lireStore("valise_maternite_bebe_ovl")).filter(
        (f) => f.est_exemple === true,
      ).length,
  );
  assert.equal(exemples, 2);
});

test("phone layout of module5: three short columns, totals row, row action sheet", async (t) => {
  const { page } = await ouvrir(t, "module=module5&tel=1&theme=sombre", {
    width: 390,
    height: 800,
  });
  const entetes = await page
    .locator("table.mv-table thead th")
    .allTextContents();
  assert.deepEqual(entetes.slice(0, 3), ["Réf.", "Date ▼", "Montant"]);
  assert.deepEqual(await page.locator("tfoot td").allTextContents(), [
    "Total (3)",
    "",
    "195 000 FCFA",
    "",
  ]);
  await page.getByRole("button", { name: "Actions" }).first().click();
  const feuille = page.getByRole("dialog", { name: "MAT-OVL-003" });
  await feuille.getByRole("button", { name: "Supprimer" }).click();
  assert.match(
    await page.getByRole("alertdialog").textContent(),
    /supprimer définitivement MAT-OVL-003 \?/,
  );
  await page.getByRole("button", { name: "Annuler" }).click();
  await page.locator("td.mv-cellule-ouvrir").first().click();
  await page.getByText("Fiche · Opération maternité").waitFor();
});

test("a lecteur sees no write controls", async (t) => {
  const { page } = await ouvrir(t, "module=module1&role=lecteur", {
    width: 1280,
    height: 900,
  });
  await page.getByText("3 éléments (exemples) · Lecture seule").waitFor();
  assert.equal(await page.getByRole("button", { name: /^Ajouter/ }).count(), 0);
  assert.equal(await page.getByRole("button", { name: "Modifier" }).count(), 0);
  await page.locator("tbody input[type=checkbox]").first().check();
  assert.equal(
    await page.getByRole("button", { name: /^Supprimer/ }).count(),
    0,
  );
  await page.getByRole("button", { name: "Ouvrir" }).first().click();
  assert.equal(
    await page.getByRole("button", { name: /^(Modifier|Supprimer)$/ }).count(),
    0,
  );
});

test("a refused save focuses the first field in error; each error goes as soon as its field is right", async (t) => {
  const { page, errors } = await ouvrir(t, "module=module2", {
    width: 800,
    height: 900,
  });
  await page.getByRole("button", { name: "Ajouter Examen prénatal" }).click();
  await page
    .getByRole("heading", { name: "Enregistrer — Examen prénatal" })
    .waitFor();
  await page.locator("#champ-laboratoire").fill("");
  await page.locator("#champ-quantite").fill("-1");
  await page.locator("#champ-prix_unitaire").fill("");
  await page.locator("#champ-montant_verse").fill("0");
  await page.getByRole("button", { name: "Enregistrer", exact: true }).click();
  const labo = page.getByText("Le champ « Centre / Labo » est obligatoire.");
  const nombre = page.getByText(
    "Le champ « Nb actes » ne peut pas être négatif.",
  );
  const tarif = page.getByText("Le champ « Tarif acte » est obligatoire.");
  await Promise.all([labo.waitFor(), nombre.waitFor(), tarif.waitFor()]);
  await page.waitForFunction(
    () => document.activeElement?.id === "champ-laboratoire",
  );

  // Typing the first character of the laboratory clears its error; the others stay.
  await page.keyboard.type("L");
  await labo.waitFor({ state: "detached" });
  assert.ok(await nombre.isVisible());
  assert.ok(await tarif.isVisible());

  // Still wrong keeps the error; right removes it.
  await page.locator("#champ-quantite").fill("-2");
  assert.ok(await nombre.isVisible());
  await page.locator("#champ-quantite").fill("2");
  await nombre.waitFor({ state: "detached" });
  await page.getByRole("button", { name: "Enregistrer", exact: true }).click();
  await page.waitForFunction(
    () => document.activeElement?.id === "champ-prix_unitaire",
  );
  await page.keyboard.type("5000");
  await tarif.waitFor({ state: "detached" });
  await page.getByRole("button", { name: "Enregistrer", exact: true }).click();
  await page.getByText("Enregistrement créé avec succès.").waitFor();
  assert.deepEqual(errors, []);
});

test("records written by the write path while the screen is open show at once; an open form keeps its edits", async (t) => {
  const { page, errors } = await ouvrir(t, "module=module1", {
    width: 1280,
    height: 900,
  });
  // What the LAN exchange cycle does with a collaborator's record: the one write path, outside the screen.
  const ecrire = (valeurs) =>
    page.evaluate(async (v) => {
      const { enregistrerFiche } = await import("/db/fiches.ts");
      await enregistrerFiche(
        "consultations_prenatales_ovl",
        v,
        "collaborateur",
      );
    }, valeurs);
  const fiche = (id, etablissement) => ({
    id,
    numero_cpn: `CON-LAN-${id}`,
    date_consultation: "01/12/2026",
    mois_grossesse: "Mois 3 (T1)",
    etablissement,
    praticien: "Sage-femme Diallo",
    montant_attendu: 1000,
    montant_verse: 0,
  });

  await ecrire(fiche("lan-1", "Maternité du Lac"));
  await page.getByText("4 éléments").waitFor();
  await page.locator("tr", { hasText: "Maternité du Lac" }).waitFor();

  // The open sheet follows its record.
  await page
    .locator("tr", { hasText: "Maternité du Lac" })
    .getByRole("button", { name: "Ouvrir" })
    .click();
  await page.getByText("Version 1").waitFor();
  await ecrire(fiche("lan-1", "Maternité du Lac (annexe)"));
  await page.getByText("Version 2").waitFor();
  await page.getByText("Maternité du Lac (annexe)").first().waitFor();
  await page.getByRole("button", { name: "Retour à la liste" }).click();

  // A form being filled in is left alone; the list behind it has the new record on the way back.
  await page.getByRole("button", { name: /^Ajouter/ }).click();
  await page.locator("#champ-etablissement").fill("Saisie en cours");
  await ecrire(fiche("lan-2", "Clinique des Palmiers"));
  await page.evaluate(() => new Promise((r) => setTimeout(r, 300)));
  assert.equal(
    await page.locator("#champ-etablissement").inputValue(),
    "Saisie en cours",
  );
  await page.getByRole("button", { name: "Annuler" }).click();
  await page
    .getByRole("alertdialog", { name: "Modifications non enregistrées" })
    .getByRole("button", { name: "Abandonner" })
    .click();
  await page.getByText("5 éléments").waitFor();
  await page.locator("tr", { hasText: "Clinique des Palmiers" }).waitFor();
  assert.deepEqual(errors, []);
});

/** Start, end and text of a box's selection. */
const selection = (champ) =>
  champ.evaluate((el) => [el.selectionStart, el.selectionEnd, el.value]);

test("an amount keeps the selection it is entered with: Tab, Shift+Tab, click and Ctrl+A, fill", async (t) => {
  const { page, errors } = await ouvrir(t, "module=module1", {
    width: 1280,
    height: 900,
  });
  await page
    .locator("tr", { hasText: "CPN-OVL-001" })
    .getByRole("button", { name: "Modifier" })
    .click();
  await page
    .getByRole("heading", { name: "Modifier — Consultation CPN" })
    .waitFor();
  const attendu = page.locator("#champ-montant_attendu");
  const paye = page.locator("#champ-montant_verse");
  assert.equal(await paye.inputValue(), "5 000");

  // Tab selects the whole amount: typing replaces it.
  await attendu.focus();
  await page.keyboard.press("Tab");
  assert.deepEqual(await selection(paye), [0, 4, "5000"]);
  await page.keyboard.type("2000");
  assert.equal(await paye.inputValue(), "2000");
  // Shift+Tab back into the grouped amount selects it whole as well.
  await page.keyboard.press("Tab");
  assert.equal(await paye.inputValue(), "2 000");
  await page.keyboard.press("Shift+Tab");
  assert.deepEqual(await selection(paye), [0, 4, "2000"]);
  await page.keyboard.type("1500");
  assert.equal(await paye.inputValue(), "1500");

  // A click puts the caret where it was clicked; Ctrl+A then typing replaces.
  await attendu.click();
  await page.keyboard.press("Control+A");
  await page.keyboard.type("12000");
  assert.equal(await attendu.inputValue(), "12000");
  await page.keyboard.press("End");
  await page.keyboard.type("0");
  assert.equal(await attendu.inputValue(), "120000");
  await attendu.fill("15000");
  await page.getByRole("button", { name: "Mettre à jour" }).click();
  await page.getByText("Modifications enregistrées.").waitFor();
  const fiche = await page.evaluate(async () =>
    (await window.__demo.lireStore("consultations_prenatales_ovl")).find(
      (f) => f.numero_cpn === "CPN-OVL-001",
    ),
  );
  assert.equal(fiche.montant_verse, 1500);
  assert.equal(fiche.montant_attendu, 15000);
  assert.equal(fiche.reste_a_payer, 13500);
  assert.deepEqual(errors, []);
});

test("a decimal separator in a whole number or an amount is refused on its field, never joined", async (t) => {
  const { page, errors } = await ouvrir(t, "module=module4", {
    width: 800,
    height: 900,
  });
  await page.getByRole("button", { name: /^Ajouter/ }).click();
  await page.locator("#champ-designation").fill("Body coton");
  const quantite = page.locator("#champ-quantite");
  const prix = page.locator("#champ-prix_unitaire");
  await quantite.click();
  await page.keyboard.press("Control+A");
  await page.keyboard.type("1,5");
  await prix.click();
  await page.keyboard.type("12.5");
  await page.locator("#champ-montant_verse").fill("0");
  // Left, the boxes still show what was typed.
  assert.equal(await quantite.inputValue(), "1,5");
  assert.equal(await prix.inputValue(), "12.5");
  await page.getByRole("button", { name: "Enregistrer", exact: true }).click();
  await page
    .getByText("Le champ « Quantité » attend un nombre entier.")
    .waitFor();
  await page
    .getByText(
      "Le champ « Prix unitaire » attend un montant entier, sans virgule ni point.",
    )
    .waitFor();
  const nombre = () =>
    page.evaluate(
      async () =>
        (await window.__demo.lireStore("valise_maternite_bebe_ovl")).length,
    );
  assert.equal(await nombre(), 3);

  // The focus went to the first field in error; the amount is typed again with its spaces.
  await page.waitForFunction(
    () => document.activeElement?.id === "champ-quantite",
  );
  await page.keyboard.press("Control+A");
  await page.keyboard.type("2");
  await prix.click();
  await page.keyboard.press("Control+A");
  await page.keyboard.type("12 500");
  await page.getByRole("button", { name: "Enregistrer", exact: true }).click();
  await page.getByText("Enregistrement créé avec succès.").waitFor();
  const fiche = await page.evaluate(async () =>
    (await window.__demo.lireStore("valise_maternite_bebe_ovl")).find(
      (f) => f.designation === "Body coton",
    ),
  );
  assert.equal(fiche.quantite, 2);
  assert.equal(fiche.prix_unitaire, 12500);
  assert.equal(fiche.montant_total, 25000);
  assert.deepEqual(errors, []);
});
