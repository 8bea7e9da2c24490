// The real program under Xvfb, driven through WebKitWebDriver: the page served from the program's own scheme
// under its content-security policy, commands answered through the page's bridge, events delivered, the access
// check per window label, and the navigation, new-window and download policies.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { MAIN_PAGE as PAGE, invoke, session, waitFor, ownDataFolder } from "./support.mjs";

let dataDir;

before(() => {
  dataDir = mkdtempSync(join(tmpdir(), "tesmo-e2e-"));
  process.env.TESMO_DATA_DIR = dataDir;
});
after(() => rmSync(dataDir, { recursive: true, force: true }));

test("the main window's page loads under the policy and its commands are answered", async () => {
  const driver = await session();
  try {
    await driver.get(PAGE);
    assert.equal(await driver.getCurrentUrl(), PAGE);
    assert.equal(await driver.getTitle(), "Tesmo");
    await waitFor(() => driver.executeScript("return document.getElementById('root').childElementCount > 0"), "the app to mount");

    // No compositor runs here and the window manager draws the main window's title bar: the page draws square
    // corners on an opaque background and keeps no room for window buttons of its own.
    const frame = await waitFor(
      () =>
        driver.executeScript(`const shell = document.querySelector(".app-shell, .main-shell");
          const top = document.querySelector(".sidebar-top");
          return shell && { surface: document.documentElement.dataset.surface, titleBar: document.documentElement.dataset.titleBar,
                            radius: getComputedStyle(shell).borderTopLeftRadius, reserve: top && getComputedStyle(top).paddingLeft };`),
      "the main window's frame",
    );
    assert.equal(frame.surface, "opaque");
    assert.equal(frame.titleBar, "system");
    assert.equal(frame.radius, "0px");
    assert.notEqual(frame.reserve, "78px");

    // The policy arrived as a header: an inline script is refused and reported.
    const blocked = await driver.executeAsyncScript(`const done = arguments[arguments.length - 1];
      let violation = null;
      document.addEventListener("securitypolicyviolation", (e) => { violation = e.violatedDirective; });
      const s = document.createElement("script");
      s.textContent = "window.__inlineRan = true";
      document.head.appendChild(s);
      setTimeout(() => done({ ran: window.__inlineRan === true, violation }), 200);`);
    assert.equal(blocked.ran, false);
    assert.match(blocked.violation ?? "", /^script-src/);

    const release = await invoke(driver, "get_release_info");
    assert.equal(release.ok?.appVersion, "0.1.2", JSON.stringify(release));
    const bootstrap = await invoke(driver, "get_bootstrap", { days: 7 });
    assert.equal(typeof bootstrap.ok, "object", JSON.stringify(bootstrap));
    const status = await invoke(driver, "shell_status");
    assert.equal(status.ok?.schemaVersion, 8, JSON.stringify(status));
    // Every report of the file's version agrees with the file.
    assert.equal(release.ok?.schemaVersion, 8, JSON.stringify(release));
    const readiness = await invoke(driver, "get_product_readiness");
    assert.equal(readiness.ok?.schemaVersion, 8, JSON.stringify(readiness));
    const maintenance = await invoke(driver, "run_storage_maintenance");
    assert.equal(maintenance.ok?.schemaVersion, 8, JSON.stringify(maintenance));
    // Text outside ASCII (accents, Chinese, a character beyond the Basic Multilingual Plane, line separators),
    // quotes and backslashes come back as written, in a command's own reply and in the snapshot.
    const title = "Caf\u00e9 \u6574\u7406\u5b63\u5ea6 \u{1F600} \"quoted\" it's back\\slash \u2028end";
    const created = await invoke(driver, "create_task", { input: { title, notes: "\u00fcber \u{1F4DD}", tags: ["\u00e9t\u00e9"] } });
    try {
      assert.equal(created.ok?.title, title, JSON.stringify(created));
      const again = await invoke(driver, "get_bootstrap", { days: 7 });
      const row = again.ok?.tasks?.find((t) => t.id === created.ok.id);
      assert.deepEqual([row?.title, row?.notes, row?.tags], [title, "\u00fcber \u{1F4DD}", ["\u00e9t\u00e9"]]);
    } finally {
      if (created.ok?.id) await invoke(driver, "delete_task", { id: created.ok.id });
    }
    const unknown = await invoke(driver, "no_such_command");
    assert.ok(unknown.err, "an unknown command rejects");
    const emit = await invoke(driver, "plugin:event|emit", { event: "tesmo://state-changed", payload: null });
    assert.match(emit.err ?? "", /not allowed/);

    // An event reaches the page's callback with its payload as a value.
    const event = await driver.executeAsyncScript(`const done = arguments[arguments.length - 1];
      const ipc = window.__TESMO_IPC__;
      const handler = ipc.registerCallback((e) => done({ event: e.event, payload: e.payload, id: e.id }));
      ipc.invoke("plugin:event|listen", { event: "tesmo://navigate-main", target: { kind: "Any" }, handler })
        .then((id) => ipc.invoke("open_main_window", { section: "settings:about" }))
        .catch((err) => done({ err: String(err) }));`);
    assert.deepEqual({ event: event.event, payload: event.payload }, { event: "tesmo://navigate-main", payload: "settings:about" });

    // A page that goes away while its calls are on their way: the next document starts clean and its own calls
    // get their own answers.
    // The old document is marked, so that a look landing in it before it goes is not taken for the new page.
    await driver.executeScript(`const ipc = window.__TESMO_IPC__;
      window.__tesmoLeaving = true;
      for (let i = 0; i < 5; i++) ipc.invoke("get_bootstrap", { days: 90 });
      location.reload();`);
    // A look that lands while the old document unloads is answered by the driver with "no such frame": not
    // mounted yet.
    const mounted = () =>
      driver
        .executeScript("return !window.__tesmoLeaving && document.getElementById('root')?.childElementCount > 0")
        .catch((error) => {
          if (error?.name === "NoSuchFrameError") return false;
          throw error;
        });
    await waitFor(mounted, "the app to mount again");
    const info = await invoke(driver, "get_release_info");
    const snapshot = await invoke(driver, "get_bootstrap", { days: 7 });
    assert.equal(info.ok?.appVersion, "0.1.2", JSON.stringify(info));
    assert.ok(Array.isArray(snapshot.ok?.tasks), JSON.stringify(snapshot).slice(0, 200));
  } finally {
    await driver.quit();
  }
});

