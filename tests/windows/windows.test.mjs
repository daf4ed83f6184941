// The Windows host under Wine: the executable's make-up, its standard streams, the window's path when
// the WebView2 runtime is missing, and the installer. Run by `make test-windows` after `make windows`.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { copyFileSync, existsSync, mkdtempSync, readdirSync, readFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

const root = new URL("../..", import.meta.url).pathname;
const build = process.env.OVELUNE_WINDOWS_BUILD_DIR ?? join(root, "build-windows");
const wrapper = join(root, "tools", "wine-ovelune.sh");
const exe = join(build, "ovelune.exe");
const msi = readdirSync(build).find((f) => /^ovelune-\d+\.\d+\.\d+\.msi$/.test(f));
const wineEnv = { ...process.env, WINEPREFIX: process.env.WINEPREFIX ?? join(build, "wineprefix"), WINEDEBUG: "-all" };

/** Runs the host through the wrapper; resolves with its exit code and both streams as bytes. */
function run(args, { env = {}, input, exeOverride } = {}) {
  return new Promise((resolve) => {
    const child = spawn(wrapper, args, {
      env: { ...wineEnv, ...(exeOverride ? { OVELUNE_WINDOWS_EXE: exeOverride } : {}), ...env },
      stdio: ["pipe", "pipe", "pipe"],
    });
    const out = [];
    const err = [];
    child.stdout.on("data", (c) => out.push(c));
    child.stderr.on("data", (c) => err.push(c));
    child.on("close", (code) => resolve({ code, stdout: Buffer.concat(out), stderr: Buffer.concat(err).toString("utf8") }));
    child.stdin.end(input ?? "");
  });
}

function wine(args) {
  return execFileSync("wine", args, { env: wineEnv, encoding: "utf8" });
}

test("the executable is 64-bit, needs no MinGW runtime DLL and carries its version and icon", () => {
  const imports = execFileSync("x86_64-w64-mingw32-objdump", ["-p", exe], { encoding: "utf8", maxBuffer: 1 << 28 })
    .split("\n")
    .filter((l) => l.includes("DLL Name:"))
    .map((l) => l.split(":")[1].trim().toLowerCase());
  assert.ok(imports.includes("kernel32.dll"));
  for (const dll of imports) assert.doesNotMatch(dll, /libstdc|libgcc|winpthread|zlib|libz/, dll);
  assert.match(execFileSync("file", [exe], { encoding: "utf8" }), /PE32\+ executable \(GUI\) x86-64/);

  const resources = execFileSync("x86_64-w64-mingw32-windres", ["-i", exe, "-O", "rc"], {
    encoding: "utf8",
    maxBuffer: 1 << 28,
  });
  for (const [name, value] of [
    ["CompanyName", "maveko"],
    ["FileDescription", "MAVEKO Ovelune Pro"],
    ["ProductName", "MAVEKO Ovelune Pro"],
    ["ProductVersion", "1.0.1"],
    ["FileVersion", "1.0.1"],
  ]) {
    assert.match(resources, new RegExp(`VALUE "${name}", "${value}"`), name);
  }
  assert.match(resources, /VALUE "Comments", L"MAVEKO Ovelune Pro \\x2014 Application hors ligne Windows"/);
  assert.match(resources, /FILEVERSION 1, 0, 1, 0/);
  assert.match(resources, /RT_GROUP_ICON/);
});

test("--version and --help answer on standard output with bare line feeds", async () => {
  const version = await run(["--version"]);
  assert.equal(version.code, 0);
  assert.equal(version.stdout.toString("utf8"), "MAVEKO Ovelune Pro 1.0.1\n");
  const help = await run(["--help"]);
  assert.equal(help.code, 0);
  assert.match(help.stdout.toString("utf8"), /^Utilisation : ovelune \[OPTION\]\n/);
  assert.doesNotMatch(help.stdout.toString("latin1"), /\r/);
  const wrong = await run(["--inconnue"]);
  assert.notEqual(wrong.code, 0);
  assert.match(wrong.stderr, /option inconnue : --inconnue/);
});

