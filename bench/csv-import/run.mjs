#!/usr/bin/env node
// Imports a 1 000-line CSV through the real record write into Chromium's IndexedDB, as the
// module screen does, and prints the time of each run against the 3 s budget.
// Usage: node bench/csv-import/run.mjs [runs, default 3]. Needs client/ and tests/e2e/ installed (npm ci).
import { startClientPage } from "../../tests/e2e/lib/browser.mjs";

const RUNS = Number(process.argv[2] ?? 3);
const LINES = 1000;
const BUDGET_MS = 3000;

const session = await startClientPage();
try {
  const times = [];
  for (let run = 0; run < RUNS; run += 1) {
    const result = await session.page.evaluate(async (lines) => {
      const { actionsDocumentsPour } = await import("/documents/actions.tsx");
      const { MODULE_CONSULTATIONS: m } = await import("/modules/consultations-prenatales.ts");
      const { texteCsv } = await import("/documents/csv.ts");
      const records = Array.from({ length: lines }, (_, i) => ({
        ...m.exemples[i % 3],
        numero_cpn: `CPN-B-${i}`,
        observations: `Ligne ${i}; "note"\nsuite`,
      }));
      const file = new File([texteCsv(m, records)], "bench.csv", { type: "text/csv" });
      const actions = actionsDocumentsPour({
        module: m,
        profil: { nomOrganisme: "Bench", devise: "FCFA" },
        identifiant: "bench",
        peutEcrire: true,
      });
      const start = performance.now();
      const message = await actions.importerCsv(file);
      return { ms: performance.now() - start, message };
    }, LINES);
    if (result.message !== `${LINES} ligne(s) importée(s) depuis le fichier CSV.`) {
      throw new Error(`unexpected result: ${result.message}`);
    }
    times.push(result.ms);
    console.log(`run ${run + 1}: ${LINES} lines in ${result.ms.toFixed(0)} ms`);
  }
  const sorted = [...times].sort((a, b) => a - b);
  const median = sorted[Math.floor(sorted.length / 2)];
  console.log(
    `csv-import: median ${median.toFixed(0)} ms for ${LINES} lines (${(median / LINES).toFixed(2)} ms/line), ` +
      `${(median / BUDGET_MS).toFixed(2)} of the ${BUDGET_MS} ms budget`,
  );
} finally {
  await session.close();
}
