// Browser tests: every view of the built application in Debian's Chromium, served with the release
// content-security policy and a fake command bridge. Any policy violation, console error or page error fails.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { describe, it } from "node:test";
import { servedBrowser } from "./session.mjs";
import { islandGeometry } from "./support.mjs";

const dist = new URL("../../dist/", import.meta.url).pathname;
const bridgeScript = readFileSync(new URL("./fake-bridge.js", import.meta.url), "utf8");

const session = servedBrowser(dist);

/** Opens a view and collects everything that must not happen. */
async function open(search, { colorScheme = "light", width = 1060, height = 700, replies = null } = {}) {
  const context = await session.browser.newContext({ colorScheme, viewport: { width, height }, locale: "zh-CN" });
  const page = await context.newPage();
  const problems = [];
  page.on("console", (message) => {
    if (message.type() === "error") problems.push(`console: ${message.text()}`);
  });
  page.on("pageerror", (error) => problems.push(`page error: ${error.message}`));
  page.on("requestfailed", (request) => problems.push(`request failed: ${request.url()}`));
  if (replies) await page.addInitScript((own) => (window.__tesmoReplies = own), replies);
  await page.addInitScript(bridgeScript);
  const response = await page.goto(`${session.server.origin}/index.html${search}`);
  assert.equal(response.headers()["content-security-policy"], session.server.policy);
  await page.waitForSelector("#root > *");
  const finish = async () => {
    const violations = await page.evaluate(() => window.__tesmoTest.violations);
    await context.close();
    assert.deepEqual([...problems, ...violations.map((v) => `policy: ${v}`)], []);
  };
  return { page, finish };
}

// The canvas colour as drawn (the tokens carry both palettes; the used colour scheme picks one).
const canvasColour = (page) =>
  page.evaluate(() => getComputedStyle(document.querySelector(".content-column")).backgroundColor);

describe("views under the release policy", () => {
  for (const [search, view] of [
    ["?view=main", "main"],
    ["?view=panel", "panel"],
    ["?view=clipboard", "clipboard"],
    ["?view=island", "island"],
    ["?view=rest-space", "rest-space"],
    ["", "panel"],
  ]) {
    it(`${search || "no query"} mounts the ${view} view`, async () => {
      const { page, finish } = await open(search);
      assert.equal(await page.locator(`[data-view="${view}"]`).count(), 1);
      const calls = await page.evaluate(() => window.__tesmoTest.calls.map((c) => c.cmd));
      assert.ok(calls.includes("get_product_readiness"));
      await finish();
    });
  }

  it("follows the window's frame and keeps long unbroken text inside the feedback strip", async () => {
    const { page, finish } = await open("?view=main");
    const frame = () =>
      page.evaluate(() => {
        const shell = document.querySelector(".app-shell, .main-shell");
        const top = document.querySelector(".sidebar-top");
        return {
          radius: getComputedStyle(shell).borderTopLeftRadius,
          reserve: top ? getComputedStyle(top).paddingLeft : null,
        };
      });
    const page_drawn = await frame();
    assert.notEqual(page_drawn.radius, "0px");
    assert.equal(page_drawn.reserve, "78px");
    await page.evaluate(() => {
      document.documentElement.dataset.surface = "opaque";
      document.documentElement.dataset.titleBar = "system";
    });
    const system = await frame();
    assert.equal(system.radius, "0px", "square corners on an opaque window");
    assert.notEqual(system.reserve, "78px", "no room for window buttons the window manager draws");

    const overflow = await page.evaluate(() => {
      const strip = document.createElement("div");
      strip.className = "feedback";
      const text = document.createElement("span");
      text.textContent = "https://example.com/" + "a".repeat(180);
      const button = document.createElement("button");
      button.textContent = "×";
      strip.append(text, button);
      const stage = document.querySelector(".main-stage") ?? document.body;
      stage.prepend(strip);
      const stripBox = strip.getBoundingClientRect();
      return {
        spill: strip.scrollWidth - strip.clientWidth,
        textRight: text.getBoundingClientRect().right,
        buttonLeft: button.getBoundingClientRect().left,
        beyondWindow: stripBox.right - window.innerWidth,
      };
    });
    assert.ok(overflow.spill <= 0, `the strip's content spills by ${overflow.spill} px`);
    assert.ok(overflow.textRight <= overflow.buttonLeft, "the message ends before the dismiss button");
    assert.ok(overflow.beyondWindow <= 0, "the strip stays inside the window");
    await finish();
  });

  it("reports a policy violation when something breaks the policy", async () => {
    const { page } = await open("?view=panel");
    await page.evaluate(() => {
      const style = document.createElement("style");
      style.textContent = "body { color: red }";
      document.head.append(style);
    });
    await page.waitForFunction(() => window.__tesmoTest.violations.length > 0);
    const violations = await page.evaluate(() => window.__tesmoTest.violations);
    assert.match(violations[0], /^style-src/);
    await page.context().close();
  });

  it("shows images from blob URLs", async () => {
    const { page, finish } = await open("?view=clipboard");
    const loaded = await page.evaluate(async () => {
      // 1×1 transparent PNG
      const bytes = [
        137, 80, 78, 71, 13, 10, 26, 10, 0, 0, 0, 13, 73, 72, 68, 82, 0, 0, 0, 1, 0, 0, 0, 1, 8, 6, 0, 0, 0, 31, 21,
        196, 137, 0, 0, 0, 13, 73, 68, 65, 84, 120, 156, 99, 248, 15, 4, 0, 9, 251, 3, 253, 227, 85, 242, 156, 0, 0, 0,
        0, 73, 69, 78, 68, 174, 66, 96, 130,
      ];
      const url = URL.createObjectURL(new Blob([new Uint8Array(bytes)], { type: "image/png" }));
      const image = new Image();
      const done = new Promise((resolve) => {
        image.onload = () => resolve(true);
        image.onerror = () => resolve(false);
      });
      image.src = url;
      document.body.append(image);
      return done;
    });
    assert.equal(loaded, true);
    await finish();
  });
});

