// Every screen at a phone, a tablet and a desktop width, in both themes, in Chromium: axe-core finds
// no serious or critical fault, the page never scrolls sideways, and no value in a table cell, a
// drop-down, an input or a form label is cut or hidden. The same layout checks run again in the real
// window (WebKitGTK, whose text metrics differ). Screenshots go to tests/e2e/artifacts/ for review.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdirSync, mkdtempSync, readFileSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { BLANK_PAGE, fermerSuiteClient, ouvrirSuiteClient } from "./lib/browser.mjs";
import { BIN } from "./lib/console.mjs";
import { openSession, setUpOwner, startDriver } from "./lib/webdriver.mjs";

const AXE = readFileSync(createRequire(import.meta.url).resolve("axe-core/axe.min.js"), "utf8");
const ARTEFACTS = fileURLToPath(new URL("./artifacts/screens-audit/", import.meta.url));
const PROPRIO = {
  id: "u1",
  identifiant: "marie",
  nom_complet: "Marie Kouka",
  role: "proprietaire",
  actif: true,
};
const TAILLES = [
  { nom: "telephone", width: 375, height: 812 },
  { nom: "tablette", width: 800, height: 1000 },
  { nom: "bureau", width: 1280, height: 900 },
];
const THEMES = ["clair", "sombre"];

/**
 * Runs in the page: every fault of the checks on what is shown now, as short French lines. Also
 * sent as text to the real window, so it names nothing from this file; `avecAxe` false leaves the
 * accessibility rules (the same document in both engines) to the Chromium run.
 */
