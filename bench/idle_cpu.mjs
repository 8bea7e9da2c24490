// The whole program's idle CPU in the states a person leaves it in, under Xvfb and openbox (run through
// bench/idle_cpu.sh, which is bench/web_scale.sh running this script). On an empty database the program is
// started by WebKitWebDriver and left alone for TESMO_BENCH_IDLE_SEC seconds (default 30) in each state:
//  - main window open, nothing running, the island off;
//  - main window open, the island on, the pointer away from it;
//  - every window hidden but the island, the pointer away; then the pointer resting on the island;
//  - every window hidden, the island off, nothing running; then with screen tracking on; then the same after the
//    panel was shown and hidden;
//  - the island off, a focus running with the main window open; then with every window hidden;
//  - only when named, last: the floors under the first of those (floor-dom, floor-blank; see below).
// Each state reports % of one core of the whole tree and, per process, the threads that cost the most, so the
// figure says where the time goes, and how often each thread was woken a second (its voluntary and involuntary
// context switches), so it also says what wakes the program while it has nothing to do. TESMO_BENCH_STATES picks
// some states by name (all by default); TESMO_BENCH_TASKS starts on a generated database of that many tasks
// (bench/make_bench_database) instead.
import { execFileSync, spawnSync } from "node:child_process";
import { createRequire } from "node:module";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { basename, join } from "node:path";
import { programPid as findProgram } from "./program_tree.mjs";
import { describe, measure } from "./cpu_sample.mjs";

const { Builder } = createRequire(`${process.env.TESMO_E2E_DIR}/`)("selenium-webdriver");

const binary = process.env.TESMO_BINARY;
const driverUrl = process.env.TESMO_WEBDRIVER_URL;
const idleSeconds = Number(process.env.TESMO_BENCH_IDLE_SEC ?? 30);
const tasks = Number(process.env.TESMO_BENCH_TASKS ?? 0);
const wanted = process.env.TESMO_BENCH_STATES ? new Set(process.env.TESMO_BENCH_STATES.split(",")) : null;
const PAGE = "tesmo://localhost/index.html?view=main";
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// The whole tree's CPU and wake-ups over the stretch (cpu_sample.mjs), with the threads that cost the most.
async function idleCpu(pid, seconds) {
  const cost = await measure(pid, seconds);
  const threads = [...cost.threads]
    .filter((t) => t.cpu > 0)
    .sort((a, b) => b.cpu - a.cpu)
    .slice(0, 8)
    .map((t) => `${t.name} ${t.cpu.toFixed(2)} (${t.wakeups.toFixed(1)} wake-ups/s)`);
  const woken = cost.threads.filter((t) => t.wakeups >= 0.5).map((t) => `${t.name} ${t.wakeups.toFixed(1)}`);
  return { tree: cost.cpu, threads, wakeups: cost.wakeups, woken, processes: describe(cost).slice(0, -1) };
}

async function launch(dataDir) {
  const wrapper = join(dataDir, "..", `${basename(dataDir)}.sh`);
  writeFileSync(wrapper, `#!/bin/sh\nTESMO_DATA_DIR='${dataDir}' exec '${binary}' "$@"\n`, { mode: 0o700 });
  const caps = { browserName: "tesmo", "webkitgtk:browserOptions": { binary: wrapper, args: ["--automation"] } };
  const driver = await new Builder().usingServer(driverUrl).withCapabilities(caps).build();
  if (!(await driver.getCurrentUrl()).startsWith(PAGE)) await driver.get(PAGE);
  return { driver, pid: findProgram(binary) };
}

// Commands are called through the page's bridge as the end-to-end tests call them.
const { invoke } = await import(`${process.env.TESMO_E2E_DIR}/support.mjs`);

const xdotool = (...args) => spawnSync("xdotool", args, { encoding: "utf8" }).stdout.trim();
const windowsNamed = (name) => xdotool("search", "--onlyvisible", "--name", name).split("\n").filter(Boolean);

function hideMain() {
  for (const id of windowsNamed("^Tesmo$")) {
    execFileSync("xdotool", ["windowactivate", "--sync", id]);
    execFileSync("xdotool", ["key", "--clearmodifiers", "alt+F4"]);
  }
}

async function showMain(driver) {
  await invoke(driver, "open_main_window");
  await sleep(1000);
}

function islandCentre() {
  const [id] = windowsNamed("^Tesmo Island$");
  if (!id) return null;
  const shell = Object.fromEntries(xdotool("getwindowgeometry", "--shell", id).split("\n").map((l) => l.split("=")));
  return { x: Number(shell.X) + (Number(shell.WIDTH) >> 1), y: Number(shell.Y) + (Number(shell.HEIGHT) >> 1) };
}

const results = [];
async function state(name, pid, setUp) {
  if (wanted && !wanted.has(name)) return;
  await setUp();
  await sleep(3000);
  const load = readFileSync("/proc/loadavg", "utf8").split(" ").slice(0, 3).join(" ");
  const figures = await idleCpu(pid, idleSeconds);
  results.push({ name, ...figures, load });
  console.log(`${name}: ${figures.tree.toFixed(2)} % (load ${load})\n  ${figures.threads.join("\n  ")}`);
  console.log(`  ${figures.processes.join("\n  ")}`);
  console.log(`  wake-ups ${figures.wakeups.toFixed(1)}/s: ${figures.woken.join(", ")}`);
}

