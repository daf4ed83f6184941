// A collaborator's change that was answered 200 survives whatever ends when: the host (orderly,
// SIGTERM, SIGKILL) or the principal's page between pull and store. Driven through the real
// executable's console and loopback HTTP; the full-disk case runs on a small tmpfs.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync, unlinkSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { startConsole } from "./lib/console.mjs";
import { freePort, request } from "./lib/net.mjs";

const snapshot = {
  identifiant_paquet: "com.maveko.ovelune",
  comptes: [{ id: "c1", identifiant: "sage", nom_complet: "Fatou Sage", role: "gestionnaire", actif: true, sel_hex: "00", pin_hash_hex: "pin" }],
  tables: { consultations: [{ id: "r1", version_enregistrement: 3, motif: "suivi" }] },
  tombstones: [],
};
const change = { type: "upsert", table: "consultations", op_uuid: "op-a", base_version: 3, record: { id: "r1", motif: "écho" } };

async function startServer(hote, port, snap = snapshot) {
  const answer = await hote.call("demarrer_serveur_wifi", { port, snapshotJson: JSON.stringify(snap) });
  assert.equal(answer.ok, true, answer.erreur);
  return JSON.parse(answer.resultat);
}

async function signIn(port) {
  const reply = await request(port, "POST", "/api/wifi/login", { body: { identifiant: "sage", pin_hash_hex: "pin" } });
  assert.equal(reply.status, 200, reply.text);
  return reply.json.token;
}

async function pull(hote) {
  const answer = await hote.call("tirer_mutations_wifi");
  assert.equal(answer.ok, true, answer.erreur);
  return JSON.parse(answer.resultat).mutations;
}

async function status(hote) {
  return JSON.parse((await hote.call("etat_serveur_wifi")).resultat);
}

/** How the host process ends; each resolves once it is gone. */
const endings = {
  "orderly exit": (hote) => hote.close(),
  SIGTERM: (hote) => (hote.child.kill("SIGTERM"), hote.exited),
  SIGKILL: (hote) => (hote.child.kill("SIGKILL"), hote.exited),
};

for (const [ending, end] of Object.entries(endings)) {
  test(`accepted, then ${ending}: the next start hands the change over once, until it is confirmed`, async () => {
    const appdata = mkdtempSync(join(tmpdir(), "ovelune-durable-"));
    const port = await freePort();
    let hote = startConsole({ LOCALAPPDATA: appdata });
    try {
      await startServer(hote, port);
      const token = await signIn(port);
      const accepted = await request(port, "POST", "/api/wifi/mutate", { token, body: change });
      assert.equal(accepted.status, 200, accepted.text);
      await end(hote);

      // The principal's next start pulls before the LAN server is started again.
      hote = startConsole({ LOCALAPPDATA: appdata });
      const first = await pull(hote);
      assert.deepEqual(first.map((m) => [m.op_uuid, m.record.motif, m.record.version_enregistrement]), [["op-a", "écho", 4]]);
      assert.deepEqual(await pull(hote), first, "a pull does not consume what is not confirmed");
      assert.equal((await status(hote)).mutations_en_attente, 1);

      // The phone's re-send after the restart is not applied again.
      await startServer(hote, port);
      const resent = await request(port, "POST", "/api/wifi/mutate", { token, body: change });
      assert.equal(resent.json.idempotent, true, resent.text);
      assert.deepEqual(await pull(hote), first);
      // And collaborators keep seeing it over the principal's snapshot until it is stored there.
      const seen = await request(port, "GET", "/api/wifi/snapshot", { token });
      assert.equal(seen.json.tables.consultations[0].motif, "écho");

      const confirmed = JSON.parse((await hote.call("confirmer_mutations_wifi", { opUuids: ["op-a"] })).resultat);
      assert.deepEqual(confirmed, { ok: true, restantes: 0 });
      await end(hote);
      hote = startConsole({ LOCALAPPDATA: appdata });
      assert.deepEqual(await pull(hote), [], "a confirmation is durable too");
      await startServer(hote, port);
      const late = await request(port, "POST", "/api/wifi/mutate", { token, body: change });
      assert.equal(late.json.idempotent, true, late.text);
      assert.deepEqual(await pull(hote), []);
    } finally {
      hote.child.kill("SIGKILL");
      await hote.exited;
      rmSync(appdata, { recursive: true, force: true });
    }
  });
}

