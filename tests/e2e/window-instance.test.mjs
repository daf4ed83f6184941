// One window at a time: a second start hands over to the open window through the session bus.
// Under Xvfb there is no window manager, so "brought to the front" is read from the X server itself:
// the keyboard focus and the stacking order.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { mkdtempSync, readFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { startSessionBus } from "./lib/bus.mjs";
import { BIN, startConsole } from "./lib/console.mjs";

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const tempDir = () => mkdtempSync(join(tmpdir(), "ovelune-instance-"));
const TITLE = "MAVEKO Ovelune Pro";

const x = (...args) => execFileSync(args[0], args.slice(1), { encoding: "utf8" }).trim();
/** Visible top-level windows whose title is exactly `title`, as decimal X ids. */
function windowsNamed(title) {
  try {
    return x("xdotool", "search", "--onlyvisible", "--name", `^${title}$`).split("\n").filter(Boolean);
  } catch {
    return []; // xdotool exits 1 when nothing matches
  }
}
async function waitFor(what, check, timeoutMs = 30_000) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const v = check();
    if (v) return v;
    if (Date.now() > end) throw new Error(`attente dépassée : ${what}`);
    await sleep(100);
  }
}
const focused = () => x("xdotool", "getwindowfocus", "-f");
/** Children of the root window, top first (xwininfo reverses the X server's stacking list). */
function stacking() {
  return x("xwininfo", "-root", "-children")
    .split("\n")
    .map((l) => l.match(/^\s+(0x[0-9a-f]+)/)?.[1])
    .filter(Boolean)
    .map((hex) => String(Number.parseInt(hex, 16)));
}
function exitOf(child, timeoutMs = 30_000) {
  if (child.exitCode !== null) return Promise.resolve(child.exitCode);
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error("le processus ne s'est pas terminé")), timeoutMs);
    child.on("exit", (code) => {
      clearTimeout(timer);
      resolve(code);
    });
  });
}
async function end(child) {
  if (child && child.exitCode === null && child.signalCode === null) {
    child.kill("SIGTERM");
    await exitOf(child).catch(() => {});
  }
}

test("a second start brings the open window to the front and ends with status 0", async () => {
  const bus = await startSessionBus();
  const env = {
    ...process.env,
    DBUS_SESSION_BUS_ADDRESS: bus.address,
    XDG_DATA_HOME: tempDir(),
    USERPROFILE: tempDir(),
    WEBKIT_DISABLE_DMABUF_RENDERER: "1",
  };
  let first;
  let other;
  let testWindow;
  try {
    first = spawn(BIN, [], { env, stdio: "ignore" });
    const [window] = await waitFor("la fenêtre", () => windowsNamed(TITLE).length && windowsNamed(TITLE));
    // The desktop entry's StartupWMClass names this class.
    const desktop = readFileSync(new URL("../../packaging/com.maveko.ovelune.desktop", import.meta.url), "utf8");
    const wmClass = desktop.match(/^StartupWMClass=(.*)$/m)[1];
    assert.equal(x("xprop", "-id", window, "WM_CLASS"), `WM_CLASS(STRING) = "${wmClass}", "${wmClass}"`);

    // Another window takes the focus and covers ours.
    other = spawn("xmessage", ["-geometry", "1300x900+0+0", "autre fenêtre"], { stdio: "ignore" });
    const [cover] = await waitFor("l'autre fenêtre", () => windowsNamed("xmessage").length && windowsNamed("xmessage"));
    x("xdotool", "windowraise", cover);
    x("xdotool", "windowfocus", "--sync", cover);
    assert.equal(focused(), cover);
    assert.ok(stacking().indexOf(cover) < stacking().indexOf(window), "the other window is above ours");

    const second = spawn(BIN, [], { env, stdio: "ignore" });
    assert.equal(await exitOf(second), 0);
    await waitFor("le focus sur la fenêtre ouverte", () => focused() === window);
    assert.ok(stacking().indexOf(window) < stacking().indexOf(cover), "ours is above the other window");
    assert.deepEqual(windowsNamed(TITLE), [window], "still one window");
    assert.equal(first.exitCode, null, "the first window still runs");

    // The console is a host of its own, beside the open window.
    const hote = startConsole({ DBUS_SESSION_BUS_ADDRESS: bus.address, XDG_DATA_HOME: env.XDG_DATA_HOME });
    const etat = await hote.call("etat_serveur_wifi");
    assert.equal(etat.ok, true);
    assert.equal(await hote.close(), 0);

    // A test window keeps to itself: WebDriver must drive the process it launched.
    testWindow = spawn(BIN, ["--automation"], { env, stdio: "ignore" });
    await waitFor("la fenêtre de test", () => windowsNamed(TITLE).length === 2);
  } finally {
    await end(testWindow);
    await end(other);
    await end(first);
    await bus.stop();
  }
});
