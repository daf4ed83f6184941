// Memory of the real window: PSS of the whole process tree (host, WebKitWebProcess,
// WebKitNetworkProcess, from /proc/<pid>/smaps_rollup) once the first screen is shown, against a
// bare WebKitGTK 4.1 page (bare-page.c, built here), and against another build of the application
// when OVELUNE_REF_BIN names one. Runs interleaved; prints each run and the ratios min/median/max.
// Run after `make build`: tools/xvfb.sh node bench/window-memory/run.mjs [runs, default 5]
import { execFileSync, spawn } from "node:child_process";
import { mkdtempSync, readdirSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const ICI = dirname(fileURLToPath(import.meta.url));
const RUNS = Number(process.argv[2] ?? 5);
const BIN = process.env.OVELUNE_BIN ?? join(ICI, "../../build/ovelune");
const REF_BIN = process.env.OVELUNE_REF_BIN;
/** The first screen is taken as shown once the tree's PSS holds within 1 % for this long. */
const STABLE_MS = 3000;
const MIN_MS = 8000;
const MAX_MS = 180_000;

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const temporaire = mkdtempSync(join(tmpdir(), "ovelune-memoire-"));

function construireReference() {
  const sortie = join(temporaire, "bare-page");
  const drapeaux = execFileSync(
    "pkg-config",
    ["--cflags", "--libs", "webkit2gtk-4.1", "gtk+-3.0"],
    {
      encoding: "utf8",
    },
  )
    .trim()
    .split(/\s+/);
  execFileSync(
    "cc",
    ["-O2", "-o", sortie, join(ICI, "bare-page.c"), ...drapeaux],
    { stdio: "inherit" },
  );
  return sortie;
}

function parents() {
  const carte = new Map();
  for (const nom of readdirSync("/proc")) {
    if (!/^\d+$/.test(nom)) continue;
    try {
      const stat = readFileSync(`/proc/${nom}/stat`, "utf8");
      carte.set(
        Number(nom),
        Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]),
      );
    } catch {
      // Gone meanwhile.
    }
  }
  return carte;
}

/** A process and all its descendants. */
function descendants(racine) {
  const carte = parents();
  const arbre = new Set([racine]);
  for (let ajoute = true; ajoute; ) {
    ajoute = false;
    for (const [pid, ppid] of carte) {
      if (!arbre.has(pid) && arbre.has(ppid)) {
        arbre.add(pid);
        ajoute = true;
      }
    }
  }
  return [...arbre];
}

const vivant = (pid) => {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
};

/** PSS in kB of a process and all its descendants, by process name. */
function pssArbre(racine) {
  const arbre = descendants(racine);
  const parNom = {};
  let total = 0;
  for (const pid of arbre) {
    try {
      const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, "utf8");
      const kb = Number(/^Pss:\s+(\d+)/m.exec(rollup)?.[1] ?? 0);
      const nom = readFileSync(`/proc/${pid}/comm`, "utf8").trim();
      const cle = nom.startsWith("WebKitWeb")
        ? "web"
        : nom.startsWith("WebKitNetwork")
          ? "réseau"
          : "hôte";
      parNom[cle] = (parNom[cle] ?? 0) + kb;
      total += kb;
    } catch {
      // Gone meanwhile.
    }
  }
  return { total, parNom, processus: arbre.length };
}