async function defautsDansLaPage(avecAxe = true) {
  const LANDMARKS = ["landmark-one-main", "region"];
  const decrire = (el) => {
    const classe =
      typeof el.className === "string" && el.className.trim()
        ? "." + el.className.trim().split(/\s+/).join(".")
        : "";
    const champ = ["INPUT", "SELECT", "TEXTAREA"].includes(el.tagName);
    const texte = (
      el.tagName === "OPTION" ? el.text : champ ? el.value : el.textContent || el.ariaLabel || ""
    )
      .replace(/\s+/g, " ")
      .trim()
      .slice(0, 40);
    return `<${el.tagName.toLowerCase()}${el.id ? "#" + el.id : ""}${classe}> « ${texte} »`;
  };
  const visible = (el) => {
    const r = el.getBoundingClientRect();
    const s = getComputedStyle(el);
    return r.width > 2 && r.height > 2 && s.visibility !== "hidden" && Number(s.opacity) > 0;
  };
  const defauts = [];

  const { violations } = avecAxe
    ? await window.axe.run(document, { resultTypes: ["violations"] })
    : { violations: [] };
  // Serious and critical faults, and every piece of content left outside the page's landmarks.
  const retenue = (v) => v.impact === "serious" || v.impact === "critical" || LANDMARKS.includes(v.id);
  for (const v of violations.filter(retenue)) {
    for (const n of v.nodes.slice(0, 6)) {
      const resume = (n.failureSummary ?? "").split("\n").slice(1, 2).join("").trim();
      defauts.push(`axe ${v.id} (${v.impact}) : ${n.target.join(" ")} — ${resume} — ${n.html.slice(0, 120)}`);
    }
    if (v.nodes.length > 6) defauts.push(`axe ${v.id} : et ${v.nodes.length - 6} autre(s)`);
  }

  const largeurPage = document.documentElement.scrollWidth;
  if (largeurPage > innerWidth) {
    const fautifs = [...document.querySelectorAll("body *")]
      .filter((el) => visible(el) && el.getBoundingClientRect().right > innerWidth + 1)
      .filter((el) => !el.parentElement || el.parentElement.getBoundingClientRect().right <= innerWidth + 1)
      .slice(0, 4)
      .map(decrire);
    defauts.push(
      `défilement horizontal : page ${largeurPage} px pour ${innerWidth} px — ${fautifs.join(", ")}`,
    );
  }

  const coupe = (el) => {
    const s = getComputedStyle(el);
    return el.scrollWidth > el.clientWidth + 1 && (s.overflowX === "hidden" || s.overflowX === "clip");
  };
  for (const el of document.querySelectorAll("td, td *, th, th *, label, label *")) {
    if (visible(el) && el.tagName !== "INPUT" && el.tagName !== "SELECT" && coupe(el)) {
      defauts.push(`valeur coupée : ${decrire(el)} (${el.scrollWidth} px dans ${el.clientWidth} px)`);
    }
  }
  // A date, a number or a code broken across lines reads as several values.
  for (const cellule of document.querySelectorAll("td")) {
    if (!visible(cellule)) continue;
    const marche = document.createTreeWalker(cellule, NodeFilter.SHOW_TEXT);
    for (let n = marche.nextNode(); n; n = marche.nextNode()) {
      const texte = n.textContent.trim();
      if (!/^\S{1,24}$/.test(texte) || !/\d/.test(texte)) continue;
      const plage = document.createRange();
      plage.selectNodeContents(n);
      const lignes = new Set(
        [...plage.getClientRects()].filter((r) => r.width > 0).map((r) => Math.round(r.top)),
      );
      if (lignes.size > 1) defauts.push(`valeur coupée sur ${lignes.size} lignes : « ${texte} » dans ${decrire(cellule)}`);
    }
  }

  // A value that lies under a column kept in sight (position sticky) of its own row is hidden,
  // wherever the frame is scrolled: checked as shown, and again at the frame's right end.
  const masques = new Set();
  const sousColonneFixe = () => {
    for (const ligne of document.querySelectorAll("tr")) {
      const fixes = [...ligne.children].filter(
        (c) => visible(c) && getComputedStyle(c).position === "sticky",
      );
      if (fixes.length === 0) continue;
      for (const cellule of ligne.children) {
        if (fixes.includes(cellule) || !visible(cellule)) continue;
        const marche = document.createTreeWalker(cellule, NodeFilter.SHOW_TEXT);
        for (let n = marche.nextNode(); n; n = marche.nextNode()) {
          if (n.textContent.trim() === "") continue;
          const plage = document.createRange();
          plage.selectNodeContents(n);
          for (const r of plage.getClientRects()) {
            const fixe = fixes.find((f) => {
              const b = f.getBoundingClientRect();
              return r.right > b.left + 1 && r.left < b.right - 1 && r.bottom > b.top && r.top < b.bottom;
            });
            if (fixe) {
              masques.add(
                `valeur masquée : « ${n.textContent.trim().slice(0, 40)} » sous la colonne fixe « ${fixe.textContent.trim().slice(0, 20)} »`,
              );
              break;
            }
          }
        }
      }
    }
  };
  sousColonneFixe();
  for (const cadre of document.querySelectorAll("*")) {
    if (cadre.scrollWidth <= cadre.clientWidth + 1 || !cadre.querySelector("table")) continue;
    const s = getComputedStyle(cadre);
    if (s.overflowX !== "auto" && s.overflowX !== "scroll") continue;
    const avant = cadre.scrollLeft;
    cadre.scrollLeft = cadre.scrollWidth;
    sousColonneFixe();
    cadre.scrollLeft = avant;
  }
  defauts.push(...masques);

  const nonTexte = new Set([
    "checkbox",
    "radio",
    "range",
    "file",
    "hidden",
    "color",
    "submit",
    "button",
    "image",
  ]);
  for (const el of document.querySelectorAll("input, textarea")) {
    if (!visible(el) || nonTexte.has(el.type) || el.value === "") continue;
    // Dates, amounts, codes and numbers show whole; a longer free text scrolls in its box.
    if (el.tagName === "INPUT" && el.value.length <= 24 && el.scrollWidth > el.clientWidth + 1) {
      defauts.push(`valeur coupée : ${decrire(el)} (${el.scrollWidth} px dans ${el.clientWidth} px)`);
    }
  }
  // A drop-down hides its text inside; a copy holding only the chosen option, sized to fit it, tells.
  for (const el of document.querySelectorAll("select")) {
    const choisie = el.selectedOptions[0];
    if (!visible(el) || !choisie || choisie.text.trim() === "") continue;
    const copie = el.cloneNode(false);
    copie.removeAttribute("id");
    copie.append(new Option(choisie.text));
    Object.assign(copie.style, {
      position: "absolute",
      visibility: "hidden",
      width: "auto",
      minWidth: "0",
      maxWidth: "none",
      flex: "none",
    });
    el.parentElement.append(copie);
    const besoin = copie.getBoundingClientRect().width;
    copie.remove();
    const dispo = el.getBoundingClientRect().width;
    if (besoin > dispo + 1)
      defauts.push(
        `valeur coupée : ${decrire(choisie)} dans <select> (${Math.ceil(besoin)} px dans ${Math.floor(dispo)} px)`,
      );
  }
  // Unstyled platform buttons: every button carries one of the application's button styles.
  for (const el of document.querySelectorAll("button:not([class]), button[class='']")) {
    if (visible(el)) defauts.push(`bouton sans style de l'application : ${decrire(el)}`);
  }
  // Phone: what a finger taps is at least 44 × 44 px (a checkbox counts with its label). Text
  // fields and drop-downs follow the user's own field height.
  if (document.documentElement.classList.contains("maveko-apk-phone")) {
    // A search box or a filter outside a form is tapped like a button.
    const cibles =
      "button, a[href], [role=button], [role=tab], input[type=checkbox], input[type=radio], input[type=range], " +
      "input[type=search], select:not(label select, form select)";
    for (const el of document.querySelectorAll(cibles)) {
      if (!visible(el) || el.closest("[aria-hidden=true], .feuille-a4") || el.tabIndex < 0) continue;
      const r = (el.closest("label") ?? el).getBoundingClientRect();
      if (r.width < 43.5 || r.height < 43.5) {
        defauts.push(`cible tactile de ${Math.round(r.width)} × ${Math.round(r.height)} px : ${decrire(el)}`);
      }
    }
  }
  return defauts;
}

