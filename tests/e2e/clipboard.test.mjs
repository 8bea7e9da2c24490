// The clipboard history in the real program under Xvfb: with history on, text and a PNG image copied by another
// X client (xclip) land in the history (another image format is stored as PNG), a copy carrying the password
// manager's hint does not, the clipboard view shows what was captured, an item copied back is on the clipboard for
// other clients and is not captured again, and pin, delete, search and clear work on what was captured. The
// clipboard window opens at its size and closes through its commands.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import {
  MAIN_PAGE, clipboardWatched, invoke as invokeOn, programPid, session, sleep, waitFor, windowGeometry,
  xdotool,
} from "./support.mjs";
import { rgbPng } from "./png.mjs";
import { saveScreen } from "./xwd_png.mjs";

const ARTIFACTS = join(dirname(fileURLToPath(import.meta.url)), "artifacts");

let driver;
const invoke = (cmd, args) => invokeOn(driver, cmd, args);
const scratch = mkdtempSync(join(tmpdir(), "tesmo-clip-"));
const owners = [];

// Another client takes the CLIPBOARD selection with this content and serves it until someone else takes it.
function xclipCopy(bytes, target) {
  const file = join(scratch, `copy-${owners.length}`);
  writeFileSync(file, bytes);
  const args = ["-selection", "clipboard", "-i", file];
  if (target) args.push("-t", target);
  owners.push(spawn("xclip", args, { stdio: "ignore" }));
}
const xclipPaste = () =>
  execFileSync("xclip", ["-selection", "clipboard", "-o"], { encoding: "utf8", timeout: 5000 });

// A small valid PNG: a 4 × 4 opaque image.
function pngBytes(shade) {
  const rows = Buffer.concat(Array.from({ length: 4 }, () => Buffer.from([0, ...Array(12).fill(shade)])));
  return rgbPng(4, 4, rows);
}

// A 2 × 2 24-bit BMP, an image format other than PNG.
function bmpBytes() {
  const row = Buffer.from([0, 0, 255, 0, 255, 0, 0, 0]);  // two pixels and the padding to four bytes
  const pixels = Buffer.concat([row, row]);
  const head = Buffer.alloc(54);
  head.write("BM", 0, "ascii");
  head.writeUInt32LE(54 + pixels.length, 2);
  head.writeUInt32LE(54, 10);
  head.writeUInt32LE(40, 14);
  head.writeInt32LE(2, 18);
  head.writeInt32LE(2, 22);
  head.writeUInt16LE(1, 26);
  head.writeUInt16LE(24, 28);
  head.writeUInt32LE(pixels.length, 34);
  return Buffer.concat([head, pixels]);
}

const list = async (args = {}) => {
  const reply = await invoke("list_clipboard_items", { query: null, kind: null, pinnedOnly: false, ...args });
  assert.ok(reply.ok, JSON.stringify(reply));
  return reply.ok;
};
const waitForItem = (match, what) =>
  waitFor(async () => (await list()).find(match), what, { ms: 60000, every: 200 });

before(async () => {
  driver = await session();
  await driver.get(MAIN_PAGE);
  const enabled = await invoke("set_clipboard_enabled", { enabled: true });
  assert.equal(enabled.ok?.enabled, true, JSON.stringify(enabled));
  await clipboardWatched(driver, (text) => xclipCopy(text, "UTF8_STRING"));
});

after(async () => {
  await invoke("clear_clipboard_history", { keepPinned: false });
  await invoke("set_clipboard_enabled", { enabled: false });
  for (const owner of owners) owner.kill();
  rmSync(scratch, { recursive: true, force: true });
  await driver?.quit();
});

