// Drives the real application window through WebKitGTK's WebDriver. The application accepts a
// session only when started with --automation, which the capabilities below ask for.
import { spawn } from "node:child_process";
import { freePort } from "./net.mjs";
import { BIN } from "./console.mjs";

export { freePort };

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/** Starts WebKitWebDriver with `env` (inherited by the application it launches). */
export async function startDriver(env = {}) {
  const port = await freePort();
  const driver = spawn("WebKitWebDriver", [`--port=${port}`, "--host=127.0.0.1"], {
    env: { ...process.env, ...env },
    stdio: ["ignore", "ignore", "pipe"],
  });
  let stderr = "";
  driver.stderr.on("data", (d) => (stderr += d));
  const base = `http://127.0.0.1:${port}`;
  for (let i = 0; i < 100; i++) {
    try {
      const r = await fetch(`${base}/status`);
      if (r.ok) break;
    } catch {
      await sleep(50);
    }
  }
  return {
    base,
    /** The driver's process: the application it launches runs below it. */
    pid: driver.pid,
    stderr: () => stderr,
    async stop() {
      driver.kill("SIGTERM");
      await new Promise((r) => (driver.exitCode !== null ? r() : driver.on("exit", r)));
    },
  };
}

async function call(base, method, path, body, timeoutMs = 30000) {
  const r = await fetch(base + path, {
    method,
    headers: { "content-type": "application/json" },
    body: body === undefined ? undefined : JSON.stringify(body),
    signal: AbortSignal.timeout(timeoutMs),
  });
  const json = await r.json();
  if (!r.ok) throw new Error(`${method} ${path}: ${JSON.stringify(json.value ?? json)}`);
  return json.value;
}

/** Opens a session on a fresh application process; `args` are the application's own arguments. */
export async function openSession(driver, args = [], bin = BIN) {
  const value = await call(
    driver.base,
    "POST",
    "/session",
    {
      capabilities: {
        alwaysMatch: { "webkitgtk:browserOptions": { binary: bin, args: ["--automation", ...args] } },
      },
    },
    60000,
  );
  const id = value.sessionId;
  const s = (method, path, body, timeoutMs) => call(driver.base, method, `/session/${id}${path}`, body, timeoutMs);
  const session = {
    id,
    title: () => s("GET", "/title"),
    url: () => s("GET", "/url"),
    /** Runs an async function body in the page; `done(value)` is its last argument. */
    executeAsync: (script, args = [], timeoutMs) => s("POST", "/execute/async", { script, args }, timeoutMs),
    execute: (script, args = []) => s("POST", "/execute/sync", { script, args }),
    /** Evaluates the body of an async function in the page and returns its result. */
    run: (body, ...args) =>
      s("POST", "/execute/async", {
        script: `const done = arguments[arguments.length - 1];
          (async (...args) => { ${body} })(...Array.from(arguments).slice(0, -1))
            .then((v) => done({ ok: true, v }), (e) => done({ ok: false, e: String(e && e.message ? e.message : e) }));`,
        args,
      }).then((r) => {
        if (!r.ok) throw new Error(r.e);
        return r.v;
      }),
    /** Types into the field whose label contains `label` (React sees a real input event). */
    fill: (label, value) =>
      session.run(
        `const [label, value] = arguments;
         // Screens load on demand: give the field a moment to appear.
         const trouver = () => {
           const l = [...document.querySelectorAll("label")].find((x) => x.textContent.includes(label));
           return l?.control ?? l?.querySelector("input, select, textarea");
         };
         let el = trouver();
         for (let i = 0; !el && i < 100; i++) {
           await new Promise((r) => setTimeout(r, 100));
           el = trouver();
         }
         if (!el) throw new Error("champ introuvable : " + label);
         const proto = el instanceof HTMLSelectElement ? HTMLSelectElement.prototype : el instanceof HTMLTextAreaElement ? HTMLTextAreaElement.prototype : HTMLInputElement.prototype;
         Object.getOwnPropertyDescriptor(proto, "value").set.call(el, value);
         el.dispatchEvent(new Event(el instanceof HTMLSelectElement ? "change" : "input", { bubbles: true }));`,
        label,
        value,
      ),
    /** Clicks the first button whose text or accessible name is `name`. */
    click: (name) =>
      session.run(
        `const [name] = arguments;
         const trouver = () =>
           [...document.querySelectorAll("button")].find((x) => x.textContent.trim() === name || x.getAttribute("aria-label") === name);
         let b = trouver();
         for (let i = 0; !b && i < 100; i++) {
           await new Promise((r) => setTimeout(r, 100));
           b = trouver();
         }
         if (!b) throw new Error("bouton introuvable : " + name);
         b.click();`,
        name,
      ),
    getRect: () => s("GET", "/window/rect"),
    setRect: (rect) => s("POST", "/window/rect", rect),
    screenshot: () => s("GET", "/screenshot"),
    close: () => s("DELETE", ""),
    /** Waits until `body` (async function body) returns a truthy value. */
    async waitFor(body, timeoutMs = 15000) {
      const end = Date.now() + timeoutMs;
      for (;;) {
        try {
          const v = await session.run(body);
          if (v) return v;
        } catch (e) {
          if (Date.now() > end) throw e;
        }
        if (Date.now() > end) throw new Error(`attente dépassée : ${body}`);
        await sleep(100);
      }
    },
  };
  await session.setTimeouts?.();
  await s("POST", "/timeouts", { script: 30000, pageLoad: 30000, implicit: 0 });
  return session;
}

/** Runs the first-start assistant in the window: owner "awa", PIN 123456, "Maternité Espoir". */
export async function setUpOwner(page, firstScreenTimeout = 30_000) {
  await page.waitFor("return document.body.innerText.includes(\"Initialisation de l'appareil maître\");", firstScreenTimeout);
  await page.fill("Identifiant du Propriétaire", "awa");
  await page.fill("Code PIN personnel", "123456");
  await page.click("Configurer ma structure");
  await page.fill("Nom de votre structure", "Maternité Espoir");
  await page.click("Créer le compte et démarrer");
  await page.waitFor("return document.body.innerText.includes('Tableau de bord — Maternité Espoir');", 60_000);
}

/** Opens the side bar's entry whose text starts with `debut` in the window, once it is there. */
export function openSidebarEntry(page, debut) {
  return page.run(
    `const [debut] = arguments;
     for (let i = 0; i < 100; i++) {
       const b = [...document.querySelectorAll(".maveko-barre-laterale button")].find((x) => x.textContent.trim().startsWith(debut));
       if (b) { b.click(); return; }
       await new Promise((r) => setTimeout(r, 100));
     }
     throw new Error("entrée introuvable : " + debut);`,
    debut,
  );
}
