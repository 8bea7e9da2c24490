// The program's windows under a real window manager (openbox on Xvfb): the main window carries Tesmo's
// 512-pixel icon and comes back where the person left it, and the panel hides when another window takes the
// focus, unless it shows a dialog.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { mkdirSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { By, Key } from "selenium-webdriver";
import {
  MAIN_PAGE, binary, invoke, programPid, session, sessionOnceQuit, sleep, waitFor, ownDataFolder, windowGeometry,
  xdotool,
} from "./support.mjs";
import { saveScreen } from "./xwd_png.mjs";

const ARTIFACTS = join(dirname(fileURLToPath(import.meta.url)), "artifacts");

// The running program: the one process of the binary (the driver starts one program a session).

// The program's mapped top-level windows with their sizes.
function shownWindows(pid) {
  return xdotool("search", "--onlyvisible", "--pid", String(pid), "--name", "^Tesmo$")
    .split("\n")
    .filter(Boolean)
    .map((id) => ({ id, ...windowGeometry(id) }));
}

const isPanel = (w) => w.width === 350 && w.height === 580;
const shownPanel = (pid) => shownWindows(pid).find(isPanel);
const activeWindow = () => xdotool("getactivewindow");

// Another application's window, given the focus through the window manager.
let othersStarted = 0;
async function focusAnotherWindow() {
  const title = `tesmo-e2e-other-${++othersStarted}`;
  const other = spawn("xlogo", ["-title", title, "-geometry", "200x200+900+100"], { stdio: "ignore" });
  const id = await waitFor(() => xdotool("search", "--onlyvisible", "--name", `^${title}$`).split("\n")[0], "the other window");
  xdotool("windowactivate", "--sync", id);
  await waitFor(() => activeWindow() === id, "the other window to take the focus");
  return other;
}

// Whether the program's tray item has its name on the session bus.
function trayOnBus(pid) {
  try {
    return execFileSync("gdbus", ["call", "--session", "--dest", "org.freedesktop.DBus", "--object-path", "/org/freedesktop/DBus",
      "--method", "org.freedesktop.DBus.NameHasOwner", `org.kde.StatusNotifierItem-${pid}-1`], { encoding: "utf8" }).includes("true");
  } catch {
    return false;
  }
}

// A second launch on the running program's data folder: it hands over and the running program shows its panel.
async function secondLaunch(env = process.env) {
  const child = spawn(binary, [], { env, stdio: "ignore" });
  const code = await new Promise((resolve) => child.on("exit", resolve));
  assert.equal(code, 0, "the second launch hands over");
}

test("the main window carries the 512-pixel icon", async () => {
  const driver = await session("main");
  try {
    await driver.get("tesmo://localhost/index.html?view=main");
    const pid = programPid();
    const [main] = await waitFor(() => shownWindows(pid), "the main window");
    // Width and height, the first two words of the property.
    const icon = execFileSync("xprop", ["-id", main.id, "-len", "16", "-notype", "-f", "_NET_WM_ICON", "32c", " $0 $1", "_NET_WM_ICON"], { encoding: "utf8" });
    assert.equal(icon.trim(), "_NET_WM_ICON 512 512");
  } finally {
    await driver.quit();
  }
});

// The places a window asked the window manager for itself, from its size hints ("user specified location" or
// "program specified location"); none means the window manager chose its place.
function askedPlaces(id) {
  const hints = execFileSync("xprop", ["-id", id, "WM_NORMAL_HINTS"], { encoding: "utf8" });
  return hints.split("\n").filter((line) => /specified location/.test(line)).map((line) => line.trim());
}

test("the main window comes back where it was moved to, and only its first place is the window manager's", async () => {
  // A data folder of its own whose welcome guide is done: while it is not, the main page brings its window forward
  // once it has read that, whenever that is, which could show the window again just after a close.
  const { root, program } = ownDataFolder("place");
  let driver = await session("main", program);
  try {
    await driver.get(MAIN_PAGE);
    const completed = await invoke(driver, "complete_onboarding");
    assert.ok("ok" in completed, JSON.stringify(completed));
  } finally {
    await driver.quit();
  }
  driver = await sessionOnceQuit("main", program);
  try {
    await driver.get(MAIN_PAGE);
    const pid = programPid();
    const [first] = await waitFor(() => shownWindows(pid), "the main window");
    assert.deepEqual(askedPlaces(first.id), [], "the first showing asks for no place");

    // Moved (through the window manager, as dragging it would), closed with the window manager's Alt+F4, which
    // only hides it, and opened again; twice, to other places, with and without a section.
    const rounds = [
      { to: { x: 402, y: 240 }, section: null },
      { to: { x: 37, y: 58 }, section: "settings:about" },
    ];
    const id = first.id;
    let before = first;
    for (const [i, { to, section }] of rounds.entries()) {
      xdotool("windowmove", "--sync", id, String(to.x), String(to.y));
      const moved = await waitFor(
        () => shownWindows(pid).find((w) => w.id === id && (w.x !== before.x || w.y !== before.y)),
        `the main window to move (round ${i + 1})`,
        { explain: async () => JSON.stringify(shownWindows(pid)) },
      );
      xdotool("windowactivate", "--sync", id);
      await waitFor(() => activeWindow() === id, "the main window to have the focus");
      xdotool("key", "--clearmodifiers", "alt+F4");
      await waitFor(() => !shownWindows(pid).some((w) => w.id === id), `the main window to hide (round ${i + 1})`);

      const opened = await invoke(driver, "open_main_window", { section });
      assert.ok("ok" in opened, JSON.stringify(opened));
      await waitFor(
        () => {
          const again = shownWindows(pid).find((w) => w.id === id);
          return again && again.x === moved.x && again.y === moved.y;
        },
        `the main window back at ${moved.x},${moved.y} (round ${i + 1})`,
        { explain: async () => JSON.stringify(shownWindows(pid)) },
      );
      before = moved;
      mkdirSync(ARTIFACTS, { recursive: true });
      await driver.executeAsyncScript("const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(done));");
      saveScreen(join(ARTIFACTS, `main-window-reopened-${i + 1}.png`));
    }
  } finally {
    await driver.quit();
    rmSync(root, { recursive: true, force: true });
  }
});

