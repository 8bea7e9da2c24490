// Every page, dialog and settings tab of the built application, in English and in Chinese, as the desktop shell
// shows them on Linux (the root element marked with the platform): no text the user can read (the page's text
// and the labels, tooltips and placeholders of its elements) may name a Mac mechanism. Tesmo writes an autostart
// entry, lives in the tray and the task bar, keeps its data on this computer and grabs Super+Shift+V.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { describe, it } from "node:test";
import { servedBrowser } from "./session.mjs";
import { islandGeometry } from "./support.mjs";

const dist = new URL("../../dist/", import.meta.url).pathname;
const bridgeScript = readFileSync(new URL("./fake-bridge.js", import.meta.url), "utf8");

// The Mac words, and the Chinese ones for the menu bar (菜单栏) and the Dock (程序坞).
const MAC_WORDS = /\bMac\b|macOS|LaunchAgent|DMG|Dock\b|menu bar|Menu Bar|⌘|⌥|⌃|菜单栏|程序坞/g;

// Texts that match and stay, each with its reason.
const ALLOWED = [["Activity Dock", "the label of the island's own row of activity cells; it names no system Dock"]];

const geometry = islandGeometry;

const binding = (action, key) => ({
  action,
  accelerator: `CmdOrCtrl+Shift+${key}`,
  defaultAccelerator: `CmdOrCtrl+Shift+${key}`,
  registered: true,
  error: null,
});

// What the shell answers on a machine with a little of everything to show.
function replies(language, { onboarded = true, clipboardEnabled = true } = {}) {
  return {
    get_product_readiness: { onboardingCompleted: onboarded, onboardingStep: 0, language, launchAtLogin: false },
    get_bootstrap: {
      // The shell status keeps its fixed platform constant; the page must not show it.
      status: {
        platform: "macOS",
        schemaVersion: 8,
        reportTimeZone: "Asia/Shanghai",
        dbPath: "/home/u/.local/share/app.tesmo.Tesmo/tesmo.sqlite3",
        dbSizeBytes: 4096,
        lastError: null,
      },
      today: "2026-03-10",
      tasks: [
        { id: "t1", title: "Write the report", status: "pending", tags: ["work"], dueDateLocal: "2026-03-10" },
        { id: "t2", title: "Old chore", status: "pending", tags: [], dueDateLocal: "2026-03-01" },
      ],
      activeFocus: null,
      footprint: {
        days: 7,
        firstDate: "2026-03-04",
        lastDate: "2026-03-10",
        summaries: [],
        sessions: [],
        rests: [],
        heatmap: [],
      },
      pendingCompletionNotice: null,
      pendingDueReminder: null,
      screen: {
        enabled: true,
        stage: "tracking",
        platformSupported: true,
        currentAppId: "org.gnome.TextEditor",
        currentAppName: "Text Editor",
        todayActiveSec: 3600,
        todayFocusSec: 1800,
        timeline: [],
        apps: [],
        categories: [],
      },
      islandEnabled: true,
      hideDockIcon: false,
      trayDisplayMode: "both",
    },
    get_shortcut_settings: {
      bindings: [binding("clipboard", "V"), binding("quick_search", "F"), binding("quick_capture", "T")],
    },
    get_clipboard_settings: {
      enabled: clipboardEnabled,
      paused: false,
      retentionDays: 30,
      maxItems: 200,
      excludedApps: [],
      backupInclude: false,
      copyFeedback: true,
      shortcutAvailable: true,
      quickSearchShortcutAvailable: true,
      quickCaptureShortcutAvailable: true,
    },
    list_clipboard_items: [],
    get_release_info: {
      appVersion: "0.1.2",
      schemaVersion: 8,
      buildChannel: "local-candidate",
      buildProfile: "release",
      buildCommit: "abc1234",
      signature: { kind: "unsigned", teamId: null },
    },
    get_data_storage: {
      dbPath: "/home/u/.local/share/app.tesmo.Tesmo/tesmo.sqlite3",
      dataDir: "/home/u/.local/share/app.tesmo.Tesmo",
      backupsDir: "/home/u/.local/share/app.tesmo.Tesmo/backups",
      dbSizeBytes: 4096,
      backups: [],
    },
    get_device_privacy: {
      supported: true,
      monitoringEnabled: true,
      cameraOccupancy: "unused",
      microphoneOccupancy: "unused",
      cameraAuthorization: "authorized",
      microphoneAuthorization: "authorized",
    },
    island_get_geometry: geometry,
    island_set_bounds: null,
    rest_space_state: { id: "r1", kind: "eye", scene: "minimal", holdToExit: true, plannedSec: 20, elapsedSec: 3 },
  };
}

const session = servedBrowser(dist);

