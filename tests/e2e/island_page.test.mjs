// The island's page in the real program under Xvfb, hosted in the main window so that it runs in WebKitGTK over
// the real bridge whether or not this build has the island's own window: it starts dormant, a pomodoro started
// through the commands makes it compact through the native events, a click expands it onto the pomodoro card, and
// the island clipboard event opens the clipboard panel. Screenshots go to tests/e2e/artifacts/.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, statSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { By, Key } from "selenium-webdriver";
import { invoke as invokeOn, session, sleep, waitFor, xdotool } from "./support.mjs";
import { saveScreen } from "./xwd_png.mjs";

const ARTIFACTS = join(dirname(fileURLToPath(import.meta.url)), "artifacts");
const ISLAND_PAGE = "tesmo://localhost/index.html?view=island";
let driver;

before(async () => {
  mkdirSync(ARTIFACTS, { recursive: true });
  driver = await session();
  const language = await invokeOn(driver, "set_app_language", { language: "en" });
  assert.ok(language.ok || /not found$/.test(language.err), JSON.stringify(language));
  await driver.get(ISLAND_PAGE);
});
after(async () => {
  if (driver) await invokeOn(driver, "pomodoro_reset");
  await driver?.quit();
});

const mode = () => driver.executeScript(`return document.querySelector(".island-shell")?.dataset.mode ?? null`);
const shellText = () => driver.executeScript(`return document.querySelector(".island-shell")?.textContent ?? ""`);
const untilMode = (want) => waitFor(async () => (await mode()) === want, `the ${want} island`, { explain: shellText });

async function screenshot(name) {
  // Two animation frames, then the size transition's quarter second.
  await driver.executeAsyncScript(
    "const done = arguments[arguments.length - 1]; requestAnimationFrame(() => requestAnimationFrame(done));",
  );
  await sleep(400);
  const file = join(ARTIFACTS, `island-page-${name}.png`);
  saveScreen(file);
  assert.ok(statSync(file).size > 1000, `${file} holds a picture`);
}

test("the island page follows the real commands: dormant, compact with a pomodoro, expanded, clipboard panel", async () => {
  await untilMode("dormant");
  await screenshot("dormant");

  const started = await invokeOn(driver, "pomodoro_start", { phase: "work", taskId: null });
  assert.ok(started.ok, JSON.stringify(started));
  await untilMode("compact");
  const clock = await waitFor(
    async () => (await shellText()).match(/\d\d:\d\d/)?.[0],
    "a clock in the compact island",
    { explain: shellText },
  );
  await waitFor(
    async () => {
      const now = (await shellText()).match(/\d\d:\d\d/)?.[0];
      return now !== undefined && now !== clock;
    },
    "the pomodoro clock to tick",
    { explain: shellText },
  );
  await screenshot("compact");

  await driver.findElement(By.css(".island-compact-bar")).click();
  await untilMode("expanded");
  assert.match(await shellText(), /Round 1/);
  assert.ok(await driver.findElement(By.css('[aria-label="Pause"]')), "the running pomodoro offers Pause");
  await screenshot("expanded");

  const toggled = await invokeOn(driver, "open_island_clipboard");
  assert.ok(toggled.err === undefined || /not found$/.test(toggled.err), JSON.stringify(toggled));
  if (toggled.err === undefined) {
    await waitFor(
      () => driver.executeScript(`return document.querySelector(".island-shell")?.dataset.utility === "true"`),
      "the clipboard panel",
      { explain: shellText },
    );
    await screenshot("clipboard");
    await driver.actions().sendKeys(Key.ESCAPE).perform();
    await waitFor(
      () => driver.executeScript(`return document.querySelector(".island-shell")?.dataset.utility === "false"`),
      "the panel closed by Escape",
    );
    // The panel was opened from the expanded card, so the card comes back.
    assert.equal(await mode(), "expanded");
  }

  await driver.actions().sendKeys(Key.ESCAPE).perform();
  await untilMode("compact");
});

test("a running stopwatch: the collapsed clock follows the ticks, and the card's wave moves by a transform", async () => {
  await invokeOn(driver, "pomodoro_reset");
  const started = await invokeOn(driver, "focus_start", { taskId: null });
  assert.ok(started.ok, JSON.stringify(started));
  // The program's own island window stands above the page in the main window; it is taken off the screen for
  // the pictures, so they show the page.
  const native = xdotool("search", "--onlyvisible", "--name", "^Tesmo Island$").split("\n").filter(Boolean);
  for (const id of native) xdotool("windowunmap", "--sync", id);
  try {
    await untilMode("compact");
    const metric = () => driver.executeScript(`return document.querySelector(".island-metric")?.textContent ?? null`);
    const first = await waitFor(metric, "the compact clock", { explain: shellText });
    // The clock's text changes with the next ticks while the island stays collapsed.
    await waitFor(async () => (await metric()) !== first, "the compact clock to move on", { ms: 60000, explain: shellText });
    await screenshot("stopwatch-compact");

    await driver.findElement(By.css(".island-compact-bar")).click();
    await untilMode("expanded");
    await driver.actions().sendKeys("2").perform();
    await waitFor(() => driver.executeScript(`return document.querySelector(".island-wave") !== null`), "the wave", {
      explain: shellText,
    });
    // Every bar runs the wave as a transform; nothing changes the bars' height frame by frame.
    const bars = await driver.executeScript(`
      return [...document.querySelectorAll(".island-wave span")].map((bar) => ({
        animation: getComputedStyle(bar).animationName,
        running: bar.getAnimations().some((a) => a.playState === "running"),
        height: bar.getBoundingClientRect().height,
        keyframes: bar.getAnimations().flatMap((a) => a.effect.getKeyframes().flatMap((k) => Object.keys(k))),
      }));`);
    assert.equal(bars.length, 5);
    for (const bar of bars) {
      assert.equal(bar.animation, "island-wave");
      assert.ok(bar.running, JSON.stringify(bar));
      assert.ok(bar.keyframes.includes("transform") && !bar.keyframes.includes("height"), JSON.stringify(bar));
    }
    await screenshot("stopwatch-expanded");
    await driver.actions().sendKeys(Key.ESCAPE).perform();
    await untilMode("compact");
  } finally {
    for (const id of native) xdotool("windowmap", "--sync", id);
    await invokeOn(driver, "focus_finish", { logicalSessionId: null });
  }
});
