#!/usr/bin/env node
// Imports a 1 000-line CSV through the module screen's import (the real record write, with one
// journal entry per record) into Chromium's IndexedDB, and puts the same 1 000 records bare in one
// transaction, in turns; prints each run's times and the ratio import / bare put (min/median/max).
// Usage: node bench/csv-import/run.mjs [runs, default 7]. Needs client/ and tests/e2e/ installed (npm ci).
import { startClientPage } from "../../tests/e2e/lib/browser.mjs";

const RUNS = Number(process.argv[2] ?? 7);
const LINES = 1000;

const session = await startClientPage();
const { page } = session;

const mesurer = (mode) =>
  page.evaluate(
    async ({ lines, mode }) => {
      const { actionsDocumentsPour } = await import("/documents/actions.tsx");
      const { MODULE_CONSULTATIONS: m } =
        await import("/modules/consultations-prenatales.ts");
      const { texteCsv, analyserCsv, completerLigne } =
        await import("/documents/csv.ts");
      const { base } = await import("/db/schema.ts");
      const db = base();
      const store = db.storeModule(m.table);
      // Both start from the same state: an empty module store and an empty journal.
      await db.transaction("rw", [store, db.journal], async () => {
        await store.clear();
        await db.journal.clear();
      });
      const sources = Array.from({ length: lines }, (_, i) => ({
        ...m.exemples[i % 3],
        numero_cpn: `CPN-B-${i}`,
        observations: `Ligne ${i}; "note"\nsuite`,
      }));
      const texte = texteCsv(m, sources);
      if (mode === "import") {
        const file = new File([texte], "bench.csv", { type: "text/csv" });
        const actions = actionsDocumentsPour({
          module: m,
          profil: { nomOrganisme: "Bench", devise: "FCFA" },
          identifiant: "bench",
          peutEcrire: true,
        });
        const start = performance.now();
        const message = await actions.importerCsv(file);
        const ms = performance.now() - start;
        return { ms, message, journal: await db.journal.count() };
      }
      // The records as the import stores them, built before the clock starts.
      const now = new Date();
      const iso = now.toISOString();
      const analyse = analyserCsv(m, texte);
      const fiches = analyse.lignes.map((l) => ({
        ...completerLigne(m, l, now),
        id: crypto.randomUUID(),
        op_uuid: crypto.randomUUID(),
        version_enregistrement: 1,
        cree_le: iso,
        modifie_le: iso,
        est_formation: false,
      }));
      const start = performance.now();
      await db.transaction("rw", store, () => store.bulkPut(fiches));
      return { ms: performance.now() - start, message: "", journal: 0 };
    },
    { lines: LINES, mode },
  );

const stats = (values) => {
  const s = [...values].sort((a, b) => a - b);
  return {
    min: s[0],
    median: s[Math.floor(s.length / 2)],
    max: s[s.length - 1],
  };
};
const fmt = ({ min, median, max }, digits) =>
  `min ${min.toFixed(digits)} / median ${median.toFixed(digits)} / max ${max.toFixed(digits)}`;

try {
  await mesurer("import"); // warm-up: module loading and the first database opening
  await mesurer("bare");
  const imports = [];
  const bares = [];
  const ratios = [];
  for (let run = 0; run < RUNS; run += 1) {
    // Alternate which goes first so that neither always meets a warmer or a busier page.
    const order = run % 2 === 0 ? ["import", "bare"] : ["bare", "import"];
    const r = {};
    for (const mode of order) r[mode] = await mesurer(mode);
    if (
      r.import.message !==
      `${LINES} ligne(s) importée(s) depuis le fichier CSV.`
    ) {
      throw new Error(`unexpected result: ${r.import.message}`);
    }
    if (r.import.journal !== LINES)
      throw new Error(`${r.import.journal} journal entries for ${LINES} lines`);
    imports.push(r.import.ms);
    bares.push(r.bare.ms);
    ratios.push(r.import.ms / r.bare.ms);
    console.log(
      `run ${run + 1}: import ${r.import.ms.toFixed(0)} ms, bare put ${r.bare.ms.toFixed(0)} ms, ` +
        `ratio ${(r.import.ms / r.bare.ms).toFixed(2)}`,
    );
  }
  console.log(`csv-import: ${LINES} lines, ${RUNS} runs`);
  console.log(`  import (ms)        ${fmt(stats(imports), 0)}`);
  console.log(`  bare put (ms)      ${fmt(stats(bares), 0)}`);
  console.log(`  ratio import/bare  ${fmt(stats(ratios), 2)}`);
} finally {
  await session.close();
}
