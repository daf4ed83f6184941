// The real host under hostile input over loopback: bodies nested far too deep, and the console host
// killed with SIGKILL while it writes its state file.
import { test } from "node:test";
import assert from "node:assert/strict";
import { mkdtempSync, readdirSync, readFileSync, existsSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { startConsole, WINDOWS } from "./lib/console.mjs";
import { freePort, request } from "./lib/net.mjs";

const snapshot = {
  app_nom: "MAVEKO Ovelune Pro",
  identifiant_paquet: "com.maveko.ovelune",
  comptes: [
    { id: "c-sage", identifiant: "sage", nom_complet: "Fatou Sage", role: "gestionnaire", actif: true, sel_hex: "a1", pin_hash_hex: "pin" },
  ],
  invitations: [{ code: "482913", collaborateur_id: "c-sage", identifiant: "sage", expire_le_ms: 0, statut: "active" }],
  tables: { consultations: [{ id: "r1", version_enregistrement: 1 }] },
  tombstones: [],
};

const deep = (n) => "[".repeat(n) + "]".repeat(n);

async function startServer(hote, port) {
  const answer = await hote.call("demarrer_serveur_wifi", { port, snapshotJson: JSON.stringify(snapshot) });
  assert.equal(answer.ok, true, answer.erreur);
  return JSON.parse(answer.resultat);
}

test("bodies nested far too deep are refused like bodies that are not JSON, and the host lives on", async () => {
  const port = await freePort();
  const hote = startConsole({ LOCALAPPDATA: mkdtempSync(join(tmpdir(), "ovelune-hostile-")) });
  try {
    await startServer(hote, port);
    const cases = [
      { path: "/api/wifi/login", body: deep(100_000), status: 401, erreur: "Identifiant introuvable sur l'appareil maître." },
      {
        path: "/api/wifi/login",
        body: `{"identifiant":"sage","pin_hash_hex":"pin","x":${deep(100_000)}}`,
        status: 401,
        erreur: "Identifiant introuvable sur l'appareil maître.",
      },
      { path: "/api/wifi/rejoindre", body: `{"code":"482913","x":${deep(100_000)}}`, status: 404, erreur: "Code d'invitation introuvable sur l'appareil maître." },
    ];
    for (const c of cases) {
      const reply = await request(port, "POST", c.path, { body: c.body });
      assert.deepEqual([reply.status, reply.json], [c.status, { ok: false, erreur: c.erreur }], c.path);
    }
    const login = await request(port, "POST", "/api/wifi/login", { body: { identifiant: "sage", pin_hash_hex: "pin" } });
    assert.equal(login.status, 200, login.text);
    const token = login.json.token;
    const mutate = await request(port, "POST", "/api/wifi/mutate", {
      token,
      body: `{"type":"upsert","table":"consultations","op_uuid":"u1","record":{"id":"r1","n":${deep(60_000)}}}`,
    });
    assert.deepEqual([mutate.status, mutate.json], [400, { ok: false, erreur: "Paramètres de mutation incomplets (table/op_uuid)." }]);

    const before = JSON.parse((await hote.call("etat_serveur_wifi")).resultat).revision;
    const pushed = await hote.call("maj_snapshot_wifi", { snapshotJson: `{"tables":{"t":[{"id":"x","n":${deep(10_000)}}]}}` });
    assert.deepEqual(pushed, { ok: false, erreur: "Snapshot JSON invalide : imbrication trop profonde (plus de 64 niveaux)" });
    const line = await hote.sendRaw(`{"commande":"etat_serveur_wifi","arguments":${deep(100_000)}}`);
    assert.equal(line.ok, false);

    // Still serving, nothing changed by the refused requests.
    const after = JSON.parse((await hote.call("etat_serveur_wifi")).resultat);
    assert.equal(after.revision, before);
    const snap = await request(port, "GET", "/api/wifi/snapshot", { token });
    assert.equal(snap.status, 200);
    assert.deepEqual(snap.json.tables.consultations, [{ id: "r1", version_enregistrement: 1 }]);
  } finally {
    assert.equal(await hote.close(), 0);
  }
});

// Under Wine the signal ends the launcher, not the Windows process behind it.
test("killed while writing, the host keeps a readable state file whose revision never falls back", { skip: WINDOWS && "SIGKILL reaches only Wine's launcher" }, async () => {
  const appdata = mkdtempSync(join(tmpdir(), "ovelune-hostile-"));
  const folder = join(appdata, "MAVEKO", "com.maveko.ovelune");
  const file = join(folder, "wifi_state.json");
  const kept = ["wifi_state.json", "wifi_pending.jsonl"];
  const leftovers = () => (existsSync(folder) ? readdirSync(folder).filter((n) => !kept.includes(n)) : []);
  let lastRevision = 0;
  const answered = new Set(); // every change answered 200 before a kill
  for (let round = 0; round < 20; round++) {
    const port = await freePort();
    const hote = startConsole({ LOCALAPPDATA: appdata });
    const status = await startServer(hote, port);
    // At start the previous run's temporary files are gone, and the revision is at least the file's.
    assert.deepEqual(leftovers(), [], `round ${round}`);
    assert.ok(status.revision >= lastRevision, `round ${round}: ${status.revision} < ${lastRevision}`);
    // Every change answered 200 before the kills comes back, once.
    const pulled = JSON.parse((await hote.call("tirer_mutations_wifi")).resultat).mutations.map((m) => m.op_uuid);
    assert.equal(new Set(pulled).size, pulled.length, `round ${round}: a change came twice`);
    for (const op of answered) assert.ok(pulled.includes(op), `round ${round}: ${op} answered 200 and lost`);

    const login = await request(port, "POST", "/api/wifi/login", { body: { identifiant: "sage", pin_hash_hex: "pin" } });
    const token = login.json.token;
    // Many writes in flight, then SIGKILL at a moment that varies from round to round.
    const inflight = [];
    for (let i = 0; i < 30; i++) {
      const body = { type: "upsert", table: "consultations", op_uuid: `r${round}-${i}`, record: { id: `n${i}` } };
      inflight.push(
        request(port, "POST", "/api/wifi/mutate", { token, body })
          .then((reply) => reply.status === 200 && answered.add(body.op_uuid))
          .catch(() => undefined),
      );
    }
    await new Promise((r) => setTimeout(r, 5 + ((round * 7) % 40)));
    hote.child.kill("SIGKILL");
    await hote.exited;
    await Promise.all(inflight);

    const state = JSON.parse(readFileSync(file, "utf8"));
    assert.ok(Number.isInteger(state.revision) && state.revision >= lastRevision, `round ${round}`);
    assert.ok(Array.isArray(state.sessions) && Array.isArray(state.applied_op_uuids));
    lastRevision = state.revision;
  }
  // One last start tidies up after the last kill.
  const hote = startConsole({ LOCALAPPDATA: appdata });
  const status = await startServer(hote, await freePort());
  assert.deepEqual(leftovers(), []);
  assert.ok(status.revision >= lastRevision);
  assert.equal(await hote.close(), 0);
});