test("the panel hides when another window takes the focus, and stays while it shows a dialog", async () => {
  const driver = await session("panel");
  const others = [];
  try {
    await driver.get("tesmo://localhost/index.html?view=panel");
    const pid = programPid();
    const panel = await waitFor(() => shownPanel(pid), "the panel to show");
    await waitFor(() => activeWindow() === panel.id, "the panel to have the focus");
    await waitFor(async () => (await driver.findElements(By.css('button[aria-label="Set task date and tags"]')))[0], "the panel page");

    // Another application takes the focus: the panel hides.
    others.push(await focusAnotherWindow());
    await waitFor(() => !shownPanel(pid), "the panel to hide");

    // Shown again (a second launch activates the running program) and focused.
    await secondLaunch();
    await waitFor(() => shownPanel(pid), "the panel to show again");
    await waitFor(() => activeWindow() === panel.id, "the panel to have the focus again");

    // With a dialog open the panel stays when the focus goes elsewhere.
    await driver.findElement(By.css('button[aria-label="Set task date and tags"]')).click();
    await waitFor(async () => (await driver.findElements(By.css('[role="dialog"]')))[0], "the dialog");
    others.push(await focusAnotherWindow());
    await sleep(700);
    assert.ok(shownPanel(pid), "the panel stays while its dialog is open");

    // The dialog closed, the next loss of focus hides it again.
    xdotool("windowactivate", "--sync", panel.id);
    await waitFor(() => activeWindow() === panel.id, "the panel to have the focus back");
    await driver.actions().sendKeys(Key.ESCAPE).perform();
    await waitFor(async () => (await driver.findElements(By.css('[role="dialog"]'))).length === 0, "the dialog to close");
    assert.ok(shownPanel(pid), "Escape closes only the dialog");
    others.push(await focusAnotherWindow());
    await waitFor(() => !shownPanel(pid), "the panel to hide after the dialog closed");
  } finally {
    for (const other of others) other.kill();
    await driver.quit();
  }
});

test("the panel a second launch shows, with no tray anchor, is centred on the screen every time, also after a move", async () => {
  const root = mkdtempSync(join(tmpdir(), "tesmo-e2e-"));
  const env = { ...process.env, TESMO_DATA_DIR: join(root, "data") };
  let program = null;
  let exited = null;
  const start = () => {
    program = spawn(binary, [], { env, stdio: "ignore" });
    exited = new Promise((resolve) => program.on("exit", (code, signal) => resolve({ code, signal })));
  };
  const others = [];
  try {
    // A data folder whose first start is over. On first use the main window's page brings the main window
    // forward once it has read that onboarding is not complete, whenever that is; a panel shown before would
    // lose the focus to it and hide. So the first start is quit once its window is up and the flag stored.
    start();
    await waitFor(() => shownWindows(program.pid).length > 0, "the main window of the first start");
    program.kill("SIGTERM");
    assert.deepEqual(await exited, { code: 0, signal: null }, "the first start quits");
    execFileSync("sqlite3", [
      join(env.TESMO_DATA_DIR, "tesmo.sqlite3"),
      "DELETE FROM tesmo_metadata WHERE key = 'app_onboarding_completed'; INSERT INTO tesmo_metadata (key, value) VALUES ('app_onboarding_completed', '1');",
    ]);
    // Started again it opens no window; the panel does not exist yet. A second launch comes once this start owns
    // the folder (its tray item is on the bus, built after the folder is taken): one sooner could take the folder
    // itself and run on.
    start();
    await waitFor(() => trayOnBus(program.pid), "the second start's tray item on the bus");
    const centre = { x: 465, y: 110 };
    for (let showing = 0; showing < 3; showing++) {
      await secondLaunch(env);
      // The 350 x 580 panel in the middle of the 1280 x 800 screen, the first time as every later time, once the
      // window manager has placed it.
      await waitFor(
        () => {
          const panel = shownPanel(program.pid);
          return panel && panel.x === centre.x && panel.y === centre.y;
        },
        `the panel in the middle of the screen (showing ${showing + 1})`,
        { explain: async () => JSON.stringify(shownPanel(program.pid)) },
      );
      // Moved away before it hides: the panel keeps its own placement, not the place it was hidden at.
      const panel = shownPanel(program.pid);
      xdotool("windowmove", "--sync", panel.id, String(100 + 20 * showing), "60");
      await waitFor(() => shownPanel(program.pid)?.x !== centre.x, `the panel to move (showing ${showing + 1})`);
      others.push(await focusAnotherWindow());
      await waitFor(() => !shownPanel(program.pid), "the panel to hide");
    }
  } finally {
    for (const other of others) other.kill();
    if (program) {
      program.kill("SIGTERM");
      await Promise.race([exited, sleep(3000)]);
      program.kill("SIGKILL");
    }
    rmSync(root, { recursive: true, force: true });
  }
});