describe("screens audit", { timeout: 3_600_000 }, () => {
  let suite;
  before(async () => {
    suite = await ouvrirSuiteClient("ovelune-audit-");
    mkdirSync(ARTEFACTS, { recursive: true });
  });
  after(() => fermerSuiteClient(suite));

  for (const taille of TAILLES) {
    for (const theme of THEMES) {
      describe(`écrans à ${taille.width} px, thème ${theme}`, () => {
        const telephone = taille.width < 640;
        let context;
        let page;
        let modules;
        const erreurs = [];

        before(async () => {
          context = await suite.browser.newContext({
            viewport: { width: taille.width, height: taille.height },
          });
          page = await context.newPage();
          // A cold development server on a busy machine takes its time over the first loads.
          page.setDefaultNavigationTimeout(120_000);
          page.setDefaultTimeout(60_000);
          page.on("pageerror", (e) => erreurs.push(e));
          await page.goto(suite.server.origin + BLANK_PAGE);
          modules = await page.evaluate(
            async ({ proprio, theme }) => {
              const { ecrireObjet } = await import("/db/stores.ts");
              const { genererExemples } = await import("/db/exemples.ts");
              const { MODULES } = await import("/modules/modules.ts");
              await ecrireObjet("comptes", proprio);
              await genererExemples(proprio.identifiant);
              localStorage.setItem("maveko-theme", theme);
              localStorage.setItem(`maveko-theme-${proprio.id}`, theme);
              sessionStorage.setItem("maveko-session-uid", proprio.id);
              return MODULES.map((m) => ({ id: m.id, nom: m.nom }));
            },
            { proprio: PROPRIO, theme },
          );
        });
        after(() => context?.close());

        /** Checks what is shown, keeps its screenshot, and returns the faults named for this place. */
        async function verifier(ecran) {
          await page.waitForFunction(() => document.documentElement.dataset.theme !== undefined);
          assert.equal(await page.evaluate(() => document.documentElement.dataset.theme), theme);
          // Let layout settle (fonts, title fitting, scroll into view) before measuring.
          await page.evaluate(
            () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))),
          );
          await page.screenshot({
            path: `${ARTEFACTS}${taille.width}-${theme}-${ecran}.png`,
            fullPage: true,
          });
          if (!(await page.evaluate(() => "axe" in window))) await page.addScriptTag({ content: AXE });
          const defauts = await page.evaluate(defautsDansLaPage);
          return defauts.map((d) => `${ecran} à ${taille.width} px (${theme}) : ${d}`);
        }

        const affirmerAucun = (defauts) => assert.deepEqual(defauts, [], `\n${defauts.join("\n")}\n`);

        async function accueil() {
          await page.goto(suite.server.origin + "/");
          await page.getByRole("heading", { name: /^Tableau de bord/ }).waitFor();
        }

        /** Opens a screen from the navigation this width shows: the Modules drawer or the sidebar. */
        async function naviguer({ tiroir, laterale }) {
          if (telephone || !laterale) {
            await page.locator(".maveko-bouton-modules").click();
            await page
              .getByRole("navigation", { name: "Menu principal" })
              .getByRole("button", { name: tiroir, exact: true })
              .click();
          } else {
            await laterale();
          }
        }
        const lateral = (nom) => () =>
          page
            .getByRole("navigation", { name: "Navigation principale" })
            .getByRole("button", { name: nom, exact: true })
            .click();

        test("tableau de bord", async () => {
          await accueil();
          affirmerAucun(await verifier("accueil"));
        });

        const secondaires = [
          {
            ecran: "parametres",
            tiroir: "Paramètres",
            laterale: () => page.getByRole("button", { name: "Paramètres", exact: true }).click(),
            attendre: "Identité de votre entreprise et documents A4",
          },
          {
            ecran: "equipe",
            tiroir: "Équipe & Wi-Fi",
            laterale: lateral("Équipe"),
            attendre: /^Créer un collaborateur/,
          },
          {
            ecran: "journal",
            tiroir: "Journal SHA-256",
            laterale: lateral("Audit"),
            attendre: "Journal d'audit chaîné (SHA-256)",
          },
          {
            ecran: "formation",
            tiroir: "Formation",
            laterale: lateral("Formation"),
            attendre: /^Formation officielle/,
          },
          {
            ecran: "aide",
            tiroir: "Aide interactive",
            laterale: lateral("Aide"),
            attendre: /^Aide interactive hors ligne/,
          },
          {
            ecran: "apropos",
            tiroir: "À propos",
            laterale: lateral("À propos"),
            attendre: /^À propos —/,
          },
        ];
        for (const s of secondaires) {
          test(s.ecran, async () => {
            await accueil();
            await naviguer(s);
            await page.getByRole("heading", { name: s.attendre }).waitFor();
            affirmerAucun(await verifier(s.ecran));
          });
        }

        for (const numero of [1, 2, 3, 4, 5]) {
          test(`module${numero} : liste, menu de ligne, aperçus, fiche, formulaire`, async () => {
            const m = modules[numero - 1];
            const defauts = [];
            await accueil();
            await naviguer({
              tiroir: m.nom,
              laterale: () => page.locator(`.maveko-barre-laterale button[title="${m.nom}"]`).click(),
            });
            await page.getByRole("heading", { name: m.nom }).waitFor();
            await page.locator(".mv-table tbody tr").first().waitFor();
            defauts.push(...(await verifier(`${m.id}-liste`)));

            const apercu = page.getByRole("dialog", {
              name: /^Visualiseur PDF A4/,
            });
            if (telephone) {
              await page.getByRole("button", { name: "Actions" }).first().click();
              const menu = page.locator(".mv-feuille");
              await menu.waitFor();
              defauts.push(...(await verifier(`${m.id}-menu-ligne`)));
              await menu.getByRole("button", { name: "Fermer" }).click();
              await page.getByRole("button", { name: /^Outils/ }).click();
            }
            await page.locator(".mv-outils").getByRole("button", { name: "Aperçu" }).click();
            await apercu.locator(".feuille-a4").waitFor();
            defauts.push(...(await verifier(`${m.id}-apercu-liste`)));
            await page.keyboard.press("Escape");
            await apercu.waitFor({ state: "detached" });

            if (telephone) await page.locator(".mv-cellule-ouvrir").first().click();
            else await page.getByRole("button", { name: "Ouvrir", exact: true }).first().click();
            await page.getByRole("heading", { name: /^Fiche / }).waitFor();
            defauts.push(...(await verifier(`${m.id}-fiche`)));

            await page
              .getByRole("button", {
                name: telephone ? "PDF interne" : "Aperçu",
                exact: true,
              })
              .click();
            await apercu.waitFor();
            defauts.push(...(await verifier(`${m.id}-apercu-fiche`)));
            await page.keyboard.press("Escape");
            await apercu.waitFor({ state: "detached" });

            await page.getByRole("button", { name: "Modifier", exact: true }).click();
            await page.getByRole("heading", { name: /^Modifier — / }).waitFor();
            defauts.push(...(await verifier(`${m.id}-formulaire`)));
            if (numero === 1) {
              await page
                .getByRole("button", { name: /^Ouvrir le calendrier pour/ })
                .first()
                .click();
              await page.getByRole("dialog", { name: /^Calendrier / }).waitFor();
              defauts.push(...(await verifier(`${m.id}-calendrier`)));
            }
            affirmerAucun(defauts);
          });
        }

        test("dialogue de conflit", async () => {
          await page.goto(suite.server.origin + "/exchange/demo.html");
          await page.waitForFunction(() => "__demo" in window);
          await page.evaluate(
            ({ theme, telephone }) => {
              document.documentElement.dataset.theme = theme;
              document.documentElement.classList.toggle("maveko-apk-phone", telephone);
              const id = "0b3f6c1e-9a2d-4c1b-8e77-5d0c2a9f1e34";
              const fiche = (montant, libelle) => ({
                id,
                numero_piece: "CAI-2026-0042",
                date_operation: "14/12/2026",
                libelle_operation: libelle,
                montant_mvt: montant,
                version_enregistrement: 3,
              });
              window.__demo.ajouterConflits([
                {
                  table: "budget_maternite_contacts_ovl",
                  id,
                  local: fiche(1250000, "Taxi aller-retour maternité"),
                  distant: fiche(1300000, "Transport en urgence vers la maternité de référence"),
                  source: "wifi",
                },
              ]);
            },
            { theme, telephone },
          );
          await page.getByRole("dialog", { name: "Résolution de conflit de synchronisation" }).waitFor();
          affirmerAucun(await verifier("conflit"));
        });

        test("écran de verrouillage", async () => {
          await page.evaluate(() => sessionStorage.removeItem("maveko-session-uid"));
          await page.goto(suite.server.origin + "/");
          await page.getByRole("button", { name: "Déverrouiller l'application" }).waitFor();
          const defauts = await verifier("verrouillage");
          await page.evaluate((id) => sessionStorage.setItem("maveko-session-uid", id), PROPRIO.id);
          affirmerAucun(defauts);
        });

        test("assistant de démarrage", async () => {
          // A profile with no account at all starts on the assistant.
          const vierge = await suite.browser.newContext({
            viewport: { width: taille.width, height: taille.height },
          });
          try {
            const p = await vierge.newPage();
            p.setDefaultNavigationTimeout(120_000);
            p.setDefaultTimeout(60_000);
            await p.goto(suite.server.origin + BLANK_PAGE);
            await p.evaluate((theme) => localStorage.setItem("maveko-theme", theme), theme);
            await p.goto(suite.server.origin + "/");
            await p.locator(".assistant-titre").waitFor();
            const precedente = page;
            page = p;
            try {
              affirmerAucun(await verifier("assistant"));
            } finally {
              page = precedente;
            }
          } finally {
            await vierge.close();
          }
        });

        test("saisies refusées : nombre décimal, DPA impossible, terme dépassé, phrase de sauvegarde, restauration", async () => {
          const defauts = [];
          // A decimal in a whole number and in an amount, refused on their fields.
          const m = modules[3];
          await accueil();
          await naviguer({
            tiroir: m.nom,
            laterale: () => page.locator(`.maveko-barre-laterale button[title="${m.nom}"]`).click(),
          });
          await page.getByRole("button", { name: /^Ajouter/ }).click();
          await page.locator("#champ-quantite").fill("1,5");
          await page.locator("#champ-prix_unitaire").fill("12.5");
          await page.getByRole("button", { name: "Enregistrer", exact: true }).click();
          await page.getByText("Le champ « Quantité » attend un nombre entier.").waitFor();
          defauts.push(...(await verifier(`${m.id}-formulaire-nombres-refuses`)));
          await page.locator(".mv-actions-formulaire").getByRole("button", { name: "Annuler" }).click();
          await page.getByRole("button", { name: "Abandonner" }).click();

          // A passed term on the dashboard, and an impossible DPA under its field.
          await page.evaluate(async () => {
            const { chargerStructure, enregistrerStructure } = await import("/settings/enregistrement.ts");
            const s = await chargerStructure();
            await enregistrerStructure({ ...s, suiviGrossesse: { dpa: "01/01/2000" } }, "marie");
          });
          await accueil();
          const carte = page.getByRole("region", { name: "Suivi de grossesse" });
          await carte.getByRole("alert").waitFor();
          defauts.push(...(await verifier("accueil-terme-depasse")));
          await carte.getByRole("button", { name: "Modifier la DPA" }).click();
          const bloc = page.locator("#param-grossesse");
          await bloc.getByRole("button", { name: "Enregistrer le suivi de grossesse" }).click();
          await bloc.getByText(/^La DPA est passée de plus de 6 semaines/).first().waitFor();
          await bloc.scrollIntoViewIfNeeded();
          defauts.push(...(await verifier("parametres-dpa-refusee")));
          await page.evaluate(async () => {
            const { chargerStructure, enregistrerStructure } = await import("/settings/enregistrement.ts");
            const { suiviGrossesse, ...s } = await chargerStructure();
            await enregistrerStructure(s, "marie");
          });

          // The backup's two phrases that differ, then a restore's confirmation with its origin.
          await page.getByRole("button", { name: "Exporter sauvegarde AES-256-GCM" }).click();
          const dialogue = page.getByRole("dialog", { name: "Sauvegarde chiffrée AES-256-GCM" });
          await dialogue.getByLabel("Phrase secrète *", { exact: true }).fill("nuit étoilée");
          await dialogue.getByLabel("Confirmer la phrase secrète *").fill("nuit étoilé");
          await dialogue.getByRole("button", { name: "Chiffrer et enregistrer" }).click();
          await dialogue.getByText(/^Les deux phrases secrètes ne correspondent pas/).waitFor();
          defauts.push(...(await verifier("sauvegarde-phrases-differentes")));
          await dialogue.getByRole("button", { name: "Annuler" }).click();
          const fichier = await page.evaluate(async () => {
            const { chiffrerSauvegarde } = await import("/exchange/chiffrement.ts");
            const { construireContenu } = await import("/exchange/sauvegarde.ts");
            const contenu = construireContenu({ nomOrganisme: "Maternité Espoir de Makelekele" }, {}, Date.now());
            return JSON.stringify(await chiffrerSauvegarde(contenu, "nuit étoilée", 1000), null, 2);
          });
          await page
            .locator('input[type="file"][accept="application/json,.json"]')
            .setInputFiles({ name: "ovl-sauvegarde-1.maveko.json", mimeType: "application/json", buffer: Buffer.from(fichier) });
          await dialogue.getByLabel("Phrase secrète *", { exact: true }).fill("nuit étoilée");
          await dialogue.getByRole("button", { name: "Déchiffrer et restaurer" }).click();
          await dialogue.getByText(/organisme « Maternité Espoir de Makelekele »/).waitFor();
          defauts.push(...(await verifier("sauvegarde-confirmation-restauration")));
          await dialogue.getByRole("button", { name: "Annuler" }).click();
          affirmerAucun(defauts);
        });

        test("aucune erreur de page", () => assert.deepEqual(erreurs, []));
      });
    }
  }
});

