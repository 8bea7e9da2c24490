// What one tick of a running stopwatch costs a page that shows it, split into the tick's delivery and what the
// engine draws for it, in the real program under Xvfb (run through bench/web_scale.sh with
// TESMO_BENCH_SCRIPT=tick_split.mjs). A session on one page (TESMO_BENCH_PAGE: "island", the default, alone on
// screen; or "main", the main window on its tasks page beside the island) starts a free focus on a generated
// database of TESMO_BENCH_TASKS tasks (default 5000), then measures for TESMO_BENCH_IDLE_SEC seconds each
// (default 20):
//  - drawn: the page as it is, its clock following the ticks;
//  - undrawn: the page's clock elements taken out of the document, so a tick still reaches the page and runs its
//    handlers but changes nothing the engine must lay out or paint (no rendering update, no display-link frames).
// The difference is what the rendering of one changed text node costs each second; "undrawn" less the program
// with no window shown (bench/timer_cost.sh focus-hidden) is the delivery's cost. Prints the whole program's CPU
// (% of one core) and wake-ups a second, per process and per thread (describe in cpu_sample.mjs).
import { execFileSync } from "node:child_process";
import { createRequire } from "node:module";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { programPid as findProgram } from "./program_tree.mjs";
import { describe, loadAverage, measure, threadWakeups } from "./cpu_sample.mjs";

const { Builder } = createRequire(`${process.env.TESMO_E2E_DIR}/`)("selenium-webdriver");
const { invoke } = await import(`${process.env.TESMO_E2E_DIR}/support.mjs`);

const page = process.env.TESMO_BENCH_PAGE ?? "island";
const seconds = Number(process.env.TESMO_BENCH_IDLE_SEC ?? 20);
const tasks = Number(process.env.TESMO_BENCH_TASKS ?? 5000);
const CLOCKS = { island: ".island-metric", main: ".active-dock-clock" };
if (!(page in CLOCKS)) throw new Error(`TESMO_BENCH_PAGE is "island" or "main", not "${page}"`);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

const work = mkdtempSync(join(tmpdir(), "tesmo-tick-split-"));
const dataDir = join(work, "data");
execFileSync(process.env.TESMO_DB_GENERATOR, [dataDir, String(tasks)], { stdio: "ignore" });
const wrapper = join(work, "tesmo.sh");
writeFileSync(wrapper, `#!/bin/sh\nTESMO_DATA_DIR='${dataDir}' exec '${process.env.TESMO_BINARY}' "$@"\n`, { mode: 0o700 });
const args = page === "main" ? ["--automation"] : ["--automation", `--automation-label=${page}`];
const caps = { browserName: "tesmo", "webkitgtk:browserOptions": { binary: wrapper, args } };
const driver = await new Builder().usingServer(process.env.TESMO_WEBDRIVER_URL).withCapabilities(caps).build();
const ok = async (cmd, a) => {
  const reply = await invoke(driver, cmd, a);
  if ("err" in reply) throw new Error(`${cmd}: ${reply.err}`);
  return reply.ok;
};
try {
  const pid = findProgram(process.env.TESMO_BINARY);
  await sleep(2000);
  await ok("island_set_enabled", { enabled: true });
  await ok("focus_start", { taskId: null });
  if (page === "main") await ok("open_main_window", { section: "tasks" });
  execFileSync("xdotool", ["mousemove", "--sync", "300", "500"]); // away from the island: it stays collapsed
  await sleep(5000); // the page's first renders and the engine's compilation settle
  const report = (name, cost) =>
    console.log(
      `${page} ${name}: ${cost.cpu.toFixed(2)} % ${cost.wakeups.toFixed(1)} wake-ups/s, VBlankMonitor ` +
        `${threadWakeups(cost, "VBlankMonitor").toFixed(1)}/s (load ${loadAverage()})\n  ${describe(cost).join("\n  ")}`,
    );
  report("drawn", await measure(pid, seconds));
  const taken = await driver.executeScript(
    `const found = [...document.querySelectorAll(arguments[0])]; found.forEach((e) => e.remove()); return found.length;`,
    CLOCKS[page],
  );
  if (taken === 0) throw new Error(`no ${CLOCKS[page]} on the ${page} page`);
  await sleep(2000);
  report("undrawn", await measure(pid, seconds));
} finally {
  await driver.quit();
  await sleep(500);
  rmSync(work, { recursive: true, force: true });
}
