// Load against the LAN server of the real executable, on loopback: a host started from its console,
// a flood of slow header senders from other loopback addresses, probes, and large bodies.
import net from "node:net";
import { Worker } from "node:worker_threads";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { startConsole } from "../../e2e/lib/console.mjs";
import { freePort } from "../../e2e/lib/net.mjs";

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

/** Loopback addresses other than 127.0.0.1, as many as asked, from 127.0.0.2 upward. */
export function floodAddresses(count = 8) {
  return Array.from({ length: count }, (_, i) => `127.0.0.${2 + i}`);
}

/** Starts `bin --console` and its LAN server; `close` stops both and removes the state folder. */
export async function startLanHost(bin) {
  const appdata = mkdtempSync(join(tmpdir(), "ovelune-charge-"));
  const host = startConsole({ LOCALAPPDATA: appdata }, bin);
  const snapshot = JSON.stringify({ structure: { nomOrganisme: "Charge" }, tables: { consultations: [] } });
  const answer = await host.call("demarrer_serveur_wifi", { port: await freePort(), snapshotJson: snapshot });
  if (!answer.ok) throw new Error(answer.erreur);
  return {
    port: JSON.parse(answer.resultat).port,
    pid: host.pid,
    async close() {
      await host.call("arreter_serveur_wifi", {});
      const code = await host.close();
      rmSync(appdata, { recursive: true, force: true });
      return code;
    },
  };
}

/** Resident memory of a process in MiB (Linux): now, or its peak so far. */
export function residentMiB(pid, { peak = false } = {}) {
  const field = peak ? "VmHWM" : "VmRSS";
  const line = readFileSync(`/proc/${pid}/status`, "utf8").match(new RegExp(`^${field}:\\s+(\\d+) kB$`, "m"));
  return line ? Number(line[1]) / 1024 : NaN;
}

/** Resolves `connected` once each of `count` clients has marked its first connection. */
function firstConnections(count) {
  let left = count;
  let resolve;
  const connected = new Promise((r) => (resolve = r));
  if (left === 0) resolve();
  return {
    connected,
    mark(slot) {
      if (slot.connectedOnce) return;
      slot.connectedOnce = true;
      if (--left === 0) resolve();
    },
  };
}

/**
 * `connections` slow clients spread over `sources`. Each opens a socket that sends `first` once
 * connected, then `next(slot)` every `intervalMs`; a socket that the server closed is opened again
 * at the client's next turn. `onData(slot, text)` hears what the server sends.
 */
function slowClients(port, { connections, sources, intervalMs, first, next, onData = () => {} }, stats) {
  const slots = [];
  const firsts = firstConnections(connections);
  let stopped = false;
  const open = (slot) => {
    const socket = net.connect({ host: "127.0.0.1", port, localAddress: slot.source });
    slot.socket = socket;
    slot.sent = 0;
    slot.received = "";
    stats.opened += 1;
    socket.on("connect", () => {
      socket.write(first);
      firsts.mark(slot);
    });
    socket.on("error", () => {});
    socket.on("data", (data) => onData(slot, data.toString("latin1")));
    socket.on("close", () => {
      if (slot.socket === socket) slot.socket = null;
      if (!stopped) stats.closedByServer += 1;
    });
  };
  const tick = (slot) => {
    if (stopped) return;
    if (!slot.socket) return open(slot);
    slot.sent += 1;
    if (slot.socket.readyState === "open") slot.socket.write(next(slot));
  };
  for (let i = 0; i < connections; i++) {
    const slot = { source: sources[i % sources.length], socket: null, sent: 0, received: "", timer: null };
    slots.push(slot);
    open(slot);
    // Turns spread over the interval, as independent clients would be.
    slot.timer = setTimeout(() => {
      tick(slot);
      slot.timer = setInterval(() => tick(slot), intervalMs);
    }, Math.floor((i * intervalMs) / connections));
  }
  return {
    stats,
    /** Every client has connected once and sent its first bytes. */
    connected: firsts.connected,
    stop() {
      stopped = true;
      for (const slot of slots) {
        clearTimeout(slot.timer);
        clearInterval(slot.timer);
        slot.socket?.destroy();
      }
    },
  };
}

/**
 * `connections` sockets spread over `sources`, each sending one byte of a header block that never
 * ends every `intervalMs`; a socket that the server closed is opened again at its next turn.
 */
export function slowFlood(port, { connections = 2000, sources = floodAddresses(), intervalMs = 3000 } = {}) {
  const header = "GET / HTTP/1.1\r\nX-Lent: ";
  return slowClients(
    port,
    {
      connections,
      sources,
      intervalMs,
      first: header[0],
      next: (slot) => (slot.sent < header.length ? header[slot.sent] : "a"),
    },
    { opened: 0, closedByServer: 0 },
  );
}

/**
 * `connections` sockets spread over `sources`, each sending the headers of a POST announcing
 * `length` body bytes at once, then one body byte every `intervalMs`; a socket that the server
 * closed is opened again at its next turn. `answers` counts the statuses they were sent.
 */
