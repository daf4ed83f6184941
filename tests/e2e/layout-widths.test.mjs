// Module screens at phone, tablet and desktop widths in Chromium: form values and drop-down choices
// shown whole, labels and hints of neighbouring fields never on top of each other, phone amounts
// and context bars whole, and a list wider than its area keeping its actions in reach.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { BLANK_PAGE, fermerSuiteClient, ouvrirSuiteClient } from "./lib/browser.mjs";

const PROPRIO = { id: "u1", identifiant: "marie", nom_complet: "Marie Kouka", role: "proprietaire", actif: true };
const MODULES = [
  { nom: "Examens biologiques, bilans sanguins et échographies trimestrielles", objet: "Examen prénatal" },
  { nom: "Cagnotte accouchement, frais maternité et répertoire contacts d'urgence", objet: "Opération maternité" },
];

/** What is cut or overlapping on the page, as readable lines (empty when the page holds). */
function defautsDansPage() {
  const defauts = [];
  if (document.documentElement.scrollWidth > innerWidth)
    defauts.push(`la page défile : ${document.documentElement.scrollWidth} > ${innerWidth}`);
  const mesure = document.createElement("canvas").getContext("2d");
  for (const el of document.querySelectorAll(".mv-formulaire select")) {
    const cs = getComputedStyle(el);
    mesure.font = `${cs.fontWeight} ${cs.fontSize} ${cs.fontFamily}`;
    const texte = el.selectedOptions[0]?.text ?? "";
    // Chromium's own arrow takes about 18 px inside the padding.
    const fleche = cs.appearance === "none" ? 0 : 18;
    const place = el.clientWidth - parseFloat(cs.paddingLeft) - parseFloat(cs.paddingRight) - fleche;
    if (mesure.measureText(texte).width > place + 0.5) defauts.push(`choix coupé : ${texte}`);
  }
  for (const el of document.querySelectorAll(".mv-formulaire input:not([aria-hidden])")) {
    // Dates, numbers, amounts and record numbers: one word that must fit its box.
    if (el.value && !/\s\S+\s/.test(el.value) && el.scrollWidth > el.clientWidth)
      defauts.push(`valeur coupée : ${el.value}`);
  }
  for (const el of document.querySelectorAll(".mv-table td, .mv-libelle, .mv-barre-titre, .mv-feuille-barre > *")) {
    if (el.getClientRects().length && el.scrollWidth > el.clientWidth + 1) defauts.push(`texte coupé : ${el.innerText}`);
  }
  // Label, box and hint of a field stay inside that field's column, apart from the others.
  const champs = [...document.querySelectorAll(".mv-formulaire .mv-champ")];
  const boites = champs.map((c) => [...c.querySelectorAll(".mv-libelle, .mv-entree, .mv-aide")].map((e) => e.getBoundingClientRect()));
  for (let i = 0; i < champs.length; i++)
    for (let j = i + 1; j < champs.length; j++)
      for (const a of boites[i])
        for (const b of boites[j]) {
          const x = Math.min(a.right, b.right) - Math.max(a.left, b.left);
          const y = Math.min(a.bottom, b.bottom) - Math.max(a.top, b.top);
          if (x > 1 && y > 1) defauts.push(`chevauchement : ${champs[i].innerText.split("\n")[0]} / ${champs[j].innerText.split("\n")[0]}`);
        }
  // The bars' buttons are not covered by their titles.
  for (const bouton of document.querySelectorAll(".mv-barre-contexte > button, .mv-feuille-barre > button")) {
    const r = bouton.getBoundingClientRect();
    const dessus = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
    if (r.right > innerWidth || !bouton.contains(dessus)) defauts.push(`bouton masqué : ${bouton.innerText}`);
  }
  return [...new Set(defauts)];
}

describe("module screens at three widths", { timeout: 300_000 }, () => {
  let suite;
  before(async () => (suite = await ouvrirSuiteClient("ovelune-largeurs-")));
  after(() => fermerSuiteClient(suite));

  for (const [largeur, hauteur] of [
    [375, 812],
    [800, 1000],
    [1280, 900],
  ]) {
    test(`${largeur} px: forms, lists and bars hold`, async () => {
      const context = await suite.browser.newContext({ viewport: { width: largeur, height: hauteur } });
      const page = await context.newPage();
      const erreurs = [];
      page.on("pageerror", (e) => erreurs.push(e));
      await page.goto(suite.server.origin + BLANK_PAGE);
      await page.evaluate(async (c) => {
        const { ecrireObjet } = await import("/db/stores.ts");
        await ecrireObjet("comptes", c);
        sessionStorage.setItem("maveko-session-uid", "u1");
      }, PROPRIO);
      await page.goto(suite.server.origin + "/");
      await page.getByRole("button", { name: "Charger des exemples (5 modules)" }).click();
      await page.locator(".maveko-carte", { hasText: "Total enregistrements" }).getByText("15").waitFor();
      const telephone = largeur < 640;
      const verifier = async (ou) => assert.deepEqual(await page.evaluate(defautsDansPage), [], `${ou} à ${largeur} px`);

      for (const { nom, objet } of MODULES) {
        if (largeur < 1024) {
          await page.locator(".maveko-bouton-modules").click();
          await page.locator("nav.maveko-tiroir").getByRole("button", { name: nom, exact: true }).click();
        } else {
          await page.getByRole("navigation", { name: "Navigation principale" }).getByRole("button", { name: nom }).click();
        }
        await page.getByText("3 éléments (exemples)").waitFor();
        await verifier(`liste de ${objet}`);
        if (largeur === 800) {
          // Wider than its area: the table scrolls in its frame, no column pinned over the values, and its
          // first « Ouvrir » comes in sight and on top once the frame is scrolled to its end.
          const ouvrir = page.getByRole("button", { name: "Ouvrir" }).first();
          const enVue = await ouvrir.evaluate((b) => {
            const cadre = b.closest(".mv-table-cadre");
            if (cadre) cadre.scrollLeft = cadre.scrollWidth;
            const r = b.getBoundingClientRect();
            return r.right <= innerWidth && b.contains(document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2));
          });
          assert.ok(enVue, `« Ouvrir » hors de portée (${objet})`);
        }
        await page.getByRole("button", { name: `Ajouter ${objet}` }).click();
        await page.getByRole("button", { name: "Enregistrer", exact: true }).waitFor();
        await verifier(`nouveau ${objet}`);
        await page.getByRole("button", { name: "Annuler" }).last().click();
        if (telephone) {
          await page.locator(".mv-bouton-menu").first().click();
          await verifier(`menu de ligne ${objet}`);
          await page.getByRole("button", { name: "Modifier l'enregistrement" }).click();
        } else {
          await page.getByRole("button", { name: "Modifier" }).first().click();
        }
        await page.getByRole("button", { name: "Mettre à jour" }).waitFor();
        await verifier(`modification ${objet}`);
        await page.getByRole("button", { name: "Annuler" }).last().click();
        await page.getByRole("button", { name: `Ajouter ${objet}` }).waitFor();
      }
      assert.deepEqual(erreurs, []);
      await context.close();
    });
  }
});