// The same layout checks in the real window, driven through WebKitWebDriver: the examples are
// loaded once, then every size and theme walks the screens through the window's own navigation.
const SECONDAIRES_FENETRE = [
  { ecran: "parametres", tiroir: "Paramètres", laterale: "Paramètres", titre: "Identité de votre entreprise et documents A4" },
  { ecran: "equipe", tiroir: "Équipe & Wi-Fi", laterale: "Équipe", titre: "Créer un collaborateur" },
  { ecran: "journal", tiroir: "Journal SHA-256", laterale: "Audit", titre: "Journal d'audit chaîné (SHA-256)" },
  { ecran: "formation", tiroir: "Formation", laterale: "Formation", titre: "Formation officielle" },
  { ecran: "aide", tiroir: "Aide interactive", laterale: "Aide", titre: "Aide interactive hors ligne" },
  { ecran: "apropos", tiroir: "À propos", laterale: "À propos", titre: "À propos —" },
];

/** In the page: clicks the first shown button named `nom` (text, label or title) within `dans`. */
const CLIQUER = `const [nom, dans] = arguments;
  const nomme = (b) => [b.getAttribute("aria-label"), b.title, b.textContent.replace(/\\s+/g, " ").trim()].includes(nom);
  const trouver = () => [...document.querySelectorAll((dans ? dans + " " : "") + "button")]
    .find((b) => nomme(b) && b.getClientRects().length > 0);
  let b = trouver();
  for (let i = 0; !b && i < 100; i++) {
    await new Promise((r) => setTimeout(r, 100));
    b = trouver();
  }
  if (!b) throw new Error("bouton introuvable : " + nom);
  b.click();`;

