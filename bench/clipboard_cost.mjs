// What the clipboard history costs in the real program under Xvfb and openbox (run through
// bench/clipboard_cost.sh, which is bench/web_scale.sh running this script). On an empty database with clipboard
// history on, the main window hidden (the tray and the island are what is left) and the pointer away:
//  1. idle: % of one core of the whole tree and its wake-ups a second over TESMO_BENCH_IDLE_SEC seconds (default
//     30), with the threads that were woken most;
//  2. growth: the tree's memory before and after 300 distinct 1 KB copies (each waited for in the history), once
//     the program was left alone for a few seconds after each series: the sum of every process's PSS and private
//     memory, and per process. It runs before the images, whose pages would be given back during the series;
//  3. copy → in history: another program (xclip) takes the clipboard with a text, then with a 4 MiB PNG; the
//     figure is from the moment this script starts xclip to the moment the page receives
//     "tesmo://clipboard-changed" (both the machine's wall clock in milliseconds), median and worst of
//     TESMO_BENCH_COPIES rounds (default 15).
// TESMO_BENCH_STATES picks parts by name ("idle", "latency", "growth"); all by default. TESMO_BENCH_FEEDBACK=0
// turns the copy feedback off and TESMO_BENCH_ISLAND=0 the island, to tell their shares. Each figure comes with
// the machine's load. Start-up to the tray item is bench/shell_startup.sh's.
import { execFileSync, spawn, spawnSync } from "node:child_process";
import { createRequire } from "node:module";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { basename, join } from "node:path";
import { deflateSync } from "node:zlib";
import { programPid as findProgram, tree } from "./program_tree.mjs";
import { quantile } from "./quantile.mjs";
import { describe, loadAverage, measure } from "./cpu_sample.mjs";

const { Builder } = createRequire(`${process.env.TESMO_E2E_DIR}/`)("selenium-webdriver");
const { invoke } = await import(`${process.env.TESMO_E2E_DIR}/support.mjs`);

const binary = process.env.TESMO_BINARY;
const driverUrl = process.env.TESMO_WEBDRIVER_URL;
const idleSeconds = Number(process.env.TESMO_BENCH_IDLE_SEC ?? 30);
const rounds = Number(process.env.TESMO_BENCH_COPIES ?? 15);
const wanted = process.env.TESMO_BENCH_STATES ? new Set(process.env.TESMO_BENCH_STATES.split(",")) : null;
const PAGE = "tesmo://localhost/index.html?view=main";
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const load = loadAverage;

async function launch(dataDir) {
  const wrapper = join(dataDir, "..", `${basename(dataDir)}.sh`);
  writeFileSync(wrapper, `#!/bin/sh\nTESMO_DATA_DIR='${dataDir}' exec '${binary}' "$@"\n`, { mode: 0o700 });
  const caps = { browserName: "tesmo", "webkitgtk:browserOptions": { binary: wrapper, args: ["--automation"] } };
  const driver = await new Builder().usingServer(driverUrl).withCapabilities(caps).build();
  if (!(await driver.getCurrentUrl()).startsWith(PAGE)) await driver.get(PAGE);
  return { driver, pid: findProgram(binary) };
}

const xdotool = (...args) => spawnSync("xdotool", args, { encoding: "utf8" }).stdout.trim();
function hideMain() {
  for (const id of xdotool("search", "--onlyvisible", "--name", "^Tesmo$").split("\n").filter(Boolean)) {
    execFileSync("xdotool", ["windowactivate", "--sync", id]);
    execFileSync("xdotool", ["key", "--clearmodifiers", "alt+F4"]);
  }
}