test("events reach the page in the order they were sent, each with its payload, past a callback that throws", async () => {
  const driver = await session();
  try {
    await driver.get(PAGE);
    await waitFor(() => driver.executeScript("return document.getElementById('root').childElementCount > 0"), "the app to mount");
    // Starting a focus sends a timer tick, then a change of state: the tick goes to every timer-tick subscription
    // of the page (the app's own among them) one after the other, and the page hands each its own copy.
    const title = "Caf\u00e9 \u6574\u7406 \u{1F600} \"quoted\" back\\slash \u2028end \u0001";
    const created = await invoke(driver, "create_task", { input: { title } });
    assert.equal(created.ok?.title, title, JSON.stringify(created));
    try {
      const got = await driver.executeAsyncScript(
        `const done = arguments[arguments.length - 1];
         const ipc = window.__TESMO_IPC__;
         const seen = [];
         const listen = (event, fn) =>
           ipc.invoke("plugin:event|listen", { event, target: { kind: "Any" }, handler: ipc.registerCallback(fn) });
         (async () => {
           const dropped = ipc.registerCallback(() => seen.push("dropped"));
           await ipc.invoke("plugin:event|listen", { event: "tesmo://timer-tick", target: { kind: "Any" }, handler: dropped });
           ipc.unregisterCallback(dropped);
           await listen("tesmo://timer-tick", () => { throw new Error("a faulty listener"); });
           await listen("tesmo://timer-tick", (e) => seen.push(["tick", e.payload.taskTitle, e.payload.status, typeof e.id]));
           await listen("tesmo://timer-tick", (e) => seen.push(["tick again", e.payload.taskTitle]));
           await listen("tesmo://state-changed", (e) => seen.push(["changed", e.event, e.payload]));
           await ipc.invoke("focus_start", { taskId: arguments[0] });
           setTimeout(() => done({ seen }), 300);
         })().catch((err) => done({ err: String(err) }));`,
        created.ok.id,
      );
      assert.deepEqual(got.seen?.slice(0, 3), [
        ["tick", title, "running", "number"],
        ["tick again", title],
        ["changed", "tesmo://state-changed", null],
      ], JSON.stringify(got));
      assert.ok(!got.seen.includes("dropped"), "a callback dropped by the page gets nothing");
    } finally {
      await invoke(driver, "focus_discard");
      await invoke(driver, "delete_task", { id: created.ok.id });
    }
  } finally {
    await driver.quit();
  }
});

