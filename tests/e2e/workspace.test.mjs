// The main window as a person uses it, in the real program under Xvfb: capture with a date and tags, edit, a
// stopwatch focus that ticks and is saved onto the task, a batch reschedule and its undo, quick search, and
// screenshots of the window in the light and dark themes (tests/e2e/artifacts/).
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, statSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { By, Key } from "selenium-webdriver";
import { MAIN_PAGE as PAGE, session, pageCalls } from "./support.mjs";
import { saveScreen } from "./xwd_png.mjs";

const ARTIFACTS = join(dirname(fileURLToPath(import.meta.url)), "artifacts");
let driver;
// The data commands need the application core wired into the program; until then each test says so and skips.
let missing = null;
let focusSaved = false;

before(async () => {
  mkdirSync(ARTIFACTS, { recursive: true });
  driver = await session();
  await driver.get(PAGE);
  const probe = await invoke("get_bootstrap", { days: 7 });
  if (/not found$/.test(probe.err ?? "")) {
    missing = probe.err;
    return;
  }
  // English texts whatever the machine's language; the main window reads the setting when it starts.
  // (Where the language command is not in the build yet, the run's environment gives an English system language.)
  const language = await invoke("set_app_language", { language: "en" });
  assert.ok(language.ok || /not found$/.test(language.err), JSON.stringify(language));
  await invoke("complete_onboarding");
  await openPage();
});
after(async () => {
  await driver?.quit();
});

// The one session of this file: commands on its page, and waits that show the page's text when they time out.
const { invoke, waitFor, shows, find } = pageCalls(() => driver);

async function openPage() {
  await driver.get(PAGE);
  await find('input[aria-label="Quick Add Task"]');
}

// Date and time fields have no typing model in WebDriver; set them the way the browser's picker does.
function pick(css, value) {
  return driver.executeScript(
    `const el = document.querySelector(arguments[0]);
     Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(el, arguments[1]);
     el.dispatchEvent(new Event("input", { bubbles: true }));`,
    css,
    value,
  );
}

function addDays(ymd, days) {
  const at = new Date(`${ymd}T00:00:00Z`);
  at.setUTCDate(at.getUTCDate() + days);
  return at.toISOString().slice(0, 10);
}

async function today() {
  const reply = await invoke("get_bootstrap", { days: 7 });
  assert.ok(reply.ok, JSON.stringify(reply));
  return reply.ok.today;
}

async function capture(title, due, tags) {
  await (await find('button[aria-label="Set task date and tags"]')).click();
  await find('[role="dialog"][aria-label="New Task Details"]');
  await pick('[role="dialog"] input[type="date"]', due);
  await (await find('[role="dialog"] input[placeholder="For example: core writing"]')).sendKeys(tags);
  await (await find('[role="dialog"] button[type="submit"]')).click();
  const field = await find('input[aria-label="Quick Add Task"]');
  await field.sendKeys(title, Key.RETURN);
  await shows(`Added “${title}”`);
}

const rowText = (title) =>
  driver.executeScript(
    `return [...document.querySelectorAll(".task-row")].find((row) => row.querySelector(".task-title").textContent === arguments[0])?.innerText ?? null`,
    title,
  );

test("a task typed with a date and tags is listed, edited, focused on with a ticking clock, and keeps its focused time", async (t) => {
  if (missing) return t.skip(missing);
  const day = await today();
  const due = addDays(day, 2);
  await capture("Write the quarterly report", due, "work deep");
  assert.equal(await driver.executeScript("return document.body.innerText.includes('Draft details')"), false);
  await waitFor(() => rowText("Write the quarterly report"), "the new row");
  assert.match(await rowText("Write the quarterly report"), new RegExp(due.slice(5)));
  await find('[aria-label="Filter by tag"] button[aria-pressed="false"]');
  await shows("#work");
  await shows("#deep");

  // Edit: a new title, and the date taken off.
  await (await find('.task-row button[title="Edit task"]')).click();
  const dialog = await find('[role="dialog"][aria-label="Edit Task"]');
  const title = await dialog.findElement(By.css("input[required]"));
  await title.clear();
  await title.sendKeys("Write the quarterly report v2");
  await pick('[role="dialog"] input[type="date"]', "");
  await (await dialog.findElement(By.css('button[type="submit"]'))).click();
  await shows("Saved “Write the quarterly report v2”");
  await waitFor(() => rowText("Write the quarterly report v2"), "the edited row");

  const probe = await invoke("focus_acknowledge_recovery");
  if (/not found$/.test(probe.err ?? "")) {
    t.diagnostic("the stopwatch commands are not in this build; the focus steps were skipped");
    return;
  }
  const mode = await invoke("set_task_focus_mode", { mode: "stopwatch" });
  assert.ok(mode.ok, JSON.stringify(mode));
  await openPage();
  await (await find('button[aria-label="Start focus on Write the quarterly report v2"]')).click();
  await shows("Focus started on “Write the quarterly report v2”");
  const clock = () => driver.executeScript(`return document.querySelector('[aria-label="Active stopwatch"] .active-dock-clock')?.textContent ?? null`);
  const first = await waitFor(clock, "the stopwatch");
  await waitFor(async () => (await clock()) >= "00:03" && (await clock()) !== first, "the clock to advance with the ticks", 60000);
  await (await find('button[aria-label="End and Save Stopwatch"]')).click();
  await shows("to Footprint");
  await waitFor(async () => /\d+ sec|\d+ min/.test((await rowText("Write the quarterly report v2")) ?? ""), "the task's focused time");
  assert.equal(await driver.executeScript(`return document.querySelector('[aria-label="Active stopwatch"]')`), null);
  focusSaved = true;
});

