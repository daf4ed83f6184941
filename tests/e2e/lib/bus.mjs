// A private D-Bus session bus: the application's single-window rule lives on the session bus, so a
// test that starts the window itself gets its own bus and never meets a copy open elsewhere.
import { spawn } from "node:child_process";
import { createInterface } from "node:readline";

/** Starts `dbus-daemon --session`; resolves with its address and a stop function. */
export async function startSessionBus() {
  const daemon = spawn("dbus-daemon", ["--session", "--nofork", "--print-address=1"], {
    stdio: ["ignore", "pipe", "pipe"],
  });
  // Its notes (activations, file limits) would only clutter the test output.
  let log = "";
  daemon.stderr.on("data", (d) => (log += d));
  const exited = new Promise((resolve) => daemon.on("exit", resolve));
  const address = await new Promise((resolve, reject) => {
    createInterface({ input: daemon.stdout }).once("line", resolve);
    daemon.once("error", reject);
    exited.then(() => reject(new Error(`dbus-daemon s'est arrêté avant de donner son adresse : ${log}`)));
  });
  return {
    address,
    async stop() {
      if (daemon.exitCode === null) daemon.kill("SIGTERM");
      await exited;
    },
  };
}