/** Opens a view as the Linux shell shows it: the platform mark set before the page's own script runs. */
async function open(search, language, options = {}) {
  const context = await session.browser.newContext({
    viewport: { width: options.width ?? 1060, height: options.height ?? 760 },
    locale: language === "zh" ? "zh-CN" : "en-US",
  });
  const page = await context.newPage();
  const problems = [];
  page.on("pageerror", (error) => problems.push(`page error: ${error.message}`));
  // As the shell's mark: on the root element before the page's own script runs.
  await page.addInitScript(() => {
    const mark = () => document.documentElement !== null && (document.documentElement.dataset.platform = "Linux");
    if (!mark())
      new MutationObserver((_, watch) => mark() && watch.disconnect()).observe(document, { childList: true });
  });
  await page.addInitScript((own) => (window.__tesmoReplies = own), replies(language, options));
  await page.addInitScript(bridgeScript);
  await page.goto(`${session.server.origin}/index.html${search}`);
  await page.waitForFunction((lang) => document.documentElement.dataset.lang === lang, language);
  return { page, problems, close: () => context.close() };
}

/** Everything readable on the page now: its text and the labels, tooltips and placeholders of its elements. */
const readable = (page) =>
  page.evaluate(() => {
    const texts = [document.title, document.body.innerText];
    for (const el of document.querySelectorAll("[aria-label], [title], [placeholder], [alt]")) {
      for (const name of ["aria-label", "title", "placeholder", "alt"]) {
        const value = el.getAttribute(name);
        if (value) texts.push(value);
      }
    }
    return texts.join("\n");
  });

/** The Mac words found in a text, after the allowed texts are taken out. */
function macWords(text) {
  let rest = text;
  for (const [allowed] of ALLOWED) rest = rest.split(allowed).join("");
  return rest
    .split("\n")
    .filter((line) => line.match(MAC_WORDS))
    .map((line) => line.trim());
}

describe("the scan itself", () => {
  it("finds the Mac words and leaves the Linux ones and the allowed texts", () => {
    assert.deepEqual(
      macWords("Use the menu bar icon.\nHide Dock Icon\nActivity Dock\nthis Mac\n⌘⇧V Clipboard\n托盘\nSuper+Shift+V"),
      ["Use the menu bar icon.", "Hide Dock Icon", "this Mac", "⌘⇧V Clipboard"],
    );
    assert.deepEqual(macWords("Macintosh\nDocked\nSystem\n这台电脑\n菜单栏内容"), ["菜单栏内容"]);
  });
});

