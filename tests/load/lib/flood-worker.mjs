// Runs a slow-client flood on its own thread, so that the flood's thousands of sockets and timers do
// not delay the probes of the main thread (whose latency is what gets measured).
import { parentPort, workerData } from "node:worker_threads";
import { slowFlood } from "./lan-load.mjs";

const flood = slowFlood(workerData.port, workerData.options);
parentPort.on("message", () => {
  flood.stop();
  parentPort.postMessage(flood.stats);
  parentPort.close();
});
