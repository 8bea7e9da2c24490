// The web application at scale in the real program under Xvfb (run through bench/web_scale.sh): for an empty
// database and generated ones of several task counts (bench/make_bench_database), the program is started by
// WebKitWebDriver and measured in its main window:
//  - start to loaded view: from the process's start (from /proc) to the first drawn snapshot (the page marks it),
//    and from the page's own start to it;
//  - get_bootstrap as the page receives it: from the call in the page to the parsed reply;
//  - create_task to title visible: the list filtered to the probe's title, then from the call to the frame that
//    shows the new row (the state-changed event, the reload and the drawing included); the call is made from
//    outside the page, as another window's change would be, and the time until the page has its reply stands
//    beside it;
//  - the same through the page's own capture field (Return pressed in it, as a user adds a task) to the frame
//    that shows the new row;
//  - a tick: a timer tick handed to the page's own handler, to the end of the drawing it causes, with the count
//    of DOM mutation records it makes;
//  - DOM elements of the page in the quadrant and the list view;
//  - CPU of the whole program (all its processes) over an idle minute with a running focus, main window open and
//    then with every window hidden, and with nothing running; memory at the end of each minute (native private,
//    tree PSS), as the kernel counts it and as it would be with no other copy of the program running
//    (memory_alone.mjs: the kernel's figures drop while another WebKit program shares the engine's pages).
import { execFileSync, spawnSync } from "node:child_process";
import { createRequire } from "node:module";
import { cpSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { basename, join } from "node:path";
import { treeMemoryAlone } from "./memory_alone.mjs";
import { programPid as findProgram, statFields, tree } from "./program_tree.mjs";
import { quantile } from "./quantile.mjs";

const { Builder, By, Key } = createRequire(`${process.env.TESMO_E2E_DIR}/`)("selenium-webdriver");

const binary = process.env.TESMO_BINARY;
const driverUrl = process.env.TESMO_WEBDRIVER_URL;
const generator = process.env.TESMO_DB_GENERATOR;
const sizes = (process.env.TESMO_BENCH_SIZES ?? "0,1000,5000,20000").split(",").map(Number);
const idleSeconds = Number(process.env.TESMO_BENCH_IDLE_SEC ?? 60);
const startRuns = Number(process.env.TESMO_BENCH_RUNS ?? 3);
const PAGE = "tesmo://localhost/index.html?view=main";
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const clockTick = 100; // USER_HZ on Linux
// The boot instant in wall-clock milliseconds, from the time since boot (/proc/uptime, in hundredths of a
// second, the scale of a process's start in /proc/<pid>/stat). "btime" of /proc/stat is whole seconds and would
// add up to a second to every start figure.
const bootEpochMs = (() => {
  const now = Date.now();
  return now - Number(readFileSync("/proc/uptime", "utf8").split(" ")[0]) * 1000;
})();

const processStartEpochMs = (pid) => bootEpochMs + (Number(statFields(pid)[19]) / clockTick) * 1000;

const cpuTicks = (pids) =>
  pids.reduce((sum, pid) => {
    try {
      const f = statFields(pid);
      return sum + Number(f[11]) + Number(f[12]);
    } catch {
      return sum;
    }
  }, 0);

function rollup(pid) {
  const text = readFileSync(`/proc/${pid}/smaps_rollup`, "utf8");
  const kb = (name) => Number(new RegExp(`^${name}:\\s+(\\d+) kB`, "m").exec(text)?.[1] ?? 0);
  return { pss: kb("Pss"), priv: kb("Private_Clean") + kb("Private_Dirty") };
}

// TESMO_BENCH_SMAPS_DIR: each memory reading also keeps every process's smaps, smaps_rollup and thread names
// there, to compare runs mapping by mapping.
const smapsDir = process.env.TESMO_BENCH_SMAPS_DIR;
function keepSmaps(pid, label) {
  if (!smapsDir) return;
  const dir = join(smapsDir, `${label}-${Date.now()}`);
  mkdirSync(dir, { recursive: true });
  for (const p of tree(pid)) {
    try {
      const name = `${p === pid ? "ui" : comm(p)}-${p}`;
      writeFileSync(join(dir, `${name}.smaps`), readFileSync(`/proc/${p}/smaps`));
      writeFileSync(join(dir, `${name}.rollup`), readFileSync(`/proc/${p}/smaps_rollup`));
      const threads = readdirSync(`/proc/${p}/task`).map((t) => `${t} ${comm(`${p}/task/${t}`)}`);
      writeFileSync(join(dir, `${name}.threads`), `${threads.join("\n")}\n`);
    } catch {
      // gone
    }
  }
}

function memory(pid, label) {
  const pss = tree(pid).reduce((sum, p) => {
    try {
      return sum + rollup(p).pss;
    } catch {
      return sum;
    }
  }, 0);
  const figures = { nativePrivateMiB: rollup(pid).priv / 1024, treePssMiB: pss / 1024 };
  const alone = treeMemoryAlone(tree(pid));
  figures.nativePrivateAloneMiB = alone?.nativePrivateMiB ?? Number.NaN;
  figures.treePssAloneMiB = alone?.treePssMiB ?? Number.NaN;
  if (label) keepSmaps(pid, label);
  return figures;
}

// The memory figures named for the state they were read in (`nativePrivateMiBIdle`, …).
const memoryAs = (pid, state) =>
  Object.fromEntries(Object.entries(memory(pid, state.toLowerCase())).map(([k, v]) => [`${k}${state}`, v]));

// Percent of one core over the idle period: the whole tree, and the program's own process alone.
async function idleCpu(pid, seconds) {
  const pids = tree(pid);
  const before = cpuTicks(pids);
  const ownBefore = cpuTicks([pid]);
  const t0 = Date.now();
  await sleep(seconds * 1000);
  const elapsed = Date.now() - t0;
  const share = (ticks) => (100 * (ticks / clockTick) * 1000) / elapsed;
  return { tree: share(cpuTicks(pids) - before), native: share(cpuTicks([pid]) - ownBefore) };
}

const comm = (pid) => {
  try {
    return readFileSync(`/proc/${pid}/comm`, "utf8").trim();
  } catch {
    return "?";
  }
};

const fmt = (x, digits = 0) => (Number.isFinite(x) ? x.toFixed(digits) : String(x));

// The driver starts the program with its own environment, so the data folder of each launch comes through a
// small wrapper that sets it and then becomes the program.
async function launch(dataDir) {
  const wrapper = join(dataDir, "..", `${basename(dataDir)}.sh`);
  writeFileSync(wrapper, `#!/bin/sh\nTESMO_DATA_DIR='${dataDir}' exec '${binary}' "$@"\n`, { mode: 0o700 });
  const caps = { browserName: "tesmo", "webkitgtk:browserOptions": { binary: wrapper, args: ["--automation"] } };
  const driver = await new Builder().usingServer(driverUrl).withCapabilities(caps).build();
  const pid = findProgram(binary);
  const environ = readFileSync(`/proc/${pid}/environ`, "utf8").split("\0");
  if (!environ.includes(`TESMO_DATA_DIR=${dataDir}`))
    throw new Error("the program does not run on the bench's data folder");
  // The driver's window opens on the main page by itself; its first drawn snapshot marks itself in the page's
  // performance timeline, so the page is not loaded a second time for the measurement.
  if (!(await driver.getCurrentUrl()).startsWith(PAGE)) await driver.get(PAGE);
  const loaded = await untilLoaded(driver);
  if (loaded.failed) throw new Error(`the main window could not load: ${loaded.failed}`);
  return { driver, pid, startToLoaded: loaded.epoch - processStartEpochMs(pid), pageToLoaded: loaded.sincePage };
}

const untilLoaded = (driver) =>
  driver.executeAsyncScript(`const done = arguments[arguments.length - 1];
    const look = () => {
      const [mark] = performance.getEntriesByName("tesmo-snapshot-shown");
      const failed = document.querySelector(".load-failure");
      if (mark) done({ epoch: performance.timeOrigin + mark.startTime, sincePage: mark.startTime, failed: null });
      else if (failed) done({ failed: failed.textContent });
      else setTimeout(look, 10);
    };
    look();`);

// Commands are called through the page's bridge as the end-to-end tests call them.
const { invoke } = await import(`${process.env.TESMO_E2E_DIR}/support.mjs`);

async function bootstrapTimes(driver, runs = 20) {
  return driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
     (async () => {
       const times = [];
       let reply = null;
       for (let i = 0; i < arguments[0]; i++) {
         const t0 = performance.now();
         reply = await window.__TESMO_IPC__.invoke("get_bootstrap", { days: 7 });
         times.push(performance.now() - t0);
       }
       done({ times, bytes: JSON.stringify(reply).length, tasks: reply.tasks.length });
     })();`,
    runs,
  );
}

async function createToVisible(driver, runs = 10) {
  const search = await driver.findElement(By.css('input[type="search"]'));
  await search.sendKeys("Bench probe");
  await sleep(300);
  const times = [];
  const replies = [];
  for (let i = 0; i < runs; i++) {
    const title = `Bench probe ${i} ${Date.now()}`;
    const ms = await driver.executeAsyncScript(
      `const done = arguments[arguments.length - 1];
       const title = arguments[0];
       const shown = () => [...document.querySelectorAll(".task-title")].some((el) => el.textContent === title);
       const t0 = performance.now();
       let reply = null;
       const observer = new MutationObserver(() => {
         if (!shown()) return;
         observer.disconnect();
         requestAnimationFrame(() => done({ visible: performance.now() - t0, reply }));
       });
       observer.observe(document.body, { childList: true, subtree: true, characterData: true });
       window.__TESMO_IPC__.invoke("create_task", { input: { title, tags: [] } }).then(
         () => (reply = performance.now() - t0),
         (e) => done("failed: " + e),
       );`,
      title,
    );
    if (typeof ms !== "object" || ms === null) throw new Error(String(ms));
    times.push(ms.visible);
    replies.push(ms.reply ?? Number.NaN);
    await sleep(200);
  }
  await search.sendKeys(Key.CONTROL, "a", Key.NULL, Key.BACK_SPACE);
  return { times, replies };
}

// Tasks added as a user adds them: the title typed into the capture field, then Return pressed in it.
async function createThroughCapture(driver, runs = 10) {
  const search = await driver.findElement(By.css('input[type="search"]'));
  await search.sendKeys("Bench capture");
  await sleep(300);
  const visible = [];
  for (let i = 0; i < runs; i++) {
    const title = `Bench capture ${i} ${Date.now()}`;
    const got = await driver.executeAsyncScript(
      `const done = arguments[arguments.length - 1];
       const title = arguments[0];
       const field = document.querySelector(".capture-box input[type=text]");
       if (!field || field.disabled) return done("no capture field");
       Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(field, title);
       field.dispatchEvent(new Event("input", { bubbles: true }));
       const shown = () => [...document.querySelectorAll(".task-title")].some((el) => el.textContent === title);
       let t0 = 0;
       requestAnimationFrame(() => setTimeout(() => {
         const observer = new MutationObserver(() => {
           if (!shown()) return;
           observer.disconnect();
           requestAnimationFrame(() => done(performance.now() - t0));
         });
         observer.observe(document.body, { childList: true, subtree: true, characterData: true });
         t0 = performance.now();
         field.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true, cancelable: true }));
       }, 0));`,
      title,
    );
    if (typeof got !== "number") throw new Error(String(got));
    visible.push(got);
    // Both reloads (the event's and the action's) settle before the next add.
    await sleep(600);
  }
  await search.sendKeys(Key.CONTROL, "a", Key.NULL, Key.BACK_SPACE);
  return visible;
}

// Timer ticks handed straight to the page's timer-tick handler, between the native side's own ticks. The view
// registers its listeners in a fixed order (state change, navigation, timer tick, …), so the handler is found by
// handing a tick to each of the first few and keeping the one that moves the dock's clock.
async function tickTimes(driver, focus, runs = 30) {
  return driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
     const [focus, runs] = [arguments[0], arguments[1]];
     const bridge = window.__TESMO_IPC__;
     const clock = () => document.querySelector(".active-dock-clock");
     const deliver = (handler, sec) => bridge.__deliver(handler, "tesmo://timer-tick", 0, JSON.stringify({ ...focus, elapsedSec: sec }));
     const settle = () => new Promise((r) => setTimeout(r, 0));
     (async () => {
       let handler = null;
       for (const candidate of [3, 1, 2, 4, 5, 6, 7, 8]) {
         if (candidate === 1 || candidate === 2) continue; // state change and navigation: never hand them a tick
         deliver(candidate, 99 * 3600);
         await settle();
         if (clock() && clock().textContent.startsWith("99:")) { handler = candidate; break; }
       }
       if (handler === null) return done({ error: "no timer-tick handler found" });
       const times = [], mutations = [];
       for (let i = 0; i < runs; i++) {
         await new Promise((r) => setTimeout(r, 30));
         let records = 0;
         const t = await new Promise((resolve) => {
           const observer = new MutationObserver((list) => {
             records += list.length;
             observer.disconnect();
             resolve(performance.now() - t0);
           });
           observer.observe(document.body, { childList: true, subtree: true, characterData: true, attributes: true });
           const t0 = performance.now();
           deliver(handler, 50 * 3600 + i * 61);
         });
         await settle();
         times.push(t);
         mutations.push(records);
       }
       done({ times, mutations });
     })();`,
    focus,
    runs,
  );
}

