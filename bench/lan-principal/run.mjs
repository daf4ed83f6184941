// How fast the principal device takes in collaborators' changes while a 1 100-record list is open in
// the real window: five phones (HTTP clients on loopback, signed in as five collaborators) each write
// one record a second for DUREE_S seconds; for every change, the time from the phone's 200 to the
// record showing in the window's list. Then the phones send RAFALE changes at once and the rate at
// which the principal stores them is measured (records in the window's database over time).
//
// OVELUNE_BIN names the build to measure (default build/ovelune); OVELUNE_REF_BIN, when set, names a
// reference build (main's, say), measured in the same rounds, each round in the other order. Every
// round opens a fresh window per build, so that one build's backlog never reaches the next phase.
// TOURS rounds (default 3); DUREE_S (default 30) of steady writes; ATTENTE_S (default 20) of waiting
// for the last changes to show; RAFALE (default 300) changes at once, waited for CAPACITE_S (default 45).
// Run after `make build`: tools/xvfb.sh node bench/lan-principal/run.mjs
import { randomUUID } from "node:crypto";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { BIN } from "../../tests/e2e/lib/console.mjs";
import { openSession, openSidebarEntry, setUpOwner, startDriver } from "../../tests/e2e/lib/webdriver.mjs";

const LISTE = 1100;
const TELEPHONES = 5;
const TOURS = Number(process.env.TOURS ?? 3);
const DUREE_S = Number(process.env.DUREE_S ?? 30);
const ATTENTE_S = Number(process.env.ATTENTE_S ?? 20);
const RAFALE = Number(process.env.RAFALE ?? 300);
const CAPACITE_S = Number(process.env.CAPACITE_S ?? 45);
const TABLE = "consultations_prenatales_ovl";

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

const builds = [{ nom: "projet", bin: BIN }];
if (process.env.OVELUNE_REF_BIN) builds.push({ nom: "référence", bin: process.env.OVELUNE_REF_BIN });

/** A fresh window with the owner, the list's records and five collaborator accounts; its server on. */
async function ouvrir(build) {
  const racine = mkdtempSync(join(tmpdir(), "ovelune-bench-principal-"));
  const driver = await startDriver({
    USERPROFILE: join(racine, "profil"),
    XDG_DATA_HOME: join(racine, "donnees"),
    LOCALAPPDATA: join(racine, "local"),
    WEBKIT_DISABLE_DMABUF_RENDERER: "1",
  });
  const app = { ...build, racine, driver, page: null };
  try {
    app.page = await openSession(driver, [], build.bin);
    const page = app.page;
    await setUpOwner(page, 60_000);
    await page.run(
      `const [n, telephones, table] = arguments;
       const bases = await indexedDB.databases();
       const nom = bases.map((b) => b.name).find((x) => x.startsWith("maveko_"));
       const db = await new Promise((ok, ko) => { const r = indexedDB.open(nom); r.onsuccess = () => ok(r.result); r.onerror = () => ko(r.error); });
       const t = db.transaction([table, "comptes"], "readwrite");
       const store = t.objectStore(table);
       for (let i = 0; i < n; i++) {
         store.put({
           id: "liste-" + i, op_uuid: "op-liste-" + i, version_enregistrement: 1,
           cree_le: "2026-01-01T00:00:00.000Z", modifie_le: "2026-01-01T00:00:00.000Z",
           est_exemple: false, est_formation: false,
           numero_cpn: "CON-2026-" + String(i).padStart(4, "0"),
           date_consultation: String((i % 28) + 1).padStart(2, "0") + "/" + String((i % 12) + 1).padStart(2, "0") + "/2026",
           mois_grossesse: "Mois 4 (T2)", etablissement: "Maternité " + (i % 17), praticien: "Sage-femme " + (i % 23),
           montant_attendu: 10000, montant_verse: 4000, reste_a_payer: 6000, statut: "Réalisée",
         });
       }
       for (let k = 0; k < telephones; k++) {
         t.objectStore("comptes").put({
           id: "banc-" + k, identifiant: "banc" + k, nom_complet: "Téléphone " + k, role: "operateur", actif: true,
           sel_hex: "00112233445566778899aabbccddeeff", pin_hash_hex: "pin-banc-" + k, mot_de_passe_hash_hex: "",
           premier_acces: false, cree_le: "2026-01-01T00:00:00.000Z",
         });
       }
       await new Promise((ok, ko) => { t.oncomplete = ok; t.onerror = () => ko(t.error); });
       db.close();`,
      LISTE,
      TELEPHONES,
      TABLE,
    );
    await openSidebarEntry(page, "Équipe");
    await page.click("Activer le partage Wi-Fi local");
    const port = await page.waitFor(
      "return document.body.innerText.match(/Actif · http:\\/\\/[\\d.]+:(\\d+)/)?.[1] ?? null;",
      60_000,
    );
    app.origine = `http://127.0.0.1:${port}`;
    await openSidebarEntry(page, "Consultations");
    await page.waitFor(
      `return document.querySelector(".mv-compte")?.textContent === "${LISTE} éléments";`,
      60_000,
    );
    // Each change's marker, when it first shows in the page; and a count of the stored records.
    await page.run(`
      window.__vus = {};
      const noter = (texte) => {
        for (const m of texte.matchAll(/\\[BANC-\\d+-\\d+\\]/g)) window.__vus[m[0]] ??= Date.now();
      };
      new MutationObserver((mutations) => {
        for (const m of mutations) {
          for (const n of m.addedNodes) noter(n.textContent ?? "");
          if (m.type === "characterData") noter(m.target.data ?? "");
        }
      }).observe(document.body, { childList: true, subtree: true, characterData: true });
      const bases = await indexedDB.databases();
      const nom = bases.map((b) => b.name).find((x) => x.startsWith("maveko_"));
      window.__banc = await new Promise((ok) => { const r = indexedDB.open(nom); r.onsuccess = () => ok(r.result); });
    `);
    app.jetons = [];
    for (let k = 0; k < TELEPHONES; k++) {
      const r = await fetch(`${app.origine}/api/wifi/login`, {
        method: "POST",
        body: JSON.stringify({
          identifiant: `banc${k}`,
          pin_hash_hex: `pin-banc-${k}`,
          mot_de_passe_hash_hex: "",
          code_invite: "",
          device_label: "Téléphone / Tablette Android",
        }),
      });
      const corps = await r.json();
      if (!corps.token) throw new Error(`connexion du téléphone ${k} refusée : ${JSON.stringify(corps)}`);
      app.jetons.push(corps.token);
    }
    app.envoyes = 0;
    return app;
  } catch (e) {
    await fermer(app);
    throw e;
  }
}

