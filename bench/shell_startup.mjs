// Start-up, memory and idle cost of the real program under Xvfb (run through bench/shell_startup.sh).
//  1. Start to first main-window paint: WebKitWebDriver launches the program; the figure is from the moment this
//     script asks for the session to the second animation frame after the main page loaded, in the page's own
//     clock (both are the machine's wall clock in milliseconds).
//  2. Start to tray ready: the program started normally, with a stand-in status-notifier watcher on the bus
//     (bench/tray_ready_watcher); the figure is from the moment this script starts the program to its status
//     item's registration with the watcher, which comes after the store is open and the tray is built. Twice:
//     on a fresh data folder (the first start, which creates the database) and on a copy of a folder an earlier
//     start filled (every later start).
//  3. Memory with the main and panel webviews open, on the heavy user's database (bench/seed_heavy_database,
//     first use, so the program opens its main window): a second launch makes it show its panel; once the
//     program is quiet and its snapshot readers have let their pages go, /proc/<pid>/smaps_rollup of the
//     program (private memory, by where it lies) and the PSS of the program with its web and network processes.
//  4. Idle on the heavy user's database with the reminders on, onboarding done: first with the tray alone, then
//     after a second launch showed the panel and another window took the focus (the panel hides): the CPU of the
//     program and of its whole process tree over TESMO_BENCH_IDLE_SEC seconds (default 60), in % of one core,
//     and the memory as in 3.
// Only processes this script started, and their descendants, are ever looked at: another Tesmo on the machine
// changes nothing here.
import { spawn, spawnSync } from "node:child_process";
import { createRequire } from "node:module";
import { cpSync, mkdtempSync, readFileSync, readdirSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { statFields, tree } from "./program_tree.mjs";

// The WebDriver client is the end-to-end tests' (tests/e2e/node_modules).
const { Builder } = createRequire(`${process.env.TESMO_E2E_DIR}/`)("selenium-webdriver");

const binary = process.env.TESMO_BINARY;
const driverUrl = process.env.TESMO_WEBDRIVER_URL;
const seeder = process.env.TESMO_BENCH_SEEDER;
const runs = Number(process.env.TESMO_BENCH_RUNS ?? 5);
const idleSec = Number(process.env.TESMO_BENCH_IDLE_SEC ?? 60);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const clockTick = 100;  // USER_HZ on Linux
// This script's clock in wall-clock milliseconds, the same scale as the page's and the watcher's.
const nowMs = () => performance.timeOrigin + performance.now();

// CPU time so far in clock ticks (user + system), 0 for a process that is gone.
function cpuTicks(pid) {
  try {
    const fields = statFields(pid);
    return Number(fields[11]) + Number(fields[12]);
  } catch {
    return 0;
  }
}

function rollup(pid) {
  try {
    const text = readFileSync(`/proc/${pid}/smaps_rollup`, "utf8");
    const kb = (name) => Number(new RegExp(`^${name}:\\s+(\\d+) kB`, "m").exec(text)?.[1] ?? 0);
    return { pss: kb("Pss"), priv: kb("Private_Clean") + kb("Private_Dirty"), rss: kb("Rss") };
  } catch {
    return { pss: 0, priv: 0, rss: 0 };
  }
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const spread = (xs) => `median ${median(xs).toFixed(0)}, min ${Math.min(...xs).toFixed(0)}, max ${Math.max(...xs).toFixed(0)}`;
const mib = (kib) => (kib / 1024).toFixed(1);

// The CPU of `pid` and of its tree over `seconds`, in % of one core. The tree is taken at the start; a process
// that ends meanwhile counts with what it had used at the start.
async function cpuOver(pid, seconds) {
  const pids = tree(pid);
  const before = pids.map(cpuTicks);
  const start = nowMs();
  await sleep(seconds * 1000);
  const after = pids.map(cpuTicks);
  const elapsedSec = (nowMs() - start) / 1000;
  const percent = (ticks) => (ticks / clockTick / elapsedSec) * 100;
  const used = after.map((t, i) => Math.max(t - before[i], 0));
  return { own: percent(used[0]), tree: percent(used.reduce((a, b) => a + b, 0)) };
}

// Waits until the program's tree used less than 2 % of one core over a second (at most `limitSec` seconds).
async function settle(pid, limitSec = 30) {
  for (let waited = 0; waited < limitSec; waited++) {
    if ((await cpuOver(pid, 1)).tree < 2) return;
  }
}

// The program's private memory by where it lies: the database files mapped (tesmo.sqlite3 and its "-shm"),
// anonymous memory (heap, stacks) and everything else (libraries, fonts, other files).
function privateParts(pid) {
  const parts = { database: 0, anonymous: 0, other: 0 };
  let text;
  try {
    text = readFileSync(`/proc/${pid}/smaps`, "utf8");
  } catch {
    return parts;
  }
  let kind = "other";
  for (const line of text.split("\n")) {
    const header = /^[0-9a-f]+-[0-9a-f]+ \S+ \S+ \S+ \d+\s*(.*)$/.exec(line);
    if (header) {
      const name = header[1];
      kind = /tesmo\.sqlite3(-shm)?$/.test(name) ? "database" : name === "" || name.startsWith("[") ? "anonymous" : "other";
      continue;
    }
    const priv = /^Private_(Clean|Dirty):\s+(\d+) kB/.exec(line);
    if (priv) parts[kind] += Number(priv[2]);
  }
  return parts;
}

// How many of the program's threads are bootstrap readers ("tesmo-reader-N").
function readerThreads(pid) {
  try {
    return readdirSync(`/proc/${pid}/task`).filter((tid) => {
      try {
        return readFileSync(`/proc/${pid}/task/${tid}/comm`, "utf8").startsWith("tesmo-reader");
      } catch {
        return false;
      }
    }).length;
  } catch {
    return 0;
  }
}

function memoryOf(pid) {
  const own = rollup(pid);
  const pss = tree(pid).map((p) => rollup(p).pss);
  return { priv: own.priv, parts: privateParts(pid), readers: readerThreads(pid), pss: own.pss, treePss: pss.reduce((a, b) => a + b, 0), processes: pss.length };
}

const memoryLine = (m) =>
  `native private ${mib(m.priv)} MiB (database map ${mib(m.parts.database)}, anonymous ${mib(m.parts.anonymous)}, ` +
  `other ${mib(m.parts.other)}; ${m.readers} reader threads), native PSS ${mib(m.pss)} MiB, PSS of the ${m.processes} processes ${mib(m.treePss)} MiB`;

function visibleWindows(pid) {
  const found = spawnSync("xdotool", ["search", "--onlyvisible", "--pid", String(pid)], { encoding: "utf8" });
  return found.stdout.split("\n").filter((l) => l.trim() !== "").length;
}

async function secondLaunch(env) {
  const second = spawn(binary, [], { env, stdio: "ignore" });
  const status = await new Promise((r) => second.on("exit", r));
  if (status !== 0) throw new Error(`the second launch exited with ${status}`);
}

async function stop(program) {
  if (program.exitCode !== null || program.signalCode !== null) return;
  const exited = new Promise((r) => program.on("exit", r));
  program.kill("SIGTERM");
  await Promise.race([exited, sleep(5000)]);
  if (program.exitCode === null && program.signalCode === null) program.kill("SIGKILL");
}

async function paintOnce() {
  const dataDir = mkdtempSync(join(tmpdir(), "tesmo-bench-"));
  process.env.TESMO_DATA_DIR = dataDir;
  const caps = { browserName: "tesmo", "webkitgtk:browserOptions": { binary, args: ["--automation"] } };
  const asked = nowMs();
  const driver = await new Builder().usingServer(driverUrl).withCapabilities(caps).build();
  try {
    await driver.get("tesmo://localhost/index.html?view=main");
    const paintedEpoch = await driver.executeAsyncScript(`const done = arguments[arguments.length - 1];
      requestAnimationFrame(() => requestAnimationFrame(() => done(performance.timeOrigin + performance.now())));`);
    return paintedEpoch - asked;
  } finally {
    await driver.quit();
    rmSync(dataDir, { recursive: true, force: true });
  }
}

// Starts the stand-in watcher and resolves once it owns its name; `registrations` collects the instants of its
// lines.
async function startWatcher() {
  const watcher = spawn(process.env.TESMO_TRAY_WATCHER, [], { stdio: ["ignore", "pipe", "inherit"] });
  const registrations = [];
  let buffered = "";
  await new Promise((resolve, reject) => {
    watcher.on("exit", () => reject(new Error("the stand-in watcher stopped")));
    watcher.stdout.on("data", (chunk) => {
      buffered += chunk;
      let newline;
      while ((newline = buffered.indexOf("\n")) >= 0) {
        const line = buffered.slice(0, newline);
        buffered = buffered.slice(newline + 1);
        if (line === "ready") resolve();
        const registered = /^registered (\S+) /.exec(line);
        if (registered) registrations.push(Number(registered[1]));
      }
    });
  });
  return { watcher, registrations };
}

async function waitForRegistration(registrations, seen) {
  for (let waited = 0; registrations.length === seen; waited += 10) {
    if (waited > 20000) throw new Error("the tray did not register within 20 s");
    await sleep(10);
  }
  return registrations[seen];
}

// One start to tray ready on a fresh data folder, or on a copy of `from` (a folder an earlier start filled);
// with `into`, the program runs on that folder, which is kept.
async function trayReadyOnce(registrations, { from = null, into = null } = {}) {
  const dataDir = into ?? mkdtempSync(join(tmpdir(), "tesmo-bench-"));
  if (from) cpSync(from, dataDir, { recursive: true });
  const seen = registrations.length;
  const started = nowMs();
  const program = spawn(binary, [], { env: { ...process.env, TESMO_DATA_DIR: dataDir }, stdio: "ignore" });
  try {
    return (await waitForRegistration(registrations, seen)) - started;
  } finally {
    await stop(program);
    if (!into) rmSync(dataDir, { recursive: true, force: true });
  }
}

// The heavy user's data folder, written once; each measurement runs on a copy.
function seed(firstUse) {
  const dir = mkdtempSync(join(tmpdir(), "tesmo-bench-seed-"));
  const args = firstUse ? [dir, "--first-use"] : [dir];
  const done = spawnSync(seeder, args, { stdio: "inherit" });
  if (done.status !== 0) throw new Error("seed_heavy_database failed");
  return dir;
}

function copyOf(seedDir) {
  const dir = mkdtempSync(join(tmpdir(), "tesmo-bench-"));
  cpSync(seedDir, dir, { recursive: true });
  return dir;
}

async function mainAndPanel(seedDir) {
  const dataDir = copyOf(seedDir);
  const env = { ...process.env, TESMO_DATA_DIR: dataDir };
  const first = spawn(binary, [], { env, stdio: "ignore" });
  try {
    await sleep(1000);
    await settle(first.pid);
    await secondLaunch(env);
    await sleep(1000);
    await settle(first.pid);
    // Past the spell after which the bootstrap's readers hand back their pages.
    await sleep(6000);
    return { memory: memoryOf(first.pid), windows: visibleWindows(first.pid) };
  } finally {
    await stop(first);
    rmSync(dataDir, { recursive: true, force: true });
  }
}

async function idle(seedDir, registrations) {
  const dataDir = copyOf(seedDir);
  const env = { ...process.env, TESMO_DATA_DIR: dataDir };
  const seen = registrations.length;
  const first = spawn(binary, [], { env, stdio: "ignore" });
  try {
    await waitForRegistration(registrations, seen);
    await settle(first.pid);
    const trayWindows = visibleWindows(first.pid);
    const trayCpu = await cpuOver(first.pid, idleSec);
    const trayMemory = memoryOf(first.pid);

    await secondLaunch(env);
    await sleep(500);
    const panelWindows = visibleWindows(first.pid);
    // Another window takes the focus: the panel hides as it does when the person clicks elsewhere.
    const other = spawn("xmessage", ["-geometry", "+400+300", "bench"], { stdio: "ignore" });
    await sleep(500);
    spawnSync("xdotool", ["search", "--sync", "--name", "^xmessage$", "windowactivate", "--sync"], { timeout: 5000 });
    await sleep(500);
    other.kill("SIGTERM");
    await settle(first.pid);
    const hiddenWindows = visibleWindows(first.pid);
    const hiddenCpu = await cpuOver(first.pid, idleSec);
    const hiddenMemory = memoryOf(first.pid);
    return { trayWindows, trayCpu, trayMemory, panelWindows, hiddenWindows, hiddenCpu, hiddenMemory };
  } finally {
    await stop(first);
    rmSync(dataDir, { recursive: true, force: true });
  }
}

// TESMO_BENCH_PARTS picks some of "paint,tray,open,idle" (all by default).
const parts = new Set((process.env.TESMO_BENCH_PARTS ?? "paint,tray,open,idle").split(","));

if (parts.has("paint")) {
  const paints = [];
  for (let i = 0; i < runs; i++) paints.push(await paintOnce());
  console.log(`start to first main-window paint (ms, ${runs} runs): ${spread(paints)}`);
}

const { watcher, registrations } = await startWatcher();
const seeds = [];
try {
  if (parts.has("tray")) {
    // The first start creates the database; every later one opens it. Alternated run by run, so that both
    // figures see the same machine.
    const existing = mkdtempSync(join(tmpdir(), "tesmo-bench-existing-"));
    await trayReadyOnce(registrations, { into: existing });
    const fresh = [];
    const opened = [];
    for (let i = 0; i < runs; i++) {
      fresh.push(await trayReadyOnce(registrations));
      opened.push(await trayReadyOnce(registrations, { from: existing }));
    }
    rmSync(existing, { recursive: true, force: true });
    console.log(`start to tray ready, new database (ms, ${runs} runs): ${spread(fresh)}`);
    console.log(`start to tray ready, existing database (ms, ${runs} runs): ${spread(opened)}`);
  }
  if (parts.has("open")) {
    seeds.push(seed(true));
    const open = await mainAndPanel(seeds.at(-1));
    console.log(`memory with main and panel open, 5000 tasks (${open.windows} windows visible): ${memoryLine(open.memory)}`);
  }
  if (parts.has("idle")) {
    seeds.push(seed(false));
    const quiet = await idle(seeds.at(-1), registrations);
    const cpuLine = (c) => `program ${c.own.toFixed(3)} %, tree ${c.tree.toFixed(3)} % of one core over ${idleSec} s`;
    console.log(`idle with the tray alone, 5000 tasks, reminders on (${quiet.trayWindows} windows visible): ${cpuLine(quiet.trayCpu)}`);
    console.log(`  memory: ${memoryLine(quiet.trayMemory)}`);
    console.log(`idle with the panel hidden after showing it (${quiet.panelWindows} windows visible while shown, ${quiet.hiddenWindows} after): ${cpuLine(quiet.hiddenCpu)}`);
    console.log(`  memory: ${memoryLine(quiet.hiddenMemory)}`);
  }
} finally {
  watcher.removeAllListeners("exit");
  watcher.kill();
  for (const dir of seeds) rmSync(dir, { recursive: true, force: true });
}