// ---- PNG of noise (it does not compress, so its file is as large as its pixels) --------------------------------
const crcTable = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
const crc32 = (buf) => {
  let c = 0xffffffff;
  for (const b of buf) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
};
function chunk(type, data) {
  const out = Buffer.alloc(12 + data.length);
  out.writeUInt32BE(data.length, 0);
  out.write(type, 4, "latin1");
  data.copy(out, 8);
  out.writeUInt32BE(crc32(out.subarray(4, 8 + data.length)), 8 + data.length);
  return out;
}
function noisePng(side, seed) {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(side, 0);
  header.writeUInt32BE(side, 4);
  header[8] = 8; // bit depth
  header[9] = 6; // RGBA
  const raw = Buffer.alloc(side * (side * 4 + 1));
  let x = seed >>> 0 || 1;
  for (let i = 0; i < raw.length; i++) {
    x ^= x << 13;
    x ^= x >>> 17;
    x ^= x << 5;
    raw[i] = i % (side * 4 + 1) === 0 ? 0 : x & 0xff;
  }
  const signature = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
  return Buffer.concat([signature, chunk("IHDR", header), chunk("IDAT", deflateSync(raw, { level: 1 })), chunk("IEND", Buffer.alloc(0))]);
}

// ---- copies and their arrival ---------------------------------------------------------------------------------
// The page counts "tesmo://clipboard-changed" and keeps the wall-clock time of the last one.
async function listenForChanges(driver) {
  const failed = await driver.executeAsyncScript(`
    const done = arguments[arguments.length - 1];
    const bridge = window.__TESMO_IPC__;
    window.__clipChanges = { count: 0, at: 0 };
    const handler = bridge.registerCallback(() => {
      window.__clipChanges.count += 1;
      window.__clipChanges.at = Date.now();
    });
    bridge.invoke("plugin:event|listen", { event: "tesmo://clipboard-changed", target: { kind: "Any" }, handler })
      .then(() => done(null), (e) => done(String(e)));`);
  if (failed) throw new Error(`listen: ${failed}`);
}
const changes = (driver) => driver.executeScript("return window.__clipChanges");

// xclip keeps serving the selection in the background until another program takes it; the one before is ended
// then, so that only one runs at a time.
let server = null;
function offer(file, type) {
  const previous = server;
  server = spawn("xclip", ["-quiet", "-selection", "clipboard", "-t", type, "-i", file], { stdio: "ignore" });
  if (previous) setTimeout(() => previous.kill(), 2000);
}

// Copies and answers the milliseconds until the page heard of it (null after 10 s).
async function copyAndWait(driver, file, type) {
  const before = (await changes(driver)).count;
  const start = Date.now();
  offer(file, type);
  const end = start + 10000;
  for (;;) {
    const now = await changes(driver);
    if (now.count > before) return now.at - start;
    if (Date.now() > end) return null;
    await sleep(5);
  }
}

const summary = (xs) => {
  const got = xs.filter((x) => x !== null);
  return got.length === 0
    ? "no copy arrived"
    : `median ${quantile(got, 0.5).toFixed(0)} ms, worst ${Math.max(...got).toFixed(0)} ms (${got.length}/${xs.length} arrived)`;
};

// ---- memory ----------------------------------------------------------------------------------------------------
function memoryOf(pids) {
  const per = [];
  for (const pid of pids) {
    try {
      const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, "utf8");
      const kib = (key) => Number(new RegExp(`\\n${key}:\\s+(\\d+)`).exec(rollup)?.[1] ?? 0);
      const name = readFileSync(`/proc/${pid}/comm`, "utf8").trim();
      per.push({ pid, name, pss: kib("Pss") / 1024, priv: (kib("Private_Clean") + kib("Private_Dirty")) / 1024 });
    } catch {
      // gone
    }
  }
  return { per, pss: per.reduce((s, p) => s + p.pss, 0), priv: per.reduce((s, p) => s + p.priv, 0) };
}