const afterPull = {
  // The page reloads or is killed by the watchdog: the host runs on and is asked again.
  "the page dies": async (hote) => hote,
  "the host dies": async (hote, appdata) => {
    hote.child.kill("SIGKILL");
    await hote.exited;
    return startConsole({ LOCALAPPDATA: appdata });
  },
};

for (const [what, afterwards] of Object.entries(afterPull)) {
  test(`pulled, then ${what} before storing: the change comes again until confirmed`, async () => {
    const appdata = mkdtempSync(join(tmpdir(), "ovelune-durable-"));
    const port = await freePort();
    let hote = startConsole({ LOCALAPPDATA: appdata });
    try {
      await startServer(hote, port);
      const token = await signIn(port);
      assert.equal((await request(port, "POST", "/api/wifi/mutate", { token, body: change })).status, 200);
      const handed = await pull(hote);
      assert.equal(handed.length, 1);

      hote = await afterwards(hote, appdata);
      assert.deepEqual(await pull(hote), handed);
      // The principal pushes its snapshot without the change it never stored: it stays on top.
      await startServer(hote, port);
      assert.equal((await hote.call("maj_snapshot_wifi", { snapshotJson: JSON.stringify(snapshot) })).ok, true);
      const seen = await request(port, "GET", "/api/wifi/snapshot", { token });
      assert.equal(seen.json.tables.consultations[0].motif, "écho");
      const resent = await request(port, "POST", "/api/wifi/mutate", { token, body: change });
      assert.equal(resent.json.idempotent, true);
      // Confirming an unknown change changes nothing; confirming this one ends it.
      assert.deepEqual(JSON.parse((await hote.call("confirmer_mutations_wifi", { opUuids: ["autre"] })).resultat), { ok: true, restantes: 1 });
      assert.deepEqual(await pull(hote), handed);
      assert.deepEqual(JSON.parse((await hote.call("confirmer_mutations_wifi", { opUuids: ["op-a"] })).resultat), { ok: true, restantes: 0 });
      assert.deepEqual(await pull(hote), []);
    } finally {
      hote.child.kill("SIGKILL");
      await hote.exited;
      rmSync(appdata, { recursive: true, force: true });
    }
  });
}

test("a start with an unreadable snapshot still reads the state: revision, sessions and applied changes hold", async () => {
  const appdata = mkdtempSync(join(tmpdir(), "ovelune-durable-"));
  const port = await freePort();
  let hote = startConsole({ LOCALAPPDATA: appdata });
  try {
    await startServer(hote, port);
    const token = await signIn(port);
    const accepted = await request(port, "POST", "/api/wifi/mutate", { token, body: change });
    assert.equal(accepted.status, 200);
    await pull(hote);
    await hote.call("confirmer_mutations_wifi", { opUuids: ["op-a"] });
    await hote.close();

    hote = startConsole({ LOCALAPPDATA: appdata });
    const started = await hote.call("demarrer_serveur_wifi", { port, snapshotJson: "pas du json" });
    assert.ok(JSON.parse(started.resultat).revision >= accepted.json.revision);
    assert.equal((await hote.call("maj_snapshot_wifi", { snapshotJson: JSON.stringify(snapshot) })).ok, true);
    assert.equal((await request(port, "GET", "/api/wifi/snapshot", { token })).status, 200);
    const resent = await request(port, "POST", "/api/wifi/mutate", { token, body: change });
    assert.equal(resent.json.idempotent, true);
    assert.deepEqual(await pull(hote), []);
  } finally {
    hote.child.kill("SIGKILL");
    await hote.exited;
    rmSync(appdata, { recursive: true, force: true });
  }
});

