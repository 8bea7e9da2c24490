// The settings sheet in the real program under Xvfb: opened from the keyboard, one setting changed through it and
// read back after the program is quit and started again, and screenshots of each tab in the light and dark
// themes (tests/e2e/artifacts/).
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, rmSync, statSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { Key } from "selenium-webdriver";
import {
  MAIN_PAGE, binary, macWords as macWordsOn, sessionOnceQuit, sleep, pageCalls, ownDataFolder,
} from "./support.mjs";
import { saveScreen } from "./xwd_png.mjs";

const ARTIFACTS = join(dirname(fileURLToPath(import.meta.url)), "artifacts");
let driver;
let program = binary;

async function start() {
  driver = await sessionOnceQuit("main", program);
  await driver.get(MAIN_PAGE);
}

const { invoke, waitFor, find } = pageCalls(() => driver);
const macWords = () => macWordsOn(driver);
const pressedIn = (row) =>
  driver.executeScript(
    `return document.querySelector('[data-row="' + arguments[0] + '"] [aria-pressed="true"]')?.textContent ?? null`,
    row,
  );

before(async () => {
  mkdirSync(ARTIFACTS, { recursive: true });
  await start();
  const language = await invoke("set_app_language", { language: "en" });
  assert.ok(language.ok, JSON.stringify(language));
  await invoke("complete_onboarding");
});
// The run's data folder is shared with the next test files: the window goes back to its default look.
after(async () => {
  if (driver) {
    await invoke("set_window_opacity", { opacity: "soft" });
    await invoke("set_theme_mode", { mode: "system" });
  }
  await driver?.quit();
});

async function openSheet() {
  await driver.get(MAIN_PAGE);
  await find(".main-page");
  // Control+, opens the sheet on General.
  await driver.actions().keyDown(Key.CONTROL).sendKeys(",").keyUp(Key.CONTROL).perform();
  await find(".settings-backdrop[data-tab='general']");
}

test("the sheet opens from Control+, and a setting changed in it survives a restart", async () => {
  await openSheet();
  assert.equal(await pressedIn("opacity"), "Soft");
  await (await find('[data-row="opacity"] button[aria-pressed="false"]:last-child')).click();
  await waitFor(async () => (await pressedIn("opacity")) === "Frosted", "Frosted pressed");
  await waitFor(
    () => driver.executeScript("return document.documentElement.dataset.opacity === 'glass'"),
    "the glass opacity applied to the page",
  );

  await driver.quit();
  driver = undefined;
  await start();
  const reply = await invoke("get_bootstrap", { days: 7 });
  assert.equal(reply.ok?.windowOpacity, "glass", JSON.stringify(reply.ok?.windowOpacity ?? reply));
  await openSheet();
  assert.equal(await pressedIn("opacity"), "Frosted");
});

test("screenshots of each tab in the light and dark themes, in English and Chinese", async () => {
  for (const [mode, language] of [
    ["light", "en"],
    ["dark", "en"],
    ["light", "zh"],
    ["dark", "zh"],
  ]) {
    const set = await invoke("set_theme_mode", { mode });
    assert.ok(set.ok, JSON.stringify(set));
    assert.ok((await invoke("set_app_language", { language })).ok);
    const suffix = language === "en" ? mode : `${mode}-zh`;
    await openSheet();
    await waitFor(
      () => driver.executeScript("return document.documentElement.classList.contains(arguments[0])", mode),
      `the ${mode} theme`,
    );
    for (const [tab, name] of [
      ["general", "General"],
      ["tools", "Timer & Reminders"],
      ["menubar", "Tray"],
    ]) {
      await (await find(`#settings-tab-${tab}`)).click();
      await find(`.settings-backdrop[data-tab='${tab}']`);
      assert.deepEqual(await macWords(), [], `the ${name} tab (${suffix}) names only what Tesmo does here`);
      await sleep(400);
      const file = join(ARTIFACTS, `settings-${tab}-${suffix}.png`);
      saveScreen(file);
      assert.ok(statSync(file).size > 1000, `${file} holds a picture (${name})`);
    }
    // The Shortcuts subpage with the registered bindings the program reports, written as this desktop does.
    await (await find("#settings-tab-general")).click();
    await (await find('[data-row="shortcuts"] button')).click();
    const keycap = await find("[data-row='shortcut-clipboard'] .shortcut-keycap");
    assert.equal(await keycap.getText(), "Super+Shift+V");
    assert.deepEqual(await macWords(), [], `the Shortcuts subpage (${suffix})`);
    await sleep(400);
    const file = join(ARTIFACTS, `settings-shortcuts-${suffix}.png`);
    saveScreen(file);
    assert.ok(statSync(file).size > 1000, `${file} holds a picture (Shortcuts)`);
  }
  assert.ok((await invoke("set_app_language", { language: "en" })).ok);
});