describe("language", () => {
  it("follows the stored setting and its change event without a reload", async () => {
    const { page, finish } = await open("?view=clipboard");
    await page.waitForFunction(() => document.documentElement.lang === "en");
    assert.equal(await page.evaluate(() => document.documentElement.dataset.lang), "en");
    assert.equal(await page.locator("h1").textContent(), "Clipboard");
    await page.evaluate(() => window.__tesmoTest.emit("tesmo://language-changed", "zh"));
    await page.waitForFunction(() => document.documentElement.lang === "zh-CN");
    assert.equal(await page.locator("h1").textContent(), "剪贴板");
    await finish();
  });
});

describe("appearance", () => {
  it("applies the system theme and follows a change of the system appearance", async () => {
    const { page, finish } = await open("?view=main");
    assert.equal(await page.evaluate(() => document.documentElement.className), "light");
    assert.equal(await canvasColour(page), "rgb(250, 248, 244)");
    await page.emulateMedia({ colorScheme: "dark" });
    await page.waitForFunction(() => document.documentElement.classList.contains("dark"));
    assert.equal(await page.evaluate(() => document.documentElement.classList.contains("light")), false);
    assert.equal(await canvasColour(page), "rgb(25, 24, 22)");
    await finish();
  });

  const primaryButtonColour = (page) =>
    page.evaluate(() => {
      const button = document.createElement("button");
      button.className = "button primary";
      document.body.append(button);
      const colour = getComputedStyle(button).backgroundColor;
      button.remove();
      return colour;
    });

  for (const [scheme, classes, accent, expected] of [
    ["light", "dark", "pine", "rgb(110, 196, 149)"],
    ["dark", "dark", "pine", "rgb(110, 196, 149)"],
    ["light", "dark", "ink", "rgb(242, 242, 247)"],
    ["dark", "dark", "ink", "rgb(224, 123, 79)"],
    ["dark", "light", "ink", "rgb(28, 28, 30)"],
    ["light", "light", "terracotta", "rgb(196, 83, 42)"],
    ["dark", "dark", "cobalt", "rgb(122, 174, 247)"],
  ]) {
    it(`class ${classes} with accent ${accent} on a ${scheme} system draws primary buttons ${expected}`, async () => {
      const { page, finish } = await open("?view=main", { colorScheme: scheme });
      await page.evaluate(
        ([cls, acc]) => {
          document.documentElement.className = cls;
          document.documentElement.dataset.accent = acc;
        },
        [classes, accent],
      );
      assert.equal(await primaryButtonColour(page), expected);
      await finish();
    });
  }

  // The alpha of a computed colour: "rgb(…)" and "color(srgb r g b)" are opaque, "… / a)" carries it.
  const alpha = (colour) => {
    const match = /\/\s*([\d.]+)\)$/.exec(colour) ?? /^rgba\(.*,\s*([\d.]+)\)$/.exec(colour);
    return match ? Number(match[1]) : 1;
  };

  for (const [opacity, expected] of [
    ["solid", 1],
    ["soft", 0.93],
    ["glass", 0.82],
  ]) {
    it(`opacity ${opacity} mixes the main shell at ${expected}`, async () => {
      const { page, finish } = await open("?view=main");
      await page.evaluate((o) => (document.documentElement.dataset.opacity = o), opacity);
      const shell = page.locator(".main-shell");
      const [background, blur] = await shell.evaluate((el) => [
        getComputedStyle(el).backgroundColor,
        getComputedStyle(el).backdropFilter,
      ]);
      assert.equal(alpha(background), expected);
      assert.equal(blur, { solid: "blur(0px)", soft: "blur(16px)", glass: "blur(26px)" }[opacity]);
      assert.equal(
        alpha(await page.locator(".content-column").evaluate((el) => getComputedStyle(el).backgroundColor)),
        1,
      );
      await finish();
    });
  }

  it("shows icon-only top-bar tabs in a window 500 px wide", async () => {
    const { page, finish } = await open("?view=main", { width: 500 });
    const display = await page.evaluate(() => {
      const tab = document.createElement("button");
      tab.className = "top-tab";
      const label = document.createElement("span");
      label.className = "tab-label";
      label.textContent = "Tasks";
      tab.append(label);
      document.body.append(tab);
      return [getComputedStyle(label).display, getComputedStyle(tab).minWidth];
    });
    assert.deepEqual(display, ["none", "30px"]);
    await finish();
  });

  it("keeps the fixed colours of Rest Space and the island whatever the accent", async () => {
    const { page, finish } = await open("?view=rest-space", { colorScheme: "light" });
    await page.evaluate(() => (document.documentElement.dataset.accent = "plum"));
    assert.equal(await page.locator(".rest-screen").evaluate((el) => getComputedStyle(el).color), "rgb(247, 241, 229)");
    await finish();
    const island = await open("?view=island", { colorScheme: "light" });
    const [bg, width, height] = await island.page
      .locator(".island")
      .evaluate((el) => [
        getComputedStyle(el).backgroundColor,
        getComputedStyle(el).width,
        getComputedStyle(el).height,
      ]);
    assert.deepEqual([bg, width, height], ["rgb(0, 0, 0)", "196px", "32px"]);
    await island.finish();
  });

  it("sizes the island by placement and mode", async () => {
    const { page, finish } = await open("?view=island");
    const cases = [
      [{ placement: "notch", mode: "dormant" }, ["196px", "32px", "0px 0px 13px 13px"]],
      [{ placement: "notch", mode: "compact" }, ["312px", "32px", "0px 0px 15px 15px"]],
      [{ placement: "notch", mode: "compact", alert: "true" }, ["348px", "32px", "0px 0px 15px 15px"]],
      [{ placement: "notch", mode: "compact", fusion: "true" }, ["360px", "32px", "0px 0px 15px 15px"]],
      [{ placement: "notch", mode: "peek" }, ["368px", "68px", "0px 0px 20px 20px"]],
      [{ placement: "notch", mode: "expanded", kind: "pomodoro" }, ["396px", "286px", "0px 0px 26px 26px"]],
      [{ placement: "notch", mode: "expanded", kind: "eye" }, ["396px", "292px", "0px 0px 26px 26px"]],
      [{ placement: "notch", mode: "expanded" }, ["396px", "276px", "0px 0px 26px 26px"]],
      [{ placement: "notch", mode: "expanded", utility: "true" }, ["396px", "334px", "0px 0px 26px 26px"]],
      [
        { placement: "notch", mode: "expanded", utility: "true", empty: "true" },
        ["396px", "226px", "0px 0px 26px 26px"],
      ],
      [{ placement: "notch", mode: "expanded", feedback: "true" }, ["320px", "72px", "0px 0px 26px 26px"]],
      [{ placement: "floating", mode: "dormant" }, ["144px", "32px", "999px"]],
      [{ placement: "floating", mode: "compact", alert: "true" }, ["256px", "32px", "999px"]],
      [{ placement: "floating", mode: "peek" }, ["288px", "64px", "20px"]],
      [{ placement: "floating", mode: "expanded", kind: "task" }, ["396px", "260px", "26px"]],
    ];
    const measured = await page.evaluate((list) => {
      const stage = document.querySelector(".island-stage");
      return list.map(([attributes]) => {
        const island = document.createElement("div");
        island.className = "island";
        for (const [name, value] of Object.entries(attributes)) island.dataset[name] = value;
        island.style.transition = "none";
        stage.append(island);
        const style = getComputedStyle(island);
        const result = [style.width, style.height, style.borderRadius];
        island.remove();
        return result;
      });
    }, cases);
    assert.deepEqual(
      measured,
      cases.map(([, expected]) => expected),
    );
    await finish();
  });

  it("follows only the system appearance in the clipboard window", async () => {
    const { page, finish } = await open("?view=clipboard", { colorScheme: "dark" });
    assert.equal(await page.evaluate(() => document.documentElement.className), "");
    assert.equal(
      await page.locator(".clipboard-shell").evaluate((el) => getComputedStyle(el).backgroundColor),
      "rgb(25, 24, 22)",
    );
    await finish();
  });
});