test("state folder on a full disk: changes and sign-ins are refused, nothing is kept of them, and the retry is applied once", async (t) => {
  const appdata = mkdtempSync(join(tmpdir(), "ovelune-full-"));
  try {
    execFileSync("mount", ["-t", "tmpfs", "-o", "size=64k", "tmpfs", appdata], { stdio: "ignore" });
  } catch {
    rmSync(appdata, { recursive: true, force: true });
    t.skip("monter un tmpfs n'est pas permis ici (il faut être root) : cas du disque plein non vérifié");
    return;
  }
  const port = await freePort();
  const hote = startConsole({ LOCALAPPDATA: appdata });
  const filler = join(appdata, "remplissage");
  try {
    await startServer(hote, port);
    const token = await signIn(port);
    const sessions = (await status(hote)).sessions.length;
    // Fill what is left: the write stops at the first byte that does not fit.
    assert.throws(() => writeFileSync(filler, Buffer.alloc(1 << 20, 120)), { code: "ENOSPC" });

    // Too big for the room a file already holds, the change needs space that is not there.
    const big = { ...change, record: { id: "r1", motif: "écho", notes: "n".repeat(20_000) } };
    const full = "Espace disque insuffisant sur l'appareil maître : modification non enregistrée.";
    for (let attempt = 0; attempt < 2; attempt++) {
      const refused = await request(port, "POST", "/api/wifi/mutate", { token, body: big });
      assert.deepEqual([refused.status, refused.json], [503, { ok: false, erreur: full }]);
      assert.deepEqual(await pull(hote), []);
      const seen = await request(port, "GET", "/api/wifi/snapshot", { token });
      assert.equal(seen.json.tables.consultations[0].motif, "suivi", "nothing half-applied");
      const now = await status(hote);
      assert.deepEqual([now.erreur_stockage, now.mutations_en_attente], [full, 0]);
    }
    // Sign-ins grow the state file until it needs a new block: that one is refused and leaves no session.
    let refusedSignIn;
    let accepted = 0;
    for (let i = 0; i < 40 && !refusedSignIn; i++) {
      const reply = await request(port, "POST", "/api/wifi/login", {
        body: { identifiant: "sage", pin_hash_hex: "pin", device_label: "x".repeat(80) },
      });
      if (reply.status === 200) accepted++;
      else refusedSignIn = reply;
    }
    assert.ok(refusedSignIn, "a sign-in that needs space is refused");
    assert.deepEqual([refusedSignIn.status, refusedSignIn.json], [
      503, { ok: false, erreur: "Espace disque insuffisant sur l'appareil maître : connexion non enregistrée." },
    ]);
    assert.equal((await status(hote)).sessions.length, sessions + accepted);

    // Space is back: the phone's retry is applied, not answered as already applied.
    unlinkSync(filler);
    const applied = await request(port, "POST", "/api/wifi/mutate", { token, body: big });
    assert.equal(applied.status, 200, applied.text);
    assert.equal(applied.json.idempotent, undefined);
    assert.equal(applied.json.record.version_enregistrement, 4);
    assert.deepEqual((await pull(hote)).map((m) => m.op_uuid), ["op-a"]);
    assert.equal((await status(hote)).erreur_stockage, "");
    const again = await request(port, "POST", "/api/wifi/mutate", { token, body: big });
    assert.equal(again.json.idempotent, true);
    assert.deepEqual((await pull(hote)).map((m) => m.op_uuid), ["op-a"]);
  } finally {
    hote.child.kill("SIGKILL");
    await hote.exited;
    execFileSync("umount", [appdata], { stdio: "ignore" });
    rmSync(appdata, { recursive: true, force: true });
  }
});
