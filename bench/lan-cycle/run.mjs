// CPU and memory of the principal device's LAN exchange cycle while nothing changes: the real window
// (host, web process, network process) with 5 modules × 1 000 records, its LAN server running and the
// cycle pulling and pushing every 2 seconds, against the same window with the server stopped.
//
// OVELUNE_BIN names the build to measure (default build/ovelune); OVELUNE_REF_BIN, when set, names a
// reference build, opened beside it and measured in the same rounds, in alternating order.
// TOURS rounds (default 3) of MESURE_MS (default 12 000) per phase, each after REPOS_MS (default 10 000)
// of settling; then both servers run together for MEMOIRE_MIN minutes (default 3; 10 for the full check)
// and the process trees' RSS after 1 minute is compared with the RSS at the end (0 leaves this out).
// Run after `make build`: tools/xvfb.sh node bench/lan-cycle/run.mjs
import { mkdtempSync, readdirSync, readFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { BIN } from "../../tests/e2e/lib/console.mjs";
import {
  openSession,
  startDriver,
  setUpOwner,
} from "../../tests/e2e/lib/webdriver.mjs";

const PAR_MODULE = 1000;
const TOURS = Number(process.env.TOURS ?? 3);
const MESURE_MS = Number(process.env.MESURE_MS ?? 12_000);
const MEMOIRE_MIN = Number(process.env.MEMOIRE_MIN ?? 3);
// Starting or stopping the server reads and sends the whole snapshot once: let that settle first.
const REPOS_MS = Number(process.env.REPOS_MS ?? 10_000);
const CYCLE_S = 2;
const TICKS = 100; // USER_HZ on Linux
const PAGE = 4096;

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

const builds = [{ nom: "projet", bin: BIN }];
if (process.env.OVELUNE_REF_BIN)
  builds.push({ nom: "référence", bin: process.env.OVELUNE_REF_BIN });

/** The processes below `racine` but WebKitWebDriver itself: one application and its WebKit children. */
function processusSous(racine) {
  const parents = new Map();
  for (const nom of readdirSync("/proc")) {
    if (!/^\d+$/.test(nom)) continue;
    try {
      const stat = readFileSync(`/proc/${nom}/stat`, "utf8");
      const champs = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
      parents.set(Number(nom), Number(champs[1]));
    } catch {
      // Gone meanwhile.
    }
  }
  const descendants = new Set([racine]);
  for (let ajoute = true; ajoute;) {
    ajoute = false;
    for (const [pid, ppid] of parents) {
      if (!descendants.has(pid) && descendants.has(ppid)) {
        descendants.add(pid);
        ajoute = true;
      }
    }
  }
  descendants.delete(racine);
  return [...descendants];
}

/** Per process name: user + system ticks, and resident bytes. */
function releve(racine) {
  const parNom = new Map();
  for (const pid of processusSous(racine)) {
    try {
      const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
      const nom = stat.slice(stat.indexOf("(") + 1, stat.lastIndexOf(")"));
      const champs = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
      const rss =
        Number(readFileSync(`/proc/${pid}/statm`, "utf8").split(" ")[1]) * PAGE;
      const avant = parNom.get(nom) ?? { ticks: 0, rss: 0 };
      parNom.set(nom, {
        ticks: avant.ticks + Number(champs[11]) + Number(champs[12]),
        rss: avant.rss + rss,
      });
    } catch {
      // Gone meanwhile.
    }
  }
  return parNom;
}

const rssArbre = (racine) =>
  [...releve(racine).values()].reduce((s, v) => s + v.rss, 0);

/** Opens a build's window (listed in `apps` at once, to be closed), sets up the owner and the records. */
async function ouvrir(build, apps) {
  const racine = mkdtempSync(join(tmpdir(), "ovelune-bench-cycle-"));
  const driver = await startDriver({
    USERPROFILE: join(racine, "profil"),
    XDG_DATA_HOME: join(racine, "donnees"),
    LOCALAPPDATA: join(racine, "local"),
    WEBKIT_DISABLE_DMABUF_RENDERER: "1",
  });
  const app = {
    ...build,
    driver,
    page: null,
    detail: new Map(),
    actif: [],
    arrete: [],
  };
  apps.push(app);
  app.page = await openSession(driver, [], build.bin);
  const page = app.page;
  await setUpOwner(page, 60_000);
  app.tables = await page.run(
    `const n = arguments[0];
     const bases = await indexedDB.databases();
     const nom = bases.map((b) => b.name).find((x) => x.startsWith("maveko_"));
     const db = await new Promise((ok, ko) => { const r = indexedDB.open(nom); r.onsuccess = () => ok(r.result); r.onerror = () => ko(r.error); });
     const tables = [...db.objectStoreNames].filter((s) => s.endsWith("_ovl"));
     const t = db.transaction(tables, "readwrite");
     for (const table of tables) {
       const store = t.objectStore(table);
       for (let i = 0; i < n; i++) {
         store.put({
           id: table + "-" + i, op_uuid: "op-" + table + "-" + i, version_enregistrement: 1,
           cree_le: "2026-01-01T00:00:00.000Z", modifie_le: new Date(Date.UTC(2026, 0, 1, 0, 0, i)).toISOString(),
           est_exemple: false, est_formation: false,
           reference: "REF-2026-" + String(i).padStart(4, "0"), date_evenement: String((i % 28) + 1).padStart(2, "0") + "/05/2026",
           libelle: "Consultation de suivi numéro " + i, etablissement: "Maternité " + (i % 17), praticien: "Sage-femme " + (i % 23),
           observations: "Tension normale, hauteur utérine conforme, mouvements actifs perçus.",
           quantite: (i % 4) + 1, montant_attendu: 1000 * ((i % 13) + 1), montant_verse: 500 * (i % 3), reste_a_payer: 250 * (i % 7),
           statut: i % 2 ? "Réalisé" : "Prévu",
         });
       }
     }
     await new Promise((ok, ko) => { t.oncomplete = ok; t.onerror = () => ko(t.error); });
     db.close();
     return tables;`,
    PAR_MODULE,
  );
  if (app.tables.length !== 5)
    throw new Error(
      `5 tables de modules attendues, trouvé : ${app.tables.join(", ")}`,
    );
  app.octets = await page.run(
    `const bases = await indexedDB.databases();
     const nom = bases.map((b) => b.name).find((x) => x.startsWith("maveko_"));
     const db = await new Promise((ok) => { const r = indexedDB.open(nom); r.onsuccess = () => ok(r.result); });
     let total = 0;
     for (const table of arguments[0]) {
       const t = db.transaction(table);
       const tout = await new Promise((ok) => { const r = t.objectStore(table).getAll(); r.onsuccess = () => ok(r.result); });
       total += JSON.stringify(tout).length;
     }
     db.close();
     return total;`,
    app.tables,
  );
}

async function ecran(app, nom, attente) {
  await app.page.click(nom);
  await app.page.waitFor(attente, 30_000);
}

/** Switches the server with the team screen's button, then goes back to the dashboard. */
async function basculer(app, libelle, attendu) {
  await ecran(
    app,
    "Équipe",
    "return document.body.innerText.includes('Partage Wi-Fi local multi-appareils');",
  );
  await app.page.click(libelle);
  await app.page.waitFor(
    `return document.body.innerText.includes(${JSON.stringify(attendu)});`,
    30_000,
  );
  await ecran(
    app,
    "Accueil",
    "return document.body.innerText.includes('Tableau de bord — Maternité Espoir');",
  );
}
const demarrer = (app) =>
  basculer(
    app,
    "Activer le partage Wi-Fi local",
    "Partage Wi-Fi local actif sur",
  );
const arreter = (app) =>
  basculer(app, "Arrêter le partage Wi-Fi", "Partage Wi-Fi local arrêté.");

/** Share of one core used by the application's processes over `ms` of quiet; the split is kept. */
async function mesurer(app, ms, phase) {
  const t0 = releve(app.driver.pid);
  const debut = performance.now();
  await sleep(ms);
  const duree = (performance.now() - debut) / 1000;
  const t1 = releve(app.driver.pid);
  let total = 0;
  for (const [nom, { ticks }] of t1) {
    if (nom === "bwrap") continue;
    const part = (ticks - (t0.get(nom)?.ticks ?? 0)) / TICKS / duree;
    total += part;
    const cle = `${phase}\t${nom === app.bin.split("/").at(-1).slice(0, 15) ? "hôte" : nom}`;
    app.detail.set(cle, [...(app.detail.get(cle) ?? []), part]);
  }
  return total;
}

const trie = (l) => [...l].sort((a, b) => a - b);
const mediane = (l) => trie(l)[Math.floor(l.length / 2)];
const pct = (x) => `${(x * 100).toFixed(1)} %`;
const ms = (x) => `${(x * CYCLE_S * 1000).toFixed(0)} ms`;
const etendue = (l, f) =>
  `${f(mediane(l))} (min ${f(trie(l)[0])}, max ${f(trie(l).at(-1))})`;
const ratios = (a, b) => a.map((x, i) => x / Math.max(b[i], 1e-9));
const fois = (x) => `${x.toFixed(2)}×`;
const mo = (x) => `${(x / 1024 / 1024).toFixed(0)} MB`;

const apps = [];
try {
  for (const build of builds) await ouvrir(build, apps);

  for (let tour = 0; tour < TOURS; tour++) {
    const ordre = tour % 2 === 0 ? apps : [...apps].reverse();
    for (const app of ordre) {
      await demarrer(app);
      await sleep(REPOS_MS);
      app.actif.push(await mesurer(app, MESURE_MS, "actif"));
      await arreter(app);
      await sleep(REPOS_MS);
      app.arrete.push(await mesurer(app, MESURE_MS, "arrêté"));
    }
  }

  const memoire = new Map();
  if (MEMOIRE_MIN > 0) {
    for (const app of apps) await demarrer(app);
    const debut = Date.now();
    const apres = (min) =>
      sleep(Math.max(0, debut + min * 60_000 - Date.now()));
    await apres(1);
    for (const app of apps) memoire.set(app, { une: rssArbre(app.driver.pid) });
    await apres(MEMOIRE_MIN);
    for (const app of apps) memoire.get(app).fin = rssArbre(app.driver.pid);
  }

  const [projet, reference] = apps;
  console.log(
    `LAN exchange cycle, real window under Xvfb, ${projet.tables.length} modules × ${PAR_MODULE} records ` +
      `(${(projet.octets / 1e6).toFixed(1)} MB of records), ${TOURS} rounds of ${MESURE_MS / 1000} s per phase, ` +
      `dashboard on screen, nothing changing${reference ? ", project and reference interleaved" : ""}:`,
  );
  for (const app of apps) {
    const cycle = app.actif.map((a, i) => Math.max(0, a - app.arrete[i]));
    console.log(`  ${app.nom} (${app.bin}), host + web + network processes:`);
    console.log(
      `    server running: ${etendue(app.actif, pct)} of one core, ${etendue(app.actif, ms)} CPU per 2-s cycle`,
    );
    console.log(`    server stopped: ${etendue(app.arrete, pct)} of one core`);
    console.log(
      `    the cycle itself (running − stopped): ${etendue(cycle, pct)} of one core, ${etendue(cycle, ms)} CPU per cycle; ` +
        `running/stopped ${etendue(ratios(app.actif, app.arrete), fois)}`,
    );
    for (const [cle, parts] of [...app.detail].sort()) {
      const [phase, nom] = cle.split("\t");
      console.log(
        `      ${phase.padEnd(7)} ${nom.padEnd(16)} median ${pct(mediane(parts))}`,
      );
    }
    const m = memoire.get(app);
    if (m) {
      console.log(
        `    process tree RSS, server running: ${mo(m.une)} after 1 min, ${mo(m.fin)} after ${MEMOIRE_MIN} min ` +
          `(${fois(m.fin / m.une)})`,
      );
    }
  }
  if (reference) {
    const cycle = (app) =>
      app.actif.map((a, i) => Math.max(a - app.arrete[i], 1e-9));
    console.log(`  project / reference, per round (min/median/max):`);
    console.log(
      `    server running, whole tree: ${etendue(ratios(projet.actif, reference.actif), fois)}`,
    );
    console.log(
      `    the cycle itself:           ${etendue(ratios(cycle(projet), cycle(reference)), fois)}`,
    );
    console.log(
      `    server stopped:             ${etendue(ratios(projet.arrete, reference.arrete), fois)}`,
    );
  }
} finally {
  for (const app of apps) {
    await app.page?.close().catch(() => {});
    await app.driver.stop();
  }
}
