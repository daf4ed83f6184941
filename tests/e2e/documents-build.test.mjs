// The production build keeps pdfmake and its fonts out of the main bundle, as two chunks
// fetched only when the first document is made.
import { test } from "node:test";
import assert from "node:assert/strict";
import { mkdtempSync, readdirSync, readFileSync, rmSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { pathToFileURL } from "node:url";
import { CLIENT_DIR } from "./lib/browser.mjs";

test("pdfmake and vfs_fonts are separate lazy chunks", { timeout: 300_000 }, async (t) => {
  const sortie = mkdtempSync(join(tmpdir(), "ovelune-build-"));
  t.after(() => rmSync(sortie, { recursive: true, force: true }));
  const require = createRequire(join(CLIENT_DIR, "package.json"));
  const { build } = await import(pathToFileURL(require.resolve("vite")).href);
  await build({
    root: CLIENT_DIR,
    configFile: join(CLIENT_DIR, "vite.config.ts"),
    logLevel: "silent",
    build: {
      outDir: sortie,
      emptyOutDir: true,
    },
  });
  const fichiers = readdirSync(join(sortie, "assets"));
  const pdfmake = fichiers.filter((f) => /^pdfmake-[\w-]+\.js$/.test(f));
  const polices = fichiers.filter((f) => /^vfs_fonts-[\w-]+\.js$/.test(f));
  assert.equal(pdfmake.length, 1, fichiers.join(", "));
  assert.equal(polices.length, 1, fichiers.join(", "));
  assert.ok(readFileSync(join(sortie, "assets", polices[0]), "utf8").includes("Roboto-MediumItalic.ttf"));
  for (const f of fichiers.filter((f) => f.endsWith(".js") && !pdfmake.includes(f) && !polices.includes(f))) {
    const code = readFileSync(join(sortie, "assets", f), "utf8");
    assert.ok(!code.includes("Roboto-Regular.ttf\":\""), `${f} embarque les polices`);
    assert.ok(!code.includes("getBase64 is an async method"), `${f} embarque pdfmake`);
  }
  // Some chunk of the application names both, as the targets of its dynamic imports.
  const chargeurs = fichiers.filter((f) => {
    if (!f.endsWith(".js") || pdfmake.includes(f) || polices.includes(f)) return false;
    const code = readFileSync(join(sortie, "assets", f), "utf8");
    return code.includes(pdfmake[0]) && code.includes(polices[0]);
  });
  assert.ok(chargeurs.length > 0, "chargement dynamique attendu");
});
