// Rest Space in the real program under openbox on Xvfb: the tray menu's "Start Full-Screen Rest" (clicked
// through the menu's bus interface) covers the screen with the countdown, pausing a running focus; a one-second
// hold ends it and gives the focus back to the window that had it; the exit shortcut ends another and the
// screen saver coming on a third; a killed
// program's break is journaled "interrupted" by the next start; an eye reminder reaches the session bus.
import { test, before } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { mkdirSync, readFileSync, readdirSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import {
  binary, invoke, MAIN_PAGE, programPid, quietRun, session, sessionOnceQuit, sleep, waitFor, windowGeometry, xdotool,
} from "./support.mjs";
import { rootXwd, xwdToPng } from "./xwd_png.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const shots = process.env.TESMO_E2E_SHOTS || join(here, "..", "..", "build", "e2e-shots");
// The program inherits the driver's environment, so its data folder is the run's own.
const dataDir = process.env.TESMO_DATA_DIR;
assert.ok(dataDir, "the run's data folder is needed");

before(() => mkdirSync(shots, { recursive: true }));




// The break's window when it covers the whole 1280 × 800 screen.
function fullScreenRest(pid) {
  const ids = xdotool("search", "--onlyvisible", "--pid", String(pid), "--name", "Rest Space").split("\n").filter(Boolean);
  return ids.find((id) => {
    const g = windowGeometry(id);
    return g.x === 0 && g.y === 0 && g.width === 1280 && g.height === 800;
  });
}

function screenPng() {
  return xwdToPng(rootXwd());
}

// The colour of one pixel of the screen, as "rrggbb".
function pixel(x, y) {
  const xwd = rootXwd();
  const field = (i) => xwd.readUInt32BE(i * 4);
  const headerSize = field(0);
  const bitsPerPixel = field(11);
  const bytesPerLine = field(12);
  const ncolors = field(19);
  const offset = headerSize + ncolors * 12 + y * bytesPerLine + x * (bitsPerPixel / 8);
  const value = xwd.readUInt32LE(offset);
  return (value & 0xffffff).toString(16).padStart(6, "0");
}

function clickTrayItem(pid, itemId) {
  return quietRun("gdbus", "call", "--session", "--dest", `org.kde.StatusNotifierItem-${pid}-1`, "--object-path", "/MenuBar",
    "--method", "com.canonical.dbusmenu.Event", String(itemId), "clicked", "<int32 0>", "0");
}

// The journaled breaks, from the database.
function runs() {
  const out = quietRun("sqlite3", join(dataDir, "tesmo.sqlite3"),
    "SELECT value FROM tesmo_metadata WHERE key LIKE 'rest_space_run:%'");
  return out ? out.split("\n").map((line) => JSON.parse(line)) : [];
}

// The seconds the running break's record holds (-1 without one).
function activeElapsed() {
  const out = quietRun("sqlite3", join(dataDir, "tesmo.sqlite3"), "SELECT value FROM tesmo_metadata WHERE key = 'rest_space_active'");
  try {
    return out ? (JSON.parse(out).elapsedSec ?? -1) : -1;
  } catch {
    return -1;
  }
}

test("the tray starts a full-screen break that a one-second hold ends; the shortcut and the screen saver end the next ones", async () => {
  const driver = await session();
  try {
    await driver.get(MAIN_PAGE);
    const pid = programPid();
    const before = await waitFor(() => xdotool("getactivewindow"), "an active window");
    const focus = await invoke(driver, "focus_start", { taskId: null });
    assert.equal(focus.ok?.status, "running", JSON.stringify(focus));
    await sleep(1200);

    const landscapeTop = "162621";
    const clicked = Date.now();
    clickTrayItem(pid, 5);
    const rest = await waitFor(() => fullScreenRest(pid), "the break's window to cover the screen", { every: 20 });
    await waitFor(() => pixel(4, 4) === landscapeTop, "the break's page to be painted", { every: 20 });
    const painted = Date.now() - clicked;
    console.log(`tray click to painted full-screen countdown: ${painted} ms`);
    await sleep(1500);
    writeFileSync(join(shots, "rest-space-light.png"), screenPng());

    const boot = await invoke(driver, "get_bootstrap", { days: 7 });
    assert.equal(boot.ok?.activeFocus?.status, "paused", "the break paused the focus");

    // The hold: the exit button sits in the lower middle of the page.
    const [bx, by] = (process.env.TESMO_E2E_REST_BUTTON || "640,544").split(",");
    xdotool("mousemove", "--sync", bx, by);
    xdotool("mousedown", "1");
    // Held until the break ends: the page counts the hold on its own timer, which a loaded machine runs late.
    await waitFor(() => !fullScreenRest(pid), "the break's window to go");
    xdotool("mouseup", "1");
    await waitFor(() => runs().some((r) => r.end === "held"), "the break journaled as held");
    const held = runs().find((r) => r.end === "held");
    assert.equal(held.kind, "short");
    assert.ok(held.elapsedSec >= 1, JSON.stringify(held));
    await waitFor(() => xdotool("getactivewindow") === before, "the window that was active before to be active again");
    assert.equal(rest !== before, true);

    // The dark theme does not change the break's own colours.
    await invoke(driver, "set_theme_mode", { mode: "dark" });
    const started = invoke(driver, "start_rest_space", { kind: "eye" });
    await waitFor(() => fullScreenRest(pid), "the second break's window");
    assert.deepEqual(await started, { ok: null });
    await sleep(1500);
    writeFileSync(join(shots, "rest-space-dark.png"), screenPng());
    xdotool("key", "--clearmodifiers", "ctrl+alt+super+Escape");
    await waitFor(() => runs().some((r) => r.end === "shortcut"), "the break journaled as shortcut");
    await waitFor(() => !fullScreenRest(pid), "the second break's window to go");
    // The screen saver coming on ends a break as "sleep".
    const third = invoke(driver, "start_rest_space", { kind: "breathe" });
    await waitFor(() => fullScreenRest(pid), "the third break's window");
    assert.deepEqual(await third, { ok: null });
    quietRun("gdbus", "emit", "--session", "--object-path", "/org/freedesktop/ScreenSaver", "--signal",
      "org.freedesktop.ScreenSaver.ActiveChanged", "true");
    await waitFor(() => runs().some((r) => r.end === "sleep"), "the break journaled as sleep");
    await waitFor(() => !fullScreenRest(pid), "the third break's window to go");

    // The focus the break paused is the person's to end; the later tests start their own.
    await invoke(driver, "set_theme_mode", { mode: "system" });
    assert.ok((await invoke(driver, "focus_finish", { logicalSessionId: null })).ok, "the paused focus ends");
  } finally {
    // Every later test shares this data folder: a failure above must not leave a break on the screen or a
    // paused focus behind for them (both calls answer an error when there is nothing to end).
    await invoke(driver, "stop_rest_space", { input: "click" }).catch(() => undefined);
    await invoke(driver, "focus_finish", { logicalSessionId: null }).catch(() => undefined);
    await invoke(driver, "set_theme_mode", { mode: "system" }).catch(() => undefined);
    await driver.quit();
  }
});

// The desktop's notification service, played by a small program of the test's own built here.
function startFakeNotifications() {
  const exe = join(shots, "fake_notifications");
  const flags = quietRun("pkg-config", "--cflags", "--libs", "gio-2.0").split(/\s+/).filter(Boolean);
  execFileSync("cc", ["-o", exe, join(here, "helpers", "fake_notifications.c"), ...flags]);
  const server = spawn(exe, [], { stdio: ["ignore", "pipe", "ignore"] });
  const state = { server, out: "" };
  server.stdout.on("data", (chunk) => (state.out += chunk));
  return state;
}

test("an eye reminder raised through the command reaches the notification service and the pending notices", async () => {
  const notifications = startFakeNotifications();
  await waitFor(() => notifications.out.includes("ready"), "the fake notification service");
  const driver = await session();
  try {
    await driver.get(MAIN_PAGE);
    await sleep(300);
    assert.deepEqual(await invoke(driver, "trigger_wellness_reminder", { kind: "eye" }), { ok: null });
    await waitFor(() => notifications.out.includes("notify\tEye rest · 20 sec\t"), `the notification: ${notifications.out}`);
    const boot = await invoke(driver, "get_bootstrap", { days: 7 });
    const notice = boot.ok?.wellnessNotices?.at(-1);
    assert.equal(notice?.kind, "eye");
    assert.deepEqual(await invoke(driver, "acknowledge_wellness_notice", { id: notice.id }), { ok: null });
  } finally {
    notifications.server.kill();
    await driver.quit();
  }
});

test("a break left by a killed program is journaled interrupted by the next start", async () => {
  let driver = await session();
  try {
    await driver.get(MAIN_PAGE);
    const pid = programPid();
    assert.deepEqual(await invoke(driver, "start_rest_space", { kind: "short" }), { ok: null });
    // The running record is rewritten once 5 s of the break have passed; the kill comes after that rewrite.
    await waitFor(() => activeElapsed() >= 5, "the running record rewritten at 5 s", { ms: 60000 });
    const before = new Set(runs().map((r) => r.id));
    process.kill(pid, "SIGKILL");
    await driver.quit().catch(() => undefined);
    driver = await sessionOnceQuit();
    await driver.get(MAIN_PAGE);
    // Only this test's break counts: the journal keeps every earlier test's breaks too.
    const fresh = () => runs().filter((r) => !before.has(r.id));
    await waitFor(() => fresh().length > 0, "the left-over break journaled");
    const interrupted = fresh().find((r) => r.end === "interrupted");
    assert.ok(interrupted, JSON.stringify(runs()));
    assert.ok(interrupted.elapsedSec >= 5 && interrupted.elapsedSec <= 6, JSON.stringify(interrupted));
  } finally {
    await driver.quit().catch(() => undefined);
  }
});
