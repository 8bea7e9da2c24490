// Two pages of the main window in the real program under Xvfb, on the heavy user's database
// (bench/make_bench_database; run through bench/web_scale.sh with TESMO_BENCH_SCRIPT=web_pages.mjs):
//  - the settings sheet: from the click on the sidebar's Settings item to the second animation frame after it
//    (the sheet is then painted), with the part of it until React has put the sheet in the document and until
//    the next frame starts; closed with Escape between runs;
//  - the footprint page for 90 days: the range switched from 30 to 90 days by its button, from the click to the
//    second animation frame after the page shows the 90-day range; the snapshot's reply (get_bootstrap with days
//    90) timed alone in the page, and the drawing after the reply as the difference (the shell's bridge object
//    cannot be wrapped to mark the reply's arrival); and, exactly, from the page's own mark of the moment it took
//    the reply ("tesmo-snapshot-reply", seen by a performance observer) to the same second frame.
// TESMO_BENCH_SIZES picks the task count of the database (default 20000), TESMO_BENCH_RUNS the runs (default 15).
import { execFileSync } from "node:child_process";
import { createRequire } from "node:module";
import { mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { basename, join } from "node:path";
import { quantile } from "./quantile.mjs";

const { Builder, By, Key } = createRequire(`${process.env.TESMO_E2E_DIR}/`)("selenium-webdriver");

const binary = process.env.TESMO_BINARY;
const driverUrl = process.env.TESMO_WEBDRIVER_URL;
const generator = process.env.TESMO_DB_GENERATOR;
const size = Number((process.env.TESMO_BENCH_SIZES ?? "20000").split(",")[0]);
const runs = Number(process.env.TESMO_BENCH_RUNS ?? 15);
const PAGE = "tesmo://localhost/index.html?view=main";
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const fmt = (x) => x.toFixed(1);

function programPid() {
  for (const pid of readdirSync("/proc").filter((d) => /^\d+$/.test(d))) {
    try {
      if (readFileSync(`/proc/${pid}/cmdline`, "utf8").split("\0")[0] === binary) return Number(pid);
    } catch {
      // gone
    }
  }
  throw new Error("the program is not running");
}

// The driver starts the program with its own environment: the data folder comes through a small wrapper.
async function launch(dataDir) {
  const wrapper = join(dataDir, "..", `${basename(dataDir)}.sh`);
  writeFileSync(wrapper, `#!/bin/sh\nTESMO_DATA_DIR='${dataDir}' exec '${binary}' "$@"\n`, { mode: 0o700 });
  const caps = { browserName: "tesmo", "webkitgtk:browserOptions": { binary: wrapper, args: ["--automation"] } };
  const driver = await new Builder().usingServer(driverUrl).withCapabilities(caps).build();
  const environ = readFileSync(`/proc/${programPid()}/environ`, "utf8").split("\0");
  if (!environ.includes(`TESMO_DATA_DIR=${dataDir}`)) throw new Error("the program does not run on the bench's data folder");
  return driver;
}

// Commands are called through the page's bridge as the end-to-end tests call them.
const { invoke } = await import(`${process.env.TESMO_E2E_DIR}/support.mjs`);

const twoFrames = "requestAnimationFrame(() => requestAnimationFrame(() => done(performance.now() - t0)))";

async function settingsOpen(driver) {
  await driver.get(PAGE);
  await driver.wait(async () => (await driver.findElements(By.css(".main-page"))).length > 0, 15000);
  await sleep(500);
  const times = [];
  for (let i = 0; i < runs; i++) {
    const ms = await driver.executeAsyncScript(`const done = arguments[arguments.length - 1];
      const button = document.querySelector(".sidebar-settings");
      const t0 = performance.now();
      button.click();
      const committed = performance.now() - t0;
      const look = () => document.querySelector(".settings-backdrop[role=dialog]")
        ? requestAnimationFrame(() => { const first = performance.now() - t0;
            requestAnimationFrame(() => done({ committed, first, painted: performance.now() - t0 })); })
        : requestAnimationFrame(look);
      look();`);
    times.push(ms);
    await driver.actions().sendKeys(Key.ESCAPE).perform();
    await driver.wait(async () => (await driver.findElements(By.css(".settings-backdrop"))).length === 0, 5000);
    await sleep(250);
  }
  return times;
}

async function footprint90(driver) {
  await driver.get(`${PAGE}&section=footprint`);
  await driver.wait(async () => (await driver.findElements(By.css("#page-review"))).length > 0, 15000);
  const choose = (days) =>
    driver.executeAsyncScript(
      `const [days, done] = [arguments[0], arguments[arguments.length - 1]];
       const label = days + " days";
       const buttons = [...document.querySelectorAll("#page-review button[aria-pressed]")];
       const button = buttons.find((b) => b.textContent.trim() === label);
       let replied = null;
       const observer = typeof PerformanceObserver === "function" ? new PerformanceObserver((list) => {
         for (const entry of list.getEntries()) if (entry.name === "tesmo-snapshot-reply") replied = entry.startTime;
       }) : null;
       observer?.observe({ entryTypes: ["mark"] });
       const t0 = performance.now();
       button.click();
       const shown = () => button.getAttribute("aria-pressed") === "true" &&
         document.querySelector('#page-review [aria-label*="over ' + days + ' days"]') !== null;
       const look = () => shown()
         ? requestAnimationFrame(() => requestAnimationFrame(() => {
             const painted = performance.now();
             // Observers hear of marks after the task that made them: by the second frame it has been told.
             observer?.disconnect();
             done({ fromClick: painted - t0, fromReply: replied === null ? null : painted - replied });
           }))
         : setTimeout(look, 0);
       look();`,
      days,
    );
  const fromClick = [];
  const fromReplyMark = [];
  for (let i = 0; i < runs; i++) {
    await choose(30);
    await sleep(200);
    const run = await choose(90);
    fromClick.push(run.fromClick);
    if (run.fromReply !== null) fromReplyMark.push(run.fromReply);
    await sleep(200);
  }
  // The reply alone, called the way the page calls it (the bridge object is the shell's and is not wrapped):
  // from the call to the parsed reply.
  const reply = await driver.executeAsyncScript(`const done = arguments[arguments.length - 1];
    (async () => {
      const times = [];
      let bytes = 0;
      for (let i = 0; i < arguments[0]; i++) {
        const t0 = performance.now();
        const r = await window.__TESMO_IPC__.invoke("get_bootstrap", { days: 90 });
        times.push(performance.now() - t0);
        bytes = JSON.stringify(r).length;
      }
      done({ times, bytes });
    })();`, runs);
  return { fromClick, fromReplyMark, reply: reply.times, bytes: reply.bytes };
}

const dataDir = mkdtempSync(join(tmpdir(), "tesmo-web-pages-"));
rmSync(dataDir, { recursive: true, force: true });
execFileSync(generator, [dataDir, String(size)], { stdio: "ignore" });
const driver = await launch(dataDir);
try {
  if ((await invoke(driver, "set_app_language", { language: "en" })).err) throw new Error("set_app_language failed");
  await invoke(driver, "complete_onboarding");
  // TESMO_BENCH_OPACITY=solid|soft|glass measures under another window transparency (the default is the stored one).
  if (process.env.TESMO_BENCH_OPACITY) await invoke(driver, "set_window_opacity", { opacity: process.env.TESMO_BENCH_OPACITY });
  const sheet = await settingsOpen(driver);
  const foot = await footprint90(driver);
  const fromClick = foot.fromClick;
  // Drawing after the reply: each click-to-painted run less the reply's median time.
  const replyP50 = quantile(foot.reply, 0.5);
  const fromReply = fromClick.map((ms) => ms - replyP50);
  console.log(JSON.stringify({ size, runs, sheet, foot }));
  console.log(`\n| measure (${size} tasks, two years of history, ${runs} runs) | p50 | p95 | max |`);
  console.log("|---|---|---|---|");
  const row = (name, xs) => console.log(`| ${name} | ${fmt(quantile(xs, 0.5))} | ${fmt(quantile(xs, 0.95))} | ${fmt(Math.max(...xs))} |`);
  row("settings sheet: click to painted (ms)", sheet.map((r) => r.painted));
  row("  click to the sheet in the DOM (React's commit) (ms)", sheet.map((r) => r.committed));
  row("  click to the next frame's start (ms)", sheet.map((r) => r.first));
  row("footprint 90 days: click to painted (ms)", fromClick);
  row("  get_bootstrap days 90: call to parsed reply (ms)", foot.reply);
  row("  reply to painted: click to painted less the reply's p50 (ms)", fromReply);
  if (foot.fromReplyMark.length > 0) row("  reply to painted: from the page's reply mark (ms)", foot.fromReplyMark);
  console.log(`| get_bootstrap days 90: reply size (KiB) | ${fmt(foot.bytes / 1024)} | | |`);
} finally {
  await driver.quit();
  await sleep(500);
  rmSync(dataDir, { recursive: true, force: true });
  rmSync(`${dataDir}.sh`, { force: true });
}
