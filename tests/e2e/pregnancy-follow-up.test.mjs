// The pregnancy follow-up in Chromium: the dashboard card from the examples and a DPA, the A4
// plan read back with pdftotext, the calendar file parsed back by Python's icalendar, the settings
// block, the link to an overdue consultation, and the card at three widths in both themes.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { BLANK_PAGE, fermerSuiteClient, ouvrirSuiteClient } from "./lib/browser.mjs";

const PROPRIO = { id: "u1", identifiant: "marie", nom_complet: "Marie Kouka", role: "proprietaire", actif: true };
const LECTEUR = { id: "u2", identifiant: "paul", nom_complet: "Paul Kouka", role: "lecteur", actif: true };
// 24 SA + 4 j on this day with a DPA on 28/03/2027 (DDR 21/06/2026).
const AUJOURDHUI = new Date("2026-12-10T10:00:00");
const DPA = "28/03/2027";

describe("pregnancy follow-up", { timeout: 300_000 }, () => {
  let suite;
  before(async () => (suite = await ouvrirSuiteClient("ovelune-grossesse-")));
  after(() => fermerSuiteClient(suite, { garderDossier: !!process.env.OVELUNE_CAPTURES }));

  /**
   * A fresh profile holding the accounts, signed in as `session`, at `largeur` px, on a fixed day;
   * `suivi` goes into the stored profile, and `exemples` loads the example records.
   */
  async function ouvrir({ session = "u1", largeur = 1280, theme = "clair", suivi, exemples = true, jour = AUJOURDHUI, fiches = [] } = {}) {
    const context = await suite.browser.newContext({ acceptDownloads: true, viewport: { width: largeur, height: 900 } });
    const page = await context.newPage();
    await page.clock.setFixedTime(jour);
    const erreurs = [];
    page.on("pageerror", (e) => erreurs.push(e));
    await page.goto(suite.server.origin + BLANK_PAGE);
    await page.evaluate(
      async ({ comptes, session, suivi, exemples, theme, fiches }) => {
        const { ecrireObjet } = await import("/db/stores.ts");
        for (const c of comptes) await ecrireObjet("comptes", c);
        sessionStorage.setItem("maveko-session-uid", session);
        localStorage.setItem("maveko-theme", theme);
        const { chargerStructure, enregistrerStructure } = await import("/settings/enregistrement.ts");
        const s = await chargerStructure();
        await enregistrerStructure({ ...s, nomOrganisme: "Maternité Espoir", ...(suivi ? { suiviGrossesse: suivi } : {}) }, "marie");
        if (exemples) await (await import("/db/exemples.ts")).genererExemples("marie");
        const { enregistrerFiche } = await import("/db/fiches.ts");
        for (const [table, valeurs] of fiches) await enregistrerFiche(table, valeurs, "marie");
      },
      { comptes: [PROPRIO, LECTEUR], session, suivi, exemples, theme, fiches },
    );
    await page.goto(suite.server.origin + "/");
    const carte = page.getByRole("region", { name: "Suivi de grossesse" });
    await carte.waitFor();
    return { page, carte, erreurs, fermer: () => context.close() };
  }

  async function telecharger(page, cible) {
    const [download] = await Promise.all([page.waitForEvent("download"), cible.click()]);
    const chemin = join(suite.dossier, download.suggestedFilename());
    await download.saveAs(chemin);
    return { nom: download.suggestedFilename(), chemin };
  }

  test("the card from the examples and a DPA, then the A4 plan and the calendar file", async () => {
    const { page, carte, erreurs, fermer } = await ouvrir({ suivi: { dpa: DPA, objectifCagnotte: 200000 } });
    await carte.getByText("24 SA + 4 j").waitFor();
    const texte = await carte.innerText();
    for (const attendu of [
      "Mois 6 (T2) · 2e trimestre · 108 jours avant la DPA (28/03/2027)",
      "14/12/2026 (dans 4 j) · RAD Aroruviri Rudurerave",
      "1 / 3 article(s) dans la valise ou prêts (33 %)",
      "Solde net : 145 000 FCFA",
      "Objectif 200 000 FCFA : il manque 55 000 FCFA",
      "Reste dû (CPN, examens, valise) : 34 500 FCFA",
    ]) {
      assert.ok(texte.includes(attendu), `${attendu} manque :\n${texte}`);
    }
    const contacts = await carte.locator(".gr-contact").allInnerTexts();
    assert.deepEqual(
      contacts.map((c) => c.replace(/\s+/g, " ").trim()),
      ["12 SA En retard", "20 SA Réalisé", "26 SA Réalisé", "30 SA À venir", "34 SA À venir", "36 SA À venir", "38 SA À venir", "40 SA À venir"],
    );
    const rappels = (await carte.locator(".gr-bloc", { hasText: "Soins et rappels" }).locator("li").allInnerTexts()).map(
      (r) => r.replace(/\s+/g, " ").trim(),
    );
    assert.equal(rappels.length, 2);
    assert.match(rappels[0], /^01\/12\/2026 · Cure mensuelle Fer \+ Acide folique .* En retard$/);
    assert.match(rappels[1], /^14\/12\/2026 · Rappel Vaccin Antitétanique VAT2/);
    assert.equal(await page.getByRole("progressbar", { name: "Avancement de la grossesse" }).getAttribute("aria-valuenow"), "61");

    // The A4 plan through the preview and the file output routine.
    await carte.getByRole("button", { name: "Plan de suivi A4" }).click();
    const apercu = page.getByRole("dialog", { name: "Visualiseur PDF A4 : Plan de suivi de grossesse — 24 SA + 4 j" });
    await apercu.waitFor();
    const pdf = await telecharger(page, apercu.getByRole("button", { name: "Enregistrer PDF" }));
    assert.match(pdf.nom, /^plan-suivi-grossesse-landscape-\d+\.pdf$/);
    const lu = execFileSync("pdftotext", ["-layout", pdf.chemin, "-"], { encoding: "utf8" });
    for (const attendu of [
      "Maternité Espoir",
      "Réf. : DPA 28/03/2027",
      "PLAN DE SUIVI DE GROSSESSE — 24 SA + 4 J",
      "Contact 1 · 12 SA",
      "Contact 8 · 40 SA",
      "Fenêtre du 21/06/2026 au 19/09/2026",
      "CPN CPN-OVL-001",
      "Cure mensuelle Fer + Acide folique",
      "145 000 FCFA",
      "55 000 FCFA",
      "34 500 FCFA",
      "Maternité Makelekele +242 06 000 10 01",
      "Examen prescrit",
      "Test urinaire / Glycémie",
      "Fait à Brazzaville, le 10/12/2026",
      "A4 Paysage · Page 1 sur",
    ]) {
      assert.ok(lu.includes(attendu), `${attendu} manque du PDF :\n${lu}`);
    }
    await apercu.getByRole("status").getByText(`Fichier « ${pdf.nom} » téléchargé. (Paysage (A4 horizontal))`).waitFor();
    await apercu.getByRole("button", { name: "Fermer le visualiseur documentaire" }).click();

    // The calendar file, twice: the same events under the same identifiers.
    const ics = await telecharger(page, carte.getByRole("button", { name: "Exporter vers l'agenda" }));
    assert.match(ics.nom, /^agenda-grossesse-\d+\.ics$/);
    await page.getByText(`Agenda exporté (4 événement(s)). Fichier « ${ics.nom} » téléchargé.`).waitFor();
    const octets = readFileSync(ics.chemin);
    const brut = octets.toString("utf8");
    assert.ok(brut.endsWith("\r\n") && !/[^\r]\n/.test(brut), "lignes terminées par CRLF");
    for (const ligne of brut.split("\r\n")) assert.ok(Buffer.byteLength(ligne) <= 75, `ligne de plus de 75 octets : ${ligne}`);
    const script = `
import json, sys
from icalendar import Calendar
cal = Calendar.from_ical(open(sys.argv[1], "rb").read())
out = {"version": str(cal["VERSION"]), "prodid": str(cal["PRODID"]), "events": []}
for e in cal.walk("VEVENT"):
    out["events"].append({
        "uid": str(e["UID"]), "start": e.decoded("DTSTART").isoformat(), "summary": str(e["SUMMARY"]),
        "location": str(e.get("LOCATION", "")), "description": str(e.get("DESCRIPTION", "")),
        "alarms": len(e.walk("VALARM")),
    })
print(json.dumps(out))
`;
    // Debian's python3-icalendar belongs to the system interpreter, not to any other one on the PATH.
    const lire = (chemin) => JSON.parse(execFileSync("/usr/bin/python3", ["-c", script, chemin], { encoding: "utf8" }));
    const cal = lire(ics.chemin);
    assert.equal(cal.version, "2.0");
    assert.equal(cal.prodid, "-//MAVEKO//Ovelune Pro 1.0.1//FR");
    assert.deepEqual(
      cal.events.map((e) => [e.start, e.summary, e.location, e.alarms]),
      [
        ["2026-12-10", "Examen prescrit : Test urinaire / Glycémie", "Laboratoire CSI Makelekele", 1],
        ["2026-12-14", "Consultation CPN CPN-OVL-003", "RAD Aroruviri Rudurerave", 1],
        ["2026-12-14", "Rappel Vaccin Antitétanique VAT2 (protection mère & bébé)", "", 1],
        ["2027-03-28", "Date prévue d'accouchement (DPA)", "", 0],
      ],
    );
    assert.equal(cal.events[0].description, "Se présenter à jeun le matin à 7 h 30 avant la CPN du 6e mois.");
    assert.ok(cal.events[1].description.includes("Apporter impérativement le carnet prénatal, les résultats NFS/glycémie"));
    assert.ok(cal.events[2].description.startsWith("Vaccin VAT (tétanos) · Priorité : Rappel important\n"));
    const encore = await telecharger(page, carte.getByRole("button", { name: "Exporter vers l'agenda" }));
    assert.deepEqual(lire(encore.chemin).events.map((e) => e.uid), cal.events.map((e) => e.uid));
    assert.ok(cal.events.every((e) => e.uid.endsWith("@ovelune.maveko")));
    assert.deepEqual(erreurs, []);
    await fermer();
  });

  test("the plan's emergency contacts are the note lines with a telephone number", async () => {
    // Module 5 holds only real records here: an aunt's cash gift and her number in one note.
    const don = {
      numero_piece: "MAT-OVL-009",
      date_operation: "01/12/2026",
      type_mouvement: "Entrée",
      poste_budget: "Cagnotte accouchement",
      libelle_operation: "Don de tante Mireille",
      montant_mvt: 1250000,
      mode_paiement: "Espèces réserve",
      statut: "Validée",
      observations: "Don en espèces de tante Mireille : 1 250 000 FCFA remis le 01/12\nTante Mireille (garde la nuit) : +242 06 555 12 34",
    };
    const cadeau = { ...don, numero_piece: "MAT-OVL-010", libelle_operation: "Cadeau", observations: "Cadeau de la tante Awa : 2 500 000 FCFA" };
    const { page, carte, erreurs, fermer } = await ouvrir({
      suivi: { dpa: DPA },
      fiches: [
        ["budget_maternite_contacts_ovl", don],
        ["budget_maternite_contacts_ovl", cadeau],
      ],
    });
    await carte.getByText("24 SA + 4 j").waitFor();
    await carte.getByRole("button", { name: "Plan de suivi A4" }).click();
    const apercu = page.getByRole("dialog", { name: /^Visualiseur PDF A4 : Plan de suivi de grossesse/ });
    const pdf = await telecharger(page, apercu.getByRole("button", { name: "Enregistrer PDF" }));
    const lu = execFileSync("pdftotext", ["-raw", pdf.chemin, "-"], { encoding: "utf8" });
    const urgences = lu.split("\n").filter((l) => l.startsWith("Contact d'urgence"));
    assert.deepEqual(urgences, ["Contact d'urgence Tante Mireille (garde la nuit) : +242 06 555 12 34 Don de tante Mireille"]);
    assert.ok(!lu.includes("Don en espèces"), lu);
    assert.ok(!lu.includes("Cadeau de la tante Awa"), lu);
    assert.deepEqual(erreurs, []);
    await fermer();
  });

  test("the plan's signature never stands alone on its page: the last block goes with it", async () => {
    const { page, carte, erreurs, fermer } = await ouvrir({ suivi: { dpa: DPA, objectifCagnotte: 200000 } });
    await carte.getByText("24 SA + 4 j").waitFor();
    // Plans from 1 to 40 extra planned consultations, through the real request, builder and pdfmake.
    const pdfs = await plansAvecConsultationsEnPlus(page, "pdf");
    let coupes = 0;
    for (const [i, base64] of pdfs.entries()) {
      const chemin = join(suite.dossier, `plan-${i + 1}.pdf`);
      writeFileSync(chemin, Buffer.from(base64, "base64"));
      const pages = execFileSync("pdftotext", ["-layout", chemin, "-"], { encoding: "utf8" }).split("\f");
      const page = pages.find((p) => p.includes("Fait à Brazzaville"));
      assert.ok(page, `${i + 1} : signature absente`);
      for (const ligne of ["Solde net", "Reste à réunir", "+242 06 000 10 01"]) {
        assert.ok(page.includes(ligne), `${i + 1} consultations de plus : « ${ligne} » n'est pas sur la page de la signature\n${page}`);
      }
      if (pages.indexOf(page) > 0 && !page.includes("CPN planifiée")) coupes += 1;
    }
    // Some lengths did send the last block over to a page of its own with the signature.
    assert.ok(coupes > 0);
    assert.deepEqual(erreurs, []);
    await fermer();
  });

  test("the printed plan page keeps the last block with the signature in Chromium's print", async () => {
    const { page, carte, erreurs, fermer } = await ouvrir({ suivi: { dpa: DPA, objectifCagnotte: 200000 } });
    await carte.getByText("24 SA + 4 j").waitFor();
    // The print page of plans with 1 to 40 extra planned consultations, as asked and without the
    // block, so that the test shows lengths that did leave the signature alone.
    const pages = await plansAvecConsultationsEnPlus(page, "impression");
    const impression = await page.context().newPage();
    /** The printed pages of one HTML page, as pdftotext reads them. */
    async function imprimer(html, nom) {
      await impression.setContent(html);
      const chemin = join(suite.dossier, nom);
      writeFileSync(chemin.replace(/\.pdf$/, ".html"), html);
      writeFileSync(chemin, await impression.pdf({ preferCSSPageSize: true, printBackground: true }));
      return execFileSync("pdftotext", ["-layout", chemin, "-"], { encoding: "utf8" }).split("\f");
    }
    const bloc = ["Solde net", "Reste à réunir", "Reste dû", "Contacts urgence"];
    let seules = 0;
    let coupes = 0;
    for (const [i, { avec, sans }] of pages.entries()) {
      const lues = await imprimer(avec, `plan-impression-${i + 1}.pdf`);
      const page = lues.find((p) => p.includes("Fait à Brazzaville"));
      assert.ok(page, `${i + 1} : signature absente`);
      for (const ligne of bloc) {
        assert.ok(page.includes(ligne), `${i + 1} consultations de plus : « ${ligne} » n'est pas sur la page de la signature\n${page}`);
      }
      if (lues.indexOf(page) > 0 && !page.includes("CPN planifiée")) coupes += 1;
      // The two tables read as one: the same column edges.
      const bords = await impression.evaluate(() =>
        [".debut tbody tr:first-child td", ".suite tr:first-child td"].map((s) =>
          [...document.querySelectorAll(s)].map((td) => Math.round(td.getBoundingClientRect().left)),
        ),
      );
      assert.equal(bords[0].length, 5);
      assert.deepEqual(bords[1], bords[0], `${i + 1} consultations de plus : colonnes décalées`);
      const avant = (await imprimer(sans, `plan-impression-sans-${i + 1}.pdf`)).find((p) => p.includes("Fait à Brazzaville"));
      if (!bloc.every((ligne) => avant.includes(ligne))) seules += 1;
    }
    // Without the block some lengths did leave the signature on a page without the last rows,
    // and with it some lengths move the whole block to a page of its own.
    assert.ok(seules > 0);
    assert.ok(coupes > 0);

    await impression.close();
    assert.deepEqual(erreurs, []);
    await fermer();
  });

  test("an impossible DPA is refused under its field; a passed term says to consult without waiting", async () => {
    // 01/01/2026 on 10/12/2026: 89 SA + 0 j.
    const { page, carte, erreurs, fermer } = await ouvrir({ suivi: { dpa: "01/01/2026" } });
    await carte.getByText("89 SA + 0 j").waitFor();
    await carte.getByRole("alert").getByText("Le terme est dépassé : consultez sans attendre une maternité ou votre sage-femme.").waitFor();
    assert.equal(await carte.locator(".gr-contact").count(), 0);
    const texte = await carte.innerText();
    assert.ok(!texte.includes("Réalisé") && !texte.includes("Prochaine consultation"), texte);

    await carte.getByRole("button", { name: "Modifier la DPA" }).click();
    const bloc = page.locator("#param-grossesse");
    await bloc.getByRole("heading", { name: "Suivi de grossesse" }).waitFor();
    const dpa = bloc.getByRole("textbox", { name: "Date prévue d'accouchement (DPA)" });
    const enregistrer = bloc.getByRole("button", { name: "Enregistrer le suivi de grossesse" });
    for (const [date, message] of [
      ["01/01/2026", "La DPA est passée de plus de 6 semaines (au plus tôt le 29/10/2026) : vérifiez la date."],
      ["17/09/2027", "La DPA ne peut pas être à plus de 280 jours d'aujourd'hui (au plus tard le 16/09/2027)."],
    ]) {
      await dpa.click();
      await page.keyboard.press("Control+A");
      await page.keyboard.type(date.replaceAll("/", ""));
      await enregistrer.click();
      await bloc.getByText(message).waitFor();
    }
    await bloc.getByRole("radio", { name: "Premier jour des dernières règles (DDR)" }).check();
    const ddr = bloc.getByRole("textbox", { name: "Premier jour des dernières règles (DDR)" });
    await ddr.fill("11/12/2026");
    await enregistrer.click();
    await bloc.getByText("La DDR ne peut pas être postérieure à aujourd'hui (au plus tard le 10/12/2026).").waitFor();
    const stockee = await page.evaluate(async () => (await (await import("/settings/enregistrement.ts")).chargerStructure()).suiviGrossesse);
    assert.deepEqual(stockee, { dpa: "01/01/2026" });
    await ddr.fill("21/06/2026");
    await enregistrer.click();
    await page.getByText("Suivi de grossesse enregistré.").waitFor();
    await page.getByRole("navigation", { name: "Navigation principale" }).getByRole("button", { name: "Accueil" }).click();
    const nouvelle = page.getByRole("region", { name: "Suivi de grossesse" });
    await nouvelle.getByText("24 SA + 4 j").waitFor();
    assert.equal(await nouvelle.getByRole("alert").count(), 0);
    assert.equal(await nouvelle.locator(".gr-contact").count(), 8);
    assert.deepEqual(erreurs, []);
    await fermer();
  });

  test("a consultation planned in the past is overdue and its link opens the record", async () => {
    const { page, carte, erreurs, fermer } = await ouvrir({ suivi: { dpa: DPA }, jour: new Date("2026-12-20T10:00:00") });
    const lien = carte.getByRole("button", { name: "CPN-OVL-003 du 14/12/2026" });
    await lien.waitFor();
    assert.ok((await carte.innerText()).includes("Aucune consultation planifiée."));
    await lien.click();
    await page.getByText("Apporter impérativement le carnet prénatal, les résultats NFS/glycémie et l'échographie T2.").waitFor();
    assert.deepEqual(erreurs, []);
    await fermer();
  });

  test("settings: the DPA from the last period, journaled; without a DPA the card invites to set it", async () => {
    const { page, carte, erreurs, fermer } = await ouvrir({ exemples: false });
    await carte.getByText("Renseignez la date prévue d'accouchement (DPA)").waitFor();
    assert.equal(await carte.locator(".gr-contact").count(), 0);
    await carte.getByRole("button", { name: "Renseigner la DPA" }).click();
    const bloc = page.locator("#param-grossesse");
    await bloc.getByRole("heading", { name: "Suivi de grossesse" }).waitFor();
    await bloc.getByRole("radio", { name: "Premier jour des dernières règles (DDR)" }).check();
    const date = bloc.getByRole("textbox", { name: "Premier jour des dernières règles (DDR)" });
    await date.fill("31/02/2026");
    await bloc.getByRole("button", { name: "Enregistrer le suivi de grossesse" }).click();
    await bloc.getByText("La date 31/02/2026 n'existe pas dans le calendrier.").first().waitFor();
    await date.fill("");
    await date.pressSequentially("21062026");
    await bloc.getByText("DPA calculée : 28/03/2027 (DDR + 280 jours)").waitFor();
    await bloc.getByLabel("Objectif cagnotte accouchement").fill("150 000");
    await bloc.getByRole("button", { name: "Enregistrer le suivi de grossesse" }).click();
    await page.getByText("Suivi de grossesse enregistré.").waitFor();
    const { stockee, journal } = await page.evaluate(async () => {
      const { chargerStructure } = await import("/settings/enregistrement.ts");
      const { base } = await import("/db/schema.ts");
      return { stockee: (await chargerStructure()).suiviGrossesse, journal: (await base().journal.toArray()).map((e) => e.action) };
    });
    assert.deepEqual(stockee, { dpa: DPA, ddr: "21/06/2026", objectifCagnotte: 150000 });
    assert.equal(journal.at(-1), "MAJ_PARAMETRES");
    await page.getByRole("navigation", { name: "Navigation principale" }).getByRole("button", { name: "Accueil" }).click();
    await page.getByRole("region", { name: "Suivi de grossesse" }).getByText("24 SA + 4 j").waitFor();
    assert.deepEqual(erreurs, []);
    await fermer();
  });

  test("a reader sees the card without the settings link", async () => {
    const { carte, erreurs, fermer } = await ouvrir({ session: "u2", exemples: false });
    await carte.getByText("Renseignez la date prévue d'accouchement (DPA)").waitFor();
    assert.equal(await carte.getByRole("button", { name: "Renseigner la DPA" }).count(), 0);
    assert.deepEqual(erreurs, []);
    await fermer();
  });

  test("on a collaborator device the card reads the session's working tables", async () => {
    const context = await suite.browser.newContext({ viewport: { width: 800, height: 900 } });
    const page = await context.newPage();
    await page.clock.setFixedTime(AUJOURDHUI);
    const erreurs = [];
    page.on("pageerror", (e) => erreurs.push(e));
    const json = (route, corps) => route.fulfill({ status: 200, contentType: "application/json", body: JSON.stringify(corps) });
    // The LAN server's marker and API, as the principal device's server gives them.
    await page.route(suite.server.origin + "/", async (route) => {
      const reponse = await route.fetch();
      const html = (await reponse.text()).replace("<head>", '<head><meta name="maveko-wifi-host" content="1" />');
      await route.fulfill({ response: reponse, body: html });
    });
    await page.route("**/api/wifi/info", (route) =>
      json(route, { mode_principal: true, app_nom: "MAVEKO Ovelune Pro", app_version: "1.0.1", structure_nom: "Maternité Espoir", revision: 1 }),
    );
    await page.route("**/api/wifi/snapshot", (route) =>
      json(route, {
        ok: true,
        revision: 1,
        structure: { nomOrganisme: "Maternité Espoir", devise: "FCFA", suiviGrossesse: { dpa: DPA } },
        compte: { id: "u9", identifiant: "awa", nom_complet: "Awa Diallo", role: "operateur", actif: true },
        tables: {
          consultations_prenatales_ovl: [
            { id: "c1", numero_cpn: "CPN-WIFI-1", date_consultation: "05/01/2027", etablissement: "Centre Wi-Fi", statut: "Planifiée", est_formation: false },
            { id: "c2", numero_cpn: "CPN-FORM-1", date_consultation: "20/12/2026", etablissement: "Centre fictif", statut: "Planifiée", est_formation: true },
          ],
        },
      }),
    );
    await page.goto(suite.server.origin + BLANK_PAGE);
    await page.evaluate(() => sessionStorage.setItem("maveko-wifi-secondary-token", "jeton"));
    await page.goto(suite.server.origin + "/");
    const carte = page.getByRole("region", { name: "Suivi de grossesse" });
    await carte.getByText("24 SA + 4 j").waitFor();
    await carte.getByText("05/01/2027 (dans 26 j) · Centre Wi-Fi").waitFor();
    assert.ok(!(await carte.innerText()).includes("Centre fictif"));
    assert.equal(await carte.getByRole("button", { name: "Renseigner la DPA" }).count(), 0);
    assert.deepEqual(erreurs, []);
    await context.close();
  });

  test("the card holds at 375, 800 and 1280 px in both themes", async () => {
    const captures = process.env.OVELUNE_CAPTURES || join(suite.dossier, "captures");
    mkdirSync(captures, { recursive: true });
    for (const theme of ["clair", "sombre"]) {
      for (const largeur of [375, 800, 1280]) {
        const { page, carte, erreurs, fermer } = await ouvrir({
          largeur,
          theme,
          suivi: { dpa: DPA, objectifCagnotte: 200000 },
          jour: new Date("2026-12-20T10:00:00"),
        });
        await carte.getByText("26 SA + 0 j").waitFor();
        const mesures = await carte.evaluate((el) => {
          const debordants = [...el.querySelectorAll("*")].filter((x) => {
            const r = x.getBoundingClientRect();
            return r.width > 0 && (r.right > window.innerWidth + 0.5 || r.left < -0.5 || x.scrollWidth > x.clientWidth + 1);
          });
          const fond = getComputedStyle(el).backgroundColor;
          return {
            largeur: el.getBoundingClientRect().right,
            fenetre: window.innerWidth,
            debordants: debordants.map((x) => `${x.className} ${x.textContent?.slice(0, 30)}`),
            fond,
            texte: getComputedStyle(el).color,
          };
        });
        assert.ok(mesures.largeur <= mesures.fenetre, `${theme} ${largeur} : la carte dépasse`);
        assert.deepEqual(mesures.debordants, [], `${theme} ${largeur} : contenu coupé`);
        const attendu = theme === "clair" ? ["rgb(255, 255, 255)", "rgb(17, 19, 24)"] : ["rgb(30, 30, 34)", "rgb(242, 243, 245)"];
        assert.deepEqual([mesures.fond, mesures.texte], attendu);
        await carte.screenshot({ path: join(captures, `carte-${theme}-${largeur}.png`) });
        assert.deepEqual(erreurs, []);
        await fermer();
      }
    }
  });

  test("the settings block holds at 375, 800 and 1280 px in both themes", async () => {
    const captures = process.env.OVELUNE_CAPTURES || join(suite.dossier, "captures");
    mkdirSync(captures, { recursive: true });
    for (const theme of ["clair", "sombre"]) {
      for (const largeur of [375, 800, 1280]) {
        const { page, carte, erreurs, fermer } = await ouvrir({ largeur, theme, exemples: false });
        await carte.getByRole("button", { name: "Renseigner la DPA" }).click();
        const bloc = page.locator("#param-grossesse");
        await bloc.getByRole("heading", { name: "Suivi de grossesse" }).waitFor();
        await bloc.getByRole("radio", { name: "Premier jour des dernières règles (DDR)" }).check();
        await bloc.getByRole("textbox", { name: "Premier jour des dernières règles (DDR)" }).fill("21/06/2026");
        await bloc.getByText("DPA calculée : 28/03/2027 (DDR + 280 jours)").waitFor();
        const debordants = await bloc.evaluate((el) =>
          [...el.querySelectorAll("*")]
            .filter((x) => {
              const r = x.getBoundingClientRect();
              return r.width > 0 && (r.right > window.innerWidth + 0.5 || r.left < -0.5);
            })
            .map((x) => x.className),
        );
        assert.deepEqual(debordants, [], `${theme} ${largeur} : réglages coupés`);
        await bloc.screenshot({ path: join(captures, `reglages-${theme}-${largeur}.png`) });
        assert.deepEqual(erreurs, []);
        await fermer();
      }
    }
  });
});