describe("island", () => {
  const geometry = islandGeometry;
  const pomodoro = {
    phaseId: "p1",
    phase: "work",
    status: "running",
    targetSec: 1500,
    elapsedSec: 420,
    remainingSec: 1080,
    roundIndex: 2,
    completedToday: 1,
    attachedTaskId: "t1",
    attachedTaskTitle: "A rather long task title that has to stay inside the card",
    config: {},
  };
  const replies = {
    island_get_geometry: geometry,
    island_set_bounds: null,
    rest_space_state: null,
    get_bootstrap: {
      today: "2026-03-10",
      tasks: [{ id: "t1", title: "A rather long task title", status: "pending", tags: [], dueDateLocal: "2026-03-10" }],
      activeFocus: null,
      pomodoro,
      pendingCompletionNotice: null,
      pendingDueReminder: ["t1", "A rather long task title", "2"],
      waterCountToday: 3,
      wellnessNotices: [{ id: "w1", kind: "water", title: "", body: "" }],
      islandEnabled: true,
      islandAppearance: "obsidian",
      islandHoverPreview: true,
      islandCompletionPrompt: true,
    },
    get_clipboard_settings: { enabled: true, paused: true },
    list_clipboard_items: [1, 2, 3, 4, 5, 6, 7, 8].map((n) => ({
      id: `c${n}`,
      kind: n % 2 ? "text" : "link",
      content: `item ${n}`,
      preview: `Copied text number ${n} with some length to it`,
      sourceAppId: null,
      sourceAppName: "Editor",
      pinned: n === 1,
      byteSize: 10,
      createdAt: 1766150000,
      hasImage: false,
    })),
    copy_clipboard_item: null,
  };

  it("draws every mode inside the window size it asks for, under the policy", async () => {
    const { page, finish } = await open("?view=island", { width: 460, height: 360, replies });
    const measure = () =>
      page.evaluate(() => {
        const asked = window.__tesmoTest.calls.filter((c) => c.cmd === "island_set_bounds").at(-1).args;
        const shell = document.querySelector(".island-shell");
        const box = shell.getBoundingClientRect();
        // No box may hold more than it shows, except the scrolling list (and what it scrolls), the texts that
        // end in an ellipsis by design and the dock icons, whose status pips sit on their corner.
        const scrolled = (el) => {
          for (let up = el; up && up !== shell; up = up.parentElement)
            if (getComputedStyle(up).overflowY === "auto") return true;
          return false;
        };
        const overflowing = [shell, ...shell.querySelectorAll("*")]
          .filter((el) => el === shell || (!scrolled(el) && getComputedStyle(el).overflow === "visible"))
          .filter((el) => !el.classList.contains("island-dock-icon"))
          .filter(
            (el) =>
              el.clientHeight > 0 && (el.scrollHeight > el.clientHeight + 1 || el.scrollWidth > el.clientWidth + 1),
          )
          .map((el) => el.className.baseVal ?? el.className);
        return { mode: shell.dataset.mode, asked, width: box.width, height: box.height, overflowing };
      });
    const seen = [];
    const check = async (what) => {
      // The mode's size transitions end (the endless decorative loops never do), then two frames are drawn.
      await page.evaluate(async () => {
        const ending = document.getAnimations().filter((a) => a.effect?.getComputedTiming().iterations !== Infinity);
        await Promise.all(ending.map((a) => a.finished.catch(() => undefined)));
        await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
      });
      const m = await measure();
      seen.push(what);
      assert.ok(m.width <= m.asked.width && m.height <= m.asked.height, `${what}: ${JSON.stringify(m)}`);
      assert.deepEqual(m.overflowing, [], `${what}: content stays inside its boxes`);
      return m;
    };
    await page.waitForSelector(".island-shell[data-mode='compact']");
    await check("compact");
    await page.evaluate(() => window.__tesmoTest.emit("tesmo://island-pointer", { inside: true }));
    await page.waitForSelector(".island-shell[data-mode='peek']");
    await check("peek");
    await page.click(".island-peek");
    for (const key of ["1", "2", "3", "4", "5", "6"]) {
      await page.keyboard.press(key);
      assert.equal((await check(`expanded card ${key}`)).mode, "expanded");
    }
    await page.evaluate(() => window.__tesmoTest.emit("tesmo://toggle-island-clipboard", null));
    await page.waitForSelector(".island-utility-list");
    assert.deepEqual((await check("clipboard panel")).asked, { width: 396, height: 334, expanded: true });
    await page.keyboard.press("Enter");
    await page.waitForSelector(".island-clipboard-feedback");
    assert.deepEqual((await check("copied")).asked, { width: 320, height: 72, expanded: true });
    assert.equal(seen.length, 10);
    await finish();
  });
});

