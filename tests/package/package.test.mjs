// The Debian package: built by CPack, unpacked into a scratch root, then checked the way a Debian
// archive would (lintian) and a software centre would (desktop entry and AppStream validators).
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawnSync } from "node:child_process";
import { chmodSync, copyFileSync, existsSync, mkdtempSync, statSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";

const BUILD = resolve(
  process.env.OVELUNE_BUILD_DIR ??
    (process.env.OVELUNE_BIN ? dirname(process.env.OVELUNE_BIN) : new URL("../../build", import.meta.url).pathname),
);
const APP_ID = "com.maveko.ovelune";

const run = (cmd, args, options = {}) => spawnSync(cmd, args, { encoding: "utf8", ...options });
const ok = (r, what) => assert.equal(r.status, 0, `${what}\n${r.stdout}\n${r.stderr}`);

test("the Debian package installs a working program, its menu entry, icons, metadata and manual", async (t) => {
  ok(run("cmake", ["--build", BUILD, "--target", "package"], { stdio: ["ignore", "ignore", "pipe"] }), "cmake package");
  const version = execFileSync(join(BUILD, "ovelune"), ["--version"], { encoding: "utf8" }).trim().split(" ").at(-1);
  const deb = join(BUILD, `ovelune_${version}_amd64.deb`);
  assert.ok(existsSync(deb), deb);

  const field = (name) => execFileSync("dpkg-deb", ["-f", deb, name], { encoding: "utf8" }).trim();
  assert.equal(field("Package"), "ovelune");
  assert.equal(field("Version"), version);
  assert.equal(field("Architecture"), "amd64");
  // dpkg-shlibdeps read them from the executable's own library needs.
  assert.match(field("Depends"), /libwebkit2gtk-4\.1-0 \(>= [^)]+\)/);
  assert.match(field("Depends"), /libgtk-3-0 \(>= [^)]+\)/);

  const root = mkdtempSync(join(tmpdir(), "ovelune-paquet-"));
  ok(run("dpkg-deb", ["-x", deb, root]), "dpkg-deb -x");
  const files = [
    "usr/bin/ovelune",
    `usr/share/applications/${APP_ID}.desktop`,
    `usr/share/metainfo/${APP_ID}.metainfo.xml`,
    `usr/share/icons/hicolor/scalable/apps/${APP_ID}.svg`,
    ...[16, 24, 32, 48, 64, 128, 256, 512].map((s) => `usr/share/icons/hicolor/${s}x${s}/apps/${APP_ID}.png`),
    "usr/share/man/man1/ovelune.1.gz",
    "usr/share/doc/ovelune/copyright",
    "usr/share/doc/ovelune/changelog.gz",
  ];
  for (const f of files) assert.ok(existsSync(join(root, f)), f);
  assert.equal(statSync(join(root, "usr/bin/ovelune")).mode & 0o777, 0o755);
  for (const s of [16, 256]) {
    const size = execFileSync("identify", ["-format", "%wx%h", join(root, `usr/share/icons/hicolor/${s}x${s}/apps/${APP_ID}.png`)], { encoding: "utf8" });
    assert.equal(size, `${s}x${s}`);
  }

  await t.test("the unpacked program answers --version, --help and the console", () => {
    const bin = join(root, "usr/bin/ovelune");
    const v = run(bin, ["--version"]);
    ok(v, "--version");
    assert.equal(v.stdout, `MAVEKO Ovelune Pro ${version}\n`);
    const h = run(bin, ["--help"]);
    ok(h, "--help");
    assert.match(h.stdout, /^Utilisation : ovelune \[OPTION\]\n/);
    const bad = run(bin, ["--inconnue"]);
    assert.equal(bad.status, 2);
    assert.equal(bad.stderr, "ovelune : option inconnue : --inconnue\nPour l'aide : ovelune --help\n");

    const home = mkdtempSync(join(tmpdir(), "ovelune-paquet-home-"));
    const c = run(bin, ["--console"], {
      input: '{"commande": "etat_serveur_wifi", "arguments": {}}\n{"commande": "inconnue", "arguments": {}}\n',
      env: { ...process.env, DISPLAY: "", WAYLAND_DISPLAY: "", HOME: home, XDG_DATA_HOME: home, USERPROFILE: home },
    });
    ok(c, "--console");
    const [etat, inconnue] = c.stdout.trim().split("\n").map((l) => JSON.parse(l));
    assert.equal(etat.ok, true);
    assert.deepEqual(JSON.parse(etat.resultat), {
      actif: false,
      ip: "127.0.0.1",
      port: 47820,
      url_base: "",
      sessions: [],
      revision: 1,
      erreur_stockage: "",
      mutations_en_attente: 0,
    });
    assert.deepEqual(inconnue, { ok: false, erreur: "Commande inconnue : inconnue" });
  });

  await t.test("the desktop entry and the AppStream metadata pass their validators", () => {
    const desktop = run("desktop-file-validate", [join(root, `usr/share/applications/${APP_ID}.desktop`)]);
    ok(desktop, "desktop-file-validate");
    assert.doesNotMatch(desktop.stdout + desktop.stderr, /error|warning/);
    ok(run("appstreamcli", ["validate", "--no-net", "--pedantic", join(root, `usr/share/metainfo/${APP_ID}.metainfo.xml`)]), "appstreamcli validate");
    // The whole tree: the metadata finds its desktop entry and icon.
    ok(run("appstreamcli", ["validate-tree", "--no-net", root]), "appstreamcli validate-tree");
  });

  await t.test("lintian finds no error and no unexplained warning", () => {
    // lintian warns when run as root: as root, hand it a copy it can read and run it as nobody.
    let cmd = "lintian";
    let args = ["--fail-on", "error,warning", "--display-level", ">=warning", deb];
    if (process.getuid?.() === 0) {
      const dir = mkdtempSync(join(tmpdir(), "ovelune-lintian-"));
      chmodSync(dir, 0o755);
      const copy = join(dir, `ovelune_${version}_amd64.deb`);
      copyFileSync(deb, copy);
      chmodSync(copy, 0o644);
      cmd = "setpriv";
      args = ["--reuid=nobody", "--regid=nogroup", "--clear-groups", "--", "env", `HOME=${dir}`, "lintian", ...args.slice(0, -1), copy];
    }
    const r = run(cmd, args, { cwd: tmpdir() });
    ok(r, "lintian");
    assert.equal(r.stdout.trim(), "");
  });
});
