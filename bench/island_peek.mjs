// Pointer entering the island to its hover preview on the screen, in the real program (run through
// bench/island_peek.sh). The island rests dormant at the top centre; each entry moves the pointer away, waits
// until the preview has closed, then bench/island_peek_probe.c moves the pointer onto the island and watches the
// screen for the preview. Per entry, counted from the move (all in the machine's wall clock, milliseconds):
//   pointer: the island's page hears "tesmo://island-pointer" with "inside" true (the program noticed the
//            pointer and told the page);
//   mode:    the page's island shows the preview (data-mode "peek": the hover-open delay and React's render);
//   frame:   the first pixel of the screen under the preview changes (the window took the preview's size);
//   peek:    the preview's text is on the screen.
// Reports p50 and p95 of each over TESMO_BENCH_ENTRIES entries (default 20), with the load average.
import { execFileSync } from "node:child_process";
import { createRequire } from "node:module";
import { loadavg } from "node:os";
import { quantile } from "./quantile.mjs";

const { Builder } = createRequire(`${process.env.TESMO_E2E_DIR}/`)("selenium-webdriver");
const binary = process.env.TESMO_BINARY;
const probe = process.env.TESMO_PEEK_PROBE;
const entries = Number(process.env.TESMO_BENCH_ENTRIES ?? 20);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const xdotool = (...args) => execFileSync("xdotool", args, { encoding: "utf8" }).trim();

async function waitFor(check, what, ms = 15000) {
  const end = Date.now() + ms;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await sleep(100);
  }
}

// Page marks: when the pointer event arrives, and when the island's mode turns to "peek" (with the next frame).
const MARKS = `
  const marks = (window.__peekMarks = { pointer: [], mode: [], painted: [] });
  const now = () => performance.timeOrigin + performance.now();
  const bridge = window.__TESMO_IPC__;
  const handler = bridge.registerCallback((e) => { if (e.payload && e.payload.inside) marks.pointer.push(now()); });
  bridge.invoke("plugin:event|listen", { event: "tesmo://island-pointer", target: { kind: "Any" }, handler });
  let last = null;
  new MutationObserver(() => {
    const shell = document.querySelector(".island-shell");
    const mode = shell ? shell.getAttribute("data-mode") : null;
    if (mode === "peek" && last !== "peek") {
      marks.mode.push(now());
      requestAnimationFrame(() => marks.painted.push(now()));
    }
    last = mode;
  }).observe(document.body, { attributes: true, subtree: true, childList: true, attributeFilter: ["data-mode"] });
`;

const caps = { browserName: "tesmo", "webkitgtk:browserOptions": { binary, args: ["--automation", "--automation-label=island"] } };
const driver = await new Builder().usingServer(process.env.TESMO_WEBDRIVER_URL).withCapabilities(caps).build();
try {
  xdotool("mousemove", "--sync", "300", "300");
  await waitFor(() => {
    const found = xdotool("search", "--onlyvisible", "--name", "^Tesmo Island$").split("\n").filter(Boolean)[0];
    return found && Number(Object.fromEntries(xdotool("getwindowgeometry", "--shell", found).split("\n").map((l) => l.split("="))).Y) === 38;
  }, "the island at the top centre");
  await driver.executeScript(MARKS);
  await sleep(1500);
  const rows = [];
  for (let i = 0; i < entries; i++) {
    xdotool("mousemove", "--sync", "300", "300");
    // The preview closes 260 ms after the pointer left; then a phase of the watcher's beat left to chance.
    await sleep(900 + Math.random() * 250);
    await driver.executeScript("for (const k of Object.keys(window.__peekMarks)) window.__peekMarks[k].length = 0;");
    const out = execFileSync(probe, ["640", "52", "490", "38", "300", "68", "2000"], { encoding: "utf8" });
    const [, moved, frame, peek] = /moved (\S+) frame (\S+) peek (\S+)/.exec(out).map(Number);
    await sleep(100);
    const marks = await driver.executeScript("return window.__peekMarks;");
    // The page may hear the pointer a fraction of a millisecond before the probe reads its clock: a mark can be
    // slightly negative; null is a mark not seen.
    const since = (list) => (list.length > 0 ? list[0] - moved : null);
    const seen = (ms) => (ms < 0 ? null : ms);
    const row = { pointer: since(marks.pointer), mode: since(marks.mode), painted: since(marks.painted), frame: seen(frame), peek: seen(peek) };
    rows.push(row);
    console.log(`entry ${String(i + 1).padStart(2)}: ${Object.entries(row).map(([k, v]) => `${k} ${v === null ? "-" : v.toFixed(0)}`).join("  ")}`);
  }
  console.log(`load average ${loadavg().map((l) => l.toFixed(2)).join(" ")}`);
  for (const key of ["pointer", "mode", "painted", "frame", "peek"]) {
    const xs = rows.map((r) => r[key]);
    const missed = xs.filter((x) => x === null).length;
    console.log(`${key.padEnd(8)} p50 ${quantile(xs, 0.5).toFixed(0)} ms  p95 ${quantile(xs, 0.95).toFixed(0)} ms${missed ? `  (${missed} not seen)` : ""}`);
  }
} finally {
  await driver.quit();
}
