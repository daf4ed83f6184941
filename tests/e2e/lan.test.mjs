// The LAN server through the real executable: started from its console, spoken to over loopback HTTP.
import { test } from "node:test";
import assert from "node:assert/strict";
import net from "node:net";
import { mkdtempSync, statSync, readFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { startConsole, WINDOWS } from "./lib/console.mjs";
import { freePort, request } from "./lib/net.mjs";

const snapshot = {
  app_nom: "MAVEKO Ovelune Pro",
  app_version: "1.0.1",
  identifiant_paquet: "com.maveko.ovelune",
  structure: { nomOrganisme: "Maternité du Lac" },
  comptes: [
    { id: "c-owner", identifiant: "proprio", nom_complet: "Awa Proprio", role: "proprietaire", actif: true, sel_hex: "00", pin_hash_hex: "owner-pin" },
    {
      id: "c-sage", identifiant: "Sage", nom_complet: "Fatou Sage", role: "gestionnaire", actif: true,
      sel_hex: "a1b2", pin_hash_hex: "pin-initial", mot_de_passe_hash_hex: "", premier_acces: true,
    },
  ],
  invitations: [{ code: "482913", collaborateur_id: "c-sage", identifiant: "sage", expire_le_ms: Date.now() + 900000, statut: "active" }],
  tables: {
    consultations: [{ id: "r1", version_enregistrement: 5, cree_le: "2024-01-01T00:00:00.000Z", motif: "suivi" }],
  },
  tombstones: [],
};

async function startServer(hote, port, snap = snapshot) {
  const answer = await hote.call("demarrer_serveur_wifi", { port, snapshotJson: JSON.stringify(snap) });
  assert.equal(answer.ok, true, answer.erreur);
  return JSON.parse(answer.resultat);
}

async function signIn(port, body) {
  const reply = await request(port, "POST", "/api/wifi/login", { body: { identifiant: "sage", ...body } });
  assert.equal(reply.status, 200, reply.text);
  return reply.json.token;
}

test("collaboration flow from join to restart with the state file", async () => {
  const appdata = mkdtempSync(join(tmpdir(), "ovelune-lan-"));
  const port = await freePort();
  let hote = startConsole({ LOCALAPPDATA: appdata });
  try {
    const before = JSON.parse((await hote.call("etat_serveur_wifi")).resultat);
    assert.deepEqual(before, {
      actif: false, ip: "127.0.0.1", port: 47820, url_base: "", sessions: [], revision: 1, erreur_stockage: "", mutations_en_attente: 0,
    });

    const status = await startServer(hote, port);
    assert.equal(status.actif, true);
    assert.equal(status.port, port);
    assert.equal(status.url_base, `http://${status.ip}:${port}`);

    const page = await request(port, "GET", "/rejoindre-equipe?invite=482913");
    assert.equal(page.status, 200);
    assert.equal(page.headers["content-type"], "text/html; charset=utf-8");
    assert.match(page.text, /<meta name="maveko-wifi-host" content="1" \/><\/head>/);
    assert.equal(page.headers["cache-control"], "no-store");
    assert.equal(page.headers.connection, "close");

    const info = await request(port, "GET", "/api/wifi/info");
    assert.deepEqual(info.json, {
      mode_principal: true, app_nom: "MAVEKO Ovelune Pro", app_version: "1.0.1", structure_nom: "Maternité du Lac", revision: 2,
    });

    // Join, salt, then the first sign-in with the new hashes computed on the phone.
    const joined = await request(port, "POST", "/api/wifi/rejoindre", { body: { code: " 482913 ", device_label: "Téléphone" } });
    assert.deepEqual(joined.json, {
      ok: true, identifiant: "Sage", nom_complet: "Fatou Sage", role: "gestionnaire", premier_acces: true, a_mot_de_passe: false, sel_hex: "a1b2",
    });
    const salt = await request(port, "GET", "/api/wifi/salt?identifiant=%20SAGE+");
    assert.deepEqual(salt.json, { ok: true, sel_hex: "a1b2", a_mot_de_passe: false, premier_acces: true });

    const refused = await request(port, "POST", "/api/wifi/login", { body: { identifiant: "sage", pin_hash_hex: "pin-initial" } });
    assert.equal(refused.status, 400);
    const wrong = await request(port, "POST", "/api/wifi/login", { body: { identifiant: "sage", pin_hash_hex: "faux" } });
    assert.deepEqual([wrong.status, wrong.json], [401, { ok: false, erreur: "Code PIN incorrect." }]);

    const login = await request(port, "POST", "/api/wifi/login", {
      body: {
        identifiant: " Sage ", pin_hash_hex: "pin-initial", code_invite: "482913", device_label: "Téléphone de Fatou",
        nouveau_sel_hex: "c3d4", nouveau_pin_hash_hex: "pin-neuf", nouveau_mdp_hash_hex: "mdp-neuf",
      },
    });
    assert.equal(login.status, 200, login.text);
    const token = login.json.token;
    assert.match(token, /^[0-9a-f]{64}$/);
    assert.equal(login.json.compte.premier_acces, false);
    assert.equal(login.json.compte.pin_hash_hex, undefined);

    const snap = await request(port, "GET", "/api/wifi/snapshot", { token });
    assert.equal(snap.status, 200);
    assert.deepEqual(snap.json.tables.consultations.map((r) => r.id), ["r1"]);
    assert.equal(snap.json.compte.identifiant, "Sage");
    assert.equal(snap.json.structure.nomOrganisme, "Maternité du Lac");

    // Upserts: new record, conflict, forced, idempotent resend; then a delete.
    const mutate = (body) => request(port, "POST", "/api/wifi/mutate", { body, token });
    const created = await mutate({ type: "upsert", table: "consultations", op_uuid: "op-1", record: { id: "r2", motif: "écho" } });
    assert.equal(created.status, 200);
    assert.equal(created.json.record.version_enregistrement, 1);
    const conflict = await mutate({ type: "upsert", table: "consultations", op_uuid: "op-2", base_version: 3, record: { id: "r1", motif: "x" } });
    assert.equal(conflict.status, 409);
    assert.equal(conflict.json.conflit, true);
    assert.equal(conflict.json.erreur, "Conflit de version : cette fiche a été modifiée ailleurs.");
    assert.equal(conflict.json.current.version_enregistrement, 5);
    const forced = await mutate({ type: "upsert", table: "consultations", op_uuid: "op-3", base_version: 3, force: true, record: { id: "r1", motif: "x" } });
    assert.equal(forced.json.record.version_enregistrement, 6);
    assert.equal(forced.json.record.cree_le, "2024-01-01T00:00:00.000Z");
    const resent = await mutate({ type: "upsert", table: "consultations", op_uuid: "op-3", record: { id: "r1", motif: "y" } });
    assert.deepEqual(resent.json, { ok: true, idempotent: true, revision: forced.json.revision });
    const deleted = await mutate({ type: "delete", table: "consultations", op_uuid: "op-4", id: "r2" });
    assert.equal(deleted.status, 200);
    const after = await request(port, "GET", "/api/wifi/snapshot", { token });
    assert.deepEqual(after.json.tables.consultations.map((r) => [r.id, r.motif]), [["r1", "x"]]);
    assert.deepEqual(after.json.tombstones.map((t) => [t.table, t.id, t.deleted_by]), [["consultations", "r2", "Sage"]]);

    // The principal device pulls the queue and the changed account and invitation.
    const pulled = JSON.parse((await hote.call("tirer_mutations_wifi")).resultat);
    assert.deepEqual(pulled.mutations.map((m) => [m.op_uuid, m.type, m.utilisateur]), [
      ["op-1", "upsert", "Sage"], ["op-3", "upsert", "Sage"], ["op-4", "delete", "Sage"],
    ]);
    const sage = pulled.comptes_maj.find((c) => c.id === "c-sage");
    assert.deepEqual([sage.sel_hex, sage.pin_hash_hex, sage.mot_de_passe_hash_hex, sage.premier_acces], ["c3d4", "pin-neuf", "mdp-neuf", false]);
    assert.equal(pulled.invitations_maj[0].statut, "consommee");
    assert.equal(pulled.sessions.length, 1);
    // The changes come again until the principal device confirms it stored them.
    const second = JSON.parse((await hote.call("tirer_mutations_wifi")).resultat);
    assert.deepEqual([second.mutations, second.comptes_maj, second.invitations_maj], [pulled.mutations, null, null]);
    const confirmed = await hote.call("confirmer_mutations_wifi", { opUuids: ["op-1", "op-3", "op-4"] });
    assert.deepEqual(JSON.parse(confirmed.resultat), { ok: true, restantes: 0 });
    assert.deepEqual(JSON.parse((await hote.call("tirer_mutations_wifi")).resultat).mutations, []);

    // Logout, then revocation by the owner.
    assert.deepEqual((await request(port, "POST", "/api/wifi/logout", { token })).json, { ok: true });
    const gone = await request(port, "GET", "/api/wifi/snapshot", { token });
    assert.deepEqual([gone.status, gone.json.erreur], [401, "Session révoquée par le Propriétaire."]);
    const token2 = await signIn(port, { pin_hash_hex: "pin-neuf", mot_de_passe_hash_hex: "mdp-neuf" });
    assert.deepEqual(await hote.call("revoquer_session_wifi", { token: token2 }), { ok: true, resultat: null });
    assert.equal((await request(port, "GET", "/api/wifi/snapshot", { token: token2 })).status, 401);

    // A session that must survive a restart, through the state file.
    const token3 = await signIn(port, { pin_hash_hex: "pin-neuf", mot_de_passe_hash_hex: "mdp-neuf" });
    const revision = JSON.parse((await hote.call("etat_serveur_wifi")).resultat).revision;
    const file = join(appdata, "MAVEKO", "com.maveko.ovelune", "wifi_state.json");
    // Windows keeps the file private through the profile's access list, not through modes.
    if (!WINDOWS) assert.equal(statSync(file).mode & 0o777, 0o600);
    assert.deepEqual(JSON.parse(readFileSync(file, "utf8")).applied_op_uuids, ["op-1", "op-3", "op-4"]);
    assert.equal(await hote.close(), 0);

    hote = startConsole({ LOCALAPPDATA: appdata });
    const pushed = structuredClone(snapshot);
    pushed.comptes[1] = { ...pushed.comptes[1], ...{ sel_hex: "c3d4", pin_hash_hex: "pin-neuf", mot_de_passe_hash_hex: "mdp-neuf", premier_acces: false } };
    const restarted = await startServer(hote, port, pushed);
    assert.ok(restarted.revision >= revision, `${restarted.revision} >= ${revision}`);
    assert.equal(restarted.sessions.length, 1);
    assert.equal((await request(port, "GET", "/api/wifi/snapshot", { token: token3 })).status, 200);
    assert.equal((await request(port, "GET", "/api/wifi/snapshot", { token })).status, 401);
    const again = await request(port, "POST", "/api/wifi/mutate", {
      token: token3, body: { type: "upsert", table: "consultations", op_uuid: "op-3", record: { id: "r1" } },
    });
    assert.equal(again.json.idempotent, true);

    // Stop: new connections are refused, the status keeps the last address.
    assert.deepEqual(await hote.call("arreter_serveur_wifi"), { ok: true, resultat: null });
    await new Promise((r) => setTimeout(r, 100));
    await assert.rejects(request(port, "GET", "/api/wifi/info"), { code: "ECONNREFUSED" });
    const stopped = JSON.parse((await hote.call("etat_serveur_wifi")).resultat);
    assert.deepEqual([stopped.actif, stopped.port, stopped.url_base], [false, port, ""]);
  } finally {
    assert.equal(await hote.close(), 0);
  }
});

test("the console exits promptly with the server running and a client connected", async () => {
  const port = await freePort();
  const hote = startConsole({ LOCALAPPDATA: mkdtempSync(join(tmpdir(), "ovelune-lan-")) });
  await startServer(hote, port, {});
  const idle = net.connect(port, "127.0.0.1");
  idle.on("error", () => {}); // the ending process may reset it
  await new Promise((r) => idle.once("connect", r));
  const closed = new Promise((r) => idle.once("close", r));
  assert.equal(await hote.close(), 0);
  await closed;
});

test("start refuses a port out of range and a snapshot that is not JSON still starts", async () => {
  const port = await freePort();
  const hote = startConsole({ LOCALAPPDATA: mkdtempSync(join(tmpdir(), "ovelune-lan-")) });
  try {
    const bad = await hote.call("demarrer_serveur_wifi", { port: 65536, snapshotJson: "{}" });
    assert.equal(bad.ok, false);
    const answer = await hote.call("demarrer_serveur_wifi", { port, snapshotJson: "pas du json" });
    assert.equal(answer.ok, true);
    assert.equal(JSON.parse(answer.resultat).revision, 1);
    const pushed = await hote.call("maj_snapshot_wifi", { snapshotJson: "{" });
    assert.equal(pushed.ok, false);
    assert.match(pushed.erreur, /^Snapshot JSON invalide : ./);
    const script = await request(port, "GET", "/assets/../x.js");
    assert.deepEqual([script.status, script.text], [404, "Not Found"]);
    const put = await request(port, "PUT", "/api/wifi/mutate");
    assert.deepEqual([put.status, put.text], [405, "Method Not Allowed"]);
    const options = await request(port, "OPTIONS", "/api/wifi/login");
    assert.deepEqual([options.status, options.text], [204, ""]);
  } finally {
    assert.equal(await hote.close(), 0);
  }
});
