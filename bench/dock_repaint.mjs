// What one redraw of the dock's focus clock costs the program, in the real program under Xvfb on a generated
// database (run through bench/web_scale.sh with TESMO_BENCH_SCRIPT=dock_repaint.mjs). A free focus is started
// with the main window open; then, for TESMO_BENCH_IDLE_SEC seconds each (default 12), the page's clock is
// changed TESMO_BENCH_RATE times a second (default 20) from the page itself, besides the program's own tick:
//  - idle: nothing but the tick;
//  - text: the clock's digits change (what a tick does: layout and repaint of the clock);
//  - colour: the clock's colour changes (a repaint of the same box without layout);
//  - attribute: a data attribute changes (a style pass, nothing repainted).
// Each prints, per process, the milliseconds of CPU a second (schedstat of the main thread, and the whole
// process from its stat ticks, threads that ended included) and the cost of one change above idle. The clock
// box's X damage is not read here: a one-second tick damages the clock's own box only (45x21 px for mm:ss).
// TESMO_BENCH_TASKS sets the task count (default 5000), TESMO_BENCH_ROUNDS the rounds (default 2).
import { execFileSync } from "node:child_process";
import { createRequire } from "node:module";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { basename, join } from "node:path";
import { programPid as findProgram, tree } from "./program_tree.mjs";

const { Builder } = createRequire(`${process.env.TESMO_E2E_DIR}/`)("selenium-webdriver");
const { invoke } = await import(`${process.env.TESMO_E2E_DIR}/support.mjs`);

const binary = process.env.TESMO_BINARY;
const seconds = Number(process.env.TESMO_BENCH_IDLE_SEC ?? 12);
const rate = Number(process.env.TESMO_BENCH_RATE ?? 20);
const rounds = Number(process.env.TESMO_BENCH_ROUNDS ?? 2);
const tasks = Number(process.env.TESMO_BENCH_TASKS ?? 5000);
const PAGE = "tesmo://localhost/index.html?view=main";
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

const statMs = (path) => {
  const stat = readFileSync(path, "utf8");
  const f = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
  return (Number(f[11]) + Number(f[12])) * 10; // USER_HZ 100
};
const mainMs = (pid) => Number(readFileSync(`/proc/${pid}/task/${pid}/schedstat`, "utf8").split(" ")[0]) / 1e6;
const sample = (ui, web) => ({
  ui: statMs(`/proc/${ui}/stat`),
  uiMain: mainMs(ui),
  web: statMs(`/proc/${web}/stat`),
  webMain: mainMs(web),
});

// Each change runs in the page on a timer of its own; the clock's text node is the one React writes a tick to.
const changes = {
  idle: "",
  text: `const node = document.querySelector(".active-dock-clock").firstChild; let n = 0;
    window.__benchChange = setInterval(() => { n++; node.data = String(Math.floor(n / 60) % 60).padStart(2, "0") + ":" + String(n % 60).padStart(2, "0"); }, ${1000 / rate});`,
  colour: `const el = document.querySelector(".active-dock-clock"); let n = 0;
    window.__benchChange = setInterval(() => { n++; el.style.color = n % 2 ? "rgb(1, 2, 3)" : "rgb(3, 2, 1)"; }, ${1000 / rate});`,
  attribute: `const el = document.querySelector(".active-dock-clock"); let n = 0;
    window.__benchChange = setInterval(() => { n++; el.dataset.bench = String(n); }, ${1000 / rate});`,
};

const dataDir = mkdtempSync(join(tmpdir(), "tesmo-dock-repaint-"));
rmSync(dataDir, { recursive: true, force: true });
execFileSync(process.env.TESMO_DB_GENERATOR, [dataDir, String(tasks)], { stdio: "ignore" });
const wrapper = join(dataDir, "..", `${basename(dataDir)}.sh`);
writeFileSync(wrapper, `#!/bin/sh\nTESMO_DATA_DIR='${dataDir}' exec '${binary}' "$@"\n`, { mode: 0o700 });
const caps = { browserName: "tesmo", "webkitgtk:browserOptions": { binary: wrapper, args: ["--automation"] } };
const driver = await new Builder().usingServer(process.env.TESMO_WEBDRIVER_URL).withCapabilities(caps).build();
try {
  if (!(await driver.getCurrentUrl()).startsWith(PAGE)) await driver.get(PAGE);
  const ui = findProgram(binary);
  await sleep(2000);
  await invoke(driver, "island_set_enabled", { enabled: false });
  execFileSync("xdotool", ["mousemove", "--sync", "300", "500"]);
  await invoke(driver, "open_main_window");
  let started = await invoke(driver, "focus_start", { taskId: null });
  if (started.err === "active_focus_exists") {
    const active = (await invoke(driver, "get_bootstrap", { days: 7 })).ok?.activeFocus;
    started = active?.status === "paused" ? await invoke(driver, "focus_resume") : { ok: active };
  }
  if (!started.ok) throw new Error(`focus_start: ${started.err}`);
  const web = tree(ui).find((pid) => {
    try {
      return readFileSync(`/proc/${pid}/comm`, "utf8").startsWith("WebKitWebProces");
    } catch {
      return false;
    }
  });
  if (!web) throw new Error("no web process");
  // The tick's code is compiled and the first collections are done before anything is measured.
  await sleep(15000);
  const figures = new Map();
  for (let round = 0; round < rounds; round++) {
    for (const [name, script] of Object.entries(changes)) {
      await driver.executeScript(`clearInterval(window.__benchChange); ${script} return true`);
      await sleep(1500);
      const before = sample(ui, web);
      const t0 = Date.now();
      await sleep(seconds * 1000);
      const after = sample(ui, web);
      const elapsed = (Date.now() - t0) / 1000;
      const perSecond = Object.fromEntries(Object.keys(before).map((k) => [k, (after[k] - before[k]) / elapsed]));
      figures.set(name, [...(figures.get(name) ?? []), perSecond]);
    }
  }
  await driver.executeScript(`clearInterval(window.__benchChange); return true`);
  const load = readFileSync("/proc/loadavg", "utf8").split(" ").slice(0, 3).join(" ");
  const mean = (runs, k) => runs.reduce((s, r) => s + r[k], 0) / runs.length;
  const idle = figures.get("idle");
  console.log(`\nms of CPU a second, ${rate} changes a second, ${tasks} tasks (load ${load})`);
  console.log("| change | UI process | UI main thread | web process | web main thread | one change above idle, ms |");
  console.log("|---|---|---|---|---|---|");
  for (const [name, runs] of figures) {
    const cells = ["ui", "uiMain", "web", "webMain"].map((k) => runs.map((r) => r[k].toFixed(1)).join(" / "));
    const above = name === "idle" ? "" : (((mean(runs, "ui") + mean(runs, "web")) - (mean(idle, "ui") + mean(idle, "web"))) / rate).toFixed(2);
    console.log(`| ${name} | ${cells.join(" | ")} | ${above} |`);
  }
} finally {
  await driver.quit();
  await sleep(500);
  rmSync(dataDir, { recursive: true, force: true });
  rmSync(wrapper, { force: true });
}
