// A first start in the real program under Xvfb: a new data folder shows the welcome guide, and completing it
// stores the flag; the About page with the release facts and the shipped components; the tray panel with its
// tasks and review tabs, hiding when the pointer leaves it. Screenshots of each (tests/e2e/artifacts/).
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, rmSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { By } from "selenium-webdriver";
import {
  MAIN_PAGE, invoke, macWords, programPid, session, sessionOnceQuit, sleep, waitFor, ownDataFolder, windowGeometry,
  xdotool,
} from "./support.mjs";
import { saveScreen } from "./xwd_png.mjs";

const ARTIFACTS = join(dirname(fileURLToPath(import.meta.url)), "artifacts");
let root;
let program;

// The program on a data folder of this file's own, so the first start is really a first start.
before(() => {
  mkdirSync(ARTIFACTS, { recursive: true });
  ({ root, program } = ownDataFolder("first"));
});
after(() => rmSync(root, { recursive: true, force: true }));

function shownPanel(pid) {
  for (const id of xdotool("search", "--onlyvisible", "--pid", String(pid), "--name", "^Tesmo$").split("\n")) {
    if (!id) continue;
    const shell = windowGeometry(id);
    if (shell.width === 350 && shell.height === 580) return { id, x: shell.x, y: shell.y };
  }
  return null;
}

const pageText = (driver) => driver.executeScript("return document.body.innerText");
const find = (driver, css, what = css) =>
  waitFor(async () => (await driver.findElements(By.css(css)))[0], what, { explain: async () => pageText(driver) });
const shows = (driver, text) =>
  waitFor(() => driver.executeScript("return document.body.innerText.includes(arguments[0])", text), `“${text}”`, {
    explain: async () => pageText(driver),
  });
// Two animation frames, so what was just changed is painted before the picture is taken.
const painted = (driver) =>
  driver.executeAsyncScript("const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done()));");
async function screenshot(driver, name) {
  await painted(driver);
  await sleep(150);
  saveScreen(join(ARTIFACTS, name));
}
// A picture of a surface that must name only what Tesmo does on this desktop.
async function linuxScreenshot(driver, name) {
  assert.deepEqual(await macWords(driver), [], `${name} names a Mac mechanism`);
  await screenshot(driver, name);
}