// The program on a data folder of its own (the test changes what the later files expect at their defaults);
// answers the function that goes back to the run's shared folder.
async function onOwnFolder(name) {
  const { root, program: ownProgram } = ownDataFolder(name);
  program = ownProgram;
  await driver?.quit();
  await start();
  assert.ok((await invoke("set_app_language", { language: "en" })).ok);
  await invoke("complete_onboarding");
  return async () => {
    await driver?.quit();
    driver = undefined;
    program = binary;
    await start();
    rmSync(root, { recursive: true, force: true });
  };
}

// Every row's state as the sheet draws it: switches, the pressed choice (by position, so the language does not
// matter), selects, fields and check boxes.
const rowStates = () =>
  driver.executeScript(`
    const rows = {};
    for (const row of document.querySelectorAll(".settings-backdrop [data-row]")) {
      const parts = [];
      row.querySelectorAll("[role=switch]").forEach((el) => parts.push("switch:" + el.getAttribute("aria-checked")));
      row.querySelectorAll("[role=group]").forEach((group) => {
        const buttons = [...group.querySelectorAll("button")];
        parts.push("pressed:" + buttons.findIndex((b) => b.getAttribute("aria-pressed") === "true"));
      });
      row.querySelectorAll("select").forEach((el) => parts.push("select:" + el.value));
      row.querySelectorAll("input").forEach((el) => parts.push("input:" + (el.type === "checkbox" ? el.checked : el.value)));
      rows[row.dataset.row] = parts.join(" ");
    }
    return rows;`);

async function showTab(tab) {
  await (await find(`#settings-tab-${tab}`)).click();
  await find(`.settings-backdrop[data-tab='${tab}']`);
}

// One change through the sheet's own controls, then a wait until the row shows the stored reply.
async function change(row, how, value) {
  const before = (await rowStates())[row];
  const done = await driver.executeScript(
    `const [row, how, value] = arguments;
     const el = document.querySelector('.settings-backdrop [data-row="' + row + '"]');
     if (!el) return "no row " + row;
     const pick = (selector) => el.querySelector(selector);
     if (how === "switch") { const s = pick("[role=switch]"); if (s.disabled) return "disabled"; s.click(); return true; }
     if (how === "check") { pick("input[type=checkbox]").click(); return true; }
     if (how === "choose") {
       const b = [...el.querySelectorAll("button")].find((x) => x.textContent.trim() === value || x.getAttribute("aria-label") === value);
       if (!b) return "no choice " + value; b.click(); return true;
     }
     if (how === "select" || how === "field") {
       const input = pick(how === "select" ? "select" + (value.selector ?? "") : "input[type=number]");
       const proto = how === "select" ? HTMLSelectElement.prototype : HTMLInputElement.prototype;
       const next = value.last ? input.options[input.options.length - 1].value : String(value.value);
       input.focus();
       Object.getOwnPropertyDescriptor(proto, "value").set.call(input, next);
       input.dispatchEvent(new Event(how === "select" ? "change" : "input", { bubbles: true }));
       if (how === "field") input.blur();
       return true;
     }
     return "unknown " + how;`,
    row,
    how,
    value ?? null,
  );
  if (done === "disabled") return false;
  assert.equal(done, true, `${row}: ${done}`);
  await waitFor(async () => (await rowStates())[row] !== before, `the ${row} row to show its new value (was ${before})`);
  return true;
}