/** Starts a program with a fresh data folder, waits for its tree to settle, measures, stops it. */
async function mesurer(programme) {
  const donnees = mkdtempSync(join(temporaire, "donnees-"));
  const enfant = spawn(programme, [], {
    env: {
      ...process.env,
      XDG_DATA_HOME: donnees,
      XDG_CACHE_HOME: join(donnees, "cache"),
      HOME: donnees,
    },
    stdio: "ignore",
  });
  const debut = Date.now();
  let derniere = null;
  let stableDepuis = 0;
  let mesure = null;
  try {
    while (Date.now() - debut < MAX_MS) {
      await sleep(500);
      const m = pssArbre(enfant.pid);
      if (process.env.DEBUG)
        console.log(
          programme,
          Date.now() - debut,
          m.processus,
          JSON.stringify(m.parNom),
        );
      if (m.processus < 3 || m.total === 0) continue;
      if (
        derniere &&
        Math.abs(m.total - derniere.total) <= derniere.total * 0.01
      ) {
        stableDepuis ||= Date.now();
      } else stableDepuis = 0;
      derniere = m;
      if (
        stableDepuis &&
        Date.now() - stableDepuis >= STABLE_MS &&
        Date.now() - debut >= MIN_MS
      ) {
        mesure = m;
        break;
      }
    }
    if (!mesure)
      throw new Error(
        `${programme}: the process tree did not settle in ${MAX_MS} ms`,
      );
    return mesure;
  } finally {
    // The whole tree: a sandboxed web process may outlive its parent for a moment.
    const arbre = descendants(enfant.pid);
    enfant.kill("SIGTERM");
    await new Promise((r) => (enfant.exitCode !== null ? r() : enfant.once("exit", r)));
    for (let essai = 0; essai < 50 && arbre.some(vivant); essai += 1) {
      if (essai === 20) for (const pid of arbre.filter(vivant)) process.kill(pid, "SIGKILL");
      await sleep(200);
    }
    rmSync(donnees, { recursive: true, force: true, maxRetries: 5 });
  }
}

const stats = (valeurs) => {
  const s = [...valeurs].sort((a, b) => a - b);
  return `min ${s[0].toFixed(3)} / median ${s[Math.floor(s.length / 2)].toFixed(3)} / max ${s.at(-1).toFixed(3)}`;
};
const mo = (kb) => `${(kb / 1024).toFixed(0)} MB`;
const decrire = (m) =>
  `${mo(m.total)} (hôte ${mo(m.parNom["hôte"] ?? 0)}, web ${mo(m.parNom.web ?? 0)}, réseau ${mo(m.parNom["réseau"] ?? 0)})`;

try {
  const programmes = {
    app: BIN,
    nu: construireReference(),
    ...(REF_BIN ? { ref: REF_BIN } : {}),
  };
  const noms = Object.keys(programmes);
  const ratios = { app: [], ...(REF_BIN ? { ref: [], appRef: [] } : {}) };
  const web = { app: [], ...(REF_BIN ? { ref: [] } : {}) };
  for (let run = 0; run < RUNS; run += 1) {
    // Rotate the order so that none always starts on a warmer page cache.
    const ordre = noms.map((_, i) => noms[(i + run) % noms.length]);
    const r = {};
    for (const nom of ordre) r[nom] = await mesurer(programmes[nom]);
    ratios.app.push(r.app.total / r.nu.total);
    web.app.push((r.app.parNom.web ?? 0) / (r.nu.parNom.web ?? 1));
    let ligne = `run ${run + 1}: app ${decrire(r.app)}; bare page ${decrire(r.nu)}`;
    if (REF_BIN) {
      ratios.ref.push(r.ref.total / r.nu.total);
      ratios.appRef.push(r.app.total / r.ref.total);
      web.ref.push((r.ref.parNom.web ?? 0) / (r.nu.parNom.web ?? 1));
      ligne += `; reference build ${decrire(r.ref)}`;
    }
    console.log(ligne);
  }
  console.log(
    `window-memory: PSS of the process tree once the first screen is shown, ${RUNS} runs`,
  );
  console.log(`  app / bare page                  ${stats(ratios.app)}`);
  console.log(`  app / bare page, web process     ${stats(web.app)}`);
  if (REF_BIN) {
    console.log(`  reference / bare page            ${stats(ratios.ref)}`);
    console.log(`  reference / bare page, web proc. ${stats(web.ref)}`);
    console.log(`  app / reference                  ${stats(ratios.appRef)}`);
  }
} finally {
  rmSync(temporaire, { recursive: true, force: true });
}