/**
 * Plans of the open pregnancy with 1 to 40 extra planned consultations, built in the page through the
 * real request and builders: the PDF as base64 (`pdf`), or the print page with and without the
 * block kept with the signature (`impression`).
 */
function plansAvecConsultationsEnPlus(page, rendu) {
  return page.evaluate(async (rendu) => {
    const { calculerSuivi, fichesDuSuivi } = await import("/grossesse/suivi.ts");
    const { demandePlan } = await import("/grossesse/exports.ts");
    const { definitionDocument } = await import("/documents/definition-pdf.ts");
    const { rendrePdf } = await import("/documents/pdf.ts");
    const { pageImpression } = await import("/documents/page-impression.ts");
    const { lireTablesModules } = await import("/db/fiches.ts");
    const { formaterMontant } = await import("/settings/montants.ts");
    const brutes = await lireTablesModules();
    const sortie = [];
    for (let n = 1; n <= 40; n += 1) {
      const tables = {};
      for (const [t, fiches] of Object.entries(brutes)) tables[t] = fichesDuSuivi(fiches, false, false);
      tables.consultations_prenatales_ovl = [
        ...tables.consultations_prenatales_ovl,
        ...Array.from({ length: n }, (_, i) => ({
          id: `extra-${i}`,
          numero_cpn: `CPN-X-${i}`,
          date_consultation: "20/12/2026",
          etablissement: "Centre",
          statut: "Planifiée",
        })),
      ];
      const jour = Date.UTC(2026, 11, 10) / 86_400_000;
      const suivi = calculerSuivi({ tables, reglages: { dpa: "28/03/2027", objectifCagnotte: 200000 }, aujourdhui: jour });
      const demande = demandePlan(suivi, {
        structure: { nomOrganisme: "Maternité Espoir", devise: "FCFA", villeSignature: "Brazzaville" },
        formaterMontant,
        aujourdhui: "10/12/2026",
        orientation: "portrait",
      });
      sortie.push(
        rendu === "pdf"
          ? await rendrePdf(definitionDocument(demande))
          : { avec: pageImpression(demande), sans: pageImpression({ ...demande, lignesAvecSignature: undefined }) },
      );
    }
    return sortie;
  }, rendu);
}