test("a new data folder shows the welcome guide; finishing it stores the flag, and the About page tells the build", async () => {
  const driver = await session("main", program);
  try {
    await driver.get(MAIN_PAGE);
    const guide = await find(driver, ".onboarding-backdrop [role=dialog]", "the welcome guide");
    assert.equal(await guide.getAttribute("aria-label"), "Make Focus Visible");
    const kicker = () => driver.executeScript("return document.querySelector('.onboarding-kicker')?.textContent");
    assert.equal(await kicker(), "01 / 04");
    await linuxScreenshot(driver, "guide-step-1.png");

    await (await find(driver, ".onboarding-footer .button.primary")).click();
    await waitFor(async () => (await kicker()) === "02 / 04", "the second step");
    // The wellbeing switch goes through its setter and shows the stored value.
    const wellbeing = '[role=switch][aria-label="Wellbeing Reminders"]';
    await (await find(driver, wellbeing)).click();
    await waitFor(
      async () =>
        (await driver.executeScript("return document.querySelector(arguments[0]).getAttribute('aria-checked')", wellbeing)) ===
        "true",
      "the wellbeing switch to turn on",
      { explain: async () => pageText(driver) },
    );
    await linuxScreenshot(driver, "guide-step-2.png");
    const boot = await invoke(driver, "get_bootstrap", { days: 7 });
    assert.equal(boot.ok?.wellness?.enabled, true, JSON.stringify(boot.ok?.wellness ?? boot));
    // The stored step follows the guide.
    const step = await invoke(driver, "get_product_readiness");
    assert.equal(step.ok?.onboardingStep, 1, JSON.stringify(step));

    for (const expected of ["03 / 04", "04 / 04"]) {
      await (await find(driver, ".onboarding-footer .button.primary")).click();
      await waitFor(async () => (await kicker()) === expected, expected);
      if (expected === "03 / 04") {
        await shows(driver, "Super+Shift+V Clipboard");
        await linuxScreenshot(driver, "guide-step-3.png");
      }
    }
    await linuxScreenshot(driver, "guide-step-4.png");
    await (await find(driver, ".onboarding-footer .button.primary")).click();
    await waitFor(
      () => driver.executeScript("return document.querySelector('.onboarding-backdrop') === null"),
      "the guide to close",
    );
    const readiness = await invoke(driver, "get_product_readiness");
    assert.equal(readiness.ok?.onboardingCompleted, true, JSON.stringify(readiness));

    // The About page, reached through the version capsule.
    const capsule = await find(driver, "button.topbar-version-capsule");
    await waitFor(async () => (await capsule.getText()).includes("0.1.2"), "the capsule's version");
    await capsule.click();
    await find(driver, "#version-update-popover");
    await (await find(driver, "#version-update-popover summary")).click();
    await shows(driver, "Local data, updated by building from source");
    await linuxScreenshot(driver, "version-popover.png");
    await (await find(driver, "#version-update-popover .button.primary")).click();
    await find(driver, "#page-about");
    await shows(driver, "v0.1.2");
    await shows(driver, "Unsigned");
    const summary = await shows(driver, "third-party components");
    assert.ok(summary);
    const line = await driver.executeScript("return document.querySelector('.about-licenses .about-meta').textContent");
    assert.match(line, /^\d+ third-party components · \d+ license identifiers · Generated \d{4}-\d\d-\d\d$/);
    await (await find(driver, ".about-licenses .button.ghost")).click();
    const search = await find(driver, '.about-search input[type="search"]');
    await search.sendKeys("sqlite");
    await waitFor(
      () => driver.executeScript("return document.querySelector('.about-component-list')?.innerText.includes('libsqlite3-0')"),
      "libsqlite3-0 in the component list",
      { explain: async () => pageText(driver) },
    );
    // The field emptied the way typing would, so the whole list shows again.
    await driver.executeScript(
      `const el = document.querySelector('.about-search input');
       Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(el, "");
       el.dispatchEvent(new Event("input", { bubbles: true }));`,
    );
    await waitFor(
      () => driver.executeScript("return document.querySelectorAll('.about-component-list li').length > 1"),
      "the whole component list",
    );
    const scrollTo = (where) =>
      driver.executeScript(
        "const f = document.querySelector('[data-scroll-frame]'); f.scrollTop = arguments[0] === 'top' ? 0 : f.scrollHeight;",
        where,
      );
    await scrollTo("top");
    await linuxScreenshot(driver, "about-page.png");
    await scrollTo("bottom");
    await screenshot(driver, "about-components.png");

    // The screen activity page.
    await driver.get(`${MAIN_PAGE}&section=screen`);
    await find(driver, ".screen-page");
    await shows(driver, "Screen Activity Tracking");
    await linuxScreenshot(driver, "screen-page.png");

    // The same page and the guide in the dark theme and in Chinese.
    assert.ok((await invoke(driver, "set_theme_mode", { mode: "dark" })).ok);
    assert.ok((await invoke(driver, "set_app_language", { language: "zh" })).ok);
    await driver.get(`${MAIN_PAGE}&section=settings:about`);
    await find(driver, "#page-about");
    await shows(driver, "开源许可证");
    await linuxScreenshot(driver, "about-dark-zh.png");
    const capsuleZh = await find(driver, "button.topbar-version-capsule");
    await waitFor(async () => (await capsuleZh.getText()).includes("0.1.2"), "the capsule's version");
    await capsuleZh.click();
    await find(driver, "#version-update-popover");
    await (await find(driver, "#version-update-popover summary")).click();
    await shows(driver, "从源码构建");
    await linuxScreenshot(driver, "version-popover-dark-zh.png");
    await driver.get(`${MAIN_PAGE}&section=screen`);
    await find(driver, ".screen-page");
    await shows(driver, "屏幕活动记录");
    await linuxScreenshot(driver, "screen-page-dark-zh.png");
    assert.ok((await invoke(driver, "reset_onboarding")).ok);
    await driver.get(MAIN_PAGE);
    await find(driver, ".onboarding-backdrop [role=dialog]", "the welcome guide again");
    await shows(driver, "跳过");
    await linuxScreenshot(driver, "guide-dark-zh.png");
    for (const [expected, text, name] of [
      ["02 / 04", "你的数据，你做主", null],
      ["03 / 04", "Super+Shift+V 剪贴板", "guide-step-3-dark-zh.png"],
      ["04 / 04", "自启动项", "guide-step-4-dark-zh.png"],
    ]) {
      await (await find(driver, ".onboarding-footer .button.primary")).click();
      await waitFor(async () => (await kicker()) === expected, expected);
      await shows(driver, text);
      if (name) await linuxScreenshot(driver, name);
    }
    await (await find(driver, ".onboarding-header .button")).click();
    await waitFor(
      () => driver.executeScript("return document.querySelector('.onboarding-backdrop') === null"),
      "the guide to close after Skip",
    );
    assert.equal((await invoke(driver, "get_product_readiness")).ok?.onboardingCompleted, true);
    await invoke(driver, "set_theme_mode", { mode: "light" });
    await invoke(driver, "set_app_language", { language: "system" });
  } finally {
    await driver.quit();
  }
});

