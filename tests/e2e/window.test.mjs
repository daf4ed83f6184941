// The real application window under Xvfb, driven through WebKitGTK's WebDriver.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync } from "node:fs";
import { connect } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { BIN } from "./lib/console.mjs";
import { freePort, openSession, startDriver } from "./lib/webdriver.mjs";

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const tempDir = () => mkdtempSync(join(tmpdir(), "ovelune-window-"));

const ICONES = `accueil aide ajouter alerte annuler apercu archive balance banque billet bouton-plus cadenas calendrier
  camion carte categorie certificat check chevron-bas chevron-droite chevron-gauche cle client cloche code-qr colis
  compte copier corbeille crayon dashboard deconnexion diplome document dossier entrepot equipe exporter facture fermer
  filtre formation horloge importer imprimer info inventaire journal liste menu mode-clair mode-sombre paiement
  parametres partage recherche`.split(/\s+/);
const FICHIERS_FIXES = [
  "/favicon.ico", "/favicon.svg", "/favicon-16x16.png", "/favicon-32x32.png", "/icon-192.png", "/icon-256.png",
  "/icon-512.png", "/medias/logos/favicon.svg", "/medias/logos/logo-ovelune-512.png",
  "/medias/logos/logo-ovelune-hdr.svg", ...ICONES.map((n) => `/icones/${n}.svg`),
];