const domElements = (driver) => driver.executeScript("return document.getElementsByTagName('*').length");

async function hideMainWindow(driver) {
  const found = spawnSync("xdotool", ["search", "--onlyvisible", "--name", "^Tesmo$"], { encoding: "utf8" });
  const ids = found.stdout.trim().split("\n").filter(Boolean);
  for (const id of ids) {
    execFileSync("xdotool", ["windowactivate", "--sync", id]);
    execFileSync("xdotool", ["key", "--clearmodifiers", "alt+F4"]);
  }
  // On a loaded machine the window manager can take a while to close it: wait for the page to say so.
  let state = "visible";
  for (let waited = 0; waited < 10 && state !== "hidden"; waited++) {
    await sleep(500);
    state = await driver.executeScript("return document.visibilityState");
  }
  await sleep(500);
  return state;
}

async function measure(size, template) {
  const figures = { size };
  // Start-up, several times on fresh copies.
  const starts = [];
  for (let run = 0; run < startRuns; run++) {
    const dataDir = mkdtempSync(join(tmpdir(), "tesmo-web-scale-"));
    if (template) cpSync(template, dataDir, { recursive: true });
    const { driver, startToLoaded, pageToLoaded } = await launch(dataDir);
    starts.push({ startToLoaded, pageToLoaded });
    await driver.quit();
    await sleep(500);
    rmSync(dataDir, { recursive: true, force: true });
    rmSync(`${dataDir}.sh`, { force: true });
  }
  figures.startToLoaded = quantile(
    starts.map((s) => s.startToLoaded),
    0.5,
  );
  figures.pageToLoaded = quantile(
    starts.map((s) => s.pageToLoaded),
    0.5,
  );

  const dataDir = mkdtempSync(join(tmpdir(), "tesmo-web-scale-"));
  if (template) cpSync(template, dataDir, { recursive: true });
  const { driver, pid } = await launch(dataDir);
  try {
    // A generated database has not been through the welcome guide, which would cover the page: it is completed
    // and the page loaded again, as a user who has used the program for a while sees it.
    const guide = await invoke(driver, "complete_onboarding");
    if (guide.err) throw new Error(`complete_onboarding: ${guide.err}`);
    await driver.navigate().refresh();
    const loaded = await untilLoaded(driver);
    if (loaded.failed) throw new Error(`the main window could not load: ${loaded.failed}`);
    await sleep(1500);
    figures.domQuadrants = await domElements(driver);
    // Clicked from the page's side: a pointer click can land on whatever lies over the button at the moment.
    const listButton = await driver.findElement(By.xpath("//button[text()='List' or text()='列表']"));
    await driver.executeScript("arguments[0].click()", listButton);
    await sleep(500);
    figures.domList = await domElements(driver);
    const boot = await bootstrapTimes(driver);
    figures.bootstrapP50 = quantile(boot.times, 0.5);
    figures.bootstrapP95 = quantile(boot.times, 0.95);
    figures.bootstrapKiB = boot.bytes / 1024;
    figures.snapshotTasks = boot.tasks;
    const create = await createToVisible(driver);
    figures.createP50 = quantile(create.times, 0.5);
    figures.createP95 = quantile(create.times, 0.95);
    figures.createReplyP50 = quantile(create.replies, 0.5);
    const capture = await createThroughCapture(driver);
    figures.captureP50 = quantile(capture, 0.5);
    figures.captureP95 = quantile(capture, 0.95);

    // A generated history may hold a focus already; it is resumed, else a free focus starts.
    let started = await invoke(driver, "focus_start", { taskId: null });
    if (started.err === "active_focus_exists") {
      const active = (await invoke(driver, "get_bootstrap", { days: 7 })).ok?.activeFocus;
      started = active?.status === "paused" ? await invoke(driver, "focus_resume") : { ok: active };
    }
    if (!started.ok) throw new Error(`focus_start: ${started.err}`);
    await sleep(1500);
    const ticks = await tickTimes(driver, started.ok);
    if (ticks.error) throw new Error(ticks.error);
    figures.tickP50 = quantile(ticks.times, 0.5);
    figures.tickP95 = quantile(ticks.times, 0.95);
    figures.tickMutations = quantile(ticks.mutations, 0.5);
    figures.domWithFocus = await domElements(driver);

    await sleep(2000);
    ({ tree: figures.cpuOpen, native: figures.cpuOpenNative } = await idleCpu(pid, idleSeconds));
    Object.assign(figures, memoryAs(pid, "Open"));
    figures.visibilityHidden = await hideMainWindow(driver);
    await sleep(2000);
    ({ tree: figures.cpuHidden, native: figures.cpuHiddenNative } = await idleCpu(pid, idleSeconds));
    Object.assign(figures, memoryAs(pid, "Hidden"));
    // The same hidden minute with nothing running: what the program costs without any tick.
    await invoke(driver, "focus_finish", { logicalSessionId: started.ok.logicalSessionId });
    await sleep(2000);
    ({ tree: figures.cpuHiddenIdle, native: figures.cpuHiddenIdleNative } = await idleCpu(pid, idleSeconds));
    // The idle program's memory: nothing running, every window hidden, the snapshot readers long released.
    Object.assign(figures, memoryAs(pid, "Idle"));
  } finally {
    await driver.quit();
    await sleep(500);
    rmSync(dataDir, { recursive: true, force: true });
    rmSync(`${dataDir}.sh`, { force: true });
  }
  return figures;
}