const dataDir = mkdtempSync(join(tmpdir(), "tesmo-idle-cpu-"));
if (tasks > 0) {
  rmSync(dataDir, { recursive: true, force: true });
  execFileSync(process.env.TESMO_DB_GENERATOR, [dataDir, String(tasks)], { stdio: "ignore" });
}
const { driver, pid } = await launch(dataDir);
try {
  await sleep(2000);
  const away = () => execFileSync("xdotool", ["mousemove", "--sync", "300", "500"]);
  await state("open", pid, async () => {
    await invoke(driver, "island_set_enabled", { enabled: false });
    away();
  });
  await state("open+island", pid, async () => {
    await invoke(driver, "island_set_enabled", { enabled: true });
    away();
  });
  await state("island-away", pid, async () => {
    await invoke(driver, "island_set_enabled", { enabled: true });
    hideMain();
    away();
  });
  await state("island-resting", pid, async () => {
    await invoke(driver, "island_set_enabled", { enabled: true });
    hideMain();
    await sleep(500);
    const centre = islandCentre();
    if (!centre) throw new Error("no island window");
    execFileSync("xdotool", ["mousemove", "--sync", String(centre.x), String(centre.y)]);
  });
  await state("hidden", pid, async () => {
    await invoke(driver, "island_set_enabled", { enabled: false });
    hideMain();
    away();
  });
  // Screen tracking on with nothing changing on screen: the sampler's beat is all it adds.
  await state("tracking-on", pid, async () => {
    await invoke(driver, "island_set_enabled", { enabled: false });
    const on = await invoke(driver, "set_screen_tracking", { enabled: true });
    if (!on.ok) throw new Error(`set_screen_tracking: ${on.err}`);
    hideMain();
    away();
  });
  if (!wanted || wanted.has("tracking-on")) await invoke(driver, "set_screen_tracking", { enabled: false });
  await state("panel-hidden", pid, async () => {
    await invoke(driver, "island_set_enabled", { enabled: false });
    await invoke(driver, "island_open_panel");
    await sleep(1500);
    await invoke(driver, "hide_panel_window");
  });
  away();
  let started = null;
  const startFocus = async () => {
    if (started) return;
    started = await invoke(driver, "focus_start", { taskId: null });
    // A generated history may hold a focus already; it is resumed, else a free focus starts.
    if (started.err === "active_focus_exists") {
      const active = (await invoke(driver, "get_bootstrap", { days: 7 })).ok?.activeFocus;
      started = active?.status === "paused" ? await invoke(driver, "focus_resume") : { ok: active };
    }
    if (!started.ok) throw new Error(`focus_start: ${started.err}`);
  };
  await state("focus-open", pid, async () => {
    await invoke(driver, "island_set_enabled", { enabled: false });
    await showMain(driver);
    await startFocus();
  });
  await state("focus-hidden", pid, async () => {
    await invoke(driver, "island_set_enabled", { enabled: false });
    await startFocus();
    hideMain();
  });
  // The floor under focus-open: the same program, window, engine settings and event delivery, with a page whose
  // only reaction to the program's tick is to set one text node, so focus-open minus a floor is what the
  // application's own handling of the tick costs. The application's callbacks are dropped and its timer-tick
  // subscriptions ended; one subscription of the floor's own then sets the dock clock's text node (floor-dom:
  // the application's document as it stands) or the one text node of a document replaced by a single line
  // (floor-blank). Both take the page apart, so they run last and only when named.
  const floor = (blank) => async () => {
    await invoke(driver, "island_set_enabled", { enabled: false });
    await showMain(driver);
    await startFocus();
    const failed = await driver.executeAsyncScript(`
      const [blank, done] = arguments;
      const bridge = window.__TESMO_IPC__;
      const event = "tesmo://timer-tick";
      const two = (n) => String(n).padStart(2, "0");
      const clock = (s) => (s >= 3600 ? two(Math.floor(s / 3600)) + ":" : "") + two(Math.floor(s / 60) % 60) + ":" + two(s % 60);
      (async () => {
        if (window.__floorListen) await bridge.invoke("plugin:event|unlisten", { event, eventId: window.__floorListen });
        for (let id = 1; id < 100000; id++) bridge.unregisterCallback(id);
        let text = document.querySelector(".active-dock-clock")?.firstChild;
        if (!text) throw new Error("no dock clock");
        if (blank) {
          document.open();
          document.write("<!doctype html><html><body><span></span></body></html>");
          document.close();
          text = document.body.firstChild.appendChild(document.createTextNode(text.data));
        }
        const handler = bridge.registerCallback(({ payload }) => {
          const shown = clock(Math.floor(payload?.elapsedSec ?? 0));
          if (text.data !== shown) text.data = shown;
        });
        const mine = await bridge.invoke("plugin:event|listen", { event, target: { kind: "Any" }, handler });
        for (let eventId = 1; eventId < mine; eventId++) await bridge.invoke("plugin:event|unlisten", { event, eventId });
        window.__floorListen = mine;
      })().then(() => done(null), (error) => done(String(error)));`, blank);
    if (failed) throw new Error(`floor: ${failed}`);
  };
  if (wanted?.has("floor-dom")) await state("floor-dom", pid, floor(false));
  if (wanted?.has("floor-blank")) await state("floor-blank", pid, floor(true));
} finally {
  await driver.quit();
  await sleep(500);
  rmSync(dataDir, { recursive: true, force: true });
  rmSync(`${dataDir}.sh`, { force: true });
}
console.log(`\n| state | whole program % of one core | load |`);
console.log(`|---|---|---|`);
for (const r of results) console.log(`| ${r.name} | ${r.tree.toFixed(2)} | ${r.load} |`);
