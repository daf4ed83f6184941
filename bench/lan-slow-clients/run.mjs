// The LAN server under hostile load, on loopback, through the real executable's console:
//  1. latency of a device at 127.0.0.1 (p50, p99) while 2 000 slow clients from 127.0.0.2-127.0.0.9
//     each send one header byte every 3 s, against the same probes without the flood;
//  2. the p99 of a phone at 127.0.0.1 (reads and writes in turn) while 600 clients from
//     127.0.0.2-127.0.0.21 send their headers at once and then a body byte a second, against no
//     flood and against the reference build; a probe left unanswered counts as infinitely slow;
//  3. resident memory of the host while 512 connections send bodies near the 4 MiB cap, and after.
// Run: node bench/lan-slow-clients/run.mjs [rounds, default 3]   (after make build)
// OVELUNE_BIN names the build to measure (default build/ovelune); OVELUNE_REF_BIN, when set, names
// a reference build (an earlier commit, say) measured in turn in the same rounds.
import { BIN } from "../../tests/e2e/lib/console.mjs";
import {
  floodAddresses,
  floodOnThread,
  largeBodies,
  probe,
  quantile,
  residentMiB,
  sleep,
  slowFloodOnThread,
  startLanHost,
} from "../../tests/load/lib/lan-load.mjs";

const ROUNDS = Number(process.argv[2] ?? 3);
const PROBES = 100;
const builds = [{ name: "ovelune", bin: BIN }];
if (process.env.OVELUNE_REF_BIN) builds.push({ name: "référence", bin: process.env.OVELUNE_REF_BIN });

/** `PROBES` probes started every `gapMs` whatever the previous ones do, as independent devices would. */
async function probes(port, gapMs) {
  const pending = [];
  for (let i = 0; i < PROBES; i++) {
    pending.push(probe(port, { giveUpMs: 40000 }));
    await sleep(gapMs);
  }
  const results = await Promise.all(pending);
  const answered = results.filter((r) => r.status === 200).map((r) => r.ms);
  return {
    p50: quantile(answered, 0.5),
    p99: quantile(answered, 0.99),
    unanswered: results.length - answered.length,
  };
}

/**
 * `PROBES` phone requests started every `gapMs`, a read and a write in turn; `p99` counts those
 * left unanswered as infinitely slow.
 */
async function phoneProbes(port, gapMs) {
  const pending = [];
  for (let i = 0; i < PROBES; i++) {
    const write = i % 2 === 1 ? { path: "/api/wifi/logout", body: "{}" } : {};
    pending.push(probe(port, { giveUpMs: 40000, ...write }));
    await sleep(gapMs);
  }
  const results = await Promise.all(pending);
  const ms = results.map((r) => (r.status === 200 ? r.ms : Infinity));
  return { p99: quantile(ms, 0.99), unanswered: ms.filter((v) => v === Infinity).length };
}

async function trickleRound(bin) {
  const host = await startLanHost(bin);
  try {
    const calm = await phoneProbes(host.port, 20);
    const flood = floodOnThread(host.port, "body", { connections: 600, sources: floodAddresses(20) });
    // Every trickler has connected, sent its headers and had the second after which the server
    // judges how slowly it sends; the probes then run past the deadline of their bodies, while
    // they are turned out and come back.
    await flood.connected;
    await sleep(1500);
    const flooded = await phoneProbes(host.port, 150);
    await flood.stop();
    return { calm, flooded };
  } finally {
    await host.close();
  }
}

async function latencyRound(bin) {
  const host = await startLanHost(bin);
  try {
    const calm = await probes(host.port, 20);
    const flood = slowFloodOnThread(host.port, { connections: 2000 });
    await sleep(3500);
    const flooded = await probes(host.port, 100);
    await flood.stop();
    return { calm, flooded };
  } finally {
    await host.close();
  }
}

async function memoryRound(bin) {
  const host = await startLanHost(bin);
  try {
    const idle = residentMiB(host.pid);
    // Sixteen addresses, so that the per-address limit is not what keeps the bodies out.
    const bodies = largeBodies(host.port, { connections: 512, sources: floodAddresses(16) });
    await bodies.allSent;
    await sleep(500);
    const peak = residentMiB(host.pid, { peak: true });
    bodies.release();
    await sleep(3000);
    return { idle, peak, after: residentMiB(host.pid), answers: bodies.answers };
  } finally {
    await host.close();
  }
}

const ratios = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return `${sorted[0].toFixed(1)} / ${quantile(sorted, 0.5).toFixed(1)} / ${sorted.at(-1).toFixed(1)}`;
};
const ms = (v) => (v === undefined ? "—" : v === Infinity ? "∞" : v.toFixed(1));
const spread = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return `${ms(sorted[0])} / ${ms(quantile(sorted, 0.5))} / ${ms(sorted.at(-1))}`;
};