const results = [];
for (const size of sizes) {
  let template = null;
  if (size > 0) {
    template = mkdtempSync(join(tmpdir(), "tesmo-web-scale-db-"));
    rmSync(template, { recursive: true, force: true });
    execFileSync(generator, [template, String(size)], { stdio: "ignore" });
  }
  try {
    const figures = await measure(size, template);
    results.push(figures);
    console.log(JSON.stringify(figures));
  } finally {
    if (template) rmSync(template, { recursive: true, force: true });
  }
}

const rows = [
  ["start to loaded view (ms)", (f) => fmt(f.startToLoaded)],
  ["  page start to loaded view (ms)", (f) => fmt(f.pageToLoaded)],
  ["get_bootstrap in the page p50 / p95 (ms)", (f) => `${fmt(f.bootstrapP50, 1)} / ${fmt(f.bootstrapP95, 1)}`],
  ["  its reply: KiB, tasks", (f) => `${fmt(f.bootstrapKiB)}, ${f.snapshotTasks}`],
  [
    "create_task to title visible p50 / p95 (its reply p50) (ms)",
    (f) => `${fmt(f.createP50)} / ${fmt(f.createP95)} (${fmt(f.createReplyP50)})`,
  ],
  ["  through the capture field p50 / p95 (ms)", (f) => `${fmt(f.captureP50)} / ${fmt(f.captureP95)}`],
  ["tick drawing p50 / p95 (ms)", (f) => `${fmt(f.tickP50, 2)} / ${fmt(f.tickP95, 2)}`],
  ["tick DOM mutation records", (f) => fmt(f.tickMutations)],
  ["DOM elements quadrants / list", (f) => `${f.domQuadrants} / ${f.domList}`],
  ["CPU, focus running, main open: tree (native) % core", (f) => `${fmt(f.cpuOpen, 2)} (${fmt(f.cpuOpenNative, 2)})`],
  [
    "CPU, focus running, all hidden: tree (native) % core",
    (f) => `${fmt(f.cpuHidden, 2)} (${fmt(f.cpuHiddenNative, 2)}), page ${f.visibilityHidden}`,
  ],
  [
    "CPU, nothing running, all hidden: tree (native) % core",
    (f) => `${fmt(f.cpuHiddenIdle, 2)} (${fmt(f.cpuHiddenIdleNative, 2)})`,
  ],
  [
    "native private open / hidden (MiB)",
    (f) => `${fmt(f.nativePrivateMiBOpen, 1)} / ${fmt(f.nativePrivateMiBHidden, 1)}`,
  ],
  ["tree PSS open / hidden (MiB)", (f) => `${fmt(f.treePssMiBOpen, 1)} / ${fmt(f.treePssMiBHidden, 1)}`],
  [
    "idle, nothing running, all hidden: native private / tree PSS (MiB)",
    (f) => `${fmt(f.nativePrivateMiBIdle, 1)} / ${fmt(f.treePssMiBIdle, 1)}`,
  ],
  [
    "  the same with no other copy running, open / hidden / idle (MiB)",
    (f) =>
      ["Open", "Hidden", "Idle"]
        .map((state) => `${fmt(f[`nativePrivateAloneMiB${state}`], 1)} / ${fmt(f[`treePssAloneMiB${state}`], 1)}`)
        .join(", "),
  ],
];
console.log(`\n| measure | ${results.map((f) => (f.size ? `${f.size} tasks` : "empty")).join(" | ")} |`);
console.log(`|---|${results.map(() => "---").join("|")}|`);
for (const [name, cell] of rows) console.log(`| ${name} | ${results.map(cell).join(" | ")} |`);
