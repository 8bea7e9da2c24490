// The island's clipboard panel in the real island window under openbox on Xvfb, driven by the pointer as a person
// would: with history on, two texts copied by another X client (xclip) are captured, and the island tells of the
// capture for a moment; the pointer rests on the island, a click expands it and its clipboard button opens the
// panel, which lists both; a search narrows the list to one; a double-click copies that item back, so another
// client reads it from the clipboard, and the island says "Copied" before it returns to the card it was opened
// from; the clipboard's global shortcut toggles the panel open and shut again. Screenshots go to build/e2e-shots.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { By } from "selenium-webdriver";
import {
  clipboardWatched, invoke as invokeOn, quietRun, session, sleep, waitFor, windowGeometry, xdotool,
} from "./support.mjs";
import { rootXwd, xwdToPng } from "./xwd_png.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const shots = process.env.TESMO_E2E_SHOTS || join(here, "..", "..", "build", "e2e-shots");
const scratch = mkdtempSync(join(tmpdir(), "tesmo-island-clip-"));
const owners = [];
let driver;
const invoke = (cmd, args) => invokeOn(driver, cmd, args);

const islandWindow = () => xdotool("search", "--onlyvisible", "--name", "^Tesmo Island$").split("\n").filter(Boolean)[0];
const shot = (name) =>
  writeFileSync(join(shots, `island-${name}.png`), xwdToPng(rootXwd()));

// Another client owns the CLIPBOARD selection with this text until someone else takes it.
function xclipCopy(text) {
  const file = join(scratch, `copy-${owners.length}`);
  writeFileSync(file, text);
  owners.push(spawn("xclip", ["-selection", "clipboard", "-i", file], { stdio: "ignore" }));
}

const shell = (script) => driver.executeScript(`const s = document.querySelector(".island-shell"); ${script}`);
const summaries = () =>
  driver.executeScript(
    `return [...document.querySelectorAll(".island-utility-summary")].map((e) => e.textContent);`,
  );

// Moves the pointer onto the middle of the page element `css` and clicks it there.
async function clickOn(id, css) {
  const rect = await driver.executeScript(
    `const r = document.querySelector(arguments[0]).getBoundingClientRect(); return [r.x + r.width / 2, r.y + r.height / 2];`,
    css,
  );
  const g = windowGeometry(id);
  xdotool("mousemove", "--sync", String(Math.round(g.x + rect[0])), String(Math.round(g.y + rect[1])));
  await sleep(200);
  xdotool("click", "1");
}

before(async () => {
  mkdirSync(shots, { recursive: true });
  driver = await session("island");
  const enabled = await invoke("set_clipboard_enabled", { enabled: true });
  assert.equal(enabled.ok?.enabled, true, JSON.stringify(enabled));
  await clipboardWatched(driver, xclipCopy);
  // The probes' captures told of themselves in the island; the test's own begin once that has ended.
  await waitFor(
    () => shell(`return !s?.querySelector(".island-clipboard-feedback") && !s?.querySelector(".island-copy-toast")`),
    "the probes' capture feedback to end",
  );
});

after(async () => {
  await invoke("clear_clipboard_history", { keepPinned: false });
  await invoke("set_clipboard_enabled", { enabled: false });
  for (const owner of owners) owner.kill();
  rmSync(scratch, { recursive: true, force: true });
  await driver?.quit();
  xdotool("mousemove", "--sync", "300", "300");
});