describe("long task lists", () => {
  const tasks = Array.from({ length: 5000 }, (_, i) => ({
    id: `t${i}`,
    title: `Task ${i}`,
    notes: null,
    tags: [],
    status: "pending",
    dueDateLocal: null,
    dueTimeLocal: null,
    actualSec: 0,
    estimatedSec: 0,
    completedAt: null,
    completedDateLocal: null,
  }));
  const replies = {
    get_bootstrap: {
      today: "2026-03-10",
      tasks,
      activeFocus: null,
      pendingCompletionNotice: null,
      pendingDueReminder: null,
    },
  };
  const focusedTask = (page) =>
    page.evaluate(() => document.activeElement?.closest(".task-row")?.dataset.taskId ?? null);
  const rowCount = (page) => page.evaluate(() => document.querySelectorAll(".task-row").length);

  it("draws a window of rows whatever the count; Tab walks on past it, Return opens, Escape gives focus back", async () => {
    const { page, finish } = await open("?view=main", { replies });
    await page.getByRole("button", { name: "List" }).click();
    await page.waitForSelector(".task-row");
    assert.ok((await rowCount(page)) < 60, `rows drawn: ${await rowCount(page)}`);
    const frameHeight = await page.evaluate(() => document.querySelector("[data-scroll-frame]").scrollHeight);
    assert.ok(frameHeight > 5000 * 30, `the frame scrolls the whole list (${frameHeight} px)`);

    await page.locator('.task-row[data-task-id="t0"] .task-check').focus();
    // Three stops a row. The rows a focus scrolls into view are drawn at the next frame, when the scroll is
    // reported; a key press sent without waiting can outrun that frame (a person's key repeat never does) and
    // leave the list past its last drawn row. So each row is Tabbed into once it is drawn.
    for (let row = 1; row <= 40; row++) {
      await page.locator(`.task-row[data-task-id="t${row}"]`).waitFor({ state: "attached" });
      for (let i = 0; i < 3; i++) await page.keyboard.press("Tab");
    }
    assert.equal(await focusedTask(page), "t40");
    for (let i = 0; i < 3 * 2; i++) await page.keyboard.press("Shift+Tab");
    assert.equal(await focusedTask(page), "t38");
    assert.ok((await rowCount(page)) < 60);

    await page.keyboard.press("Tab");
    assert.equal(await page.evaluate(() => document.activeElement?.title), "Edit task");
    await page.keyboard.press("Enter");
    const dialog = page.getByRole("dialog", { name: "Edit Task" });
    await dialog.waitFor();
    assert.equal(await dialog.getByLabel("Title").inputValue(), "Task 38");
    await page.keyboard.press("Escape");
    await dialog.waitFor({ state: "detached" });
    assert.equal(await focusedTask(page), "t38");
    await finish();
  });

  it("keeps the focused row when it is scrolled far away, and draws what comes into view", async () => {
    const { page, finish } = await open("?view=main", { replies });
    await page.getByRole("button", { name: "List" }).click();
    await page.locator('.task-row[data-task-id="t2"] .task-title-button').focus();
    await page.evaluate(() => {
      const frame = document.querySelector("[data-scroll-frame]");
      frame.scrollTop = frame.scrollHeight;
    });
    await page.getByText("Task 4999", { exact: true }).waitFor();
    assert.equal(await focusedTask(page), "t2");
    assert.ok((await rowCount(page)) < 60);
    await finish();
  });

  it("quadrants scroll each group on its own", async () => {
    const { page, finish } = await open("?view=main", { replies });
    const today = page.getByRole("region", { name: "Today's Focus" });
    await today.locator(".task-row").first().waitFor();
    assert.equal(await today.locator(".quadrant-header .meta").textContent(), "5000");
    assert.ok((await today.locator(".task-row").count()) < 40);
    await today.locator(".windowed-list").evaluate((list) => (list.scrollTop = list.scrollHeight));
    await today.getByText("Task 4999", { exact: true }).waitFor();
    await finish();
  });

  it("quick search: arrows move, Return opens the chosen task, Escape closes", async () => {
    const { page, finish } = await open("?view=main", { replies });
    await page.waitForSelector(".task-row");
    await page.evaluate(() => window.__tesmoTest.emit("tesmo://open-quick-search"));
    const search = page.getByRole("dialog", { name: "Quick Search" });
    await search.waitFor();
    await page.keyboard.type("task 12");
    await page.keyboard.press("ArrowDown");
    await page.keyboard.press("ArrowDown");
    await page.keyboard.press("ArrowUp");
    await page.keyboard.press("ArrowDown");
    assert.equal(await search.locator(".quick-search-result.active strong").textContent(), "Task 121");
    await page.keyboard.press("Enter");
    const editor = page.getByRole("dialog", { name: "Edit Task" });
    await editor.waitFor();
    assert.equal(await editor.getByLabel("Title").inputValue(), "Task 121");
    await page.keyboard.press("Escape");
    await editor.waitFor({ state: "detached" });
    await page.evaluate(() => window.__tesmoTest.emit("tesmo://open-quick-search"));
    await search.waitFor();
    await page.keyboard.press("Escape");
    await search.waitFor({ state: "detached" });
    await finish();
  });
});