for (const language of ["en", "zh"]) {
  describe(`every surface in ${language === "en" ? "English" : "Chinese"} names the Linux mechanisms`, () => {
    // Each scan adds what it found under the surface's name; every test ends with none found.
    async function scan(page, where, found) {
      const words = macWords(await readable(page));
      if (words.length > 0) found.push(`${where}: ${words.join(" | ")}`);
    }

    it("the main window's pages, the More menu, quick search and the task editor", async () => {
      const found = [];
      const pages = [
        ["tasks", "#page-todo"],
        ["footprint", "#page-review"],
        ["screen", ".screen-page"],
        ["settings:storage", ".storage-page"],
        ["settings:about", ".about-licenses"],
      ];
      for (const [section, ready] of pages) {
        const { page, problems, close } = await open(`?view=main&section=${section}`, language);
        await page.waitForSelector(ready);
        if (section === "settings:about") await page.waitForSelector(".about-badge.is-danger");
        if (section === "settings:storage") {
          const platform = await page.locator(".storage-facts").innerText();
          assert.match(platform, /Linux/, "the platform fact is the one the shell marks");
        }
        await scan(page, section, found);
        if (section === "tasks") {
          await page.locator("button.task-title-button").first().click();
          await page.waitForSelector("[role=dialog]");
          await scan(page, "task editor", found);
          await page.keyboard.press("Escape");
          await page.waitForSelector("[role=dialog]", { state: "detached" });
          await page.evaluate(() => window.__tesmoTest.emit("tesmo://open-quick-search"));
          await page.waitForSelector("[role=dialog]");
          await scan(page, "quick search", found);
          await page.keyboard.press("Escape");
          await page.waitForSelector("[role=dialog]", { state: "detached" });
          const more = page.locator("button.top-tab.brand-button");
          await more.click();
          await page.waitForSelector("#main-more-menu");
          await scan(page, "More menu", found);
        }
        assert.deepEqual(problems, []);
        await close();
      }
      assert.deepEqual(found, []);
    });

    it("the settings sheet's tabs, the Shortcuts subpage and the device-use panel", async () => {
      const found = [];
      const { page, problems, close } = await open("?view=main&section=settings:general", language);
      await page.waitForSelector(".settings-backdrop[data-tab='general']");
      await page.waitForSelector("[data-row='clipboard-open']");
      await page.locator("[data-row='device-use'] button").first().click();
      await page.waitForSelector(".device-privacy");
      await scan(page, "settings: general", found);
      const openRow = await page.locator("[data-row='clipboard-open']").innerText();
      assert.match(openRow, /Super\+Shift\+V/);
      for (const tab of ["tools", "menubar"]) {
        await page.click(`#settings-tab-${tab}`);
        await page.waitForSelector(`.settings-backdrop[data-tab='${tab}']`);
        await scan(page, `settings: ${tab}`, found);
      }
      await page.click("#settings-tab-general");
      await page.locator("[data-row='shortcuts'] button").first().click();
      await page.waitForSelector("[data-row='shortcut-clipboard'] .shortcut-keycap");
      assert.equal(await page.locator("[data-row='shortcut-clipboard'] .shortcut-keycap").innerText(), "Super+Shift+V");
      await scan(page, "settings: shortcuts", found);
      // Recording: the held keys and the message for a key without a modifier.
      await page.click("[data-row='shortcut-quick_search'] .shortcut-keycap");
      await page.keyboard.down("Meta");
      await page.waitForFunction(
        () => document.querySelector("[data-row='shortcut-quick_search'] .shortcut-keycap")?.textContent === "Super",
      );
      await page.keyboard.up("Meta");
      await page.keyboard.press("KeyV");
      await page.waitForSelector("[data-row='shortcut-quick_search'] [role=alert]");
      await scan(page, "settings: shortcut recorder", found);
      assert.deepEqual(problems, []);
      await close();
      assert.deepEqual(found, []);
    });

    it("the welcome guide's four steps and the version popover", async () => {
      const found = [];
      const { page, problems, close } = await open("?view=main", language, { onboarded: false });
      await page.waitForSelector(".onboarding-backdrop [role=dialog]");
      for (const step of ["01 / 04", "02 / 04", "03 / 04", "04 / 04"]) {
        await page.waitForFunction((want) => document.querySelector(".onboarding-kicker")?.textContent === want, step);
        await scan(page, `guide ${step}`, found);
        if (step === "03 / 04") assert.match(await page.locator(".onboarding-backdrop").innerText(), /Super\+Shift\+V/);
        if (step !== "04 / 04") await page.click(".onboarding-footer .button.primary");
      }
      await close();

      const main = await open("?view=main", language);
      await main.page.waitForFunction(() =>
        document.querySelector("button.topbar-version-capsule")?.textContent.includes("0.1.2"),
      );
      await main.page.click("button.topbar-version-capsule");
      await main.page.waitForSelector("#version-update-popover");
      await main.page.click("#version-update-popover summary");
      await main.page.waitForSelector("#version-update-popover details[open]");
      await scan(main.page, "version popover", found);
      assert.deepEqual([...problems, ...main.problems], []);
      await main.close();
      assert.deepEqual(found, []);
    });

    it("the panel's tabs, the clipboard window, the island with its clipboard panel and Rest Space", async () => {
      const found = [];
      const panel = await open("?view=panel", language, { width: 350, height: 580 });
      await panel.page.waitForSelector("main.panel-shell");
      await scan(panel.page, "panel: tasks", found);
      await panel.page.click('[role=tab][aria-controls="panel-tabpanel"]:nth-child(2)');
      await panel.page.waitForSelector("#page-review-digest");
      await scan(panel.page, "panel: review", found);
      await panel.close();

      const clipboard = await open("?view=clipboard", language, { width: 420, height: 560 });
      await clipboard.page.waitForSelector(".clipboard-shell");
      await scan(clipboard.page, "clipboard window", found);
      await clipboard.close();

      // History off: the island's clipboard panel says where the history would be kept.
      const island = await open("?view=island", language, { width: 460, height: 360, clipboardEnabled: false });
      await island.page.waitForSelector(".island-shell[data-mode='compact']");
      await scan(island.page, "island: compact", found);
      await island.page.evaluate(() => window.__tesmoTest.emit("tesmo://toggle-island-clipboard", null));
      await island.page.waitForSelector(".island-utility-canvas");
      await island.page.waitForSelector(".island-utility-empty button");
      await scan(island.page, "island: clipboard panel", found);
      await island.close();

      const rest = await open("?view=rest-space", language, { width: 800, height: 600 });
      await rest.page.waitForFunction(() => document.querySelector(".rest-hint")?.textContent === "Ctrl+Alt+Super+Esc");
      await scan(rest.page, "Rest Space", found);
      await rest.close();
      assert.deepEqual(found, []);
    });
  });
}