test("the island's clipboard panel lists, searches and copies back what another client copied", async () => {
  xdotool("mousemove", "--sync", "300", "300");
  for (const text of ["island alpha e2e", "island beta e2e"]) {
    xclipCopy(text);
    await waitFor(async () => {
      const reply = await invoke("list_clipboard_items", { query: null, kind: null, pinnedOnly: false });
      return reply.ok?.some((i) => i.content === text);
    }, `"${text}" in the history`, { every: 200 });
  }
  // Each capture says so in the island for a moment ("Clipboard Updated"), then it rests again.
  await waitFor(
    () => shell(`return /Clipboard Updated/.test(s?.querySelector(".island-clipboard-feedback")?.textContent ?? "")`),
    "the island to tell of the capture",
    { every: 50 },
  );
  // The feedback's window is larger than the resting island and smaller than a card; a look at it once it has
  // taken that size.
  await waitFor(() => {
    const id = islandWindow();
    const g = id ? windowGeometry(id) : null;
    return g && g.height > 34 && g.height < 100 ? g : null;
  }, "the window at the feedback's size", { every: 30, ms: 3000 });
  shot("clipboard-updated");
  // (The second capture came while the first one's feedback held the island open, so it also raised the short
  // copy toast, which outlives the feedback; the island is left to rest without it.)
  await waitFor(
    () => shell(`return !s?.querySelector(".island-clipboard-feedback") && !s?.querySelector(".island-copy-toast")`),
    "the capture feedback and toast to end",
  );
  const id = await waitFor(() => islandWindow(), "the island window");
  const resting = await waitFor(() => {
    const g = windowGeometry(id);
    return g.y === 38 && g.height === 34 ? g : null;
  }, "the resting island");

  // Rest on the island until it peeks, click to expand, then its clipboard button.
  const explain = async () =>
    `${JSON.stringify(windowGeometry(id))} ${await shell(`return s ? s.dataset.mode + " " + s.dataset.utility : "none"`)}`;
  xdotool("mousemove", "--sync", "640", "52");
  await waitFor(() => shell(`return s?.dataset.mode === "peek"`), "the peek under the pointer", { explain });
  await waitFor(() => windowGeometry(id).height > resting.height, "the peek's size", { explain });
  // A person clicks once the preview is there, not within the frame it appears in.
  await sleep(300);
  xdotool("click", "1");
  await waitFor(() => windowGeometry(id).height > 200, "the expanded island", { explain });
  await sleep(300);
  await clickOn(id, '.island-icon-button[aria-label="Open Clipboard Tool"]');
  await waitFor(() => shell(`return s?.dataset.utility === "true"`), "the clipboard panel");
  await waitFor(async () => {
    const now = await summaries();
    return now.includes("island alpha e2e") && now.includes("island beta e2e");
  }, "both copies in the panel", { explain: summaries });
  await sleep(300);
  shot("clipboard-panel");

  // The search button opens the field; the search settles before it reads, and only the matching item is left.
  await clickOn(id, 'button.island-icon-button[aria-label="Search Clipboard"]');
  await waitFor(() => shell(`return !!s?.querySelector('input[aria-label="Search Clipboard"]')`), "the search field");
  await driver.findElement(By.css('input[aria-label="Search Clipboard"]')).sendKeys("alpha");
  await waitFor(async () => {
    const now = await summaries();
    return now.length === 1 && now[0] === "island alpha e2e";
  }, "the search to leave the one item", { explain: summaries });
  await sleep(200);
  shot("clipboard-search");

  // A double-click on the item copies it back; another client reads it, and the island says so.
  const rect = await driver.executeScript(
    `const r = document.querySelector(".island-utility-item").getBoundingClientRect(); return [r.x + r.width / 2, r.y + r.height / 2];`,
  );
  const panel = windowGeometry(id);
  xdotool("mousemove", "--sync", String(Math.round(panel.x + rect[0])), String(Math.round(panel.y + rect[1])));
  await sleep(200);
  xdotool("click", "--repeat", "2", "--delay", "80", "1");
  const feedback = await waitFor(
    () => shell(`return s?.querySelector(".island-clipboard-feedback")?.textContent ?? null`),
    "the copy feedback",
    { every: 30, ms: 60000 },
  );
  assert.match(feedback, /Copied/);
  // The window takes the feedback's small size while the feedback shows (for 1.1 s).
  await waitFor(() => {
    const g = windowGeometry(id);
    return g.height < 100 && g.width < panel.width ? g : null;
  }, "the window at the feedback's small size", { every: 30, ms: 60000, explain: () => JSON.stringify(windowGeometry(id)) });
  shot("clipboard-copied");
  assert.equal(quietRun("xclip", "-o", "-selection", "clipboard"), "island alpha e2e");
  // After the feedback the card the panel was opened from comes back.
  await waitFor(
    () => shell(`return !s?.querySelector(".island-clipboard-feedback") && s?.dataset.mode === "expanded" && s.dataset.utility === "false"`),
    "the card again",
  );

  // Another client copies while the card shows: only the small toast tells of it, over the card.
  xclipCopy("island gamma e2e");
  await waitFor(() => shell(`return !!s?.querySelector(".island-copy-toast")`), "the copy toast", { every: 30 });
  assert.equal(await shell(`return s.dataset.mode + " " + s.dataset.feedback`), "expanded false");
  shot("clipboard-toast");
  await waitFor(() => shell(`return !s?.querySelector(".island-copy-toast")`), "the toast to end");

  // The clipboard's global shortcut (its default keys) opens the panel over the card, and closes it again.
  const binding = (await invoke("get_shortcut_settings")).ok?.bindings?.find((b) => b.action === "clipboard");
  assert.equal(binding?.registered, true, JSON.stringify(binding));
  xdotool("key", "--clearmodifiers", "super+shift+v");
  await waitFor(() => shell(`return s?.dataset.utility === "true"`), "the panel opened by the shortcut");
  await sleep(300);
  shot("clipboard-shortcut");
  xdotool("key", "--clearmodifiers", "super+shift+v");
  await waitFor(() => shell(`return s?.dataset.utility === "false"`), "the panel closed by the shortcut");
});
