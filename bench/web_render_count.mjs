// How many components draw for a tick and for a reload, and how many elements the page holds, at several task
// counts: the built web application (web/dist) in Debian's Chromium with the fake bridge of the browser tests.
// The count comes from React's commit hook (the one its developer tools use), installed before the bundle loads;
// a component counts when React ran it in that commit. Run: node bench/web_render_count.mjs [dist folder]
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";

const web = new URL("../web/", import.meta.url).pathname;
const { chromium } = createRequire(web)("playwright-core");
const { startServer } = await import(`${web}tests/browser/server.mjs`);
const { findChromium } = await import(`${web}tests/browser/support.mjs`);
const dist = process.argv[2] ?? `${web}dist/`;
const bridgeScript = readFileSync(`${web}tests/browser/fake-bridge.js`, "utf8");
const sizes = (process.env.TESMO_BENCH_SIZES ?? "0,1000,5000,20000").split(",").map(Number);

// Installed before the bundle: counts the components React ran in each commit.
const commitHook = () => {
  const commits = [];
  const isComponent = (f) => f.tag === 0 || f.tag === 1 || f.tag === 11 || f.tag === 14 || f.tag === 15;
  const count = (root) => {
    let drawn = 0;
    const visit = (first, mounting) => {
      for (let f = first; f; f = f.sibling) {
        const fresh = mounting || f.alternate === null;
        if (isComponent(f) && (fresh || (f.flags & 1) !== 0)) drawn += 1;
        // Children that React did not recreate in this commit were not visited by it.
        if (f.child && (fresh || f.child !== f.alternate.child)) visit(f.child, fresh);
      }
    };
    visit(root.current.child, false);
    return drawn;
  };
  window.__commits = commits;
  window.__REACT_DEVTOOLS_GLOBAL_HOOK__ = {
    supportsFiber: true,
    renderers: new Map(),
    inject(renderer) {
      this.renderers.set(this.renderers.size + 1, renderer);
      return this.renderers.size;
    },
    onCommitFiberRoot(_, root) {
      commits.push(count(root));
    },
    onCommitFiberUnmount() {},
    onPostCommitFiberRoot() {},
    onScheduleFiberRoot() {},
    checkDCE() {},
  };
};

const task = (i) => ({
  id: `t${i}`,
  title: `Task ${i}`,
  notes: null,
  tags: i % 3 === 0 ? ["writing"] : [],
  status: i % 5 === 0 ? "pending" : "completed",
  dueDateLocal: i % 7 === 0 ? "2026-03-01" : null,
  dueTimeLocal: null,
  actualSec: 0,
  estimatedSec: 0,
  completedAt: i % 5 === 0 ? null : 1000 + i,
  completedDateLocal: i % 5 === 0 ? null : "2026-01-01",
  updatedAt: 1000 + i,
});

const server = await startServer(dist);
const browser = await chromium.launch({ executablePath: findChromium(), headless: true });
const rows = [];
try {
  for (const size of sizes) {
    const focus = {
      logicalSessionId: "f1",
      taskId: "t5",
      taskTitle: "Task 5",
      status: "running",
      elapsedSec: 3,
      needsRecoveryAck: false,
    };
    const tasks = Array.from({ length: size }, (_, i) => task(i));
    const replies = {
      get_bootstrap: {
        today: "2026-03-10",
        tasks,
        activeFocus: focus,
        pendingCompletionNotice: null,
        pendingDueReminder: null,
      },
    };
    const context = await browser.newContext({ viewport: { width: 1060, height: 700 } });
    const page = await context.newPage();
    page.on("pageerror", (error) => console.error(`page error: ${error.message}`));
    await page.addInitScript(commitHook);
    await page.addInitScript((own) => (window.__tesmoReplies = own), replies);
    await page.addInitScript(bridgeScript);
    await page.goto(`${server.origin}/index.html?view=main`);
    await page.waitForSelector(".tasks-page");
    await page.waitForTimeout(300);
    const figures = { size };
    figures.domQuadrants = await page.evaluate(() => document.getElementsByTagName("*").length);
    await page.getByRole("button", { name: "List" }).click();
    await page.waitForTimeout(200);
    figures.domList = await page.evaluate(() => document.getElementsByTagName("*").length);

    const drawnBy = async (act) => {
      await page.evaluate(() => (window.__commits.length = 0));
      await page.evaluate(act);
      await page.waitForTimeout(150);
      return page.evaluate(() => window.__commits.reduce((a, b) => a + b, 0));
    };
    figures.tick = await drawnBy(() =>
      window.__tesmoTest.emit("tesmo://timer-tick", {
        ...window.__tesmoReplies.get_bootstrap.activeFocus,
        elapsedSec: 65,
      }),
    );
    figures.reloadSame = await drawnBy(() => window.__tesmoTest.emit("tesmo://state-changed"));
    figures.reloadOneChanged = await drawnBy(() => {
      const snapshot = window.__tesmoReplies.get_bootstrap;
      snapshot.tasks = snapshot.tasks.map((t, i) => (i === 0 ? { ...t, title: "Renamed" } : t));
      window.__tesmoTest.emit("tesmo://state-changed");
    });
    rows.push(figures);
    console.log(JSON.stringify(figures));
    await context.close();
  }
} finally {
  await browser.close();
  await server.close();
}
console.log(
  "\n| components drawn / elements | " + rows.map((f) => (f.size ? `${f.size} tasks` : "empty")).join(" | ") + " |",
);
console.log(`|---|${rows.map(() => "---").join("|")}|`);
for (const [name, key] of [
  ["a timer tick", "tick"],
  ["a reload, nothing changed", "reloadSame"],
  ["a reload, one task renamed", "reloadOneChanged"],
  ["DOM elements, quadrants", "domQuadrants"],
  ["DOM elements, list", "domList"],
]) {
  console.log(`| ${name} | ${rows.map((f) => f[key]).join(" | ")} |`);
}
