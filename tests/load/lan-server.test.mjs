// The LAN server of the real executable under floods of slow clients from 127.0.0.2 upward (header
// senders, body tricklers): a device at 127.0.0.1 keeps being answered. (Its latency is measured by
// bench/lan-slow-clients, not here.)
import { test } from "node:test";
import assert from "node:assert/strict";
import {
  floodAddresses,
  floodOnThread,
  largeBodies,
  probe,
  sleep,
  slowFloodOnThread,
  startLanHost,
} from "./lib/lan-load.mjs";

const PROBES = 80;

test("every probe from another address is answered during a flood of 2 000 slow clients", async () => {
  const host = await startLanHost();
  const flood = slowFloodOnThread(host.port, { connections: 2000 });
  let stats;
  try {
    // One full turn of the flood: every slow client has connected and sent its first bytes.
    await sleep(3500);
    const unanswered = [];
    // About twelve seconds of probes: past the header deadline, while the flood reconnects.
    for (let i = 0; i < PROBES && unanswered.length < 3; i++) {
      const result = await probe(host.port);
      if (result.status !== 200) unanswered.push({ probe: i, ...result });
      await sleep(150);
    }
    stats = await flood.stop();
    assert.deepEqual(unanswered, []);
    // The server really was under siege: it turned slow clients away.
    assert.ok(stats.closedByServer > 0, JSON.stringify(stats));
  } finally {
    if (!stats) await flood.stop();
    assert.equal(await host.close(), 0);
  }
});

test("a phone is answered while 600 connections from 20 addresses trickle their bodies a byte a second", async () => {
  const host = await startLanHost();
  const flood = floodOnThread(host.port, "body", { connections: 600, sources: floodAddresses(20) });
  let stats;
  try {
    // Every trickler has connected and sent its headers, more of them than the table has places,
    // and has had the second after which the server judges how slowly it sends.
    await flood.connected;
    await sleep(1500);
    const unanswered = [];
    // About fifteen seconds of a phone's reads and writes, past the time a small body is allowed.
    for (let i = 0; i < 60 && unanswered.length < 3; i++) {
      const result =
        i % 2 === 0
          ? await probe(host.port)
          : await probe(host.port, { path: "/api/wifi/logout", body: "{}" });
      if (result.status !== 200) unanswered.push({ probe: i, ...result });
      await sleep(200);
    }
    stats = await flood.stop();
    assert.deepEqual(unanswered, []);
    // The tricklers really held the table: the server had to turn some of them out.
    assert.ok(stats.closedByServer > 0, JSON.stringify(stats));
  } finally {
    if (!stats) await flood.stop();
    assert.equal(await host.close(), 0);
  }
});

test("large bodies from many connections get answers, and the server still serves afterwards", async () => {
  const host = await startLanHost();
  try {
    const bodies = largeBodies(host.port, { connections: 64, length: 4 * 1024 * 1024 - 1 });
    try {
      await bodies.allSent;
      // Those beyond the budget were told so; the others wait for their last bytes.
      assert.ok((bodies.answers["503"] ?? 0) > 0, JSON.stringify(bodies.answers));
      assert.equal((await probe(host.port)).status, 200);
    } finally {
      bodies.release();
    }
    assert.equal((await probe(host.port)).status, 200);
  } finally {
    assert.equal(await host.close(), 0);
  }
});
