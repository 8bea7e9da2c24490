// Screen time in the real program under Xvfb with openbox: tracking switched on, two real X clients (xlogo, xmessage) with their own
// WM_CLASS (one of them named by a desktop entry in the run's own XDG data folder) brought to the front in turn
// with xdotool, and the report then lists both with their time; a privacy pause stops the recording; exports as
// CSV and JSON land in <data>/exports with mode 0600; no window title reaches the database file.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawn, execFileSync } from "node:child_process";
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { MAIN_PAGE, invoke as invokeOn, session, sleep, waitFor, writeLauncher } from "./support.mjs";

const TITLE = "Secret window title 7f3a";
const dataDir = process.env.TESMO_DATA_DIR;
let driver;
let xdg;
const clients = [];
const invoke = async (cmd, args) => {
  const reply = await invokeOn(driver, cmd, args);
  assert.ok("ok" in reply, `${cmd}: ${JSON.stringify(reply)}`);
  return reply.ok;
};

// A client whose window carries a title of its own, which must never be recorded.
function startClient(program, args) {
  const child = spawn(program, args, { stdio: "ignore" });
  clients.push(child);
  return child;
}

function activate(klass) {
  const ids = execFileSync("xdotool", ["search", "--sync", "--class", klass], { encoding: "utf8" }).trim().split("\n");
  execFileSync("xdotool", ["windowactivate", "--sync", ids[ids.length - 1]]);
}

before(async () => {
  // The program's desktop entries come from a data folder of this run: XDG_DATA_HOME through a wrapper.
  xdg = mkdtempSync(join(tmpdir(), "tesmo-xdg-"));
  mkdirSync(join(xdg, "applications"));
  writeFileSync(
    join(xdg, "applications", "tesmo-e2e-logo.desktop"),
    "[Desktop Entry]\nType=Application\nName=Logo Viewer\nExec=xlogo\nStartupWMClass=XLogo\n",
  );
  const wrapper = join(xdg, "tesmo-wrapper");
  writeLauncher(wrapper, `XDG_DATA_HOME='${xdg}' `);
  driver = await session("main", wrapper);
  await driver.get(MAIN_PAGE);
  await invoke("set_app_language", { language: "en" });
  startClient("xlogo", ["-title", TITLE]);
  startClient("xmessage", ["-title", TITLE, "-name", "tesmo-e2e", "Screen time test window"]);
});

after(async () => {
  if (driver) await invokeOn(driver, "set_screen_tracking", { enabled: false });
  for (const child of clients) child.kill();
  await driver?.quit();
  if (xdg) rmSync(xdg, { recursive: true, force: true });
});

const appsOf = (status) => Object.fromEntries(status.apps.map((a) => [a.appId, a]));

test("two X windows in front in turn are recorded under their application ids, never their titles", async () => {
  activate("XLogo");
  let status = await invoke("set_screen_tracking", { enabled: true });
  assert.equal(status.enabled, true);
  await waitFor(async () => {
    status = await invoke("get_screen_status", { scope: "today" });
    // A window a test before this one left behind can take the focus back: keep the logo in front.
    if (status.currentAppId !== "tesmo-e2e-logo") activate("XLogo");
    return (appsOf(status)["tesmo-e2e-logo"]?.totalSec ?? 0) >= 4;
  }, "the desktop entry's application recorded", { ms: 60000, every: 500, explain: async () => JSON.stringify({ ...status, timeline: undefined }) });
  assert.equal(appsOf(status)["tesmo-e2e-logo"].appName, "Logo Viewer");
  assert.equal(status.currentAppId, "tesmo-e2e-logo");

  activate("Xmessage");
  await waitFor(async () => {
    status = await invoke("get_screen_status", { scope: "today" });
    if (status.currentAppId !== "Xmessage") activate("Xmessage");
    return (appsOf(status).Xmessage?.totalSec ?? 0) >= 4;
  }, "the window class recorded", { ms: 60000, every: 500, explain: async () => JSON.stringify({ ...status, timeline: undefined }) });
  assert.equal(appsOf(status).Xmessage.appName, "Xmessage");
  assert.equal(status.stage, "active");
  const ids = new Set(status.timeline.map((s) => s.appId));
  assert.ok(ids.has("tesmo-e2e-logo") && ids.has("Xmessage"), JSON.stringify([...ids]));

  // A privacy pause stops the recording.
  status = await invoke("pause_screen_tracking", { minutes: 5 });
  assert.equal(status.stage, "privacy_paused");
  const before = status.todayActiveSec;
  await sleep(5000);
  status = await invoke("get_screen_status", {});
  assert.equal(status.todayActiveSec, before, "nothing recorded while paused");
  status = await invoke("pause_screen_tracking", { minutes: 0 });
  assert.equal(status.pausedUntil, null);

  // Exports: new owner-only files in the exports folder.
  for (const format of ["csv", "json"]) {
    const path = await invoke("export_screen_data", { format });
    assert.ok(path.startsWith(join(dataDir, "exports", "tesmo-screen-today-")), path);
    assert.equal(statSync(path).mode & 0o777, 0o600);
    const text = readFileSync(path, "utf8");
    assert.ok(text.includes("tesmo-e2e-logo") && text.includes("Xmessage"), text.slice(0, 400));
  }
  assert.equal(statSync(join(dataDir, "exports")).mode & 0o777, 0o700);
  await invoke("set_screen_tracking", { enabled: false });
  // The window titles are in no file of the data folder.
  for (const name of readdirSync(dataDir)) {
    if (!name.startsWith("tesmo.sqlite3")) continue;
    assert.ok(!readFileSync(join(dataDir, name)).includes(TITLE), `${name} holds a window title`);
  }
  for (const name of readdirSync(join(dataDir, "exports"))) {
    assert.ok(!readFileSync(join(dataDir, "exports", name)).includes(TITLE), `${name} holds a window title`);
  }
});