const sansFenetre = !existsSync(BIN)
  ? "build/ovelune absent"
  : !process.env.DISPLAY && "pas d'écran (lancer sous tools/xvfb.sh)";

describe("screens audit in the real window (WebKitGTK)", { timeout: 3_600_000, skip: sansFenetre }, () => {
  let driver;
  let page;
  let modules;
  const tmp = (p) => mkdtempSync(join(tmpdir(), p));

  before(async () => {
    driver = await startDriver({
      USERPROFILE: tmp("ovelune-audit-fenetre-"),
      XDG_DATA_HOME: tmp("ovelune-audit-fenetre-donnees-"),
      WEBKIT_DISABLE_DMABUF_RENDERER: "1",
    });
    page = await openSession(driver);
    await page.setRect({ width: 1280, height: 900 });
    await setUpOwner(page);
    await page.click("Charger des exemples (5 modules)");
    // Only the modules' entries of the side bar carry a title: their full name.
    modules = await page.waitFor(`const b = [...document.querySelectorAll(".maveko-barre-laterale button[title]")];
      return b.length >= 5 ? b.map((x) => x.title) : null;`);
  });
  after(async () => {
    await page?.close().catch(() => {});
    await driver?.stop();
  });

  for (const taille of TAILLES) {
    for (const theme of THEMES) {
      test(`écrans à ${taille.width} px, thème ${theme}`, async () => {
        await page.setRect({ width: taille.width, height: taille.height });
        await page.waitFor(`return innerWidth === ${taille.width};`);
        const telephone = await page.waitFor(
          `return document.documentElement.classList.contains("maveko-apk-phone") === ${taille.width < 640} ? String(${taille.width < 640}) : null;`,
        ) === "true";
        const cliquer = (nom, dans = "") => page.run(CLIQUER, nom, dans);
        const titre = (debut) =>
          page.waitFor(`return [...document.querySelectorAll("h1, h2")].some((h) => h.textContent.trim().startsWith(${JSON.stringify(debut)}));`);
        const naviguer = async (tiroir, laterale) => {
          if (telephone || !laterale) {
            await page.run(`document.querySelector(".maveko-bouton-modules").click();`);
            await cliquer(tiroir, 'nav[aria-label="Menu principal"]');
          } else {
            await cliquer(laterale);
          }
        };
        const defauts = [];
        const verifier = async (ecran) => {
          await page.run("await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));");
          // No screenshot here: on some screens (the team's) the driver's capture never returns.
          const trouves = await page.run(`return (${defautsDansLaPage.toString()})(false);`);
          defauts.push(...trouves.map((d) => `${ecran} à ${taille.width} px (${theme}, fenêtre) : ${d}`));
        };

        await naviguer("Tableau de bord", "Accueil");
        await titre("Tableau de bord");
        if ((await page.run("return document.documentElement.dataset.theme;")) !== theme) {
          await naviguer(theme === "sombre" ? "Mode sombre" : "Mode clair", "Changer de thème");
          await page.waitFor(`return document.documentElement.dataset.theme === ${JSON.stringify(theme)};`);
        }
        await verifier("accueil");

        for (const s of SECONDAIRES_FENETRE) {
          await naviguer(s.tiroir, s.laterale);
          await titre(s.titre);
          await verifier(s.ecran);
        }

        for (const [i, nom] of modules.entries()) {
          const id = `module${i + 1}`;
          await naviguer(nom, nom);
          await page.waitFor(`return document.querySelectorAll(".mv-table tbody tr").length > 0;`);
          await verifier(`${id}-liste`);
          if (telephone) await page.run(`document.querySelector(".mv-cellule-ouvrir").click();`);
          else await cliquer("Ouvrir");
          await titre("Fiche ");
          await verifier(`${id}-fiche`);
          await cliquer("Modifier");
          await titre("Modifier — ");
          await verifier(`${id}-formulaire`);
          await cliquer("Annuler");
          await page.waitFor(`return ![...document.querySelectorAll("h1, h2")].some((h) => h.textContent.trim().startsWith("Modifier — "));`);
        }
        assert.deepEqual(defauts, [], `\n${defauts.join("\n")}\n`);
      });
    }
  }
});