const latency = Object.fromEntries(builds.map((b) => [b.name, []]));
const trickle = Object.fromEntries(builds.map((b) => [b.name, []]));
for (let round = 1; round <= ROUNDS; round++) {
  // Each build goes first in every other round.
  for (const build of round % 2 === 1 ? builds : [...builds].reverse()) {
    const r = await latencyRound(build.bin);
    latency[build.name].push(r);
    console.error(
      `tour ${round} ${build.name} : p50 ${ms(r.calm.p50)} → ${ms(r.flooded.p50)} ms, ` +
        `p99 ${ms(r.calm.p99)} → ${ms(r.flooded.p99)} ms, sans réponse ${r.flooded.unanswered}`,
    );
    const t = await trickleRound(build.bin);
    trickle[build.name].push(t);
    console.error(
      `tour ${round} ${build.name}, corps au goutte-à-goutte : p99 ${ms(t.calm.p99)} → ${ms(t.flooded.p99)} ms, ` +
        `sans réponse ${t.flooded.unanswered}`,
    );
  }
}

console.log(`\nSonde depuis 127.0.0.1 pendant 2 000 clients lents (127.0.0.2-9), ${ROUNDS} tours de ${PROBES} sondes`);
console.log(
  `${"".padEnd(11)}${"p50 calme".padStart(11)}${"p50 flot".padStart(11)}${"p99 calme".padStart(11)}` +
    `${"p99 flot".padStart(11)}   ${"p50 flot/calme min/méd/max".padEnd(28)}${"p99 flot/calme min/méd/max".padEnd(28)}sans réponse`,
);
for (const build of builds) {
  const rs = latency[build.name];
  const median = (pick) => quantile(rs.map(pick).filter((v) => v !== undefined), 0.5);
  const ratio = (pick) => rs.filter((r) => pick(r.flooded) !== undefined).map((r) => pick(r.flooded) / pick(r.calm));
  const p50 = ratio((x) => x.p50);
  const p99 = ratio((x) => x.p99);
  console.log(
    `${build.name.padEnd(11)}${ms(median((r) => r.calm.p50)).padStart(11)}${ms(median((r) => r.flooded.p50)).padStart(11)}` +
      `${ms(median((r) => r.calm.p99)).padStart(11)}${ms(median((r) => r.flooded.p99)).padStart(11)}   ` +
      `${(p50.length ? ratios(p50) : "—").padEnd(28)}${(p99.length ? ratios(p99) : "—").padEnd(28)}` +
      `${rs.reduce((n, r) => n + r.flooded.unanswered, 0)}`,
  );
}

console.log(
  `\np99 d'un téléphone depuis 127.0.0.1 (lectures et écritures) pendant 600 corps envoyés un octet par seconde ` +
    `(127.0.0.2-21), ${ROUNDS} tours de ${PROBES} sondes ; min / méd / max, ∞ : une sonde sans réponse en 40 s`,
);
console.log(
  `${"".padEnd(11)}${"p99 calme ms".padEnd(26)}${"p99 flot ms".padEnd(26)}${"p99 flot/calme".padEnd(26)}` +
    `${builds.length > 1 ? "p99 flot ovelune/référence".padEnd(30) : ""}sans réponse`,
);
// Ratios of the rounds where the reference answered enough for a p99; "réf. ∞" counts the others.
const versus = (rs, against) => {
  const ratios = rs
    .map((r, i) => [r.flooded.p99, against[i].flooded.p99])
    .filter(([, ref]) => Number.isFinite(ref))
    .map(([own, ref]) => own / ref);
  const without = rs.length - ratios.length;
  const shown = ratios.length ? spread(ratios) : "—";
  return without ? `${shown} (réf. ∞ ×${without})` : shown;
};
for (const build of builds) {
  const rs = trickle[build.name];
  const against = builds.length > 1 && build.name === "ovelune" ? trickle["référence"] : null;
  console.log(
    `${build.name.padEnd(11)}${spread(rs.map((r) => r.calm.p99)).padEnd(26)}` +
      `${spread(rs.map((r) => r.flooded.p99)).padEnd(26)}` +
      `${spread(rs.map((r) => r.flooded.p99 / r.calm.p99)).padEnd(26)}` +
      `${builds.length > 1 ? (against ? versus(rs, against) : "").padEnd(30) : ""}` +
      `${rs.reduce((n, r) => n + r.flooded.unanswered, 0)} / ${rs.length * PROBES}`,
  );
}

console.log("\nMémoire résidente de l'hôte, 512 connexions envoyant des corps de 4 MiB − 1 octet (16 adresses)");
console.log(`${"".padEnd(11)}${"repos Mo".padStart(10)}${"pic Mo".padStart(10)}${"après Mo".padStart(10)}  pic/repos  après/repos  réponses`);
for (const build of builds) {
  const m = await memoryRound(build.bin);
  console.log(
    `${build.name.padEnd(11)}${m.idle.toFixed(0).padStart(10)}${m.peak.toFixed(0).padStart(10)}${m.after.toFixed(0).padStart(10)}` +
      `  ${(m.peak / m.idle).toFixed(1).padStart(9)}  ${(m.after / m.idle).toFixed(1).padStart(11)}  ${JSON.stringify(m.answers)}`,
  );
}
