// The settings sheet in the real program under Xvfb: opened from the keyboard, one setting changed through it and
// read back after the program is quit and started again, and screenshots of each tab in the light and dark
// themes (tests/e2e/artifacts/).
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, statSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { By, Key } from "selenium-webdriver";
import { MAIN_PAGE, invoke as invokeOn, session, sleep, waitFor as waitForValue } from "./support.mjs";
import { saveScreen } from "./xwd_png.mjs";

const ARTIFACTS = join(dirname(fileURLToPath(import.meta.url)), "artifacts");
let driver;

async function start() {
  // The program that was just quit may still hold the data folder for a moment.
  for (let attempt = 0; ; ++attempt) {
    try {
      driver = await session();
      await driver.get(MAIN_PAGE);
      return;
    } catch (error) {
      if (attempt >= 10) throw error;
      await sleep(500);
    }
  }
}

const invoke = (cmd, args) => invokeOn(driver, cmd, args);
const waitFor = (check, what, ms = 10000) =>
  waitForValue(check, what, {
    ms,
    explain: async () => `the page shows:\n${await driver.executeScript("return document.body.innerText")}`,
  });
const find = (css) => waitFor(async () => (await driver.findElements(By.css(css)))[0], css);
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

test("screenshots of each tab in the light and dark themes", async () => {
  for (const mode of ["light", "dark"]) {
    const set = await invoke("set_theme_mode", { mode });
    assert.ok(set.ok, JSON.stringify(set));
    await openSheet();
    await waitFor(
      () => driver.executeScript("return document.documentElement.classList.contains(arguments[0])", mode),
      `the ${mode} theme`,
    );
    for (const [tab, name] of [
      ["general", "General"],
      ["tools", "Timer & Reminders"],
      ["menubar", "Menu Bar"],
    ]) {
      await (await find(`#settings-tab-${tab}`)).click();
      await find(`.settings-backdrop[data-tab='${tab}']`);
      await sleep(400);
      const file = join(ARTIFACTS, `settings-${tab}-${mode}.png`);
      saveScreen(file);
      assert.ok(statSync(file).size > 1000, `${file} holds a picture (${name})`);
    }
    // The Shortcuts subpage with the registered bindings the program reports.
    await (await find("#settings-tab-general")).click();
    await (await find('[data-row="shortcuts"] button')).click();
    await find("[data-row='shortcut-clipboard'] .shortcut-keycap");
    await sleep(400);
    const file = join(ARTIFACTS, `settings-shortcuts-${mode}.png`);
    saveScreen(file);
    assert.ok(statSync(file).size > 1000, `${file} holds a picture (Shortcuts)`);
  }
});
