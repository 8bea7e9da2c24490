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
  const first = spawn(binary, [], { env, stdio: "ignore" });
  const exited = new Promise((resolve) => first.on("exit", (code, signal) => resolve({ code, signal })));
  const others = [];
  try {
    // First use opens the main window; the panel does not exist yet.
    await waitFor(() => shownWindows(first.pid).length > 0, "the main window");
    // Its page, finding onboarding not complete, brings the main window forward once; a panel shown before that
    // would lose the focus to it and hide.
    await sleep(1500);
    const places = [];
    for (let showing = 0; showing < 3; showing++) {
      await secondLaunch(env);
      const panel = await waitFor(() => shownPanel(first.pid), "the panel to show");
      await sleep(300);  // whatever the window manager does after mapping it
      const settled = shownPanel(first.pid);
      places.push({ x: settled.x, y: settled.y });
      others.push(await focusAnotherWindow());
      await waitFor(() => !shownPanel(first.pid), "the panel to hide");
      assert.ok(panel);
    }
    // The 350 x 580 panel in the middle of the 1280 x 800 screen, the first time as every later time.
    assert.deepEqual(places, [{ x: 465, y: 110 }, { x: 465, y: 110 }, { x: 465, y: 110 }]);
  } finally {
    for (const other of others) other.kill();
    first.kill("SIGTERM");
    await Promise.race([exited, sleep(3000)]);
    first.kill("SIGKILL");
    rmSync(root, { recursive: true, force: true });
  }
});