describe("application window", () => {
  const home = tempDir();
  const data = tempDir();
  const env = { USERPROFILE: home, XDG_DATA_HOME: data, WEBKIT_DISABLE_DMABUF_RENDERER: "1" };
  let driver;
  let page;

  before(async () => {
    driver = await startDriver(env);
    page = await openSession(driver);
    await page.waitFor("return document.readyState === 'complete' && !!window.__MAVEKO_HOTE__;");
  });

  after(async () => {
    await page?.close().catch(() => {});
    await driver?.stop();
  });

  test("shows the web client's page from the embedded assets", async () => {
    assert.equal(await page.url(), "ovelune://app/index.html");
    assert.equal(await page.title(), "MAVEKO Ovelune Pro — Application hors ligne MAVEKO");
    const head = await page.run(`
      const meta = (n) => document.querySelector('meta[name="' + n + '"]')?.content;
      const icons = [...document.querySelectorAll('link[rel*="icon"]')].map((l) => l.getAttribute('href'));
      return { lang: document.documentElement.lang, theme: document.documentElement.dataset.theme,
        color: meta('theme-color'), viewport: meta('viewport'), description: meta('description'),
        csp: document.querySelector('meta[http-equiv="Content-Security-Policy"]')?.content, icons,
        root: document.getElementById('root')?.textContent };`);
    assert.equal(head.lang, "fr");
    assert.equal(head.theme, "clair");
    assert.equal(head.color, "#1D3F91");
    assert.equal(head.viewport, "width=device-width, initial-scale=1, viewport-fit=cover");
    assert.match(head.description, /^Suivez 100 % hors ligne votre grossesse mois par mois/);
    assert.match(head.csp, /connect-src 'self' .*ws:\/\/127\.0\.0\.1:\* ws:\/\/localhost:\*/);
    assert.deepEqual(head.icons, ["./favicon.svg", "./favicon-32x32.png", "./favicon-16x16.png", "./favicon.ico", "./icon-192.png"]);
    assert.ok(head.root.length > 0, "the shell renders into #root");
  });

  test("serves every fixed asset, client routes and the CSP header", async () => {
    const result = await page.run(
      `const out = {};
       for (const path of arguments[0]) {
         const r = await fetch('.' + path);
         out[path] = r.ok ? r.headers.get('content-type') : 'HTTP ' + r.status;
       }
       const route = await fetch('./rejoindre-equipe');
       const html = await route.text();
       const script = document.querySelector('script[type="module"]').getAttribute('src');
       const js = await fetch(script);
       return { out, routeIsPage: html.includes('<div id="root">'), csp: route.headers.get('content-security-policy'),
                jsType: js.headers.get('content-type') };`,
      FICHIERS_FIXES,
    );
    for (const path of FICHIERS_FIXES) {
      const expected = path.endsWith(".svg") ? "image/svg+xml" : path.endsWith(".png") ? "image/png" : "image/x-icon";
      assert.equal(result.out[path], expected, path);
    }
    assert.ok(result.routeIsPage);
    assert.match(result.csp, /^default-src 'self' 'unsafe-inline' 'unsafe-eval' data: blob:; img-src 'self' data: blob:; font-src 'self' data:; connect-src 'self' ovelune:\/\/app /);
    assert.equal(result.jsType, "application/javascript; charset=utf-8");
  });

  test("offers a secure origin: Web Crypto, IndexedDB, local storage, import() and blobs", async () => {
    const r = await page.run(`
      const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', new TextEncoder().encode('abc')));
      const hex = [...digest].map((b) => b.toString(16).padStart(2, '0')).join('');
      localStorage.setItem('essai', 'valeur');
      const db = await new Promise((ok, ko) => {
        const req = indexedDB.open('essai-fenetre', 1);
        req.onupgradeneeded = () => req.result.createObjectStore('s');
        req.onsuccess = () => ok(req.result);
        req.onerror = () => ko(req.error);
      });
      await new Promise((ok, ko) => { const tx = db.transaction('s', 'readwrite'); tx.objectStore('s').put({ a: 1 }, 'k'); tx.oncomplete = ok; tx.onerror = ko; });
      const back = await new Promise((ok) => { const q = db.transaction('s').objectStore('s').get('k'); q.onsuccess = () => ok(q.result); });
      db.close();
      const entry = document.querySelector('script[type="module"]').src;
      const module = await import(entry);
      const blobText = await new Blob(['contenu blob'], { type: 'text/plain' }).text();
      return { secure: isSecureContext, hex, uuid: crypto.randomUUID(), local: localStorage.getItem('essai'),
               back, imported: typeof module, blobText };`);
    assert.equal(r.secure, true);
    assert.equal(r.hex, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    assert.match(r.uuid, /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    assert.equal(r.local, "valeur");
    assert.deepEqual(r.back, { a: 1 });
    assert.equal(r.imported, "object");
    assert.equal(r.blobText, "contenu blob");
  });

  test("saves a blob download under the documents folder", async () => {
    await page.run(`
      const a = document.createElement('a');
      a.href = URL.createObjectURL(new Blob(['a;b\\r\\n1;2\\r\\n'], { type: 'text/csv' }));
      a.download = 'liste été.csv';
      document.body.appendChild(a); a.click(); a.remove();`);
    const file = join(home, "Documents", "MAVEKO Ovelune Pro", "liste _t_.csv");
    // The file appears when the download starts; its bytes follow.
    const contenu = () => (existsSync(file) ? readFileSync(file, "utf8") : "");
    for (let i = 0; i < 300 && contenu() !== "a;b\r\n1;2\r\n"; i++) await sleep(100);
    assert.equal(contenu(), "a;b\r\n1;2\r\n");
    assert.equal(await page.url(), "ovelune://app/index.html");
  });

  test("reaches the host commands through the bridge", async () => {
    const r = await page.run(`
      const hote = window.__MAVEKO_HOTE__;
      const fail = async (p) => { try { await p; return 'résolu'; } catch (e) { return typeof e + ':' + e; } };
      return {
        source: await hote.invoke('lire_source_appareil', {}),
        saved: await hote.invoke('enregistrer_fichier_local', { dossierApp: 'MAVEKO Ovelune Pro', nomFichier: 'fiche.pdf', contenuBase64: 'JVBERi0=', ouvrirApres: false }),
        unknown: await fail(hote.invoke('inconnue', {})),
        missing: await fail(hote.invoke('ouvrir_url_externe', {})),
        refused: await fail(hote.invoke('ouvrir_url_externe', { url: 'https://example.com/' })),
        badBase64: await fail(hote.invoke('enregistrer_fichier_local', { dossierApp: 'A', nomFichier: 'b', contenuBase64: '*', ouvrirApres: false })),
      };`);
    assert.ok(typeof r.source === "string" && r.source.length > 0);
    const saved = join(home, "Documents", "MAVEKO Ovelune Pro", "fiche.pdf");
    assert.equal(r.saved, saved);
    assert.equal(readFileSync(saved, "latin1"), "%PDF-");
    assert.equal(r.unknown, "string:Commande inconnue : inconnue");
    assert.equal(r.missing, "string:Argument manquant pour ouvrir_url_externe : url");
    assert.match(r.refused, /^string:Ouverture refusée : .*WhatsApp/);
    assert.equal(r.badBase64, "string:Caractère base64 invalide");
  });

  test("passes a snapshot pushed again unchanged by name, and whole when the host does not hold it", async () => {
    const r = await page.run(`
      const hote = window.__MAVEKO_HOTE__;
      const canal = window.webkit.messageHandlers.maveko;
      const fail = async (p) => { try { await p; return 'résolu'; } catch (e) { return typeof e + ':' + e; } };
      const revision = async (texte) => JSON.parse(await hote.invoke('maj_snapshot_wifi', { snapshotJson: texte })).revision;
      // What the bridge sends, seen from its channel.
      const envoyes = [];
      const poster = canal.postMessage;
      canal.postMessage = function (m) {
        if (m.nom === 'maj_snapshot_wifi') envoyes.push(Object.keys(m.textes).join() + '|' + Object.keys(m.nommes).join());
        return poster.call(this, m);
      };
      const grand = JSON.stringify({ app_nom: 'Grand', tables: { t: Array.from({ length: 20000 }, (_, i) => ({ id: 'r' + i, note: 'é' })) } });
      const revisions = [await revision(grand), await revision(grand), await revision('{"app_nom":"Petit"}'), await revision(grand)];
      canal.postMessage = poster;
      const etat = JSON.parse(await hote.invoke('etat_serveur_wifi', {}));
      return {
        revisions,
        envoyes,
        etat: etat.revision,
        invalid: [await fail(hote.invoke('maj_snapshot_wifi', { snapshotJson: 'pas du json' })),
                  await fail(hote.invoke('maj_snapshot_wifi', { snapshotJson: 'pas du json' }))],
        // A name the host never kept: it asks for the texts whole.
        unknown: await canal.postMessage({ nom: 'maj_snapshot_wifi', json: '{}', textes: {}, gardes: {}, nommes: { snapshotJson: 'ailleurs:1' } }),
        // A name kept by hand, then used.
        kept: await canal.postMessage({ nom: 'maj_snapshot_wifi', json: '{}', textes: { snapshotJson: '{}' }, gardes: { snapshotJson: 'main:1' }, nommes: {} }),
        named: await canal.postMessage({ nom: 'maj_snapshot_wifi', json: '{}', textes: {}, gardes: {}, nommes: { snapshotJson: 'main:1' } }),
        // Only repeated arguments are kept.
        notKept: await canal.postMessage({ nom: 'revoquer_session_wifi', json: '{}', textes: {}, gardes: {}, nommes: { token: 'main:1' } }),
      };`);
    const [a, b, c, d] = r.revisions;
    assert.deepEqual([b - a, c - b, d - c], [1, 1, 1]);
    assert.equal(r.etat, d);
    for (const text of r.invalid) assert.match(text, /^string:Snapshot JSON invalide : /);
    assert.deepEqual(r.unknown, { renvoyer: true });
    assert.equal(JSON.parse(r.named).revision, JSON.parse(r.kept).revision + 1);
    assert.deepEqual(r.notKept, { renvoyer: true });
    assert.deepEqual(r.envoyes, ["snapshotJson|", "|snapshotJson", "snapshotJson|", "snapshotJson|"]);
  });

  test("stays on its own scheme", async () => {
    await page.run(`window.__marqueur = 'reste'; setTimeout(() => { location.href = 'https://example.com/'; }, 0);`);
    await sleep(800);
    await page.run(`const a = document.createElement('a'); a.href = 'file:///etc/passwd'; document.body.appendChild(a); a.click(); a.remove();`);
    await sleep(800);
    assert.equal(await page.url(), "ovelune://app/index.html");
    assert.equal(await page.run("return [window.__marqueur, window.open('https://example.com/')];").then(JSON.stringify), '["reste",null]');
  });

  test("opens at 1200 × 800 titled after the product and refuses to shrink below 360 × 560", async () => {
    const tree = execFileSync("xwininfo", ["-root", "-tree"], { encoding: "utf8" });
    assert.match(tree, /"MAVEKO Ovelune Pro": \(.*\)\s+1200x800\+/);
    await page.setRect({ width: 200, height: 300 });
    const rect = await page.getRect();
    assert.deepEqual([rect.width, rect.height], [360, 560]);
    await page.setRect({ width: 1200, height: 800 });
  });
});

test("keeps the user's data across a restart", async () => {
  const data = tempDir();
  const driver = await startDriver({ XDG_DATA_HOME: data, USERPROFILE: tempDir() });
  try {
    const first = await openSession(driver);
    await first.waitFor("return document.readyState === 'complete';");
    await first.run(`
      localStorage.setItem('maveko-essai', 'conservé');
      const db = await new Promise((ok) => { const q = indexedDB.open('persistance', 1); q.onupgradeneeded = () => q.result.createObjectStore('s'); q.onsuccess = () => ok(q.result); });
      await new Promise((ok) => { const tx = db.transaction('s', 'readwrite'); tx.objectStore('s').put('fiche', 1); tx.oncomplete = ok; });
      db.close();`);
    await first.close();
    const second = await openSession(driver);
    await second.waitFor("return document.readyState === 'complete';");
    const back = await second.run(`
      const db = await new Promise((ok) => { const q = indexedDB.open('persistance', 1); q.onupgradeneeded = () => q.result.createObjectStore('s'); q.onsuccess = () => ok(q.result); });
      const v = await new Promise((ok) => { const q = db.transaction('s').objectStore('s').get(1); q.onsuccess = () => ok(q.result); });
      db.close();
      return [localStorage.getItem('maveko-essai'), v];`);
    await second.close();
    assert.deepEqual(back, ["conservé", "fiche"]);
  } finally {
    await driver.stop();
  }
});

test("opens no inspector port outside automation", async () => {
  const port = await freePort();
  const app = spawn(BIN, [], {
    env: { ...process.env, XDG_DATA_HOME: tempDir(), WEBKIT_INSPECTOR_SERVER: `127.0.0.1:${port}` },
    stdio: "ignore",
  });
  try {
    let shown = false;
    for (let i = 0; i < 300 && !shown; i++) {
      await sleep(100);
      shown = execFileSync("xwininfo", ["-root", "-tree"], { encoding: "utf8" }).includes('"MAVEKO Ovelune Pro"');
    }
    assert.ok(shown, "the window opened");
    await sleep(1000);
    const refused = await new Promise((resolve) => {
      const socket = connect(port, "127.0.0.1");
      socket.on("connect", () => { socket.destroy(); resolve(false); });
      socket.on("error", () => resolve(true));
    });
    assert.ok(refused, "nothing listens on the inspector port");
  } finally {
    app.kill("SIGTERM");
  }
});

/** Web processes started by `pid`, found by walking the process tree. */
function webProcesses(pid) {
  const rows = execFileSync("ps", ["-e", "-o", "pid=,ppid=,comm="], { encoding: "utf8" })
    .trim()
    .split("\n")
    .map((l) => l.trim().split(/\s+/))
    .map(([p, pp, comm]) => ({ pid: Number(p), ppid: Number(pp), comm }));
  const descendants = new Set([pid]);
  for (let grew = true; grew; ) {
    grew = false;
    for (const r of rows) {
      if (descendants.has(r.ppid) && !descendants.has(r.pid)) {
        descendants.add(r.pid);
        grew = true;
      }
    }
  }
  return rows.filter((r) => descendants.has(r.pid) && r.comm.startsWith("WebKitWebProces")).map((r) => r.pid);
}

test("replaces a web process that stops answering", async () => {
  const app = spawn(BIN, [], { env: { ...process.env, XDG_DATA_HOME: tempDir() }, stdio: ["ignore", "ignore", "pipe"] });
  let log = "";
  app.stderr.on("data", (d) => (log += d));
  try {
    let first = [];
    for (let i = 0; i < 300 && first.length === 0; i++) {
      await sleep(100);
      first = webProcesses(app.pid);
    }
    assert.equal(first.length, 1, "one web process");
    await sleep(1500); // let the load commit so that the watchdog is armed (it watches a page mid-load too)
    process.kill(first[0], "SIGSTOP");
    let now = first;
    for (let i = 0; i < 300 && (now.length === 0 || now.includes(first[0])); i++) {
      await sleep(100);
      now = webProcesses(app.pid);
    }
    assert.equal(now.length, 1, "a fresh web process");
    assert.notEqual(now[0], first[0]);
    assert.match(log, /La page ne répond plus/);
  } finally {
    app.kill("SIGTERM");
  }
});