test("overdue tasks are rescheduled together and the reschedule is undone", async (t) => {
  if (missing) return t.skip(missing);
  const day = await today();
  const yesterday = addDays(day, -1);
  const target = addDays(day, 1);
  await capture("Renew the passport", yesterday, "errand");
  await capture("Return the library books", yesterday, "errand");
  const overdueCount = () => driver.executeScript(`return document.querySelector(".progress-strip .overdue")?.textContent ?? null`);
  await waitFor(async () => (await overdueCount()) === "2 overdue", "two overdue tasks");
  await (await find(".quadrant-overdue button.button")).click();
  await find('[role="dialog"][aria-label="Reschedule (2 overdue)"]');
  await pick('[role="dialog"] input[type="date"]', target);
  await (await find('[role="dialog"] button[type="submit"]')).click();
  await shows(`Rescheduled 2 overdue tasks to ${target}`);
  await waitFor(async () => (await overdueCount()) === null, "no overdue tasks");
  assert.match(await rowText("Renew the passport"), new RegExp(target.slice(5)));

  await (await waitFor(async () => {
    const buttons = await driver.findElements(By.xpath("//div[contains(@class,'feedback')]//button[normalize-space(.)='Undo']"));
    return buttons[0];
  }, "the Undo button")).click();
  await shows("Reschedule undone");
  await waitFor(async () => (await overdueCount()) === "2 overdue", "the two tasks overdue again");
  assert.match(await rowText("Renew the passport"), new RegExp(yesterday.slice(5)));
});

test("quick search finds the task and opens it in the editor", async (t) => {
  if (missing) return t.skip(missing);
  const opened = await invoke("open_quick_search");
  assert.ok(!opened.err, JSON.stringify(opened));
  const field = await find('.quick-search-card input[type="search"]');
  await waitFor(() => driver.executeScript("return document.activeElement === arguments[0]", field), "the search field to take focus");
  await field.sendKeys("quarterly");
  // The task, and the focus session saved on it in the first test.
  await shows(focusSaved ? "2 results" : "1 result");
  const kinds = await driver.executeScript(
    `return [...document.querySelectorAll(".quick-search-result")].map((el) => el.querySelector(".quick-search-kind").className)`,
  );
  assert.deepEqual(kinds, ["quick-search-kind kind-task", ...(focusSaved ? ["quick-search-kind kind-focus"] : [])]);
  const result = await find(".quick-search-result.active");
  assert.match(await result.getText(), /Write the quarterly report v2/);
  await field.sendKeys(Key.RETURN);
  await find('[role="dialog"][aria-label="Edit Task"]');
  await driver.actions().sendKeys(Key.ESCAPE).perform();
  await waitFor(async () => (await driver.findElements(By.css('[role="dialog"]'))).length === 0, "the editor to close");
});

test("screenshots of the main window in the light and dark themes", async (t) => {
  if (missing) return t.skip(missing);
  for (const mode of ["light", "dark"]) {
    const set = await invoke("set_theme_mode", { mode });
    assert.ok(set.ok, JSON.stringify(set));
    await openPage();
    await waitFor(() => driver.executeScript("return document.documentElement.classList.contains(arguments[0])", mode), `the ${mode} theme`);
    await new Promise((r) => setTimeout(r, 400));
    // WebKitWebDriver's own screenshot never answers under Xvfb here; the X server's picture of the screen does.
    const file = join(ARTIFACTS, `main-window-${mode}.png`);
    saveScreen(file);
    assert.ok(statSync(file).size > 1000, `${file} holds a picture`);
  }
});
