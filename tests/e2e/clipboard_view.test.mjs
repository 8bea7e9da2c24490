// The clipboard window's page in the real webview under Xvfb: the history with a text, a link and an image item,
// the preview of the image, a search, and screenshots in the system's light and dark appearance
// (tests/e2e/artifacts/). The history is answered by a stand-in inside the page's message channel, so the pictures
// show the same items on every run; the native capture and commands have tests of their own.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, mkdtempSync, rmSync, statSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { crc32, deflateSync } from "node:zlib";
import { session, sleep, waitFor, writeLauncher } from "./support.mjs";
import { saveScreen } from "./xwd_png.mjs";

const PAGE = "tesmo://localhost/index.html?view=clipboard";
const ARTIFACTS = join(dirname(fileURLToPath(import.meta.url)), "artifacts");
const root = mkdtempSync(join(tmpdir(), "tesmo-e2e-clipboard-"));
after(() => rmSync(root, { recursive: true, force: true }));

// A 24 × 24 PNG of one warm colour, as the native side sends images: an array of byte values.
function png() {
  const chunk = (type, data) => {
    const head = Buffer.alloc(8);
    head.writeUInt32BE(data.length, 0);
    head.write(type, 4, "ascii");
    const crc = Buffer.alloc(4);
    crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])) >>> 0, 0);
    return Buffer.concat([head, data, crc]);
  };
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(24, 0);
  ihdr.writeUInt32BE(24, 4);
  ihdr.set([8, 2, 0, 0, 0], 8);
  const row = Buffer.concat([Buffer.from([0]), Buffer.from(Array.from({ length: 24 }, () => [224, 123, 79]).flat())]);
  const raw = Buffer.concat(Array.from({ length: 24 }, () => row));
  const sig = Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]);
  return [...Buffer.concat([sig, chunk("IHDR", ihdr), chunk("IDAT", deflateSync(raw)), chunk("IEND", Buffer.alloc(0))])];
}

const now = Math.floor(Date.now() / 1000);
const ITEMS = [
  {
    id: "c1", kind: "text", content: "Meeting notes:\n- ship the clipboard view\n- <b>not bold</b>", preview: "Meeting notes: - ship the clipboard view - <b>not bold</b>",
    sourceAppId: "org.gnome.TextEditor", sourceAppName: "Text Editor", pinned: true, byteSize: 61, createdAt: now - 600, hasImage: false,
  },
  {
    id: "c2", kind: "image", content: null, preview: "", sourceAppId: "org.gnome.Screenshot", sourceAppName: "Screenshot",
    pinned: false, byteSize: 2048, createdAt: now - 300, hasImage: true,
  },
  {
    id: "c3", kind: "link", content: "https://example.org/tesmo", preview: "https://example.org/tesmo", sourceAppId: null,
    sourceAppName: null, pinned: false, byteSize: 25, createdAt: now - 120, hasImage: false,
  },
];

// Answers the clipboard commands inside the page's message channel (the frozen bridge calls the channel's
// postMessage at each call); every other command goes to the program.
function installStandIn(driver) {
  return driver.executeScript(
    `const [items, image] = arguments;
     const channel = window.webkit.messageHandlers.tesmo;
     const real = channel.postMessage.bind(channel);
     const settings = { enabled: false, paused: false, retentionDays: 30, maxItems: 500, excludedApps: [], backupInclude: false,
       copyFeedback: true, shortcutAvailable: true, quickSearchShortcutAvailable: true, quickCaptureShortcutAvailable: true };
     const answers = {
       get_clipboard_settings: () => settings,
       set_clipboard_enabled: (a) => Object.assign(settings, { enabled: a.enabled }),
       list_clipboard_items: (a) => items.filter((i) => (!a.query || (i.content ?? "").toLowerCase().includes(a.query.toLowerCase()))
         && (!a.kind || i.kind === a.kind) && (!a.pinnedOnly || i.pinned)),
       get_clipboard_image: () => image,
       set_clipboard_window_compact: () => null,
     };
     channel.postMessage = (message) => {
       const answer = answers[message.cmd];
       return answer ? Promise.resolve(JSON.stringify(answer(JSON.parse(message.args)))) : real(message);
     };
     window.__standIn = true;
     return channel.postMessage === real ? "kept" : "installed";`,
    ITEMS,
    png(),
  );
}

async function shoot(appearance) {
  const program = join(root, `tesmo-${appearance}`);
  // The dark appearance is the toolkit's: a settings file that prefers the dark theme, in a config folder of
  // the test's own.
  const config = join(root, `config-${appearance}`);
  mkdirSync(join(config, "gtk-3.0"), { recursive: true });
  const dark = appearance === "dark" ? 1 : 0;
  writeFileSync(join(config, "gtk-3.0", "settings.ini"), `[Settings]\ngtk-application-prefer-dark-theme=${dark}\n`);
  writeLauncher(program, `XDG_CONFIG_HOME='${config}' `);
  const driver = await session("clipboard", program);
  try {
    await driver.get(PAGE);
    // The clipboard window's own size.
    await driver.manage().window().setRect({ width: 390, height: 580 }).catch(() => undefined);
    await waitFor(() => driver.executeScript(`return !!document.querySelector(".clipboard-shell")`), "the page");
    assert.equal(await installStandIn(driver), "installed");
    // The settings were read before the stand-in: the off state asks to enable recording.
    await (await waitFor(() => driver.executeScript(
      `return [...document.querySelectorAll("button")].find((b) => b.textContent === "Enable Clipboard History")`), "the enable button")).click();
    await waitFor(() => driver.executeScript(`return document.querySelectorAll(".clipboard-item").length === 3`), "three items");
    await waitFor(() => driver.executeScript(`return document.querySelector("img.clipboard-thumb")?.complete`), "the thumbnail");
    assert.equal(await driver.executeScript(`return document.querySelector(".clipboard-preview pre").textContent`), ITEMS[0].content);
    assert.equal(await driver.executeScript(`return document.querySelector(".clipboard-preview b")`), null);
    const darkPage = await driver.executeScript(`return matchMedia("(prefers-color-scheme: dark)").matches`);
    await sleep(300);
    const list = join(ARTIFACTS, `clipboard-view-${appearance}.png`);
    saveScreen(list);
    assert.ok(statSync(list).size > 1000, `${list} holds a picture`);

    // The image item selected by the keyboard shows its preview.
    await driver.executeScript(`document.activeElement.blur(); window.dispatchEvent(new KeyboardEvent("keydown", { key: "ArrowDown" }))`);
    await waitFor(() => driver.executeScript(`return document.querySelector(".clipboard-preview img")?.complete`), "the image preview");
    await sleep(300);
    const image = join(ARTIFACTS, `clipboard-view-image-${appearance}.png`);
    saveScreen(image);
    return darkPage;
  } finally {
    await driver.quit();
  }
}

test("the clipboard view draws its history, thumbnails and previews in the light and dark appearance", async () => {
  mkdirSync(ARTIFACTS, { recursive: true });
  assert.equal(await shoot("light"), false);
  // The page follows only the system's appearance, which the toolkit's dark theme sets.
  const dark = await shoot("dark");
  assert.equal(dark, true, "the webview reports the dark appearance");
});
