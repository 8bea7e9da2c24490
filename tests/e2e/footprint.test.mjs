// The footprint page in the real program under Xvfb: a focus session and a rest made in this run, and a task
// completed in it, appear on the page; the range buttons read the snapshot again; screenshots of the page in the
// light and dark themes and in Chinese (tests/e2e/artifacts/).
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, statSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { MAIN_PAGE, session, sleep, pageCalls } from "./support.mjs";
import { saveScreen } from "./xwd_png.mjs";

const PAGE = `${MAIN_PAGE}&section=footprint`;
const ARTIFACTS = join(dirname(fileURLToPath(import.meta.url)), "artifacts");
let driver;
let taskId;

const { invoke, waitFor, shows, find } = pageCalls(() => driver);
const ok = async (cmd, args) => {
  const reply = await invoke(cmd, args);
  assert.ok(!("err" in reply), `${cmd}: ${JSON.stringify(reply)}`);
  return reply.ok;
};

before(async () => {
  mkdirSync(ARTIFACTS, { recursive: true });
  driver = await session();
  await driver.get(PAGE);
  await ok("set_app_language", { language: "en" });
  await ok("complete_onboarding");
});
// The run's data folder is shared with the next test files: the completed task goes again.
after(async () => {
  if (driver && taskId) await invoke("delete_task", { id: taskId });
  await driver?.quit();
});

test("a focus session, a rest and a completed task of this run appear on the page", async () => {
  const focus = await ok("focus_start", { taskId: null });
  assert.equal(focus.status, "running");
  await sleep(2200);
  await ok("focus_finish", { logicalSessionId: null });

  await ok("start_rest_space", { kind: "eye" });
  await sleep(1500);
  await ok("stop_rest_space", { input: "click" });

  const created = await ok("create_task", { input: { title: "Footprint e2e task" } });
  taskId = created.id;
  await ok("set_task_status", { id: taskId, status: "completed" });

  await driver.get(PAGE);
  await find("#page-review");
  await shows("Free Focus");
  await shows("· Eye Rest");
  await shows("Footprint e2e task");
  const cells = await driver.executeScript(`return document.querySelectorAll(".heatmap-grid .heat-cell").length`);
  assert.equal(cells, 84);

  const range = await driver.executeScript(
    `return [...document.querySelectorAll('[aria-label="Footprint Range"] button')].find((b) => b.textContent === "30 days")`,
  );
  await range.click();
  await waitFor(
    () =>
      driver.executeScript(
        `return document.querySelector('[aria-label="Footprint Range"] [aria-pressed="true"]')?.textContent === "30 days"
           && document.querySelectorAll(".trend-chart rect").length === 30`,
      ),
    "the 30-day chart",
  );
});

test("screenshots of the page in the light and dark themes and in Chinese", async () => {
  for (const [mode, language] of [
    ["light", "en"],
    ["dark", "en"],
    ["light", "zh"],
    ["dark", "zh"],
  ]) {
    await ok("set_theme_mode", { mode });
    await ok("set_app_language", { language });
    await driver.get(PAGE);
    await find("#page-review");
    await waitFor(
      () => driver.executeScript("return document.documentElement.classList.contains(arguments[0])", mode),
      `the ${mode} theme`,
    );
    await sleep(500);
    const file = join(ARTIFACTS, `footprint-page-${mode}-${language}.png`);
    saveScreen(file);
    assert.ok(statSync(file).size > 1000, `${file} holds a picture`);
  }
  await ok("set_theme_mode", { mode: "system" });
  await ok("set_app_language", { language: "en" });
});