test("the console reads and writes bytes: CR LF and a 0x1A byte are not the console's business", async () => {
  const requests =
    "\x1a\n" + // text-mode input would end here
    '{"commande":"inconnue"}\r\n' +
    JSON.stringify({ commande: "lire_source_appareil" }) +
    "\n";
  const { code, stdout } = await run(["--console"], { input: requests });
  assert.equal(code, 0);
  const text = stdout.toString("utf8");
  assert.doesNotMatch(text, /\r/);
  const lines = text.split("\n");
  assert.equal(lines.length, 4);
  assert.deepEqual(JSON.parse(lines[0]), { ok: false, erreur: "Requête invalide : un objet JSON par ligne est attendu" });
  assert.deepEqual(JSON.parse(lines[1]), { ok: false, erreur: "Commande inconnue : inconnue" });
  assert.equal(JSON.parse(lines[2]).ok, true);
  assert.equal(lines[3], "");
});

test("saves under an accented profile folder, named as the user sees it", async () => {
  const profile = join(mkdtempSync(join(tmpdir(), "ovelune-é-")), "Éloïse_Ñandú");
  const request = {
    commande: "enregistrer_fichier_local",
    arguments: { dossierApp: "Dossier", nomFichier: "fiche.pdf", contenuBase64: "TWFu", ouvrirApres: false },
  };
  const { code, stdout } = await run(["--console"], { env: { USERPROFILE: profile }, input: JSON.stringify(request) + "\n" });
  assert.equal(code, 0);
  const file = join(profile, "Documents", "Dossier", "fiche.pdf");
  assert.deepEqual(JSON.parse(stdout.toString("utf8")), { ok: true, resultat: "Z:" + file.replaceAll("/", "\\") });
  assert.equal(readFileSync(file, "latin1"), "Man");
});

test("without the WebView2 runtime the window says what to install, in French, and exits non-zero", async () => {
  // The message box is the default; this variable lets an unattended run read it on standard error.
  const env = { OVELUNE_MESSAGES_SUR_STDERR: "1" };
  const missing = await run([], { env });
  assert.equal(missing.code, 3);
  assert.match(missing.stderr, /a besoin du composant Microsoft Edge WebView2 Runtime, qui n'est pas installé/);
  assert.match(missing.stderr, /Installez « Microsoft Edge WebView2 Runtime »/);

  // Without its loader beside it, the executable says so rather than failing obscurely.
  const alone = mkdtempSync(join(tmpdir(), "ovelune-seul-"));
  copyFileSync(exe, join(alone, "ovelune.exe"));
  const noLoader = await run([], { env, exeOverride: join(alone, "ovelune.exe") });
  assert.equal(noLoader.code, 3);
  assert.match(noLoader.stderr, /WebView2Loader\.dll est introuvable à côté de ovelune\.exe/);
});

test("the installer installs for the user, starts, and uninstalls silently", { skip: !msi && "no MSI built" }, async () => {
  const local = wine(["cmd", "/d", "/c", "echo %LOCALAPPDATA%"]).trim();
  const folder = `${local}\\Programs\\MAVEKO Ovelune Pro`;
  const unix = (p) => execFileSync("winepath", ["-u", p], { env: wineEnv, encoding: "utf8" }).trim();
  const startMenu = wine(["cmd", "/d", "/c", "echo %APPDATA%"]).trim() + "\\Microsoft\\Windows\\Start Menu\\Programs";
  const uninstallEntry = () =>
    wine(["reg", "query", "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall", "/s"]).includes(
      "MAVEKO Ovelune Pro",
    );

  wine(["msiexec", "/i", join(build, msi), "/qn"]);
  try {
    assert.ok(existsSync(join(unix(folder), "ovelune.exe")));
    assert.ok(existsSync(join(unix(folder), "WebView2Loader.dll")));
    assert.ok(existsSync(join(unix(startMenu), "MAVEKO Ovelune Pro.lnk")));
    assert.ok(uninstallEntry());
    const started = await run(["--version"], { exeOverride: unix(`${folder}\\ovelune.exe`) });
    assert.equal(started.code, 0);
    assert.equal(started.stdout.toString("utf8"), "MAVEKO Ovelune Pro 1.0.1\n");
  } finally {
    wine(["msiexec", "/x", join(build, msi), "/qn"]);
  }
  assert.equal(existsSync(join(unix(folder), "ovelune.exe")), false);
  assert.equal(existsSync(join(unix(startMenu), "MAVEKO Ovelune Pro.lnk")), false);
  assert.equal(uninstallEntry(), false);
});