describe("screen activity page", () => {
  const icon = [
    137, 80, 78, 71, 13, 10, 26, 10, 0, 0, 0, 13, 73, 72, 68, 82, 0, 0, 0, 1, 0, 0, 0, 1, 8, 2, 0, 0, 0, 144, 119, 83,
    222, 0, 0, 0, 12, 73, 68, 65, 84, 120, 156, 99, 48, 104, 184, 0, 0, 2, 100, 1, 129, 217, 241, 158, 126, 0, 0, 0, 0,
    73, 69, 78, 68, 174, 66, 96, 130,
  ];
  const names = ["Editor", "Browser", "Chat", "Terminal", "Player"];
  const categories = ["focus", "neutral", "distraction", "focus", "distraction"];
  const activities = ["development", "browsing", "communication", "development", "entertainment"];
  const timeline = Array.from({ length: 120 }, (_, i) => {
    const app = i % 5;
    const start = 1_773_100_800 + 8 * 3600 + i * 240;
    const minutes = 8 * 60 + i * 4;
    const clock = (m) => `${String(Math.floor(m / 60)).padStart(2, "0")}:${String(m % 60).padStart(2, "0")}`;
    return {
      id: `00000000-0000-4000-8000-${String(i).padStart(12, "0")}`,
      startAt: start,
      endAt: start + 200,
      startTimeLocal: clock(minutes),
      endTimeLocal: clock(minutes + 3),
      startPct: (minutes / 1440) * 100,
      widthPct: (200 / 86400) * 100,
      durationSec: 200,
      appId: `org.example.${names[app].toLowerCase()}`,
      appName: names[app],
      category: categories[app],
      activityCategory: activities[app],
      isAfk: i % 17 === 0,
      backfillEligible: categories[app] === "focus",
    };
  });
  const screen = {
    enabled: true,
    pausedUntil: null,
    platformSupported: true,
    stage: "active",
    message: "Estimated from frontmost app samples; gaps in sampling are unknown.",
    scope: "today",
    dateLabel: "2026-03-10",
    currentAppId: "org.example.editor",
    currentAppName: "Editor",
    isAfk: false,
    todayActiveSec: 22400,
    todayFocusSec: 9600,
    todayNeutralSec: 4800,
    todayDistractSec: 8000,
    todayAfkSec: 1600,
    unrecordedSec: 3000,
    comparison: { activeSec: 20000, afkSec: 900, focusSec: 8000, activeChangePct: 12 },
    apps: names.map((name, i) => ({
      appId: `org.example.${name.toLowerCase()}`,
      appName: name,
      category: categories[i],
      totalSec: 4800 - i * 300,
      sharePct: 21.4 - i,
      sessionCount: 24,
      lastSeenAt: 1_773_140_000,
      activityCategory: activities[i],
    })),
    categories: [
      { category: "development", totalSec: 9600, sharePct: 42.9 },
      { category: "communication", totalSec: 4800, sharePct: 21.4 },
      { category: "browsing", totalSec: 4800, sharePct: 21.4 },
      { category: "entertainment", totalSec: 3200, sharePct: 14.3 },
    ],
    timeline,
  };
  const replies = {
    get_bootstrap: {
      today: "2026-03-10",
      tasks: [],
      activeFocus: null,
      pendingCompletionNotice: null,
      pendingDueReminder: null,
      screen,
    },
    get_screen_apps: names.map((name, i) => ({
      appId: `org.example.${name.toLowerCase()}`,
      appName: name,
      category: categories[i],
      totalSec: 100,
      lastSeenAt: 1,
      excluded: i === 4,
      activityCategory: activities[i],
    })),
    get_screen_app_icon: icon,
  };

  for (const colorScheme of ["light", "dark"]) {
    it(`draws a day of data in the ${colorScheme} appearance, icons from their bytes, segments as a window`, async () => {
      const { page, finish } = await open("?view=main&section=screen", { colorScheme, height: 900, replies });
      await page.waitForSelector(".screen-page .screen-timeline-bar rect");
      assert.equal(await page.locator(".screen-timeline-bar rect").count(), 120);
      assert.equal(await page.locator(".screen-apps li").count(), 5);
      await page.waitForSelector(".screen-apps img.screen-app-icon");
      const drawn = await page.locator(".screen-segment-row").count();
      assert.ok(drawn > 0 && drawn < 60, `a window of the 60 newest segments, not all (${drawn})`);
      if (process.env.TESMO_SCREENSHOTS)
        await page.screenshot({ path: `${process.env.TESMO_SCREENSHOTS}/screen-${colorScheme}.png`, fullPage: true });
      await finish();
    });
  }
});
