// What the program costs left alone, with and without a running timer, for one or two builds alternated round by
// round in one run (run through bench/timer_cost.sh, which is bench/web_scale.sh running this script). Each
// session starts the program through WebKitWebDriver on a copy of one generated database of TESMO_BENCH_TASKS
// tasks (default 5000), with the clipboard history on, and leaves it for TESMO_BENCH_IDLE_SEC seconds (default 30)
// in each scenario, in this order:
//  - idle:         no timer, every window hidden but the island, the pointer away from it;
//  - focus-island: a stopwatch focus running, every window hidden but the island (collapsed, pointer away);
//  - focus-hidden: the same with the island off: no window shown at all;
//  - focus-open:   the focus running with the main window open on its tasks page, the island on.
// Each scenario reports the whole program's CPU (% of one core, web processes included) and wake-ups a second
// (context switches of every thread), per process (ui, web, network) with its main thread, and WebKit's
// VBlankMonitor threads; beside it the load average and the time of a fixed CPU loop. The builds are the
// programs named in TESMO_BENCH_BINARIES (comma-separated, "name=path" or a path; default TESMO_BINARY alone;
// "name=VAR=value path" runs that build with VAR set, so that a setting of WebKit's is compared in one run);
// TESMO_BENCH_ROUNDS rounds (default 2), the order of the builds turned every round; TESMO_BENCH_STATES picks
// scenarios by name. The closing table holds each figure's median over the rounds.
import { execFileSync, spawnSync } from "node:child_process";
import { createRequire } from "node:module";
import { cpSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { programPid as findProgram } from "./program_tree.mjs";
import { cpuLoopMs, describe, loadAverage, measure, threadWakeups } from "./cpu_sample.mjs";
import { quantile } from "./quantile.mjs";

const { Builder } = createRequire(`${process.env.TESMO_E2E_DIR}/`)("selenium-webdriver");
const { invoke } = await import(`${process.env.TESMO_E2E_DIR}/support.mjs`);

const driverUrl = process.env.TESMO_WEBDRIVER_URL;
const seconds = Number(process.env.TESMO_BENCH_IDLE_SEC ?? 30);
const rounds = Number(process.env.TESMO_BENCH_ROUNDS ?? 2);
const tasks = Number(process.env.TESMO_BENCH_TASKS ?? 5000);
const wanted = process.env.TESMO_BENCH_STATES ? new Set(process.env.TESMO_BENCH_STATES.split(",")) : null;
const builds = (process.env.TESMO_BENCH_BINARIES || process.env.TESMO_BINARY).split(",").map((entry, i) => {
  const at = entry.indexOf("=");
  const named = at > 0 && !entry.slice(0, at).includes("/");
  const words = (named ? entry.slice(at + 1) : entry).trim().split(/\s+/);
  const path = words.pop();
  return { name: named ? entry.slice(0, at) : i === 0 ? "this" : `build${i}`, path, env: words };
});
const PAGE = "tesmo://localhost/index.html?view=main";
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

const xdotool = (...args) => spawnSync("xdotool", args, { encoding: "utf8" }).stdout.trim();
const away = () => execFileSync("xdotool", ["mousemove", "--sync", "300", "500"]);
function hideMain() {
  for (const id of xdotool("search", "--onlyvisible", "--name", "^Tesmo$").split("\n").filter(Boolean)) {
    execFileSync("xdotool", ["windowactivate", "--sync", id]);
    execFileSync("xdotool", ["key", "--clearmodifiers", "alt+F4"]);
  }
}
const ok = async (driver, cmd, args) => {
  const reply = await invoke(driver, cmd, args);
  if ("err" in reply) throw new Error(`${cmd}: ${reply.err}`);
  return reply.ok;
};

// One generated database, copied for every session so each build starts from the same data.
const work = mkdtempSync(join(tmpdir(), "tesmo-timer-cost-"));
const template = join(work, "template");
execFileSync(process.env.TESMO_DB_GENERATOR, [template, String(tasks)], { stdio: "ignore" });

async function session(build, round) {
  const dataDir = join(work, `${build.name}-${round}`);
  cpSync(template, dataDir, { recursive: true });
  const wrapper = `${dataDir}.sh`;
  writeFileSync(wrapper, `#!/bin/sh\n${build.env.map((v) => `export '${v}'\n`).join("")}TESMO_DATA_DIR='${dataDir}' exec '${build.path}' "$@"\n`, { mode: 0o700 });
  const caps = { browserName: "tesmo", "webkitgtk:browserOptions": { binary: wrapper, args: ["--automation"] } };
  const driver = await new Builder().usingServer(driverUrl).withCapabilities(caps).build();
  if (!(await driver.getCurrentUrl()).startsWith(PAGE)) await driver.get(PAGE);
  return { driver, pid: findProgram(build.path), dataDir };
}

const startFocus = async (driver) => {
  const boot = await ok(driver, "get_bootstrap", { days: 7 });
  const active = boot?.activeFocus;
  if (active?.status === "running") return;
  if (active?.status === "paused") await ok(driver, "focus_resume");
  else await ok(driver, "focus_start", { taskId: null });
};

const scenarios = [
  ["idle", async (driver) => {
    await ok(driver, "island_set_enabled", { enabled: true });
    hideMain();
    away();
  }],
  ["focus-island", async (driver) => {
    await ok(driver, "island_set_enabled", { enabled: true });
    await startFocus(driver);
    hideMain();
    away();
  }],
  ["focus-hidden", async (driver) => {
    await ok(driver, "island_set_enabled", { enabled: false });
    await startFocus(driver);
    hideMain();
    away();
  }],
  ["focus-open", async (driver) => {
    await ok(driver, "island_set_enabled", { enabled: true });
    await startFocus(driver);
    await ok(driver, "open_main_window", { section: "tasks" });
    away();
  }],
].filter(([name]) => !wanted || wanted.has(name));

const rows = [];
for (let round = 1; round <= rounds; round++) {
  const order = round % 2 === 1 ? builds : [...builds].reverse();
  for (const build of order) {
    const { driver, pid, dataDir } = await session(build, round);
    try {
      await sleep(2000);
      await ok(driver, "set_clipboard_enabled", { enabled: true });
      for (const [name, setUp] of scenarios) {
        await setUp(driver);
        await sleep(3000); // what the last step set going (a window's hiding, the island's resize) settles
        const loopMs = cpuLoopMs();
        const load = loadAverage();
        const cost = await measure(pid, seconds);
        const web = cost.processes.filter((p) => p.role === "web");
        const row = {
          build: build.name,
          round,
          name,
          cpu: cost.cpu,
          wakeups: cost.wakeups,
          ui: cost.processes.find((p) => p.role === "ui")?.wakeups ?? 0,
          web: web.reduce((sum, p) => sum + p.wakeups, 0),
          webMain: web.reduce((sum, p) => sum + p.mainWakeups, 0),
          vblank: threadWakeups(cost, "VBlankMonitor"),
          load,
          loopMs,
        };
        rows.push(row);
        console.log(
          `${build.name} round ${round} ${name}: ${row.cpu.toFixed(2)} % ${row.wakeups.toFixed(1)} wake-ups/s ` +
            `(load ${load}, loop ${loopMs.toFixed(0)} ms)\n  ${describe(cost).join("\n  ")}`,
        );
      }
    } finally {
      await driver.quit();
      await sleep(500);
      rmSync(dataDir, { recursive: true, force: true });
      rmSync(`${dataDir}.sh`, { force: true });
    }
  }
}
rmSync(work, { recursive: true, force: true });

const median = (values) => quantile(values, 0.5);
console.log(`\nMedians over ${rounds} round(s) of ${seconds} s, ${tasks} tasks:`);
console.log("| scenario | build | CPU % of one core | wake-ups/s | ui | web | web main thread | VBlankMonitor | load | loop ms |");
console.log("|---|---|---|---|---|---|---|---|---|---|");
for (const [name] of scenarios) {
  for (const build of builds) {
    const mine = rows.filter((r) => r.name === name && r.build === build.name);
    if (mine.length === 0) continue;
    const m = (key) => median(mine.map((r) => r[key]));
    const loads = mine.map((r) => r.load.split(" ")[0]).join("/");
    console.log(
      `| ${name} | ${build.name} | ${m("cpu").toFixed(2)} | ${m("wakeups").toFixed(1)} | ${m("ui").toFixed(1)} | ` +
        `${m("web").toFixed(1)} | ${m("webMain").toFixed(1)} | ${m("vblank").toFixed(1)} | ${loads} | ${m("loopMs").toFixed(0)} |`,
    );
  }
}
