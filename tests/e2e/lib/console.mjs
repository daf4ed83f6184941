// Drives `ovelune --console` as a separate process: one JSON request per line, one answer per line.
import { spawn } from "node:child_process";
import { createInterface } from "node:readline";

export const BIN = process.env.OVELUNE_BIN ?? new URL("../../../build/ovelune", import.meta.url).pathname;

/** The binary under test is the Windows host under Wine (OVELUNE_BIN is then tools/wine-ovelune.sh). */
export const WINDOWS = process.env.OVELUNE_WINDOWS === "1";

/** A path of this machine as the host names it: under Wine the root is drive Z: with back slashes. */
export function hostPath(path) {
  return WINDOWS ? "Z:" + path.replaceAll("/", "\\") : path;
}

/** What the default application receives for a saved file: under Wine, a file URL of the Linux path. */
export function openedFile(path) {
  return WINDOWS ? "file://" + encodeURI(path) : path;
}

export function startConsole(env = {}, bin = BIN) {
  const child = spawn(bin, ["--console"], {
    env: { ...process.env, DISPLAY: "", WAYLAND_DISPLAY: "", ...env },
    stdio: ["pipe", "pipe", "inherit"],
  });
  const lines = createInterface({ input: child.stdout });
  const waiting = [];
  const early = [];
  lines.on("line", (line) => {
    const next = waiting.shift();
    if (next) next(line);
    else early.push(line);
  });
  const exited = new Promise((resolve) => child.on("exit", (code) => resolve(code)));
  return {
    pid: child.pid,
    /** The host process itself, for tests that end it abruptly. */
    child,
    /** Resolves with the exit code, or null when a signal ended the process. */
    exited,
    /** Sends one raw line and resolves with the parsed answer line. */
    async sendRaw(line) {
      const answer = new Promise((resolve) => {
        if (early.length) resolve(early.shift());
        else waiting.push(resolve);
      });
      child.stdin.write(line + "\n");
      return JSON.parse(await answer);
    },
    call(commande, args = {}) {
      return this.sendRaw(JSON.stringify({ commande, arguments: args }));
    },
    /** Closes standard input and resolves with the exit code. */
    async close() {
      child.stdin.end();
      return exited;
    },
  };
}
