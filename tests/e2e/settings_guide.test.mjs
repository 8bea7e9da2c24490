// The settings sheet and the welcome guide in the real program under Xvfb: the guide shows the clipboard setting as
// stored when it opens after the setting was changed (in Settings, or by the guide's own switch), and each tab of
// the sheet opens at its top after another one was scrolled down. Screenshots in tests/e2e/artifacts/.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, rmSync, statSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { Key } from "selenium-webdriver";
import { MAIN_PAGE, sessionOnceQuit, pageCalls, ownDataFolder } from "./support.mjs";
import { saveScreen } from "./xwd_png.mjs";

const ARTIFACTS = join(dirname(fileURLToPath(import.meta.url)), "artifacts");
let driver;
// A data folder of this file's own: it turns clipboard history on, which later files expect off.
const { root, program } = ownDataFolder("guide");

const { invoke, waitFor, find } = pageCalls(() => driver);
const attribute = (css, name) =>
  driver.executeScript("return document.querySelector(arguments[0])?.getAttribute(arguments[1]) ?? null", css, name);

async function screenshot(name) {
  await driver.executeAsyncScript("const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(done));");
  const file = join(ARTIFACTS, `${name}.png`);
  saveScreen(file);
  assert.ok(statSync(file).size > 1000, `${file} holds a picture`);
}

before(async () => {
  mkdirSync(ARTIFACTS, { recursive: true });
  driver = await sessionOnceQuit("main", program);
  await driver.get(MAIN_PAGE);
  assert.ok((await invoke("set_app_language", { language: "en" })).ok);
  assert.ok((await invoke("complete_onboarding")).ok);
});
after(async () => {
  await driver?.quit();
  rmSync(root, { recursive: true, force: true });
});

// A fresh page with the sheet on General; the guide a test left open (it ends with onboarding incomplete when it
// fails midway) would cover the sheet, so onboarding is complete first.
async function openSheet() {
  assert.ok((await invoke("complete_onboarding")).ok);
  await driver.get(MAIN_PAGE);
  await find(".main-page");
  await driver.actions().keyDown(Key.CONTROL).sendKeys(",").keyUp(Key.CONTROL).perform();
  await find(".settings-backdrop[data-tab='general']");
}

const CLIPBOARD_SWITCH = ".settings-backdrop [data-row='clipboard-enabled'] [role=switch]";
const GUIDE_SWITCH = ".onboarding-backdrop [role=switch][aria-label='Clipboard History']";

// Show Guide in the sheet, then Continue to the step of the feature switches.
async function showGuideAtChoices() {
  await (await find(".settings-backdrop [data-row='welcome-guide'] button")).click();
  await find(".onboarding-backdrop .onboarding-card[data-step='0']");
  await (await find(".onboarding-footer .button.primary")).click();
  await find(".onboarding-backdrop .onboarding-card[data-step='1']");
}

test("the guide shows the stored clipboard setting after Settings or its own switch changed it", async () => {
  assert.equal((await invoke("get_clipboard_settings")).ok?.enabled, false, "clipboard history starts off");
  await openSheet();
  assert.equal(await attribute(CLIPBOARD_SWITCH, "aria-checked"), "false");
  await (await find(CLIPBOARD_SWITCH)).click();
  await waitFor(async () => (await attribute(CLIPBOARD_SWITCH, "aria-checked")) === "true", "the sheet's switch on");
  assert.equal((await invoke("get_clipboard_settings")).ok?.enabled, true, "stored on");

  await showGuideAtChoices();
  await waitFor(async () => (await attribute(GUIDE_SWITCH, "aria-checked")) === "true", "the guide's switch on");
  await screenshot("guide-clipboard-on");

  // The guide's own switch turns it off; the next Show Guide shows it off, as stored.
  await (await find(GUIDE_SWITCH)).click();
  await waitFor(async () => (await attribute(GUIDE_SWITCH, "aria-checked")) === "false", "the guide's switch off");
  assert.equal((await invoke("get_clipboard_settings")).ok?.enabled, false, "stored off");
  await (await find(".onboarding-header button")).click();
  await waitFor(() => driver.executeScript("return document.querySelector('.onboarding-backdrop') === null"), "Skip");
  await openSheet();
  assert.equal(await attribute(CLIPBOARD_SWITCH, "aria-checked"), "false");
  await showGuideAtChoices();
  await waitFor(async () => (await attribute(GUIDE_SWITCH, "aria-checked")) === "false", "the guide's switch off");
  await screenshot("guide-clipboard-off");
  await (await find(".onboarding-header button")).click();
  await waitFor(() => driver.executeScript("return document.querySelector('.onboarding-backdrop') === null"), "Skip");
});

// The sheet's body: how far it is scrolled, how far it can be, and whether the tab's first row is in view.
const body = () =>
  driver.executeScript(`
    const frame = document.querySelector(".settings-backdrop .settings-body");
    const first = frame.querySelector("[data-row]").getBoundingClientRect();
    const box = frame.getBoundingClientRect();
    return { top: frame.scrollTop, room: frame.scrollHeight - frame.clientHeight, firstShown: first.top >= box.top && first.top < box.bottom };`);

async function scrollToBottom() {
  await driver.executeScript(`
    const frame = document.querySelector(".settings-backdrop .settings-body");
    frame.scrollTop = frame.scrollHeight;`);
  await waitFor(async () => {
    const now = await body();
    return now.top > 0 && now.top === now.room;
  }, "the body scrolled to its bottom");
}

async function showTab(tab) {
  await (await find(`#settings-tab-${tab}`)).click();
  await find(`.settings-backdrop[data-tab='${tab}']:not([data-subpage])`);
}

test("each settings tab, and the Shortcuts subpage, opens at its top after another one was scrolled down", async () => {
  await openSheet();
  const moves = [
    ["general", "tools", () => showTab("tools")],
    ["tools", "menubar", () => showTab("menubar")],
    ["menubar", "general", () => showTab("general")],
    ["general", "shortcuts", async () => {
      await (await find(".settings-backdrop [data-row='shortcuts'] button")).click();
      await find(".settings-backdrop[data-subpage='shortcuts']");
    }],
  ];
  for (const [from, to, go] of moves) {
    if (from === "general") await showTab("general");
    const room = (await body()).room;
    // General is longer than the sheet; a shorter tab that fits its body has no offset to carry over.
    if (from === "general") assert.ok(room > 0, `the General tab scrolls (${room} px of room)`);
    if (room === 0) continue;
    await scrollToBottom();
    await screenshot(`settings-scrolled-${from}-before-${to}`);
    await go();
    const shown = await body();
    assert.equal(shown.top, 0, `${to} opens at its top after ${from} was scrolled down`);
    assert.ok(shown.firstShown, `the first row of ${to} is in view`);
    await screenshot(`settings-top-${to}`);
  }
});
