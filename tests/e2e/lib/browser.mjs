// Serves the web client's sources with Vite and drives them in Debian's Chromium (headless),
// so tests run the real code against the browser's real IndexedDB.
import { mkdtempSync, rmSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { chromium } from "playwright-core";

export const CLIENT_DIR = fileURLToPath(new URL("../../../client/", import.meta.url));

/** An empty page on the served origin, from which tests `import()` the client's sources. */
export const BLANK_PAGE = "/__e2e__.html";

const CHROMIUM_ARGS = [
  "--no-sandbox",
  "--disable-gpu",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
  "--no-first-run",
];

function blankPagePlugin() {
  return {
    name: "ovelune-e2e-blank-page",
    configureServer(server) {
      server.middlewares.use((req, res, next) => {
        if (req.url !== BLANK_PAGE) return next();
        res.setHeader("Content-Type", "text/html; charset=utf-8");
        res.end(
          '<!doctype html><html lang="fr"><head><meta charset="utf-8"><title>e2e</title></head></html>',
        );
      });
    },
  };
}

/**
 * Starts a Vite dev server on 127.0.0.1 and a free port, rooted at client/. Every source
 * is scanned up front so that no dependency is discovered mid-test (which would reload the page).
 */
export async function startClientServer() {
  const require = createRequire(join(CLIENT_DIR, "package.json"));
  const { createServer } = await import(pathToFileURL(require.resolve("vite")).href);
  const cacheDir = mkdtempSync(join(tmpdir(), "ovelune-vite-"));
  let server;
  try {
    server = await createServer({
      root: CLIENT_DIR,
      configFile: join(CLIENT_DIR, "vite.config.ts"),
      cacheDir,
      logLevel: "warn",
      clearScreen: false,
      plugins: [blankPagePlugin()],
      server: { host: "127.0.0.1", port: 0, strictPort: true, hmr: false, watch: null },
      optimizeDeps: { entries: ["index.html", "**/*.ts", "**/*.tsx", "!**/*.test.*"] },
    });
    await server.listen();
  } catch (e) {
    await server?.close();
    rmSync(cacheDir, { recursive: true, force: true });
    throw e;
  }
  const { port } = server.httpServer.address();
  return {
    origin: `http://127.0.0.1:${port}`,
    async close() {
      await server.close();
      rmSync(cacheDir, { recursive: true, force: true });
    },
  };
}

export function launchChromium() {
  return chromium.launch({ executablePath: "/usr/bin/chromium", headless: true, args: CHROMIUM_ARGS });
}

/**
 * Serves the client, launches Chromium and opens a page on the served origin (the blank page
 * unless `path` says otherwise). Page errors are collected in `errors`. `close()` ends the
 * browser and the server; call it from `t.after`.
 */
export async function startClientPage({ path = BLANK_PAGE } = {}) {
  const server = await startClientServer();
  let browser;
  try {
    browser = await launchChromium();
    const context = await browser.newContext();
    const page = await context.newPage();
    const errors = [];
    page.on("pageerror", (e) => errors.push(e));
    await page.goto(server.origin + path);
    return {
      origin: server.origin,
      browser,
      context,
      page,
      errors,
      async close() {
        await browser.close().catch(() => {});
        await server.close();
      },
    };
  } catch (e) {
    await browser?.close().catch(() => {});
    await server.close();
    throw e;
  }
}

/** One Vite server, one Chromium and a temporary folder shared by the tests of a suite. */
export async function ouvrirSuiteClient(prefixe) {
  const dossier = mkdtempSync(join(tmpdir(), prefixe));
  const server = await startClientServer();
  const browser = await launchChromium();
  return { server, browser, dossier };
}

export async function fermerSuiteClient({ server, browser, dossier }, { garderDossier = false } = {}) {
  await browser?.close();
  await server?.close();
  if (dossier && !garderDossier) rmSync(dossier, { recursive: true, force: true });
}
