#!/usr/bin/env node
// Imports a 1 000-line CSV file through the module screen's import operations (the file read and
// decoded, its lines checked against the module's records, then written by the real record write
// with one journal entry per record, in batches) into Chromium's IndexedDB, and puts the same 1 000
// records bare in one transaction, in turns. Two cases: the module empty, and the module already
// holding 3 000 records with their 3 000 journal entries. Also, as the floor of any import that
// journals each record, the records and their chained journal entries put bare in one transaction.
// Prints each run's times and, per case, the ratios import / bare put and import / that floor
// (min/median/max).
// Usage: node bench/csv-import/run.mjs [runs, default 7]. Needs client/ and tests/e2e/ installed (npm ci).
import { startClientPage } from "../../tests/e2e/lib/browser.mjs";

const RUNS = Number(process.argv[2] ?? 7);
const LINES = 1000;
const PRESENT = 3000;
// "journal": the records and their journal entries, bare, in one transaction (see below).
const MODES = ["import", "bare", "journal"];
const CASES = [
  { nom: "module empty", present: 0 },
  { nom: `${PRESENT} records present`, present: PRESENT },
];

const session = await startClientPage();
const { page } = session;

const mesurer = (mode, present) =>
  page.evaluate(
    async ({ lines, mode, present }) => {
      const { operationsDocuments } = await import("/documents/actions.tsx");
      const { MODULE_CONSULTATIONS: m } =
        await import("/modules/consultations-prenatales.ts");
      const { texteCsv, analyserCsv, completerLigne } =
        await import("/documents/csv.ts");
      const { construireEntree, HASH_ORIGINE } = await import("/db/chaine.ts");
      const { base } = await import("/db/schema.ts");
      const db = base();
      const store = db.storeModule(m.table);
      // Both start from the same state: the module holding `present` records, each with the
      // journal entry of its creation, entered over the past days as a practice's are.
      const maintenant = Date.now();
      const presentes = Array.from({ length: present }, (_, i) => ({
        ...m.exemples[i % 3],
        numero_cpn: `P-${i}`,
        id: crypto.randomUUID(),
        op_uuid: crypto.randomUUID(),
        version_enregistrement: 1,
        cree_le: new Date(maintenant - (present - i) * 60_000).toISOString(),
        modifie_le: new Date(maintenant - (present - i) * 60_000).toISOString(),
        est_exemple: false,
        est_formation: false,
      }));
      let precedent = HASH_ORIGINE;
      const entrees = presentes.map((f) => {
        const e = construireEntree(
          precedent,
          crypto.randomUUID(),
          f.cree_le,
          "bench",
          "CREATION",
          `${m.table}:${f.id}`,
          "version=1",
        );
        precedent = e.hash_courant;
        return e;
      });
      await db.transaction("rw", [store, db.journal], async () => {
        await store.clear();
        await db.journal.clear();
        await store.bulkPut(presentes);
        await db.journal.bulkAdd(entrees);
      });
      const sources = Array.from({ length: lines }, (_, i) => ({
        ...m.exemples[i % 3],
        numero_cpn: `CPN-B-${i}`,
        observations: `Ligne ${i}; "note"\nsuite`,
      }));
      const texte = texteCsv(m, sources);
      if (mode === "import") {
        const file = new File([texte], "bench.csv", { type: "text/csv" });
        const op = operationsDocuments({
          module: m,
          profil: { nomOrganisme: "Bench", devise: "FCFA" },
          identifiant: "bench",
          peutEcrire: true,
        });
        // The screen hands over the records it holds; reading them is not the import's work.
        const existantes = await store.toArray();
        const start = performance.now();
        const preparation = await op.preparerImportCsv(file, existantes);
        const verifie = performance.now();
        const { message } = await op.importerCsv(preparation.apercu, {
          sansDoublons: true,
        });
        const ms = performance.now() - start;
        return {
          ms,
          verification: verifie - start,
          message,
          journal: await db.journal.count(),
        };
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
      if (mode === "bare") {
        const start = performance.now();
        await db.transaction("rw", store, () => store.bulkPut(fiches));
        return { ms: performance.now() - start, message: "", journal: 0 };
      }
      // The floor of any import that journals each record: the records and their chained
      // entries, hashed before the clock starts, put in one transaction.
      let dernier = entrees.at(-1)?.hash_courant ?? HASH_ORIGINE;
      const creations = fiches.map((f) => {
        const e = construireEntree(dernier, crypto.randomUUID(), iso, "bench", "CREATION", `${m.table}:${f.id}`, "version=1");
        dernier = e.hash_courant;
        return e;
      });
      const start = performance.now();
      await db.transaction("rw", [store, db.journal], async () => {
        await store.bulkPut(fiches);
        await db.journal.bulkAdd(creations);
      });
      return { ms: performance.now() - start, message: "", journal: 0 };
    },
    { lines: LINES, mode, present },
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
  // Warm-up: module loading and the first database opening.
  for (const c of CASES) {
    for (const mode of MODES) await mesurer(mode, c.present);
  }
  const resultats = CASES.map(() => ({
    imports: [],
    verifications: [],
    bares: [],
    journalises: [],
    ratios: [],
    ratiosJournal: [],
  }));
  for (let run = 0; run < RUNS; run += 1) {
    for (const [i, c] of CASES.entries()) {
      // Rotate which goes first so that none always meets a warmer or a busier page.
      const ordre = MODES.map((_, k) => MODES[(k + run + i) % MODES.length]);
      const r = {};
      for (const mode of ordre) r[mode] = await mesurer(mode, c.present);
      if (
        r.import.message !==
        `${LINES} ligne(s) importée(s) depuis le fichier CSV.`
      ) {
        throw new Error(`unexpected result: ${r.import.message}`);
      }
      if (r.import.journal !== c.present + LINES) {
        throw new Error(
          `${r.import.journal} journal entries for ${c.present} + ${LINES} records`,
        );
      }
      const s = resultats[i];
      s.imports.push(r.import.ms);
      s.verifications.push(r.import.verification);
      s.bares.push(r.bare.ms);
      s.journalises.push(r.journal.ms);
      s.ratios.push(r.import.ms / r.bare.ms);
      s.ratiosJournal.push(r.import.ms / r.journal.ms);
      console.log(
        `run ${run + 1}, ${c.nom}: import ${r.import.ms.toFixed(0)} ms (of which read and check ` +
          `${r.import.verification.toFixed(0)} ms), bare put ${r.bare.ms.toFixed(0)} ms, ` +
          `with journal ${r.journal.ms.toFixed(0)} ms, ratio ${(r.import.ms / r.bare.ms).toFixed(2)}`,
      );
    }
  }
  console.log(`csv-import: ${LINES} lines, ${RUNS} runs`);
  for (const [i, c] of CASES.entries()) {
    const s = resultats[i];
    console.log(`  ${c.nom}`);
    console.log(`    import (ms)           ${fmt(stats(s.imports), 0)}`);
    console.log(`    of which read, check  ${fmt(stats(s.verifications), 0)}`);
    console.log(`    bare put (ms)         ${fmt(stats(s.bares), 0)}`);
    console.log(`    bare put + journal    ${fmt(stats(s.journalises), 0)}`);
    console.log(`    ratio import/bare     ${fmt(stats(s.ratios), 2)}`);
    console.log(`    ratio import/(bare put + journal)  ${fmt(stats(s.ratiosJournal), 2)}`);
  }
} finally {
  await session.close();
}
