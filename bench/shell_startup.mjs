// Start-up and memory of the real program under Xvfb (run through bench/shell_startup.sh).
//  1. Start to first main-window paint: WebKitWebDriver launches the program; the figure is from the process's
//     start (from /proc) to the second animation frame after the main page loaded, in the page's own clock.
//  2. Start to tray ready: the program started normally on a fresh data folder, with a stand-in status-notifier
//     watcher on the bus (bench/tray_ready_watcher); the figure is from the process's start to its status item's
//     registration with the watcher, which comes after the store is open and the tray is built.
//  3. Memory with the main and panel webviews open: the program started normally (first use opens the main
//     window), a second launch makes it show its panel; then /proc/<pid>/smaps_rollup of the program (private
//     memory) and the PSS of the program with its web and network processes.
import { spawn } from "node:child_process";
import { createRequire } from "node:module";
import { mkdtempSync, readFileSync, readdirSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

// The WebDriver client is the end-to-end tests' (tests/e2e/node_modules).
const { Builder } = createRequire(`${process.env.TESMO_E2E_DIR}/`)("selenium-webdriver");

const binary = process.env.TESMO_BINARY;
const driverUrl = process.env.TESMO_WEBDRIVER_URL;
const runs = Number(process.env.TESMO_BENCH_RUNS ?? 5);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const clockTick = 100;  // USER_HZ on Linux
const bootEpochMs = Number(/btime (\d+)/.exec(readFileSync("/proc/stat", "utf8"))[1]) * 1000;

function processStartEpochMs(pid) {
  const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
  const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
  return bootEpochMs + (Number(fields[19]) / clockTick) * 1000;
}

function programPids() {
  return readdirSync("/proc").filter((d) => /^\d+$/.test(d)).filter((pid) => {
    try {
      return readFileSync(`/proc/${pid}/cmdline`, "utf8").split("\0")[0] === binary;
    } catch {
      return false;
    }
  }).map(Number);
}

function children(pid) {
  const out = [];
  for (const d of readdirSync("/proc").filter((x) => /^\d+$/.test(x))) {
    try {
      const stat = readFileSync(`/proc/${d}/stat`, "utf8");
      const ppid = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
      if (ppid === pid) out.push(Number(d), ...children(Number(d)));
    } catch {}
  }
  return out;
}

function rollup(pid) {
  const text = readFileSync(`/proc/${pid}/smaps_rollup`, "utf8");
  const kb = (name) => Number(new RegExp(`^${name}:\\s+(\\d+) kB`, "m").exec(text)?.[1] ?? 0);
  return { pss: kb("Pss"), priv: kb("Private_Clean") + kb("Private_Dirty"), rss: kb("Rss") };
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

async function paintOnce() {
  const dataDir = mkdtempSync(join(tmpdir(), "tesmo-bench-"));
  process.env.TESMO_DATA_DIR = dataDir;
  const caps = { browserName: "tesmo", "webkitgtk:browserOptions": { binary, args: ["--automation"] } };
  const driver = await new Builder().usingServer(driverUrl).withCapabilities(caps).build();
  try {
    const [pid] = programPids();
    await driver.get("tesmo://localhost/index.html?view=main");
    const paintedEpoch = await driver.executeAsyncScript(`const done = arguments[arguments.length - 1];
      requestAnimationFrame(() => requestAnimationFrame(() => done(performance.timeOrigin + performance.now())));`);
    return paintedEpoch - processStartEpochMs(pid);
  } finally {
    await driver.quit();
    rmSync(dataDir, { recursive: true, force: true });
  }
}

// Starts the stand-in watcher and resolves once it owns its name; `registrations` collects its lines.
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

async function trayReadyOnce(registrations) {
  const dataDir = mkdtempSync(join(tmpdir(), "tesmo-bench-"));
  const seen = registrations.length;
  const program = spawn(binary, [], { env: { ...process.env, TESMO_DATA_DIR: dataDir }, stdio: "ignore" });
  try {
    for (let waited = 0; registrations.length === seen; waited += 10) {
      if (waited > 10000) throw new Error("the tray did not register within 10 s");
      await sleep(10);
    }
    return registrations[seen] - processStartEpochMs(program.pid);
  } finally {
    program.kill("SIGTERM");
    await new Promise((r) => program.on("exit", r));
    rmSync(dataDir, { recursive: true, force: true });
  }
}

async function memory() {
  const dataDir = mkdtempSync(join(tmpdir(), "tesmo-bench-"));
  const env = { ...process.env, TESMO_DATA_DIR: dataDir };
  const first = spawn(binary, [], { env, stdio: "ignore" });
  try {
    await sleep(3000);
    const second = spawn(binary, [], { env, stdio: "ignore" });
    await new Promise((r) => second.on("exit", r));
    await sleep(3000);
    const own = rollup(first.pid);
    const tree = [first.pid, ...children(first.pid)].map((pid) => {
      try {
        return rollup(pid).pss;
      } catch {
        return 0;
      }
    });
    return { nativePrivateKiB: own.priv, nativePssKiB: own.pss, treePssKiB: tree.reduce((a, b) => a + b, 0), processes: tree.length };
  } finally {
    first.kill("SIGTERM");
    await sleep(300);
    rmSync(dataDir, { recursive: true, force: true });
  }
}

const paints = [];
for (let i = 0; i < runs; i++) paints.push(await paintOnce());
console.log(`start to first main-window paint (ms, ${runs} runs): median ${median(paints).toFixed(0)}, min ${Math.min(...paints).toFixed(0)}, max ${Math.max(...paints).toFixed(0)}`);
{
  const { watcher, registrations } = await startWatcher();
  const trays = [];
  try {
    for (let i = 0; i < runs; i++) trays.push(await trayReadyOnce(registrations));
  } finally {
    watcher.removeAllListeners("exit");
    watcher.kill();
  }
  console.log(`start to tray ready, store open (ms, ${runs} runs): median ${median(trays).toFixed(0)}, min ${Math.min(...trays).toFixed(0)}, max ${Math.max(...trays).toFixed(0)}`);
}
const mem = await memory();
console.log(`memory with main and panel open: native private ${(mem.nativePrivateKiB / 1024).toFixed(1)} MiB, native PSS ${(mem.nativePssKiB / 1024).toFixed(1)} MiB, PSS of the ${mem.processes} processes ${(mem.treePssKiB / 1024).toFixed(1)} MiB`);
