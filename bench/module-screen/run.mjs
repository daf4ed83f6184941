// Module screen with 5 000 records in Chromium: time to draw the list, to apply a search and a sort.
// Run: node bench/module-screen/run.mjs  (needs client/ and tests/e2e/ dependencies installed)
import { startClientPage } from "../../tests/e2e/lib/browser.mjs";

const NOMBRE = 5000;
const TOURS = 5;

const session = await startClientPage({
  path: "/screens/module/demo.html?module=module2",
});
const { page } = session;
try {
  await page.setViewportSize({ width: 1280, height: 900 });
  await page.waitForFunction(() => window.__demo !== undefined);
  await page.evaluate(async (n) => {
    const types = [
      "Échographie T2 (morpho)",
      "Bilan sanguin / NFS / Rhésus",
      "Test urinaire / Glycémie",
    ];
    const fiches = Array.from({ length: n }, (_, i) => ({
      id: `b-${i}`,
      op_uuid: `op-${i}`,
      version_enregistrement: 1,
      cree_le: "2026-01-01T00:00:00.000Z",
      modifie_le: new Date(Date.UTC(2026, 0, 1, 0, 0, i)).toISOString(),
      est_formation: false,
      code_examen: `EXA-2026-${String(i).padStart(4, "0")}`,
      date_examen: `${String((i % 28) + 1).padStart(2, "0")}/${String((i % 12) + 1).padStart(2, "0")}/2026`,
      type_examen: types[i % 3],
      laboratoire: `Laboratoire ${i % 97}`,
      resultat_synthese: "RAS",
      quantite: (i % 4) + 1,
      prix_unitaire: 1000 * ((i % 13) + 1),
      montant_total: 1000 * ((i % 13) + 1) * ((i % 4) + 1),
      montant_verse: 0,
      reste_a_payer: 1000 * ((i % 13) + 1) * ((i % 4) + 1),
      statut: "Prescrit",
    }));
    await window.__demo.ecrireObjets("examens_echographies_ovl", fiches);
  }, NOMBRE);

  // Time from an action to the next painted frame showing its result.
  const mesurer = (action, attente) =>
    page.evaluate(
      async ({ action, attente }) => {
        const t0 = performance.now();
        const fin = new Promise((resolve) => {
          const verifier = () => {
            if (new Function(attente)())
              requestAnimationFrame(() => resolve(performance.now() - t0));
            else requestAnimationFrame(verifier);
          };
          requestAnimationFrame(verifier);
        });
        new Function(action)();
        return fin;
      },
      { action, attente },
    );

  const resultats = { rendu: [], recherche: [], tri: [] };
  for (let tour = 0; tour < TOURS; tour++) {
    resultats.rendu.push(
      await mesurer(
        "window.__ancien = document.querySelector('.mv-ecran'); window.__demo.remonter()",
        `const e = document.querySelector('.mv-ecran'); return e !== window.__ancien && e?.querySelector('.mv-compte')?.textContent === '${NOMBRE} éléments' && e.querySelectorAll('tbody tr').length > 100`,
      ),
    );
    await page.getByLabel(/^Rechercher dans/).focus();
    const debut = Date.now();
    await page.keyboard.type("echo");
    const saisie = Date.now() - debut;
    await page.waitForFunction(() =>
      document.querySelector(".mv-compte")?.textContent?.startsWith("1667"),
    );
    resultats.recherche.push(saisie);
    await page.getByLabel(/^Rechercher dans/).fill("");
    await page.waitForFunction(
      (n) =>
        document.querySelector(".mv-compte")?.textContent === `${n} éléments`,
      NOMBRE,
    );
    resultats.tri.push(
      await mesurer(
        "window.__premiere = document.querySelector('tbody tr')?.textContent; [...document.querySelectorAll('thead button')].find((b) => b.textContent.startsWith('Total bilan')).click()",
        "return document.querySelector('tbody tr')?.textContent !== window.__premiere",
      ),
    );
  }
  const mediane = (l) => [...l].sort((a, b) => a - b)[Math.floor(l.length / 2)];
  // Ratios against 100 ms, the delay under which a response still feels immediate.
  const ratio = (ms) => `${(ms / 100).toFixed(2)}× 100 ms`;
  console.log(
    `Module screen, ${NOMBRE} records, Chromium headless, median of ${TOURS} runs:`,
  );
  console.log(
    `  draw the list (mount, load, filter, sort, first rows): ${mediane(resultats.rendu).toFixed(0)} ms (${ratio(mediane(resultats.rendu))})`,
  );
  console.log(
    `  type "echo" into the search box and see 1 667 results: ${mediane(resultats.recherche).toFixed(0)} ms for 4 keystrokes (${ratio(mediane(resultats.recherche) / 4)} a keystroke)`,
  );
  console.log(
    `  sort by "Total bilan" (click to painted frame): ${mediane(resultats.tri).toFixed(0)} ms (${ratio(mediane(resultats.tri))})`,
  );
} finally {
  await session.close();
}
