// Drawing on a machine without a GPU device, as this one under Xvfb is: the program is started without
// WEBKIT_DISABLE_DMABUF_RENDERER (a wrapper takes it out of what the run gives every test) and chooses its
// renderer itself. The X screen is read as it shows: the expanded island's header (its status label and the
// material pill, in its first rows) is drawn on every tab of the dock rather than left as one black band, and
// once the island's clipboard panel has closed, the main window under where the panel was shows what it showed
// before the panel opened. Screenshots go to build/e2e-shots.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import {
  invoke as invokeOn, programPid, session, waitFor, windowGeometry, xdotool, writeLauncher,
} from "./support.mjs";
import { rootXwd, xwdPixel, xwdToPng } from "./xwd_png.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const shots = process.env.TESMO_E2E_SHOTS || join(here, "..", "..", "build", "e2e-shots");
const root = mkdtempSync(join(tmpdir(), "tesmo-renderer-"));
let driver;
const invoke = (cmd, args) => invokeOn(driver, cmd, args);

const windowNamed = (name) => xdotool("search", "--onlyvisible", "--name", name).split("\n").filter(Boolean)[0];
const shell = (script) => driver.executeScript(`const s = document.querySelector(".island-shell"); ${script}`);
const lit = (p) => p.r + p.g + p.b > 3 * 96;

before(async () => {
  mkdirSync(shots, { recursive: true });
  const program = join(root, "tesmo");
  writeLauncher(program, `unset WEBKIT_DISABLE_DMABUF_RENDERER\n`);
  driver = await session("island", program);
  // The program itself was started without the variable: what it draws with is its own choice.
  const started = readFileSync(`/proc/${programPid()}/environ`, "utf8").split("\0");
  assert.ok(!started.some((v) => v.startsWith("WEBKIT_DISABLE_DMABUF_RENDERER=")), "started without the variable");
  // The pointer stays away from the island and the main window, so nothing but the program redraws them.
  xdotool("mousemove", "--sync", "1270", "790");
});

after(async () => {
  await driver?.quit();
  rmSync(root, { recursive: true, force: true });
});

// The screen's pixels of a rectangle, as one string a pixel, read from an xwd picture.
function pixels(xwd, r) {
  const out = [];
  for (let y = r.y; y < r.y + r.height; y += 1) {
    for (let x = r.x; x < r.x + r.width; x += 1) {
      const p = xwdPixel(xwd, x, y);
      out.push((p.r << 16) | (p.g << 8) | p.b);
    }
  }
  return out;
}
// How many pixels of two readings of one rectangle differ by more than a rounding's worth in some colour.
function differing(a, b) {
  let count = 0;
  for (let i = 0; i < a.length; i += 1) {
    const [p, q] = [a[i], b[i]];
    if ([16, 8, 0].some((s) => Math.abs(((p >> s) & 255) - ((q >> s) & 255)) > 8)) count += 1;
  }
  return count;
}

// WebKit's failing renderer leaves the window's first 22 rows black: every element of the header named by `css`
// must show some light pixels (its text) in the part of it that lies within those rows.
const HEADER_ROWS = 22;
async function headerDrawn(windowId, css) {
  const rects = await driver.executeScript(
    `return arguments[0].map((c) => { const r = document.querySelector(c)?.getBoundingClientRect();
       return r && r.width > 0 ? [c, r.left, r.top, r.right, r.bottom] : [c]; });`,
    css,
  );
  const g = windowGeometry(windowId);
  const xwd = rootXwd();
  const report = [];
  for (const [name, left, top, right, bottom] of rects) {
    if (left === undefined) return { drawn: false, report: `${name} not in the page` };
    const rows = [Math.max(0, Math.floor(top)), Math.min(HEADER_ROWS, Math.ceil(bottom))];
    if (rows[0] >= rows[1]) return { drawn: false, report: `${name} not in the first rows (${top}…${bottom})` };
    let light = 0;
    for (let y = rows[0]; y < rows[1]; y += 1) {
      for (let x = Math.floor(left); x < Math.ceil(right); x += 1) if (lit(xwdPixel(xwd, g.x + x, g.y + y))) light += 1;
    }
    report.push(`${name}: ${light} light pixels in rows ${rows[0]}…${rows[1] - 1}`);
    if (light === 0) return { drawn: false, report: report.join("; "), xwd };
  }
  return { drawn: true, report: report.join("; "), xwd };
}

