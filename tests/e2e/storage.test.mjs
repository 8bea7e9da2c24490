// The Data & Storage page in the real program under Xvfb: a backup made from the page and listed, a restore of it
// scheduled, the program quit and started again with the data as it was at the backup (a task added after it is
// gone, a pre-restore safety copy listed), a cleanup of old history with its safety copy, maintenance, and
// screenshots of the page in the light and dark themes (tests/e2e/artifacts/).
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, statSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { MAIN_PAGE, sessionOnceQuit, sleep, pageCalls } from "./support.mjs";
import { saveScreen } from "./xwd_png.mjs";

const PAGE = `${MAIN_PAGE}&section=settings:storage`;
const ARTIFACTS = join(dirname(fileURLToPath(import.meta.url)), "artifacts");
let driver;

async function start() {
  driver = await sessionOnceQuit();
  await driver.get(PAGE);
}

before(async () => {
  mkdirSync(ARTIFACTS, { recursive: true });
  await start();
  const language = await invoke("set_app_language", { language: "en" });
  assert.ok(language.ok, JSON.stringify(language));
  await invoke("complete_onboarding");
  await openPage();
});
// The run's data folder is shared with the next test files, which expect no tasks of this one.
after(async () => {
  if (driver) {
    const reply = await invoke("get_bootstrap", { days: 7 });
    for (const task of reply.ok?.tasks ?? []) {
      if (task.title.startsWith("Written ")) await invoke("delete_task", { id: task.id });
    }
  }
  await driver?.quit();
});

// The one session of this file: commands on its page, and waits that show the page's text when they time out.
const { invoke, waitFor, shows, find } = pageCalls(() => driver);

const button = (label) =>
  waitFor(
    () =>
      driver.executeScript(
        `return [...document.querySelectorAll("button")].find((b) => b.textContent.trim() === arguments[0] && !b.disabled) ?? null`,
        label,
      ),
    `the button “${label}”`,
  );

async function openPage() {
  await driver.get(PAGE);
  await find(".storage-page");
}

// The confirmations are the system's dialogs; the person says yes.
const acceptConfirmations = () => driver.executeScript("window.confirm = () => true");

async function titles() {
  const reply = await invoke("get_bootstrap", { days: 7 });
  assert.ok(reply.ok, JSON.stringify(reply));
  return reply.ok.tasks.map((task) => task.title);
}

const kinds = () =>
  driver.executeScript(`return [...document.querySelectorAll(".storage-backup strong")].map((el) => el.textContent)`);

test("a backup made from the page is restored at the next start", async () => {
  const before = await invoke("create_task", { input: { title: "Written before the backup" } });
  assert.ok(before.ok, JSON.stringify(before));
  await openPage();
  await (await button("Back Up Now")).click();
  await shows("Full database backup created");
  await waitFor(async () => (await kinds()).includes("Manual Full Backup"), "the new backup in the list");
  // The page names the file's version, and the backup is of the same version as the file.
  await shows("Database Schema");
  const facts = await driver.executeScript(
    `return [...document.querySelectorAll(".storage-facts dt")].map((dt) => [dt.textContent, dt.nextElementSibling.textContent])`,
  );
  assert.deepEqual(facts.find(([name]) => name === "Database Schema"), ["Database Schema", "v8"]);
  const backupMeta = await driver.executeScript(
    `return [...document.querySelectorAll(".storage-backup")].find((line) => line.querySelector("strong").textContent === "Manual Full Backup")
       ?.querySelector(".storage-backup-meta")?.textContent ?? ""`,
  );
  assert.match(backupMeta, /Schema v8\b/);

  const later = await invoke("create_task", { input: { title: "Written after the backup" } });
  assert.ok(later.ok, JSON.stringify(later));

  await acceptConfirmations();
  const restore = await driver.executeScript(
    `return [...document.querySelectorAll(".storage-backup")].find((line) => line.querySelector("strong").textContent === "Manual Full Backup")
       ?.querySelector("button")`,
  );
  await restore.click();
  await shows("Restore scheduled. Safety backup:");

  await driver.quit();
  driver = undefined;
  await start();
  await find(".storage-page");
  const now = await titles();
  assert.ok(now.includes("Written before the backup"), JSON.stringify(now));
  assert.ok(!now.includes("Written after the backup"), JSON.stringify(now));
  await waitFor(async () => (await kinds()).includes("Safety backup before restore"), "the pre-restore safety copy");
});

test("cleanup asks, takes a safety copy first and reports what went; maintenance runs", async () => {
  await openPage();
  await acceptConfirmations();
  await (await button("Clean Up History")).click();
  await shows("focus sessions. Safety backup:");
  await waitFor(async () => (await kinds()).includes("Safety backup before cleanup"), "the pre-cleanup safety copy");

  await (await button("Verify daily summaries and flush WAL")).click();
  await shows("Daily summaries verified and WAL flushed");
});

test("screenshots of the page in the light and dark themes", async () => {
  for (const mode of ["light", "dark"]) {
    const set = await invoke("set_theme_mode", { mode });
    assert.ok(set.ok, JSON.stringify(set));
    await openPage();
    await waitFor(() => driver.executeScript("return document.documentElement.classList.contains(arguments[0])", mode), `the ${mode} theme`);
    await driver.executeScript(`document.querySelector(".storage-details").open = true`);
    await sleep(400);
    const file = join(ARTIFACTS, `storage-page-${mode}.png`);
    saveScreen(file);
    assert.ok(statSync(file).size > 1000, `${file} holds a picture`);
  }
  await invoke("set_theme_mode", { mode: "system" });
});