export function bodyTrickle(
  port,
  { connections = 600, sources = floodAddresses(20), intervalMs = 1000, length = 65536 } = {},
) {
  const stats = { opened: 0, closedByServer: 0, answers: {} };
  return slowClients(
    port,
    {
      connections,
      sources,
      intervalMs,
      first: `POST /api/wifi/login HTTP/1.1\r\nHost: hote\r\ncontent-length: ${length}\r\n\r\n{`,
      next: () => " ",
      onData(slot, text) {
        if (slot.received.length >= 12) return;
        slot.received += text;
        const match = /^HTTP\/1\.1 (\d{3}) /.exec(slot.received);
        if (match) stats.answers[match[1]] = (stats.answers[match[1]] ?? 0) + 1;
      },
    },
    stats,
  );
}

/**
 * A flood on a thread of its own, `slowFlood` (kind "headers") or `bodyTrickle` (kind "body");
 * `connected` resolves once every client has connected, `stop` with its counts.
 */
export function floodOnThread(port, kind, options = {}) {
  const worker = new Worker(new URL("./flood-worker.mjs", import.meta.url), { workerData: { port, kind, options } });
  const connected = new Promise((resolve) => {
    worker.on("message", (message) => {
      if (message.connected) resolve();
    });
  });
  return {
    connected,
    stop() {
      return new Promise((resolve, reject) => {
        worker.on("message", (message) => {
          if (message.stats) worker.terminate().then(() => resolve(message.stats));
        });
        worker.once("error", reject);
        worker.postMessage("stop");
      });
    },
  };
}

/** The slow header flood on a thread of its own; `stop` resolves with its counts. */
export function slowFloodOnThread(port, options = {}) {
  return floodOnThread(port, "headers", options);
}

/**
 * One GET from `source` (a POST when a `body` is given), read to the end. Resolves with the status
 * (0 when the connection ended without an answer or gave nothing within `giveUpMs`) and the time
 * to the end of the answer.
 */
export function probe(port, { source = "127.0.0.1", path = "/api/wifi/info", body, giveUpMs = 10000 } = {}) {
  const request =
    body === undefined
      ? `GET ${path} HTTP/1.1\r\nHost: hote\r\n\r\n`
      : `POST ${path} HTTP/1.1\r\nHost: hote\r\ncontent-length: ${Buffer.byteLength(body)}\r\n\r\n${body}`;
  return new Promise((resolve) => {
    const started = process.hrtime.bigint();
    const chunks = [];
    const socket = net.connect({ host: "127.0.0.1", port, localAddress: source });
    let done = false;
    const finish = () => {
      if (done) return;
      done = true;
      clearTimeout(timer);
      socket.destroy();
      const text = Buffer.concat(chunks).toString("latin1");
      const match = /^HTTP\/1\.1 (\d{3}) /.exec(text);
      resolve({ status: match ? Number(match[1]) : 0, ms: Number(process.hrtime.bigint() - started) / 1e6 });
    };
    const timer = setTimeout(finish, giveUpMs);
    socket.on("connect", () => socket.write(request));
    socket.on("data", (chunk) => chunks.push(chunk));
    socket.on("end", finish);
    socket.on("close", finish);
    socket.on("error", finish);
  });
}

/**
 * `connections` POSTs from `sources`, each announcing `length` bytes and sending all but the last
 * `held` of them, then waiting until `release` is called. Resolves once every body has been sent
 * or answered; `answers` counts the statuses received.
 */
export function largeBodies(port, { connections = 512, length = 4 * 1024 * 1024 - 1, held = 64, sources = floodAddresses() } = {}) {
  const answers = {};
  const sockets = [];
  const chunk = Buffer.alloc(256 * 1024, 0x20);
  const sent = [];
  for (let i = 0; i < connections; i++) {
    const socket = net.connect({ host: "127.0.0.1", port, localAddress: sources[i % sources.length] });
    sockets.push(socket);
    let head = "";
    sent.push(
      new Promise((resolve) => {
        socket.on("error", resolve);
        socket.on("close", resolve);
        socket.on("data", (data) => {
          head += data.toString("latin1");
          const match = /^HTTP\/1\.1 (\d{3}) /.exec(head);
          if (match && !socket.counted) {
            socket.counted = true;
            answers[match[1]] = (answers[match[1]] ?? 0) + 1;
            resolve();
          }
        });
        socket.on("connect", async () => {
          socket.write(`POST /api/wifi/login HTTP/1.1\r\ncontent-length: ${length}\r\n\r\n{}`);
          let left = length - 2 - held;
          while (left > 0 && !socket.destroyed && !socket.counted) {
            const part = left >= chunk.length ? chunk : chunk.subarray(0, left);
            left -= part.length;
            if (!socket.write(part) && !socket.destroyed) await new Promise((r) => socket.once("drain", r).once("close", r));
          }
          resolve();
        });
      }),
    );
  }
  return {
    answers,
    allSent: Promise.all(sent),
    release() {
      for (const socket of sockets) socket.destroy();
    },
  };
}

/** The value at fraction `q` of the sorted list (nearest rank). */
export function quantile(values, q) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.max(0, Math.ceil(q * sorted.length) - 1))];
}
