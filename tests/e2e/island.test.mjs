// The Living Island in the real program under openbox on Xvfb, once without a compositor (the window is
// obsidian, cut to the island's outline) and once with xcompmgr running when it is installed (an RGBA window):
// the island stands centred at the top edge, kept above on every desktop and out of the task bar, lets a click
// beside the island through to the window below while the pointer is away, takes a click on the island itself,
// and hides when another client's window goes full screen. With the compositor the window below shows through
// outside the island's outline, and the glass material's backdrop tints it inside. Screenshots go to
// build/e2e-shots; the composited ones are taken by helpers/screen_capture.c, since `xwd -root` shows every RGBA
// window as an opaque rectangle. A start with the island switched off, then turned on, gives it the same frame
// as a start with it on.
import { test, before } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { existsSync, mkdirSync, rmSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import {
  invoke, quietRun, session, sessionOnceQuit, sleep, waitFor, windowGeometry, xdotool, ownDataFolder,
} from "./support.mjs";
import { readPpm, xwdPixel, rootXwd, xwdToPng } from "./xwd_png.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const shots = process.env.TESMO_E2E_SHOTS || join(here, "..", "..", "build", "e2e-shots");
before(() => mkdirSync(shots, { recursive: true }));

const compositor = ["/usr/bin/xcompmgr"].find((p) => existsSync(p));

const islandWindow = () => xdotool("search", "--onlyvisible", "--name", "^Tesmo Island$").split("\n").filter(Boolean)[0];

// A grey window under the island that reports the presses it gets.
function startTarget() {
  const exe = join(shots, "click_target");
  execFileSync("cc", ["-o", exe, join(here, "helpers", "click_target.c"), "-lX11"]);
  const child = spawn(exe, [], { stdio: ["pipe", "pipe", "ignore"] });
  const state = { child, out: "" };
  child.stdout.on("data", (chunk) => (state.out += chunk));
  state.presses = () => state.out.split("\n").filter((l) => l.startsWith("press")).length;
  return state;
}

// The screen as the compositor left it (see the helper for why not `xwd -root`).
function captureTool() {
  const exe = join(shots, "screen_capture");
  if (!existsSync(exe)) execFileSync("cc", ["-o", exe, join(here, "helpers", "screen_capture.c"), "-lX11"]);
  return exe;
}

async function islandRun(name, composited) {
  const target = startTarget();
  await waitFor(() => target.out.includes("ready"), "the window under the island");
  const driver = await session("island");
  // Without a compositor the island is obsidian (always dark); with one it is shot in glass, which takes the
  // system's light appearance here.
  const shot = (state) =>
    composited
      ? writeFileSync(join(shots, `island-${state}-glass.png`), readPpm(execFileSync(captureTool(), { maxBuffer: 64 << 20 })).png())
      : writeFileSync(join(shots, `island-${state}.png`), xwdToPng(rootXwd()));
  try {
    // The island view reports its own content size (the dormant form once it has drawn); whatever it asks, the
    // window is centred on the 1280-wide screen, its top edge 38 below the screen's (32 for the menu bar, 6 of
    // air), the frame 8 wider on each side and 2 taller than the content.
    assert.deepEqual(await invoke(driver, "island_set_bounds", { width: 196, height: 32, expanded: false }), { ok: null });
    let frame = null;
    const id = await waitFor(() => {
      const found = islandWindow();
      if (!found) return null;
      const g = windowGeometry(found);
      const centred = g.y === 38 && g.height === 34 && Math.abs(g.x + g.width / 2 - 640) <= 1 && g.width > 16;
      if (!centred) return null;
      frame = g;
      return found;
    }, "the island at the top centre", { explain: () => JSON.stringify(islandWindow() && windowGeometry(islandWindow())) });
    const state = quietRun("xprop", "-id", id, "_NET_WM_STATE", "_NET_WM_DESKTOP");
    for (const s of ["_NET_WM_STATE_ABOVE", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"]) {
      assert.ok(state.includes(s), `${s} in ${state}`);
    }
    assert.match(state, /_NET_WM_DESKTOP\(CARDINAL\) = 4294967295/, "on every desktop");
    const geometryReply = await invoke(driver, "island_get_geometry");
    assert.equal(geometryReply.ok?.visible, true, JSON.stringify(geometryReply));
    assert.equal(geometryReply.ok?.placement, "floating");
    assert.equal(geometryReply.ok?.screenWidth, 1280);

    xdotool("mousemove", "--sync", "300", "300");
    // The window's own pixels: the island is obsidian beside its idle dot once the page has painted it at rest
    // (the pointer gone, however late a loaded machine draws); its bottom corner, outside the outline, is clear
    // where a compositor blends the window and black where the window is opaque (and cut by its shape).
    const [cornerX, cornerY] = [1, frame.height - 2];
    const ownPixels = () => execFileSync("xwd", ["-id", id, "-silent"], { maxBuffer: 16 << 20 });
    const obsidian = (own) => {
      const p = xwdPixel(own, (frame.width >> 1) + 30, 16);
      return p.r === 0 && p.g === 0 && p.b === 0 && p.a === 255;
    };
    const own = await waitFor(() => {
      const pixels = ownPixels();
      return obsidian(pixels) ? pixels : null;
    }, "the island's obsidian middle", { explain: () => JSON.stringify(xwdPixel(ownPixels(), (frame.width >> 1) + 30, 16)) });
    assert.equal(xwdPixel(own, cornerX, cornerY).a, composited ? 0 : 255, "the alpha outside the outline");
    const capture = () => readPpm(execFileSync(captureTool(), { maxBuffer: 64 << 20 }));
    // The compositor draws the window's new pixels on its own time: the screen is read once it shows them.
    const screen = composited
      ? await waitFor(() => {
          const shown = capture();
          const p = shown.pixel(frame.x + (frame.width >> 1) + 30, frame.y + 16);
          return p.r === 0 && p.g === 0 && p.b === 0 ? shown : null;
        }, "the compositor to show the island")
      : null;
    writeFileSync(
      join(shots, `island-${name}.png`),
      screen ? screen.png() : xwdToPng(rootXwd()),
    );
    if (composited) {
      // What the compositor put on the screen: the window below shows through the corner, as it does beside the
      // island's window.
      const below = screen.pixel(frame.x - 20, frame.y + cornerY);
      assert.notDeepEqual(below, { r: 0, g: 0, b: 0 }, "the window below the island is not black");
      assert.deepEqual(screen.pixel(frame.x + cornerX, frame.y + cornerY), below, "the corner shows the window below");
      assert.deepEqual(screen.pixel(frame.x + (frame.width >> 1) + 30, frame.y + 16), { r: 0, g: 0, b: 0 }, "the island");

      // Glass: the backdrop painted along the outline tints the window below; outside it the window shows as is.
      assert.deepEqual(await invoke(driver, "island_set_material", { mode: "glass" }), { ok: "glass" });
      const g = windowGeometry(id);
      const sum = (p) => p.r + p.g + p.b;
      const tinted = (shown) => {
        const lit = sum(shown.pixel(g.x + (g.width >> 1) + 30, g.y + 16));
        return lit > 0 && lit < sum(shown.pixel(g.x - 20, g.y + 16));
      };
      // The page repaints in glass and the compositor shows it when they get to it: the screen is read then.
      const glass = await waitFor(() => {
        const shown = capture();
        return tinted(shown) ? shown : null;
      }, "the tinted backdrop", { explain: () => JSON.stringify(capture().pixel(g.x + (g.width >> 1) + 30, g.y + 16)) });
      writeFileSync(join(shots, `island-${name}-glass.png`), glass.png());
      assert.deepEqual(glass.pixel(g.x + 1, g.y + g.height - 2), glass.pixel(g.x - 20, g.y + g.height - 2), "glass corner");
    }

    // Beside the island, inside its window's frame: the click reaches the window below.
    const before = target.presses();
    xdotool("mousemove", "--sync", String(frame.x + 3), "52");
    await sleep(400);
    xdotool("click", "1");
    await waitFor(() => target.presses() > before, "the press beside the island to reach the window below");
    // On the island: the pass gives it the pointer, and the window below hears nothing. Resting there opens the
    // peek (the hover preview is on by default), and a click expands it.
    const rested = Date.now();
    xdotool("mousemove", "--sync", "640", "52");
    const peek = await waitFor(() => {
      const g = windowGeometry(id);
      return g.width > frame.width && g.height > frame.height && g.height < 100 ? g : null;
    }, "the island to peek under the resting pointer", { explain: () => JSON.stringify(windowGeometry(id)) });
    console.log(`island peek ${name}: ${Date.now() - rested} ms after the pointer came to rest`);
    assert.ok(Math.abs(peek.x + peek.width / 2 - 640) <= 1, `the peek stays centred: ${JSON.stringify(peek)}`);
    await sleep(400); // past the peek's fade-in
    shot("peek");
    const onIsland = target.presses();
    xdotool("click", "1");
    const expanded = await waitFor(() => {
      const g = windowGeometry(id);
      return g.height > 200 ? g : null;
    }, "the island to expand on a click", { explain: () => JSON.stringify(windowGeometry(id)) });
    assert.equal(target.presses(), onIsland, "a click on the island stays with the island");
    assert.ok(Math.abs(expanded.x + expanded.width / 2 - 640) <= 1, `expanded and centred: ${JSON.stringify(expanded)}`);
    await sleep(400);
    shot("expanded");
    // A press outside dismisses it: the island goes back to its resting size. The watcher samples the buttons
    // on its beat, so the button is held until the island has folded, as a person's press lasts several beats.
    xdotool("mousemove", "--sync", "300", "300");
    await sleep(300);
    xdotool("mousedown", "1");
    try {
      await waitFor(() => windowGeometry(id).height <= 34, "the island to fold away after a press outside", {
        explain: () => JSON.stringify(windowGeometry(id)),
      });
    } finally {
      xdotool("mouseup", "1");
    }
    await sleep(400);

    // A running pomodoro widens the resting island into its compact form, the clock ticking in it.
    const resting = windowGeometry(id);
    const started = await invoke(driver, "pomodoro_start", { phase: "work", taskId: null });
    assert.ok(started.ok, JSON.stringify(started));
    try {
      const compact = await waitFor(() => {
        const g = windowGeometry(id);
        return g.width > resting.width && g.height === 34 ? g : null;
      }, "the island to turn compact for the running pomodoro", { explain: () => JSON.stringify(windowGeometry(id)) });
      assert.ok(Math.abs(compact.x + compact.width / 2 - 640) <= 1, `compact and centred: ${JSON.stringify(compact)}`);
      await sleep(1200);
      shot("compact");
    } finally {
      await invoke(driver, "pomodoro_reset");
    }
    await waitFor(() => windowGeometry(id).width === resting.width, "the island to rest again", {
      explain: () => JSON.stringify(windowGeometry(id)),
    });

    if (composited) assert.deepEqual(await invoke(driver, "island_set_material", { mode: "obsidian" }), { ok: "obsidian" });

    // Another client's window full screen: the island goes, and says so.
    target.child.stdin.write("fullscreen\n");
    await waitFor(() => !islandWindow(), "the island to hide under a full-screen window");
    const hidden = await invoke(driver, "island_get_geometry");
    assert.equal(hidden.ok?.visible, false, JSON.stringify(hidden));
  } finally {
    target.child.kill();
    await driver.quit();
  }
  // Back when the full-screen window is gone, for the next run's program.
  await sleep(300);
}

test("the island stands at the top centre, kept above, letting clicks through beside it (no compositor)", async () => {
  await islandRun("plain", false);
});

test("the same with a compositor running", { skip: compositor ? false : "no compositor installed" }, async () => {
  const manager = spawn(compositor, [], { stdio: "ignore" });
  try {
    await sleep(500);
    await islandRun("composited", true);
  } finally {
    manager.kill();
  }
});

// The island switched off in the stored settings, then on through its command: within a pass or two it stands
// exactly where, and as large as, it stands after a start with the island on, at rest and in the compact form a
// running pomodoro gives it (the page asks for that size itself).
test("the island turned on after a start with it off takes the frame of a start with it on", async () => {
  const { root, data, program } = ownDataFolder("island");
  const shown = () => {
    const id = islandWindow();
    return id ? windowGeometry(id) : null;
  };
  const explain = () => `${JSON.stringify(shown())} ${quietRun("xprop", "-id", islandWindow() || "0", "WM_NORMAL_HINTS")}`;
  const same = (a, b) => a && b && a.x === b.x && a.y === b.y && a.width === b.width && a.height === b.height;
  // The frame for a running pomodoro, which the page widens the island for; the pomodoro is reset after.
  async function compactFrame(driver, resting) {
    const started = await invoke(driver, "pomodoro_start", { phase: "work", taskId: null });
    assert.ok(started.ok, JSON.stringify(started));
    try {
      return await waitFor(() => {
        const g = shown();
        return g && g.width > resting.width && g.height === 34 ? g : null;
      }, "the island's compact form for the running pomodoro", { explain });
    } finally {
      await invoke(driver, "pomodoro_reset");
    }
  }
  let driver = null;
  try {
    // A start with the island on: the frame at rest and in the compact form. At rest the page asks for its
    // dormant size, 144 x 32, so the frame is 8 wider on each side and 2 taller, centred, 38 below the top (a
    // pass before the page has asked uses the default content size, 196 wide).
    driver = await sessionOnceQuit("island", program);
    const resting = await waitFor(() => {
      const g = shown();
      return g && g.y === 38 && g.height === 34 && g.width === 160 && g.x === 560 ? g : null;
    }, "the island at rest after a start with it on", { explain });
    const compact = await compactFrame(driver, resting);
    await waitFor(() => same(shown(), resting), `the island at rest again at ${JSON.stringify(resting)}`, { explain });
    await driver.quit();
    driver = null;

    // The same folder with the island off in the stored settings.
    await waitFor(() => !islandWindow(), "the first start's island to go");
    execFileSync("sqlite3", [
      join(data, "tesmo.sqlite3"),
      "DELETE FROM tesmo_metadata WHERE key = 'island_enabled'; INSERT INTO tesmo_metadata (key, value) VALUES ('island_enabled', 'false');",
    ]);
    driver = await sessionOnceQuit("island", program);
    assert.equal((await invoke(driver, "get_bootstrap")).ok?.islandEnabled, false, "the stored switch is read as off");
    assert.equal(islandWindow(), undefined, "no island while it is off");

    assert.deepEqual(await invoke(driver, "island_set_enabled", { enabled: true }), { ok: true });
    await waitFor(() => same(shown(), resting), `the island turned on at ${JSON.stringify(resting)}`, { explain });
    await driver.executeAsyncScript("const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done()));");
    writeFileSync(join(shots, "island-turned-on.png"), xwdToPng(rootXwd()));
    assert.deepEqual(await compactFrame(driver, resting), compact, "the compact form as after a start with it on");
  } finally {
    await driver?.quit();
    await waitFor(() => !islandWindow(), "the island's program to end");
    rmSync(root, { recursive: true, force: true });
  }
});
