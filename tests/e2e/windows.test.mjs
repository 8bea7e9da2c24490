// The program's windows under a real window manager (openbox on Xvfb): the main window carries Tesmo's
// 512-pixel icon, and the panel hides when another window takes the focus, unless it shows a dialog.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { mkdtempSync, readFileSync, readdirSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { By, Key } from "selenium-webdriver";
import { binary, programPid, session, sleep, waitFor } from "./support.mjs";

// The running program: the one process of the binary (the driver starts one program a session).

const xdotool = (...args) => {
  try {
    return execFileSync("xdotool", args, { encoding: "utf8", stdio: ["ignore", "pipe", "ignore"] }).trim();
  } catch {
    return "";  // xdotool answers 1 when a search finds nothing
  }
};

// The program's mapped top-level windows with their sizes.
function shownWindows(pid) {
  return xdotool("search", "--onlyvisible", "--pid", String(pid), "--name", "^Tesmo$")
    .split("\n")
    .filter(Boolean)
    .map((id) => {
      const shell = Object.fromEntries(xdotool("getwindowgeometry", "--shell", id).split("\n").map((l) => l.split("=")));
      return { id, x: Number(shell.X), y: Number(shell.Y), width: Number(shell.WIDTH), height: Number(shell.HEIGHT) };
    });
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

test("the panel a second launch shows, with no tray anchor, is centred on the screen every time", async () => {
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
