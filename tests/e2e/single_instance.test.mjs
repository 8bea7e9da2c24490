// Two launches on one data folder: the second hands over to the running one (which shows its panel) and exits 0;
// the folder is private, the lock file owner-only and never deleted. SIGTERM ends the running one with status 0.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { mkdtempSync, rmSync, statSync, existsSync, readdirSync, readFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { binary, sleep, waitFor } from "./support.mjs";

const here = dirname(fileURLToPath(import.meta.url));

// The number of the process's windows that are mapped.
function shownWindows(pid) {
  try {
    const out = execFileSync("xdotool", ["search", "--onlyvisible", "--pid", String(pid)], { encoding: "utf8" });
    return out.split("\n").filter(Boolean).length;
  } catch {
    return 0;  // xdotool answers 1 when it finds none
  }
}

function launch(dataDir, extraEnv = {}) {
  const child = spawn(binary, [], { env: { ...process.env, TESMO_DATA_DIR: dataDir, ...extraEnv }, stdio: ["ignore", "pipe", "pipe"] });
  child.stderrText = "";
  child.stderr.on("data", (d) => (child.stderrText += d));
  child.exited = new Promise((resolve) => child.on("exit", (code, signal) => resolve({ code, signal })));
  return child;
}

test("a second launch hands over to the running one and exits 0", async () => {
  const root = mkdtempSync(join(tmpdir(), "tesmo-e2e-"));
  const dataDir = join(root, "data");
  const first = launch(dataDir);
  try {
    const lock = join(dataDir, ".tesmo-owner.lock");
    await waitFor(() => existsSync(lock), "the running one to own the folder", { ms: 60000 });
    // Started once its first window is up (first use shows the tasks): the database is open and the
    // activation listener runs.
    await waitFor(() => shownWindows(first.pid) > 0, "the running one's first window", { ms: 60000 });
    assert.equal(statSync(dataDir).mode & 0o777, 0o700);
    assert.equal(statSync(lock).mode & 0o777, 0o600);
    assert.equal(statSync(join(dataDir, "tesmo.sqlite3")).mode & 0o777, 0o600);

    // Exit 0 is the proof of a hand-over within the deadline: past it the second launch exits 1. The deadline
    // counts polls, so how long the launch takes says only how loaded the machine is.
    const second = launch(dataDir);
    const result = await second.exited;
    assert.deepEqual(result, { code: 0, signal: null }, second.stderrText);
    assert.equal(readdirSync(dataDir).filter((n) => n.startsWith(".tesmo-activate-")).length, 0);
    assert.ok(existsSync(lock), "the lock file is never deleted");

    first.kill("SIGTERM");
    assert.deepEqual(await first.exited, { code: 0, signal: null }, first.stderrText);
    assert.ok(existsSync(lock));
  } finally {
    first.kill("SIGKILL");
    rmSync(root, { recursive: true, force: true });
  }
});

// The desktop's notification service, played by a small program of the test's own built here.
function startFakeNotifications(dir) {
  const exe = join(dir, "fake_notifications");
  const flags = execFileSync("pkg-config", ["--cflags", "--libs", "gio-2.0"], { encoding: "utf8" }).split(/\s+/).filter(Boolean);
  execFileSync("cc", ["-o", exe, join(here, "helpers", "fake_notifications.c"), ...flags]);
  const server = spawn(exe, [], { stdio: ["ignore", "pipe", "ignore"] });
  const state = { server, out: "" };
  server.stdout.on("data", (chunk) => (state.out += chunk));
  return state;
}

test("a failed hand-over tells the user in the desktop's language and exits 1", async () => {
  const root = mkdtempSync(join(tmpdir(), "tesmo-e2e-"));
  const dataDir = join(root, "data");
  const notifications = startFakeNotifications(root);
  const first = launch(dataDir);
  try {
    await waitFor(() => notifications.out.includes("ready"), "the fake notification service");
    const lock = join(dataDir, ".tesmo-owner.lock");
    await waitFor(() => existsSync(join(dataDir, "tesmo.sqlite3")) && existsSync(lock), "the running one to own the folder");
    // A running one that answers nothing: stopped, it keeps the folder's lock but takes no request.
    first.kill("SIGSTOP");
    for (const [language, body] of [
      ["en_US", "Could not open the running panel. Use the tray icon."],
      ["zh_CN", "未能唤起已运行的面板，请使用托盘图标打开。"],
    ]) {
      const second = launch(dataDir, { LANGUAGE: language, LANG: "C.UTF-8" });
      const result = await second.exited;
      assert.deepEqual(result, { code: 1, signal: null }, second.stderrText);
      assert.match(second.stderrText, /Tesmo could not activate its existing window: /);
      await waitFor(() => notifications.out.includes(`notify\tTesmo\t${body}\n`), `the notice “${body}”: ${notifications.out}`);
    }
  } finally {
    first.kill("SIGKILL");
    notifications.server.kill();
    rmSync(root, { recursive: true, force: true });
  }
});

test("a trace named by TESMO_DIAGNOSTICS begins with the process start", async () => {
  const root = mkdtempSync(join(tmpdir(), "tesmo-e2e-"));
  const dataDir = join(root, "data");
  const trace = join(root, "trace.log");
  const child = launch(dataDir, { TESMO_DIAGNOSTICS: trace });
  try {
    const lock = join(dataDir, ".tesmo-owner.lock");
    await waitFor(() => existsSync(lock), `the program to own the folder: ${child.stderrText}`, { ms: 60000 });
    assert.ok(existsSync(trace), "the trace file was created");
    assert.equal(statSync(trace).mode & 0o777, 0o600);
    const [first] = readFileSync(trace, "utf8").split("\n");
    assert.match(first, new RegExp(`^\\d+ process_start pid=${child.pid}$`));
    assert.ok(Math.abs(Number(first.split(" ")[0]) - Date.now()) < 60_000, first);
    child.kill("SIGTERM");
    assert.deepEqual(await child.exited, { code: 0, signal: null }, child.stderrText);
  } finally {
    child.kill("SIGKILL");
    rmSync(root, { recursive: true, force: true });
  }
});