test("text and an image copied by another client land in the history; a password manager's copy does not", async () => {
  xclipCopy("copied by xclip e2e", "UTF8_STRING");
  const text = await waitForItem((i) => i.content === "copied by xclip e2e", "the text item");
  assert.equal(text.kind, "text");
  assert.equal(text.preview, "copied by xclip e2e");
  assert.equal(text.hasImage, false);

  const png = pngBytes(200);
  xclipCopy(png, "image/png");
  const image = await waitForItem((i) => i.kind === "image", "the image item");
  assert.equal(image.byteSize, png.length);
  assert.equal(image.hasImage, true);
  const bytes = await invoke("get_clipboard_image", { id: image.id });
  assert.deepEqual(bytes.ok, [...png]);

  // Another image format is stored as PNG, with the PNG's size.
  xclipCopy(bmpBytes(), "image/bmp");
  const converted = await waitForItem((i) => i.kind === "image" && i.id !== image.id, "the converted image");
  const convertedBytes = (await invoke("get_clipboard_image", { id: converted.id })).ok;
  assert.deepEqual(convertedBytes.slice(0, 8), [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
  assert.equal(converted.byteSize, convertedBytes.length);
  assert.ok("ok" in (await invoke("delete_clipboard_item", { id: converted.id })));

  xclipCopy("hunter2", "x-kde-passwordManagerHint");
  await sleep(2000);
  assert.equal((await list()).length, 2, "the hinted copy is not kept");
});

test("the clipboard view shows what was captured", async () => {
  await driver.get("tesmo://localhost/index.html?view=clipboard");
  await waitFor(
    () => driver.executeScript("return document.body.innerText.includes(arguments[0])", "copied by xclip e2e"),
    "the captured text in the clipboard view",
    { ms: 60000, explain: async () => driver.executeScript("return document.body.innerText") },
  );
  mkdirSync(ARTIFACTS, { recursive: true });
  await driver.executeAsyncScript("const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(done));");
  saveScreen(join(ARTIFACTS, "clipboard-captured.png"));
});

test("an item copied back is on the clipboard for other clients and is not captured again", async () => {
  const [text] = await list({ kind: "text" });
  xclipCopy("something else", "UTF8_STRING");
  await waitForItem((i) => i.content === "something else", "the second text");
  const before = (await list()).length;

  const copied = await invoke("copy_clipboard_item", { id: text.id, plainText: false });
  assert.ok("ok" in copied, JSON.stringify(copied));
  assert.equal(xclipPaste(), text.content);
  await sleep(2000);
  assert.equal((await list()).length, before, "the copy-back is not a new item");
});

test("pin, search, delete and clear", async () => {
  const items = await list();
  const text = items.find((i) => i.kind === "text");
  assert.ok("ok" in (await invoke("toggle_clipboard_pin", { id: text.id })));
  const [first] = await list();
  assert.equal(first.id, text.id);
  assert.equal(first.pinned, true);
  assert.equal((await list({ query: "SOMETHING" })).length, 1);
  assert.equal((await list({ pinnedOnly: true })).length, 1);

  const image = items.find((i) => i.kind === "image");
  assert.ok("ok" in (await invoke("delete_clipboard_item", { id: image.id })));
  assert.equal((await invoke("delete_clipboard_item", { id: image.id })).err, "not_found:clipboard item");

  const cleared = await invoke("clear_clipboard_history", { keepPinned: true });
  assert.ok(cleared.ok >= 1, JSON.stringify(cleared));
  assert.deepEqual((await list()).map((i) => i.id), [text.id]);
});

test("with an exclusion set, a copy whose source application is not known is ignored", async () => {
  const settings = await invoke("update_clipboard_settings", {
    retentionDays: 7, maxItems: 200, excludedApps: ["org.example.Excluded"], backupInclude: false,
  });
  assert.deepEqual(settings.ok?.excludedApps, ["org.example.Excluded"]);
  const count = (await list()).length;
  xclipCopy("while an exclusion is set", "UTF8_STRING");
  await sleep(2000);
  assert.equal((await list()).length, count);
  await invoke("update_clipboard_settings", { retentionDays: 7, maxItems: 200, excludedApps: [], backupInclude: false });
});

test("the clipboard window opens at its size and closes through its commands", async () => {
  const pid = programPid();
  const shown = () => xdotool("search", "--onlyvisible", "--pid", String(pid), "--name", "^Tesmo");
  const size = (id) => {
    const { width, height } = windowGeometry(id);
    return [width, height];
  };
  // The program's shown windows with their sizes; the clipboard window is the one 390 points wide.
  const clipboardWindow = () =>
    shown().split("\n").filter(Boolean).map((id) => ({ id, size: size(id) })).find((w) => w.size[0] === 390);
  // The window's own page asks for the compact height while it has nothing to list and for the full height
  // otherwise; the history holds an item here, so it stays at (or returns to) 390 × 580.
  assert.ok("ok" in (await invoke("open_clipboard_window")));
  await waitFor(() => clipboardWindow()?.size[1] === 580, "the clipboard window at 390 × 580");
  assert.ok("ok" in (await invoke("set_clipboard_window_compact", { compact: false })));
  await sleep(300);
  assert.deepEqual(clipboardWindow()?.size, [390, 580]);
  assert.ok("ok" in (await invoke("close_clipboard_window")));
  await waitFor(() => clipboardWindow() === undefined, "the window hidden");
});
