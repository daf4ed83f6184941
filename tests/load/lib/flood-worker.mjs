// Runs a flood of slow clients (headers or bodies) on its own thread, so that the flood's thousands
// of sockets and timers do not delay the probes of the main thread (whose latency is measured).
import { parentPort, workerData } from "node:worker_threads";
import { bodyTrickle, slowFlood } from "./lan-load.mjs";

const start = workerData.kind === "body" ? bodyTrickle : slowFlood;
const flood = start(workerData.port, workerData.options);
flood.connected.then(() => parentPort.postMessage({ connected: true }));
parentPort.on("message", () => {
  flood.stop();
  parentPort.postMessage({ stats: flood.stats });
  parentPort.close();
});