test("navigation away, new windows and downloads are refused", async () => {
  const driver = await session();
  try {
    await driver.get(PAGE);
    // The program's other webviews (the island's) are handles too: none may be added.
    const handles = (await driver.getAllWindowHandles()).length;
    for (const target of ["https://example.com/", "http://127.0.0.1:1420/", "tesmo://app/index.html", "tesmo://localhost:8080/"]) {
      await driver.executeScript("window.location.href = arguments[0]", target);
      await new Promise((r) => setTimeout(r, 300));
      assert.equal(await driver.getCurrentUrl(), PAGE, `navigation to ${target} stays`);
    }
    const opened = await driver.executeScript("return window.open('tesmo://localhost/index.html?view=panel') === null");
    assert.equal(opened, true);
    await driver.executeScript(`const a = document.createElement("a");
      a.href = URL.createObjectURL(new Blob(["x"], { type: "application/octet-stream" }));
      a.download = "x.bin"; document.body.appendChild(a); a.click();`);
    await new Promise((r) => setTimeout(r, 300));
    assert.equal(await driver.getCurrentUrl(), PAGE);
    assert.equal((await driver.getAllWindowHandles()).length, handles);
  } finally {
    await driver.quit();
  }
});

test("the Rest Space window may only read and end the break and subscribe", async () => {
  const driver = await session("rest-space");
  try {
    await driver.get("tesmo://localhost/index.html?view=rest-space");
    const bootstrap = await invoke(driver, "get_bootstrap", { days: 7 });
    assert.equal(bootstrap.err, "command get_bootstrap not allowed in window rest-space");
    const status = await invoke(driver, "shell_status");
    assert.match(status.err ?? "", /not allowed/);
    const state = await invoke(driver, "rest_space_state");
    assert.doesNotMatch(state.err ?? "", /not allowed/, "rest_space_state passes the access check");
    const listen = await invoke(driver, "plugin:event|listen", { event: "tesmo://rest-tick", target: { kind: "Any" }, handler: 1 });
    assert.equal(typeof listen.ok, "number");
  } finally {
    await driver.quit();
  }
});

// Sends one raw message through the page's channel (the bridge object would encode the arguments itself).
function post(driver, message) {
  return driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
     window.webkit.messageHandlers.tesmo.postMessage(arguments[0]).then((ok) => done({ ok }), (err) => done({ err: String(err && err.message || err) }));`,
    message,
  );
}

test("a command name with a NUL inside is no command in any window, and nothing may follow the arguments", async () => {
  for (const label of ["main", "panel", "clipboard", "island", "rest-space"]) {
    const driver = await session(label);
    try {
      await driver.get(`tesmo://localhost/index.html?view=${label}`);
      const created = await post(driver, { cmd: "create_task\u0000zz", args: JSON.stringify({ input: { title: "cut at the NUL" } }) });
      assert.equal(created.err, `command create_task\\u0000zz not allowed in window ${label}`, JSON.stringify(created));
      if (label === "main") {
        const trailing = await post(driver, { cmd: "get_bootstrap", args: '{"days":7}\u0000zz' });
        assert.match(trailing.err ?? "", /^invalid args for command `get_bootstrap`: not valid JSON$/, JSON.stringify(trailing));
        const bootstrap = await invoke(driver, "get_bootstrap", { days: 7 });
        assert.ok(!JSON.stringify(bootstrap.ok).includes("cut at the NUL"), "no task was created");
      }
    } finally {
      await driver.quit();
    }
  }
});

test("with TESMO_LANG=zh and an English locale the main window follows the system in Chinese", async () => {
  // A fresh data folder, so the stored setting is "system"; the run's LANGUAGE and LANG are English.
  const { root, program } = ownDataFolder("lang", "TESMO_LANG=zh ");
  const driver = await session("main", program);
  try {
    await driver.get(PAGE);
    const lang = await waitFor(() => driver.executeScript("return document.documentElement.dataset.lang"), "the page's language");
    assert.equal(lang, "zh");
    assert.equal(await driver.executeScript("return document.documentElement.lang"), "zh-CN");
    assert.match(await driver.executeScript("return navigator.language"), /^zh/i);
  } finally {
    await driver.quit();
    rmSync(root, { recursive: true, force: true });
  }
});