test("the main window under the island's clipboard panel shows again what it showed once the panel closes", async () => {
  assert.deepEqual(await invoke("open_main_window", { section: null }), { ok: null });
  const main = await waitFor(() => windowNamed("^Tesmo$"), "the main window");
  const island = await waitFor(() => windowNamed("^Tesmo Island$"), "the island window");
  const resting = await waitFor(() => {
    const g = windowGeometry(island);
    return g.height === 34 ? g : null;
  }, "the island at rest");
  const m = windowGeometry(main);
  // The main window's page has drawn and settled: two readings in a row agree, and hold more than one colour.
  let previous = null;
  const untouched = await waitFor(() => {
    const xwd = rootXwd();
    const now = pixels(xwd, m);
    const settled = previous && differing(previous, now) === 0 && new Set(now).size > 1;
    previous = now;
    return settled ? xwd : null;
  }, "the main window to settle", { every: 500 });

  const binding = (await invoke("get_shortcut_settings")).ok?.bindings?.find((b) => b.action === "clipboard");
  assert.equal(binding?.registered, true, JSON.stringify(binding));
  xdotool("key", "--clearmodifiers", "super+shift+v");
  await waitFor(() => shell(`return s?.dataset.utility === "true"`), "the panel opened by the shortcut");
  const panel = await waitFor(() => {
    const g = windowGeometry(island);
    return g.height > 300 ? g : null;
  }, "the island at the panel's size");
  // Where the panel's window lies over the main window, below the resting island.
  const top = Math.max(panel.y, m.y, resting.y + resting.height);
  const under = { x: Math.max(panel.x, m.x), y: top };
  under.width = Math.min(panel.x + panel.width, m.x + m.width) - under.x;
  under.height = Math.min(panel.y + panel.height, m.y + m.height) - top;
  assert.ok(under.width > 200 && under.height > 200, `the panel ${JSON.stringify(panel)} over the main window ${JSON.stringify(m)}`);
  const shown = pixels(untouched, under);
  await waitFor(() => differing(shown, pixels(rootXwd(), under)) > under.width * under.height * 0.2,
    "the panel drawn over the main window");
  writeFileSync(join(shots, "renderer-panel-over-main.png"), xwdToPng(rootXwd()));

  xdotool("key", "--clearmodifiers", "super+shift+v");
  await waitFor(() => shell(`return s?.dataset.utility === "false"`), "the panel closed by the shortcut");
  await waitFor(() => windowGeometry(island).height === 34, "the island at rest again");
  // Nothing but the program redraws the uncovered part: a rectangle left over from the panel stays until the
  // pointer crosses it, so a reading that matches the one before the panel opened is the program's own work.
  const tolerated = Math.round(under.width * under.height * 0.005);
  let last = null;
  const after = await waitFor(() => {
    const xwd = rootXwd();
    last = differing(shown, pixels(xwd, under));
    return last <= tolerated ? xwd : null;
  }, "the main window redrawn where the panel was", { ms: 30000, explain: () => `${last} pixels differ` });
  writeFileSync(join(shots, "renderer-after-panel.png"), xwdToPng(after));
});

test("the expanded island's header is drawn on every tab and in its clipboard panel", async () => {
  const island = await waitFor(() => windowNamed("^Tesmo Island$"), "the island window");
  if (await shell(`return s?.dataset.utility === "true"`)) xdotool("key", "--clearmodifiers", "super+shift+v");
  await waitFor(() => shell(`return s?.dataset.utility === "false"`), "the island without its panel");
  await shell(`(s.querySelector(".island-dormant-bar") ?? s.querySelector(".island-compact-bar")).click()`);
  await waitFor(() => shell(`return s?.dataset.mode === "expanded"`), "the expanded island");
  await waitFor(() => windowGeometry(island).height > 200, "the island at the card's size");
  const tabs = await driver.executeScript(`return document.querySelectorAll('.island-dock [role="tab"]').length`);
  assert.ok(tabs >= 6, `the dock's tabs (${tabs})`);
  for (let i = 0; i < tabs; i += 1) {
    const tab = `document.querySelectorAll('.island-dock [role="tab"]')[${i}]`;
    await driver.executeScript(`${tab}.click()`);
    await waitFor(() => driver.executeScript(`return ${tab}.getAttribute("aria-selected") === "true"`), `tab ${i} selected`);
    const kind = await shell(`return s.dataset.kind`);
    const css = [".island-top-status", ".island-material-pill"];
    const header = await waitFor(async () => {
      const h = await headerDrawn(island, css);
      return h.drawn ? h : null;
    }, `the header drawn on the ${kind} tab`, { ms: 30000, explain: async () => (await headerDrawn(island, css)).report });
    writeFileSync(join(shots, `renderer-island-header-${kind}.png`), xwdToPng(header.xwd));
  }
  xdotool("key", "--clearmodifiers", "super+shift+v");
  await waitFor(() => shell(`return s?.dataset.utility === "true"`), "the panel opened over the card");
  const css = [".island-utility-status"];
  const header = await waitFor(async () => {
    const h = await headerDrawn(island, css);
    return h.drawn ? h : null;
  }, "the panel's header drawn", { ms: 30000, explain: async () => (await headerDrawn(island, css)).report });
  writeFileSync(join(shots, "renderer-island-panel.png"), xwdToPng(header.xwd));
});
