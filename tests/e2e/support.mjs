// What every end-to-end test needs: the program and the driver given by tests/e2e/run, a WebDriver session on
// one of the program's windows, a command called through the page's bridge, and waiting for a condition.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { chmodSync, mkdtempSync, readFileSync, readdirSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { Builder, By } from "selenium-webdriver";

export const driverUrl = process.env.TESMO_WEBDRIVER_URL;
export const binary = process.env.TESMO_BINARY;
assert.ok(driverUrl && binary, "run through tests/e2e/run: TESMO_WEBDRIVER_URL and TESMO_BINARY are needed");

export const MAIN_PAGE = "tesmo://localhost/index.html?view=main";

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// A session on the window with this label: the driver starts the program (or a wrapper of it) with the
// automation flag, and for a window other than the main one names the label its webview is handed over for.
export async function session(label = "main", program = binary) {
  const args = ["--automation"];
  if (label !== "main") args.push(`--automation-label=${label}`);
  const caps = { browserName: "tesmo", "webkitgtk:browserOptions": { binary: program, args } };
  return new Builder().usingServer(driverUrl).withCapabilities(caps).build();
}

// Calls a command through the page's bridge; resolves with {ok} or {err}.
export function invoke(driver, cmd, args = {}) {
  return driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
     window.__TESMO_IPC__.invoke(arguments[0], arguments[1]).then((ok) => done({ ok }), (err) => done({ err: String(err) }));`,
    cmd,
    args,
  );
}

// Polls `check` until it answers a truthy value, and answers that value; fails after `ms` with `what`, and with
// what `explain` adds (for example the page's text) when it is given. The limit only ends a hang: a loaded
// machine is slow, and a wait that gives up early fails a sound program.
export async function waitFor(check, what, { ms = 60000, every = 100, explain } = {}) {
  const end = Date.now() + ms;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > end) {
      const more = explain ? `; ${await explain()}` : "";
      assert.fail(`timed out waiting for ${what}${more}`);
    }
    await sleep(every);
  }
}

// The one program this run's driver started: a process of the binary on this run's own X display (another run
// on the same machine has a display of its own).
export function programPid() {
  const pids = programPids();
  assert.equal(pids.length, 1, `one program runs (${pids.join(", ")})`);
  return pids[0];
}

// Every process of the binary on this run's own X display.
export function programPids() {
  const display = `DISPLAY=${process.env.DISPLAY ?? ""}`;
  return readdirSync("/proc")
    .filter((d) => /^\d+$/.test(d))
    .filter((pid) => {
      try {
        if (readFileSync(`/proc/${pid}/cmdline`, "utf8").split("\0")[0] !== binary) return false;
        return readFileSync(`/proc/${pid}/environ`, "utf8").split("\0").includes(display);
      } catch {
        return false;
      }
    })
    .map(Number);
}

// A session started once the program an earlier session quit has ended: until then it holds the data folder.
export async function sessionOnceQuit(label = "main", program = binary) {
  await waitFor(() => programPids().length === 0, "the program that was quit to end", { ms: 60000 });
  return session(label, program);
}

// Clipboard history keeps only copies made after the watcher's first cycle, which takes the clipboard as it finds
// it. Copies a probe text with `copy` (a new one each second) until one is kept, waits for the last one too, then
// deletes every probe: from here on another client's copy is one the watcher keeps.
export async function clipboardWatched(driver, copy) {
  const items = async () =>
    (await invoke(driver, "list_clipboard_items", { query: null, kind: null, pinnedOnly: false })).ok ?? [];
  const probes = [];
  const isProbe = (item) => probes.includes(item.content);
  await waitFor(async () => {
    if ((await items()).some(isProbe)) return true;
    probes.push(`clipboard watch probe ${probes.length + 1}`);
    copy(probes.at(-1));
    return false;
  }, "the clipboard watcher to keep a copy", { every: 1000, ms: 60000 });
  await waitFor(async () => (await items()).some((i) => i.content === probes.at(-1)), "the last probe kept", { ms: 60000 });
  for (const item of (await items()).filter(isProbe)) {
    const deleted = await invoke(driver, "delete_clipboard_item", { id: item.id });
    assert.ok("ok" in deleted, JSON.stringify(deleted));
  }
}

// The lines of the page's text, and of its labels, tooltips and placeholders, that name a Mac mechanism (the
// Chinese words are the menu bar's and the Dock's). "Activity Dock" stays: it labels the island's own row of
// activity cells, not a system Dock.
export function macWords(driver) {
  return driver.executeScript(`
    const texts = [document.body.innerText];
    for (const el of document.querySelectorAll("[aria-label], [title], [placeholder]"))
      for (const name of ["aria-label", "title", "placeholder"]) if (el.getAttribute(name)) texts.push(el.getAttribute(name));
    return texts.join("\\n").split("\\n")
      .filter((line) => /\\bMac\\b|macOS|LaunchAgent|DMG|Dock\\b|menu bar|Menu Bar|⌘|⌥|⌃|菜单栏|程序坞/.test(line))
      .filter((line) => line.trim() !== "Activity Dock");`);
}

// A tool's output, trimmed, or "" when it fails or does not answer within 10 s (xclip waits for a selection
// owner that may never answer): the callers poll or compare, and an empty answer reads as "not yet".
export function quietRun(cmd, ...args) {
  try {
    return execFileSync(cmd, args, { encoding: "utf8", stdio: ["ignore", "pipe", "ignore"], timeout: 10000 }).trim();
  } catch {
    return "";
  }
}

export const xdotool = (...args) => quietRun("xdotool", ...args);

// An X window's place and size as xdotool reads them.
export function windowGeometry(id) {
  const shell = Object.fromEntries(xdotool("getwindowgeometry", "--shell", id).split("\n").map((l) => l.split("=")));
  return { x: Number(shell.X), y: Number(shell.Y), width: Number(shell.WIDTH), height: Number(shell.HEIGHT) };
}

// The calls a test file makes on the page of its current session (the driver changes between its tests, so it
// is read at each call): commands, waits whose time-out says what the page shows, the first element a selector
// matches, and a text the page shows.
export function pageCalls(currentDriver) {
  const pageWait = (check, what, ms = 60000) =>
    waitFor(check, what, {
      ms,
      explain: async () => `the page shows:\n${await currentDriver().executeScript("return document.body.innerText")}`,
    });
  return {
    invoke: (cmd, args) => invoke(currentDriver(), cmd, args),
    waitFor: pageWait,
    find: (css) => pageWait(async () => (await currentDriver().findElements(By.css(css)))[0], css),
    shows: (text) =>
      pageWait(
        () => currentDriver().executeScript("return document.body.innerText.includes(arguments[0])", text),
        `“${text}”`,
      ),
  };
}

// A launcher at `path` for a test whose program needs an environment of its own: the shell text `setup` (such as
// "TESMO_DATA_DIR='…' " or "unset NAME\n") comes before the exec of the program under test. Answers the path.
export function writeLauncher(path, setup) {
  writeFileSync(path, `#!/bin/sh\n${setup}exec '${binary}' "$@"\n`);
  chmodSync(path, 0o755);
  return path;
}

// A data folder of a test's own (a first start that is really one, or settings that must not reach the later
// files) and the launcher of the program on it; `setup` is more of the launcher's shell text. The caller removes
// `root` when it is done.
export function ownDataFolder(name, setup = "") {
  const root = mkdtempSync(join(tmpdir(), `tesmo-e2e-${name}-`));
  const data = join(root, "data");
  const program = writeLauncher(join(root, `tesmo-${name}`), `${setup}TESMO_DATA_DIR='${data}' `);
  return { root, data, program };
}