test("the panel shows tasks and the review tab, and hides when the pointer leaves it", async () => {
  const driver = await sessionOnceQuit("panel", program);
  try {
    await driver.get("tesmo://localhost/index.html?view=panel");
    const pid = programPid();
    const panel = await waitFor(() => shownPanel(pid), "the panel to show");
    await invoke(driver, "create_task", { input: { title: "Water the plants", tags: [] } });
    await shows(driver, "Water the plants");
    await find(driver, 'main[aria-label="Tesmo Tray Panel"]');
    // The pointer rests on the panel while the pictures are taken.
    xdotool("mousemove", "--sync", String(panel.x + 175), String(panel.y + 300));
    await screenshot(driver, "panel-tasks.png");

    await (await find(driver, '[role=tab][aria-controls="panel-tabpanel"]:nth-child(2)')).click();
    await find(driver, "#page-review-digest");
    await screenshot(driver, "panel-review.png");
    await (await find(driver, '[role=tab][aria-controls="panel-tabpanel"]:nth-child(1)')).click();
    await shows(driver, "Water the plants");

    // Dark and in Chinese: the panel follows the language event and re-reads the theme.
    await invoke(driver, "set_theme_mode", { mode: "dark" });
    await invoke(driver, "set_app_language", { language: "zh" });
    await shows(driver, "回顾");
    await waitFor(() => driver.executeScript("return document.documentElement.classList.contains('dark')"), "the dark theme");
    await screenshot(driver, "panel-tasks-dark-zh.png");
    await (await find(driver, '[role=tab][aria-controls="panel-tabpanel"]:nth-child(2)')).click();
    await find(driver, "#page-review-digest");
    await screenshot(driver, "panel-review-dark-zh.png");
    await (await find(driver, '[role=tab][aria-controls="panel-tabpanel"]:nth-child(1)')).click();

    // Away and back within the wait: the panel stays; away for good: it hides.
    // Out and back in one xdotool run: the pointer is away for the moment between two moves, however busy the
    // machine, and the page hears the leave and the return in that order.
    xdotool("mousemove", "--sync", "20", "20", "mousemove", "--sync", String(panel.x + 175), String(panel.y + 300));
    await sleep(700);
    assert.ok(shownPanel(pid), "the panel stays when the pointer comes back in time");
    xdotool("mousemove", "--sync", "20", "20");
    await waitFor(() => !shownPanel(pid), "the panel to hide after the pointer left", { ms: 60000 });

    // A click on the tray icon, as the tray host sends it over the bus, shows the panel again on its living page.
    execFileSync("gdbus", ["call", "--session", "--dest", `org.kde.StatusNotifierItem-${pid}-1`, "--object-path",
      "/StatusNotifierItem", "--method", "org.kde.StatusNotifierItem.Activate", "640", "12"], { stdio: "ignore" });
    const again = await waitFor(() => shownPanel(pid), "the panel to show from the tray icon");
    // The tray menu as a tray host reads it over the bus: no key beside any entry (the host would only draw it),
    // and no Mac word.
    const layout = execFileSync("gdbus", ["call", "--session", "--dest", `org.kde.StatusNotifierItem-${pid}-1`,
      "--object-path", "/MenuBar", "--method", "com.canonical.dbusmenu.GetLayout", "0", "int32 -1", "@as []"], { encoding: "utf8" });
    assert.match(layout, /'icon-data'/, layout);
    assert.doesNotMatch(layout, /'shortcut'/, layout);
    assert.doesNotMatch(layout, /Cmd|Command|⌘|菜单栏|menu bar/, layout);
    await shows(driver, "Water the plants");
    xdotool("mousemove", "--sync", String(again.x + 175), String(again.y + 300));
    xdotool("mousemove", "--sync", "20", "20");
    await waitFor(() => !shownPanel(pid), "the panel from the tray to hide after the pointer left", { ms: 60000 });
  } finally {
    await driver?.quit();
  }
});