test("every setting changed through the sheet survives a restart", async () => {
  const back = await onOwnFolder("settings");
  try {
    await openSheet();

    await change("hide-dock", "switch");
    await change("theme", "choose", "Dark");
    await change("accent", "choose", "Pine");
    await change("nav-layout", "choose", "Persistent Sidebar");
    await change("opacity", "choose", "Frosted");
    await change("screen-tracking", "switch");
    await change("clipboard-enabled", "switch");
    await change("clipboard-copy-feedback", "switch");
    await change("clipboard-retention", "select", { last: true, selector: ":first-of-type" });
    await change("clipboard-retention", "select", { last: true, selector: ":last-of-type" });
    await change("clipboard-backup", "check");

    await showTab("tools");
    await change("task-timer-mode", "choose", "Stopwatch");
    await change("pomodoro-presets", "choose", "50/10");
    await change("auto-start-break", "switch");
    await change("auto-start-work", "switch");
    await change("wellness", "switch");
    await change("rest-idle", "field", { value: 25 });
    await change("rest-appearance", "select", { value: "minimal" });
    await change("rest-appearance", "check");
    await change("chime", "switch");
    await change("notifications", "switch");

    await showTab("menubar");
    await change("tray-display", "choose", "Live Data Only");
    await change("tray-current-app", "switch");
    await change("island-appearance", "choose", "System");
    await change("island-hover", "switch");
    await change("island-completion", "switch");
    await change("island-enabled", "switch");

    // The language last: the rows above are found by their English names.
    await showTab("general");
    await change("language", "select", { value: "zh" });
    const shown = {};
    for (const tab of ["general", "tools", "menubar"]) {
      await showTab(tab);
      shown[tab] = await rowStates();
    }

    await driver.quit();
    driver = undefined;
    await start();
    const boot = (await invoke("get_bootstrap", { days: 7 })).ok;
    assert.ok(boot, "the bootstrap after the restart");
    const stored = {
      hideDockIcon: boot.hideDockIcon,
      themeMode: boot.themeMode,
      accentColor: boot.accentColor,
      navLayout: boot.navLayout,
      windowOpacity: boot.windowOpacity,
      screenEnabled: boot.screen?.enabled,
      taskFocusMode: boot.taskFocusMode,
      work: boot.pomodoro?.config?.workMinutes,
      autoStartBreak: boot.pomodoro?.config?.autoStartBreak,
      autoStartWork: boot.pomodoro?.config?.autoStartWork,
      wellness: boot.wellness?.enabled,
      rest: boot.restPreferences,
      sound: boot.reminderSoundEnabled,
      notification: boot.reminderSystemNotificationEnabled,
      tray: boot.trayDisplayMode,
      trayApp: boot.trayShowCurrentApp,
      island: boot.islandEnabled,
      islandAppearance: boot.islandAppearance,
      hover: boot.islandHoverPreview,
      prompt: boot.islandCompletionPrompt,
    };
    assert.deepEqual(stored, {
      hideDockIcon: true,
      themeMode: "dark",
      accentColor: "pine",
      navLayout: "rail",
      windowOpacity: "glass",
      screenEnabled: shown.general["screen-tracking"] === "switch:true",
      taskFocusMode: "stopwatch",
      work: 50,
      autoStartBreak: shown.tools["auto-start-break"] === "switch:true",
      autoStartWork: shown.tools["auto-start-work"] === "switch:true",
      wellness: shown.tools.wellness === "switch:true",
      rest: { idleMinutes: 25, scene: "minimal", holdToExit: shown.tools["rest-appearance"].includes("input:true") },
      sound: shown.tools.chime === "switch:true",
      notification: shown.tools.notifications === "switch:true",
      tray: "data",
      trayApp: shown.menubar["tray-current-app"] === "switch:true",
      island: shown.menubar["island-enabled"] === "switch:true",
      islandAppearance: "system",
      hover: shown.menubar["island-hover"] === "switch:true",
      prompt: shown.menubar["island-completion"] === "switch:true",
    });
    const readiness = (await invoke("get_product_readiness")).ok;
    assert.equal(readiness?.language, "zh", JSON.stringify(readiness));
    const clipboard = (await invoke("get_clipboard_settings")).ok;
    assert.ok(clipboard, "the clipboard settings after the restart");
    assert.equal(`switch:${clipboard.enabled}`, shown.general["clipboard-enabled"]);
    assert.equal(`switch:${clipboard.copyFeedback}`, shown.general["clipboard-copy-feedback"]);
    assert.equal(`select:${clipboard.retentionDays} select:${clipboard.maxItems}`, shown.general["clipboard-retention"]);
    assert.equal(`input:${clipboard.backupInclude}`, shown.general["clipboard-backup"]);

    // The sheet draws every row as it was before the restart.
    await openSheet();
    for (const tab of ["general", "tools", "menubar"]) {
      await showTab(tab);
      assert.deepEqual(await rowStates(), shown[tab], `the ${tab} tab after the restart`);
    }
  } finally {
    await back();
  }
});