const results = [];
const dataDir = mkdtempSync(join(tmpdir(), "tesmo-clipboard-cost-"));
const work = mkdtempSync(join(tmpdir(), "tesmo-clipboard-copies-"));
const { driver, pid } = await launch(dataDir);
try {
  await sleep(2000);
  const on = await invoke(driver, "set_clipboard_enabled", { enabled: true });
  if (!on.ok) throw new Error(`set_clipboard_enabled: ${on.err}`);
  if (process.env.TESMO_BENCH_FEEDBACK === "0") await invoke(driver, "set_clipboard_copy_feedback", { enabled: false });
  if (process.env.TESMO_BENCH_ISLAND === "0") await invoke(driver, "island_set_enabled", { enabled: false });
  await listenForChanges(driver);
  hideMain();
  execFileSync("xdotool", ["mousemove", "--sync", "300", "500"]);
  await sleep(3000);

  if (!wanted || wanted.has("idle")) {
    const cost = await measure(pid, idleSeconds);
    const line = `idle, history on: ${cost.cpu.toFixed(2)} % of one core, ${cost.wakeups.toFixed(1)} wake-ups/s (load ${load()})`;
    results.push(line);
    console.log(`${line}\n  ${describe(cost).join("\n  ")}`);
  }

  if (!wanted || wanted.has("growth")) {
    // A few copies first, so that what every first copy builds once (the feedback's view, the history's
    // statements) is in the figure before.
    const copyKb = async (i) => {
      const file = join(work, `kb-${i}.txt`);
      writeFileSync(file, `${i} `.padEnd(1024, `copy ${i} `));
      return copyAndWait(driver, file, "UTF8_STRING");
    };
    for (let i = 0; i < 10; i++) await copyKb(-1 - i);
    await sleep(5000);
    const before = memoryOf(tree(pid));
    let lost = 0;
    for (let i = 0; i < 300; i++) if ((await copyKb(i)) === null) lost += 1;
    await sleep(5000);
    const after = memoryOf(tree(pid));
    const perProcess = after.per.map((p) => {
      const was = before.per.find((b) => b.pid === p.pid);
      return `${p.name}[${p.pid}] PSS ${(p.pss - (was?.pss ?? 0)).toFixed(1)} private ${(p.priv - (was?.priv ?? 0)).toFixed(1)}`;
    });
    const line =
      `300 distinct 1 KB copies: tree PSS ${before.pss.toFixed(1)} → ${after.pss.toFixed(1)} MiB ` +
      `(+${(after.pss - before.pss).toFixed(1)}), private +${(after.priv - before.priv).toFixed(1)} MiB` +
      `${lost ? `, ${lost} copies not heard of` : ""} (load ${load()})`;
    results.push(line);
    console.log(`${line}\n  ${perProcess.join("\n  ")}`);
    // Whether what grew is kept or only not yet given back: the same figure after half a minute more.
    await sleep(30000);
    const later = memoryOf(tree(pid));
    const lateLine = `  30 s later: tree PSS +${(later.pss - before.pss).toFixed(1)}, private +${(later.priv - before.priv).toFixed(1)} MiB`;
    results.push(lateLine);
    console.log(lateLine);
  }
  if (!wanted || wanted.has("latency")) {
    const texts = [];
    for (let i = 0; i < rounds; i++) {
      const file = join(work, `text-${i}.txt`);
      writeFileSync(file, `a copied line, round ${i} of the latency bench ${Date.now()}`);
      texts.push(await copyAndWait(driver, file, "UTF8_STRING"));
      await sleep(1500); // past the island's copy feedback
    }
    const images = [];
    for (let i = 0; i < rounds; i++) {
      const file = join(work, `image-${i}.png`);
      writeFileSync(file, noisePng(1024, 7 + i)); // 4 MiB of pixels, about as many bytes of PNG
      images.push(await copyAndWait(driver, file, "image/png"));
      await sleep(1500);
    }
    const size = (readFileSync(join(work, "image-0.png")).length / 1048576).toFixed(1);
    results.push(`copy → in history, text: ${summary(texts)} (load ${load()})`);
    results.push(`copy → in history, ${size} MiB PNG: ${summary(images)} (load ${load()})`);
    console.log(results.slice(-2).join("\n"));
  }

} finally {
  if (server) server.kill();
  await driver.quit();
  await sleep(500);
  rmSync(dataDir, { recursive: true, force: true });
  rmSync(`${dataDir}.sh`, { force: true });
  rmSync(work, { recursive: true, force: true });
}
console.log(`\n${results.join("\n")}`);