async function fermer(app) {
  await app.page?.close().catch(() => {});
  await app.driver.stop();
  rmSync(app.racine, { recursive: true, force: true });
}

const stockes = (app) =>
  app.page.run(
    `return await new Promise((ok) => { const r = window.__banc.transaction(arguments[0]).objectStore(arguments[0]).count(); r.onsuccess = () => ok(r.result); });`,
    TABLE,
  );

/** One phone's change; resolves with the time of the 200 (a record dated later than the list's). */
async function ecrire(app, k) {
  const n = app.envoyes++;
  const id = randomUUID();
  const jour = new Date(Date.UTC(2030, 0, 1) + n * 86_400_000);
  const date = `${String(jour.getUTCDate()).padStart(2, "0")}/${String(jour.getUTCMonth() + 1).padStart(2, "0")}/${jour.getUTCFullYear()}`;
  // Bracketed: a row's text runs its cells together.
  const marque = `[BANC-${k}-${n}]`;
  const r = await fetch(`${app.origine}/api/wifi/mutate`, {
    method: "POST",
    headers: { Authorization: `Bearer ${app.jetons[k]}` },
    body: JSON.stringify({
      op_uuid: randomUUID(),
      type: "upsert",
      table: TABLE,
      force: false,
      record: {
        id,
        numero_cpn: `CON-2030-${String(n).padStart(5, "0")}`,
        date_consultation: date,
        mois_grossesse: "Mois 7 (T3)",
        etablissement: marque,
        praticien: "Sage-femme Diop",
        montant_attendu: 10000,
        montant_verse: 4000,
        reste_a_payer: 6000,
        statut: "Réalisée",
      },
    }),
  });
  const t = Date.now();
  if (r.status !== 200) throw new Error(`téléphone ${k} : HTTP ${r.status} ${await r.text()}`);
  return { marque, t };
}

/** Five phones, one change a second each; then the time from each 200 to the record on screen. */
async function regime(app) {
  const envois = [];
  const debut = Date.now();
  await Promise.all(
    Array.from({ length: TELEPHONES }, async (_, k) => {
      // Spread over the second, as phones would be.
      await sleep((1000 * k) / TELEPHONES);
      for (let s = 0; s < DUREE_S; s++) {
        envois.push(await ecrire(app, k));
        await sleep(Math.max(0, debut + (s + 1) * 1000 + (1000 * k) / TELEPHONES - Date.now()));
      }
    }),
  );
  const limite = Date.now() + ATTENTE_S * 1000;
  let vus = {};
  for (;;) {
    vus = await app.page.run("return window.__vus;");
    if (envois.every((e) => vus[e.marque]) || Date.now() > limite) break;
    await sleep(500);
  }
  // A change still not shown counts with the time waited so far: a lower bound.
  const fin = Date.now();
  const delais = envois.map((e) => (vus[e.marque] ?? fin) - e.t);
  return { delais, manquants: envois.filter((e) => !vus[e.marque]).length };
}