const xdotool = (...args) => execFileSync("xdotool", args, { encoding: "utf8" }).trim();

test("a shortcut recorded in the sheet fires from the keyboard, and a conflicting one shows its message", async () => {
  const back = await onOwnFolder("shortcuts");
  try {
    await openSheet();
    await (await find('[data-row="shortcuts"] button')).click();
    await (await find('[data-row="shortcut-quick_capture"] .setting-controls button, [data-row="shortcut-quick_capture"] button')).click();
    await find('[data-row="shortcut-quick_capture"] .shortcut-recorder');
    await driver.actions().keyDown(Key.CONTROL).keyDown(Key.ALT).sendKeys("k").keyUp(Key.ALT).keyUp(Key.CONTROL).perform();
    await waitFor(
      () => driver.executeScript("return document.querySelector('[data-row=\"shortcut-quick_capture\"] .shortcut-recorder') === null"),
      "the recording to be saved",
    );
    const stored = (await invoke("get_shortcut_settings")).ok?.bindings?.find((b) => b.action === "quick_capture");
    assert.equal(stored?.accelerator, "control+alt+KeyK", JSON.stringify(stored));
    assert.equal(stored.registered, true, JSON.stringify(stored));

    // The same keys for Quick Search: refused, and the recorder says which shortcut holds them.
    await (await find('[data-row="shortcut-quick_search"] button')).click();
    await find('[data-row="shortcut-quick_search"] .shortcut-recorder');
    await driver.actions().keyDown(Key.CONTROL).keyDown(Key.ALT).sendKeys("k").keyUp(Key.ALT).keyUp(Key.CONTROL).perform();
    const message = await waitFor(
      () => driver.executeScript("return document.querySelector('.shortcut-message')?.textContent ?? null"),
      "the conflict message",
    );
    assert.equal(message, "Conflicts with “Quick Capture”. Change or clear that shortcut first.");
    await driver.actions().sendKeys(Key.ESCAPE).perform();

    // Pressed on the X server, the recorded keys run Quick Capture: the sheet closes onto the task field.
    xdotool("key", "--clearmodifiers", "ctrl+alt+k");
    await waitFor(
      () => driver.executeScript("return document.querySelector('.settings-backdrop') === null"),
      "Quick Capture to close the sheet",
    );
  } finally {
    await back();
  }
});

test("Super+Shift+K recorded in the sheet shows as Super+Shift+K and fires from the keyboard", async () => {
  const back = await onOwnFolder("super-shortcut");
  try {
    await openSheet();
    await (await find('[data-row="shortcuts"] button')).click();
    const keycap = '[data-row="shortcut-quick_capture"] .shortcut-keycap';
    assert.equal(await (await find(keycap)).getText(), "Super+Shift+T");
    await (await find(keycap)).click();
    await find('[data-row="shortcut-quick_capture"] .shortcut-recorder');
    await driver.actions().keyDown(Key.META).keyDown(Key.SHIFT).sendKeys("k").keyUp(Key.SHIFT).keyUp(Key.META).perform();
    await waitFor(
      () => driver.executeScript("return document.querySelector('[data-row=\"shortcut-quick_capture\"] .shortcut-recorder') === null"),
      "the recording to be saved",
    );
    const stored = (await invoke("get_shortcut_settings")).ok?.bindings?.find((b) => b.action === "quick_capture");
    assert.equal(stored?.accelerator, "shift+super+KeyK", JSON.stringify(stored));
    assert.equal(stored.registered, true, JSON.stringify(stored));
    await waitFor(async () => (await (await find(keycap)).getText()) === "Super+Shift+K", "the keycap in the Linux form");
    saveScreen(join(ARTIFACTS, "settings-shortcut-super.png"));

    // Pressed on the X server, the grab the recording registered runs Quick Capture: the sheet closes.
    xdotool("key", "--clearmodifiers", "super+shift+k");
    await waitFor(
      () => driver.executeScript("return document.querySelector('.settings-backdrop') === null"),
      "Quick Capture to close the sheet",
    );
  } finally {
    await back();
  }
});
