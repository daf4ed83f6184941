// CPU of the principal device's LAN exchange cycle while nothing changes: the real window (host,
// web process, network process) with 5 modules × 1 000 records, its LAN server running and the
// cycle pulling and pushing every 2 seconds, against the same window with the server stopped.
// Run after `make build`: tools/xvfb.sh node bench/lan-cycle/run.mjs
import { mkdtempSync, readdirSync, readFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { openSession, startDriver, setUpOwner } from "../../tests/e2e/lib/webdriver.mjs";

const PAR_MODULE = 1000;
const TOURS = Number(process.env.TOURS ?? 3);
const MESURE_MS = Number(process.env.MESURE_MS ?? 12_000);
const REPOS_MS = 4000;
const TICKS = 100; // USER_HZ on Linux

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/** Every process below this one but the WebDriver server: the application and its WebKit children. */
function processusApplication() {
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
  const descendants = new Set([process.pid]);
  for (let ajoute = true; ajoute; ) {
    ajoute = false;
    for (const [pid, ppid] of parents) {
      if (!descendants.has(pid) && descendants.has(ppid)) {
        descendants.add(pid);
        ajoute = true;
      }
    }
  }
  descendants.delete(process.pid);
  return [...descendants].filter((pid) => {
    try {
      return readFileSync(`/proc/${pid}/comm`, "utf8").trim() !== "WebKitWebDriver";
    } catch {
      return false;
    }
  });
}

/** User + system ticks of the application's processes, by process name. */
function ticks() {
  const parNom = new Map();
  for (const pid of processusApplication()) {
    try {
      const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
      const nom = stat.slice(stat.indexOf("(") + 1, stat.lastIndexOf(")"));
      const champs = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
      parNom.set(nom, (parNom.get(nom) ?? 0) + Number(champs[11]) + Number(champs[12]));
    } catch {
      // Gone meanwhile.
    }
  }
  return parNom;
}

const detail = new Map();

/** Share of one core used by the application over `ms` of quiet; the split by process is kept in `detail`. */
async function mesurer(ms, phase) {
  const t0 = ticks();
  const debut = performance.now();
  await sleep(ms);
  const duree = (performance.now() - debut) / 1000;
  const t1 = ticks();
  let total = 0;
  for (const [nom, valeur] of t1) {
    const part = (valeur - (t0.get(nom) ?? 0)) / TICKS / duree;
    total += part;
    const cle = `${phase}\t${nom}`;
    detail.set(cle, [...(detail.get(cle) ?? []), part]);
  }
  return total;
}

const racine = mkdtempSync(join(tmpdir(), "ovelune-bench-cycle-"));
const driver = await startDriver({
  USERPROFILE: join(racine, "profil"),
  XDG_DATA_HOME: join(racine, "donnees"),
  LOCALAPPDATA: join(racine, "local"),
  WEBKIT_DISABLE_DMABUF_RENDERER: "1",
});
let page;
try {
  page = await openSession(driver);
  await setUpOwner(page, 60_000);

  // 1 000 records in each module store, written straight into the page's database.
  const tables = await page.run(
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
  if (tables.length !== 5) throw new Error(`5 tables de modules attendues, trouvé : ${tables.join(", ")}`);
  const octets = await page.run(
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
    tables,
  );

  const ecran = async (nom, attente) => {
    await page.click(nom);
    await page.waitFor(attente, 30_000);
  };
  const basculer = async (libelle, attendu) => {
    await ecran("Équipe", "return document.body.innerText.includes('Partage Wi-Fi local multi-appareils');");
    await page.click(libelle);
    await page.waitFor(`return document.body.innerText.includes(${JSON.stringify(attendu)});`, 30_000);
    await ecran("Accueil", "return document.body.innerText.includes('Tableau de bord — Maternité Espoir');");
    await sleep(REPOS_MS);
  };

  const actif = [];
  const arrete = [];
  for (let tour = 0; tour < TOURS; tour++) {
    await basculer("Activer le partage Wi-Fi local", "Partage Wi-Fi local actif sur");
    actif.push(await mesurer(MESURE_MS, "running"));
    await basculer("Arrêter le partage Wi-Fi", "Partage Wi-Fi local arrêté.");
    arrete.push(await mesurer(MESURE_MS, "stopped"));
  }

  const trie = (l) => [...l].sort((a, b) => a - b);
  const mediane = (l) => trie(l)[Math.floor(l.length / 2)];
  const pct = (x) => `${(x * 100).toFixed(1)} %`;
  const cycle = actif.map((a, i) => a - arrete[i]);
  console.log(
    `LAN exchange cycle, real window under Xvfb, ${tables.length} modules × ${PAR_MODULE} records (${(octets / 1e6).toFixed(1)} MB of records), ` +
      `${TOURS} rounds of ${MESURE_MS / 1000} s, dashboard on screen, nothing changing:`,
  );
  console.log(
    `  host + web + network processes, server running: ${pct(mediane(actif))} of one core (min ${pct(trie(actif)[0])}, max ${pct(trie(actif).at(-1))})`,
  );
  console.log(
    `  same window, server stopped (reference):        ${pct(mediane(arrete))} of one core (min ${pct(trie(arrete)[0])}, max ${pct(trie(arrete).at(-1))})`,
  );
  console.log(
    `  the cycle itself (running − stopped, per round): ${pct(mediane(cycle))} of one core (min ${pct(trie(cycle)[0])}, max ${pct(trie(cycle).at(-1))}); ` +
      `running/stopped ratio ${(mediane(actif) / Math.max(mediane(arrete), 1e-9)).toFixed(2)}`,
  );
  for (const [cle, parts] of [...detail].sort()) {
    const [phase, nom] = cle.split("\t");
    console.log(`    ${phase.padEnd(8)} ${nom.padEnd(22)} median ${pct(mediane(parts))}`);
  }
} finally {
  await page?.close().catch(() => {});
  await driver.stop();
}
