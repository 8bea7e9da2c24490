// The panel on a scaled screen: a second Xvfb server of 2560 x 1600 pixels with openbox, the program under
// GDK_SCALE=2, and a tray click as a tray host sends it over the bus. The panel, 700 x 1160 pixels there, opens
// centred under the icon and 6 pixels below it; without any anchor it is centred on the screen.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { mkdirSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { binary, waitFor } from "./support.mjs";
import { saveScreen } from "./xwd_png.mjs";

const ARTIFACTS = join(dirname(fileURLToPath(import.meta.url)), "artifacts");
const WIDTH = 2560;
const HEIGHT = 1600;

let server;
let display;
let wm;
let root;

// The server prints the display number it took on the descriptor given by -displayfd, once it accepts clients.
before(async () => {
  mkdirSync(ARTIFACTS, { recursive: true });
  root = mkdtempSync(join(tmpdir(), "tesmo-e2e-scaled-"));
  server = spawn("Xvfb", ["-displayfd", "3", "-screen", "0", `${WIDTH}x${HEIGHT}x24`, "-nolisten", "tcp"], {
    stdio: ["ignore", "ignore", "ignore", "pipe"],
  });
  const number = await new Promise((resolve, reject) => {
    let text = "";
    server.stdio[3].on("data", (chunk) => {
      text += chunk;
      if (text.includes("\n")) resolve(text.trim());
    });
    server.on("exit", (code) => reject(new Error(`Xvfb ended (${code})`)));
  });
  display = `:${number}`;
  wm = spawn("openbox", [], { env: { ...process.env, DISPLAY: display }, stdio: "ignore" });
  // openbox owns the screen's window-manager selection once it manages it.
  await waitFor(() => xprop("-root", "_NET_SUPPORTING_WM_CHECK").includes("window id"), "openbox on the scaled screen");
});

after(() => {
  wm?.kill();
  server?.kill();
  if (root) rmSync(root, { recursive: true, force: true });
});

const onScaled = () => ({ ...process.env, DISPLAY: display });
const quiet = (cmd, args) => {
  try {
    return execFileSync(cmd, args, { encoding: "utf8", env: onScaled(), stdio: ["ignore", "pipe", "ignore"] }).trim();
  } catch {
    return ""; // xdotool answers 1 when a search finds nothing
  }
};
const xdotool = (...args) => quiet("xdotool", args);
const xprop = (...args) => quiet("xprop", args);

// The program's mapped windows of this size on the scaled screen, with their places in pixels.
function shownWindow(pid, width, height) {
  for (const id of xdotool("search", "--onlyvisible", "--pid", String(pid), "--name", "^Tesmo$").split("\n")) {
    if (!id) continue;
    const shell = Object.fromEntries(xdotool("getwindowgeometry", "--shell", id).split("\n").map((l) => l.split("=")));
    if (Number(shell.WIDTH) === width && Number(shell.HEIGHT) === height) return { id, x: Number(shell.X), y: Number(shell.Y) };
  }
  return null;
}
const shownPanel = (pid) => shownWindow(pid, 700, 1160);

// A program on the scaled screen with a data folder whose first start is over (no main window comes forward to
// take the panel's focus): the first run creates the database and is quit, then the flag is stored.
async function startScaled(data) {
  const env = { ...onScaled(), GDK_SCALE: "2", TESMO_DATA_DIR: data };
  const first = spawn(binary, [], { env, stdio: "ignore" });
  const firstEnded = new Promise((resolve) => first.on("exit", resolve));
  await waitFor(() => shownWindow(first.pid, 2120, 1400), "the main window of the first start");
  first.kill("SIGTERM");
  await firstEnded;
  execFileSync("sqlite3", [
    join(data, "tesmo.sqlite3"),
    "DELETE FROM tesmo_metadata WHERE key = 'app_onboarding_completed'; INSERT INTO tesmo_metadata (key, value) VALUES ('app_onboarding_completed', '1');",
  ]);
  const program = spawn(binary, [], { env, stdio: "ignore" });
  const ended = new Promise((resolve) => program.on("exit", resolve));
  // Running once its tray item is on the bus, which is built after the data folder is taken: a second launch
  // sooner could take the folder itself and run on.
  await waitFor(
    () => quiet("gdbus", ["call", "--session", "--dest", "org.freedesktop.DBus", "--object-path", "/org/freedesktop/DBus",
      "--method", "org.freedesktop.DBus.NameHasOwner", `org.kde.StatusNotifierItem-${program.pid}-1`]).includes("true"),
    "the program's tray item on the bus",
  );
  return {
    pid: program.pid,
    async stop() {
      program.kill("SIGTERM");
      await ended;
    },
  };
}

// The tray host's click: Activate with the pointer's place in screen pixels, once the item is on the bus.
const activate = (pid, x, y) =>
  waitFor(() => {
    try {
      execFileSync("gdbus", ["call", "--session", "--dest", `org.kde.StatusNotifierItem-${pid}-1`, "--object-path",
        "/StatusNotifierItem", "--method", "org.kde.StatusNotifierItem.Activate", String(x), String(y)], { stdio: "ignore" });
      return true;
    } catch {
      return false;
    }
  }, "the tray item on the bus");

test("at scale 2 the panel opens centred under the tray icon, and again there after a hide", async () => {
  const program = await startScaled(join(root, "anchored"));
  try {
    // A click at (1522, 36): the icon rectangle (1510, 24) 24 x 24; x = 1510 + 12 - 350, y = 24 + 24 + 6.
    await activate(program.pid, 1522, 36);
    const expected = { x: 1172, y: 54 };
    const placed = () => {
      const panel = shownPanel(program.pid);
      return panel && panel.x === expected.x && panel.y === expected.y ? panel : null;
    };
    const panel = await waitFor(placed, "the panel under the tray icon", {
      explain: async () => JSON.stringify(shownPanel(program.pid)),
    });
    saveScreen(join(ARTIFACTS, "panel-scaled-anchored.png"), display);
    // A second click hides it; a third shows it at the same place.
    await activate(program.pid, 1522, 36);
    await waitFor(() => !shownPanel(program.pid), "the panel to hide");
    await activate(program.pid, 1522, 36);
    await waitFor(placed, "the panel under the tray icon again", {
      explain: async () => JSON.stringify(shownPanel(program.pid)),
    });
    assert.ok(panel);
  } finally {
    await program.stop();
  }
});

test("at scale 2 a panel with no anchor ever known is centred on the screen", async () => {
  const data = join(root, "unanchored");
  const program = await startScaled(data);
  let second;
  try {
    // A second launch on the same data folder asks the running program to show its panel, with no anchor. It
    // waits until the panel has the keyboard focus, which is the window manager's to give; the place is what
    // this test reads, so the launch is ended once the panel is there if it has not ended by itself.
    second = spawn(binary, [], { env: { ...onScaled(), GDK_SCALE: "2", TESMO_DATA_DIR: data }, stdio: "ignore" });
    const secondEnded = new Promise((resolve) => second.on("exit", resolve));
    const centred = { x: (WIDTH - 700) / 2, y: (HEIGHT - 1160) / 2 };
    await waitFor(
      () => {
        const panel = shownPanel(program.pid);
        return panel && panel.x === centred.x && panel.y === centred.y;
      },
      "the panel in the middle of the screen",
      { explain: async () => JSON.stringify(shownPanel(program.pid)) },
    );
    second.kill("SIGTERM");
    await secondEnded;
  } finally {
    if (second && second.exitCode === null && second.signalCode === null) second.kill("SIGKILL");
    await program.stop();
  }
});
