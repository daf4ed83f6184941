// The host's console: the file commands through the real executable and real pipes.
import { test } from "node:test";
import assert from "node:assert/strict";
import { mkdtempSync, readFileSync, existsSync, writeFileSync, chmodSync, mkdirSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { execFileSync } from "node:child_process";
import { hostPath, openedFile, startConsole, WINDOWS } from "./lib/console.mjs";

function tempDir() {
  return mkdtempSync(join(tmpdir(), "ovelune-console-"));
}

/** A stand-in for xdg-open that records each argument it receives, one per line. */
function fakeOpener() {
  const dir = tempDir();
  const log = join(dir, "ouvertures.log");
  const script = join(dir, "xdg-open");
  writeFileSync(script, `#!/bin/sh\nfor a in "$@"; do printf '%s\\n' "$a" >> '${log}'; done\n`);
  chmodSync(script, 0o755);
  return { path: `${dir}:${process.env.PATH}`, log };
}

// The opener's shell creates its log before writing the line: wait for the line, not the file.
async function waitForLine(path) {
  const line = () => (existsSync(path) ? readFileSync(path, "utf8") : "");
  // Wine's shell reaches the opener through its own browser program, which takes a few seconds to start.
  const tries = WINDOWS ? 1000 : 100;
  for (let i = 0; i < tries && !line().endsWith("\n"); i++) await new Promise((r) => setTimeout(r, 20));
  return line();
}

test("saves files under USERPROFILE/Documents with sanitised names", async () => {
  const home = tempDir();
  const hote = startConsole({ USERPROFILE: home, LOCALAPPDATA: "" });
  const docs = join(home, "Documents");
  const cases = [
    { dossierApp: "Résumé", nomFichier: "../../x.pdf", contenuBase64: "TWFu", chemin: join(docs, "R_sum_", "_.._x.pdf"), octets: "Man" },
    { dossierApp: "MAVEKO Ovelune Pro", nomFichier: "...", contenuBase64: "TQ==", chemin: join(docs, "MAVEKO Ovelune Pro", "document-maveko.pdf"), octets: "M" },
    { dossierApp: "", nomFichier: "", contenuBase64: "TW Fu", chemin: join(docs, "MAVEKO", "document-maveko.pdf"), octets: "Man" },
    { dossierApp: "A", nomFichier: "vide.csv", contenuBase64: "", chemin: join(docs, "A", "vide.csv"), octets: "" },
  ];
  for (const c of cases) {
    const answer = await hote.call("enregistrer_fichier_local", { ...c, ouvrirApres: false });
    assert.deepEqual(answer, { ok: true, resultat: hostPath(c.chemin) }, JSON.stringify(c));
    assert.equal(readFileSync(c.chemin, "latin1"), c.octets);
  }
  const refused = await hote.call("enregistrer_fichier_local", {
    dossierApp: "Rien", nomFichier: "a.pdf", contenuBase64: "TW*u", ouvrirApres: false,
  });
  assert.deepEqual(refused, { ok: false, erreur: "Caractère base64 invalide" });
  assert.equal(existsSync(join(docs, "Rien")), false);
  assert.equal(await hote.close(), 0);
});

test("falls back to LOCALAPPDATA and opens the saved file when asked", async () => {
  const appdata = tempDir();
  const opener = fakeOpener();
  const hote = startConsole({ USERPROFILE: undefined, LOCALAPPDATA: appdata, PATH: opener.path });
  const answer = await hote.call("enregistrer_fichier_local", {
    dossierApp: "MAVEKO", nomFichier: "fiche & co.pdf", contenuBase64: "JVBERg==", ouvrirApres: true,
  });
  const chemin = join(appdata, "MAVEKO", "fiche _ co.pdf");
  assert.deepEqual(answer, { ok: true, resultat: hostPath(chemin) });
  assert.equal(await waitForLine(opener.log), openedFile(chemin) + "\n");
  assert.equal(await hote.close(), 0);
});

test("opens after saving only the kinds of document the application writes", async () => {
  const home = tempDir();
  const opener = fakeOpener();
  const hote = startConsole({ USERPROFILE: home, PATH: opener.path });
  const folder = join(home, "Documents", "A");
  // A script or a launcher would run in its default application: nothing is written, nothing opened.
  for (const nomFichier of ["x.bat", "x.cmd", "x.desktop", "x.pdf.exe", "x.PDF.sh", "sans-extension"]) {
    const answer = await hote.call("enregistrer_fichier_local", { dossierApp: "A", nomFichier, contenuBase64: "TWFu", ouvrirApres: true });
    assert.deepEqual(
      answer,
      { ok: false, erreur: "Ouverture refusée : seuls les documents PDF, CSV, JSON, ICS, PNG et TXT peuvent être ouverts après l'enregistrement." },
      nomFichier,
    );
    assert.equal(existsSync(join(folder, nomFichier)), false, nomFichier);
  }
  // Saved without opening, any name is kept.
  assert.equal((await hote.call("enregistrer_fichier_local", { dossierApp: "A", nomFichier: "x.bat", contenuBase64: "TWFu", ouvrirApres: false })).ok, true);
  const pdf = await hote.call("enregistrer_fichier_local", { dossierApp: "A", nomFichier: "fiche.PDF", contenuBase64: "TWFu", ouvrirApres: true });
  assert.deepEqual(pdf, { ok: true, resultat: hostPath(join(folder, "fiche.PDF")) });
  assert.equal(await waitForLine(opener.log), openedFile(join(folder, "fiche.PDF")) + "\n");
  assert.equal(await hote.close(), 0);
});

test("opens only WhatsApp links, as one untouched argument", async () => {
  const opener = fakeOpener();
  const hote = startConsole({ PATH: opener.path });
  for (const url of ["https://example.com/", "http://wa.me/33600000000", "https://wa.me.example.com/1", ""]) {
    const answer = await hote.call("ouvrir_url_externe", { url });
    assert.equal(answer.ok, false, url);
    assert.match(answer.erreur, /WhatsApp/);
  }
  const link = "https://wa.me/33612345678?text=Bonjour%20%26%20merci&x=\"a b\"";
  assert.deepEqual(await hote.call("ouvrir_url_externe", { url: link }), { ok: true, resultat: null });
  // Windows hands a link to the browser inside a command line: its spaces and quotes go percent-encoded.
  const handed = WINDOWS ? link.replaceAll('"', "%22").replaceAll(" ", "%20") : link;
  assert.equal(await waitForLine(opener.log), handed + "\n");
  assert.equal(await hote.close(), 0);
});

// Under Wine the shell hands the link to its own browser program, which always starts.
test("reports an opener that cannot start", { skip: WINDOWS && "Wine's shell always starts its browser" }, async () => {
  const empty = tempDir();
  const hote = startConsole({ PATH: empty });
  const answer = await hote.call("ouvrir_url_externe", { url: "https://wa.me/33612345678" });
  assert.equal(answer.ok, false);
  assert.match(answer.erreur, /^Ouverture externe impossible : ./);
  assert.equal(await hote.close(), 0);
});

/** MachineGuid as Windows' own registry tool prints it, in the prefix the host runs in. */
function machineGuid() {
  const out = execFileSync("wine", ["reg", "query", "HKLM\\SOFTWARE\\Microsoft\\Cryptography", "/v", "MachineGuid"], {
    encoding: "utf8",
  });
  return out.split("\n").find((l) => l.includes("MachineGuid")).trim().split(/\s+/).at(-1);
}

test("reads the machine identifier", async () => {
  const hote = startConsole();
  const answer = await hote.call("lire_source_appareil");
  const expected = WINDOWS
    ? machineGuid()
    : (["/etc/machine-id", "/var/lib/dbus/machine-id"]
        .filter((f) => existsSync(f))
        .map((f) => readFileSync(f, "utf8").trim())
        .find((id) => id !== "") ?? "POSTE-LOCAL-FALLBACK");
  assert.deepEqual(answer, { ok: true, resultat: expected });
  assert.equal(await hote.close(), 0);
});

test("refuses malformed requests and bad arguments with French messages", async () => {
  const hote = startConsole({ USERPROFILE: tempDir() });
  assert.equal((await hote.sendRaw("pas du json")).ok, false);
  assert.equal((await hote.sendRaw("42")).ok, false);
  assert.deepEqual(await hote.call("inconnue"), { ok: false, erreur: "Commande inconnue : inconnue" });
  assert.deepEqual(await hote.call("enregistrer_fichier_local", { dossierApp: "a", nomFichier: "b", contenuBase64: "" }), {
    ok: false,
    erreur: "Argument manquant pour enregistrer_fichier_local : ouvrirApres",
  });
  assert.deepEqual(await hote.call("ouvrir_url_externe", { url: 12 }), {
    ok: false,
    erreur: "Argument invalide pour ouvrir_url_externe : url doit être une chaîne de caractères",
  });
  // The process still answers after refusals, and ends cleanly at the end of its input.
  assert.equal((await hote.call("lire_source_appareil")).ok, true);
  assert.equal(await hote.close(), 0);
});

test("saves into a folder that cannot be created reports the system reason", async () => {
  const home = tempDir();
  mkdirSync(join(home, "Documents"));
  writeFileSync(join(home, "Documents", "Bloque"), "fichier");
  const hote = startConsole({ USERPROFILE: home });
  const answer = await hote.call("enregistrer_fichier_local", {
    dossierApp: "Bloque", nomFichier: "a.pdf", contenuBase64: "", ouvrirApres: false,
  });
  assert.equal(answer.ok, false);
  assert.match(answer.erreur, /^Création dossier impossible : ./);
  assert.equal(await hote.close(), 0);
});