/** RAFALE changes sent at once by the five phones; the rate at which the window's database takes them. */
async function capacite(app) {
  const avant = await stockes(app);
  const attendu = LISTE + app.envoyes + RAFALE;
  const debut = Date.now();
  const envoi = Promise.all(
    Array.from({ length: TELEPHONES }, async (_, k) => {
      for (let i = k; i < RAFALE; i += TELEPHONES) await ecrire(app, k);
    }),
  );
  let envoye = null;
  void envoi.then(() => (envoye = (Date.now() - debut) / 1000));
  const limite = debut + CAPACITE_S * 1000;
  let compte = avant;
  for (;;) {
    compte = await stockes(app);
    if (compte >= attendu || Date.now() > limite) break;
    await sleep(100);
  }
  const duree = (Date.now() - debut) / 1000;
  await envoi;
  // The host takes each change durably before its 200: when sending takes most of the time, the
  // host's pace bounds this rate, not the principal's.
  return { parSeconde: (compte - avant) / duree, stockes: compte - avant, duree, envoye };
}

const trie = (l) => [...l].sort((a, b) => a - b);
const centile = (l, p) => trie(l)[Math.min(l.length - 1, Math.ceil((p / 100) * l.length) - 1)];
const mediane = (l) => trie(l)[Math.floor(l.length / 2)];
const etendue = (l, f) => `${f(mediane(l))} (min ${f(trie(l)[0])}, max ${f(trie(l).at(-1))})`;
const s = (ms) => `${(ms / 1000).toFixed(2)} s`;
const parS = (x) => `${x.toFixed(1)}/s`;
const fois = (x) => `${x.toFixed(2)}×`;

const mesures = new Map(builds.map((b) => [b.nom, { p95: [], p50: [], manquants: [], debit: [] }]));
for (let tour = 0; tour < TOURS; tour++) {
  const ordre = tour % 2 === 0 ? builds : [...builds].reverse();
  for (const build of ordre) {
    const app = await ouvrir(build);
    try {
      const r = await regime(app);
      const c = await capacite(app);
      const m = mesures.get(build.nom);
      m.p95.push(centile(r.delais, 95));
      m.p50.push(centile(r.delais, 50));
      m.manquants.push(r.manquants);
      m.debit.push(c.parSeconde);
      console.log(
        `  round ${tour + 1}, ${build.nom}: 200 → on screen p50 ${s(centile(r.delais, 50))}, p95 ${s(centile(r.delais, 95))}` +
          `${r.manquants ? ` (${r.manquants} not shown after ${ATTENTE_S} s: lower bound)` : ""}; ` +
          `burst: ${c.stockes}/${RAFALE} stored in ${c.duree.toFixed(1)} s (sent in ${c.envoye?.toFixed(1)} s), ${parS(c.parSeconde)}`,
      );
    } finally {
      await fermer(app);
    }
  }
}

console.log(
  `Principal device taking in ${TELEPHONES} phones' changes (1 each a second for ${DUREE_S} s, then a burst of ${RAFALE}), ` +
    `real window under Xvfb with a ${LISTE}-record list open, ${TOURS} rounds${builds.length > 1 ? ", project and reference interleaved" : ""}:`,
);
for (const b of builds) {
  const m = mesures.get(b.nom);
  console.log(`  ${b.nom} (${b.bin}):`);
  console.log(`    phone's 200 → record on screen, p95: ${etendue(m.p95, s)}; p50: ${etendue(m.p50, s)}`);
  console.log(`    changes stored per second during the burst: ${etendue(m.debit, parS)}`);
  if (m.manquants.some((x) => x > 0)) console.log(`    changes not shown in time per round: ${m.manquants.join(", ")}`);
}
if (builds.length > 1) {
  const p = mesures.get("projet");
  const r = mesures.get("référence");
  const ratios = (a, b) => a.map((x, i) => x / Math.max(b[i], 1e-9));
  console.log("  project / reference, per round (min/median/max):");
  console.log(
    `    p95 delay: ${etendue(ratios(p.p95, r.p95), fois)}${r.manquants.some((x) => x > 0) ? " (the reference's is a lower bound: this ratio is an upper bound)" : ""}`,
  );
  console.log(`    stored per second: ${etendue(ratios(p.debit, r.debit), fois)}`);
}
