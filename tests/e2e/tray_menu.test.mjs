// The tray menu in the real program under Xvfb, read the way a status-notifier host reads it over
// com.canonical.dbusmenu: its eleven entries with their labels and icons, and no key beside any of them, since a
// host only draws such a key and the program grabs none of those; still none after the global shortcuts are
// rebound and after a language switch rebuilds the menu. The same menu opened by a host's ContextMenu call is
// the program's own GTK menu: a screenshot of it (tests/e2e/artifacts/tray-menu.png).
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, rmSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import {
  invoke, MAIN_PAGE, programPid, quietRun, sessionOnceQuit, waitFor, windowGeometry, ownDataFolder,
} from "./support.mjs";
import { rootXwd, xwdPixel, xwdToPng } from "./xwd_png.mjs";

const ARTIFACTS = join(dirname(fileURLToPath(import.meta.url)), "artifacts");
let root;
let program;

// A data folder of this file's own: the shortcuts and the language changed here reach no other test.
before(() => {
  mkdirSync(ARTIFACTS, { recursive: true });
  ({ root, program } = ownDataFolder("tray"));
});
after(() => rmSync(root, { recursive: true, force: true }));


const itemCall = (pid, path, method, ...args) =>
  quietRun("gdbus", "call", "--session", "--dest", `org.kde.StatusNotifierItem-${pid}-1`, "--object-path", path,
    "--method", method, ...args);

// The menu's entries as gdbus prints the layout: "id label [icon] [shortcut …]" a row, "id separator" for a
// separator. Null until the item answers.
function menuRows(pid) {
  const layout = itemCall(pid, "/MenuBar", "com.canonical.dbusmenu.GetLayout", "0", "int32 -1", "@as []");
  if (!layout) return null;
  const rows = [];
  for (const [, id, props] of layout.matchAll(/<\((\d+), \{([^{}]*)\}, (?:@av )?\[\]\)>/g)) {
    let row = id;
    const type = props.match(/'type': <'([^']*)'>/);
    if (type) row += ` ${type[1]}`;
    const label = props.match(/'label': <'([^']*)'>/);
    if (label) row += ` ${label[1]}`;
    if (/'icon-data': <\[byte 0x89, 0x50, 0x4e, 0x47/.test(props)) row += " [icon]";
    const shortcut = props.match(/'shortcut': <([^>]*)>/);
    if (shortcut) row += ` [shortcut ${shortcut[1]}]`;
    rows.push(row);
  }
  return { layout, rows };
}

const ENGLISH = [
  "1 New Task [icon]",
  "2 Open Tesmo [icon]",
  "3 separator",
  "4 App Settings… [icon]",
  "5 Start Full-Screen Rest",
  "6 separator",
  "7 Run Diagnostics [icon]",
  "8 Version & Licenses [icon]",
  "9 About Tesmo [icon]",
  "10 separator",
  "11 Quit Tesmo [icon]",
];

// A row without its label: the id, whether it is a separator, whether it has an icon.
const shape = (row) => row.replace(/^(\d+) (?!separator$).*?( \[icon\])?$/, "$1 entry$2");


// The program's visible windows.
const shownWindows = (pid) => quietRun("xdotool", "search", "--onlyvisible", "--pid", String(pid), "").split("\n").filter(Boolean);

test("the tray menu shows its entries and icons and no key the program does not grab", async () => {
  // An earlier file's program may still be ending: it would answer the bus as well.
  const driver = await sessionOnceQuit("main", program);
  try {
    await driver.get(MAIN_PAGE);
    const pid = programPid();
    const first = await waitFor(() => menuRows(pid), "the tray menu on the bus");
    assert.deepEqual(first.rows, ENGLISH, first.layout);
    assert.doesNotMatch(first.layout, /'shortcut'/, "no entry carries a key");

    // The global shortcuts are the keys the program grabs; rebinding them, or clearing one, puts none in the menu.
    for (const [action, accelerator] of [["clipboard", "ctrl+alt+KeyN"], ["quick_search", "Super+KeyO"], ["quick_capture", " "]]) {
      const set = await invoke(driver, "set_shortcut", { action, accelerator });
      assert.ok(set.ok, JSON.stringify(set));
    }
    const bindings = (await invoke(driver, "get_shortcut_settings")).ok?.bindings ?? [];
    assert.deepEqual(bindings.map((b) => [b.action, b.accelerator, b.registered]),
      [["clipboard", "control+alt+KeyN", true], ["quick_search", "super+KeyO", true], ["quick_capture", "", false]]);
    const rebound = menuRows(pid);
    assert.deepEqual(rebound.rows, ENGLISH, rebound.layout);

    // A language switch rebuilds the menu: new labels, the same ids, icons and order, still no key.
    const zh = await invoke(driver, "set_app_language", { language: "zh" });
    assert.ok(!("err" in zh), JSON.stringify(zh));
    const chinese = await waitFor(() => {
      const now = menuRows(pid);
      return now?.rows[0]?.startsWith("1 新建待办") ? now : null;
    }, "the menu in Chinese");
    assert.deepEqual(chinese.rows.map(shape), ENGLISH.map(shape), chinese.layout);
    assert.doesNotMatch(chinese.layout, /'shortcut'/);
    const en = await invoke(driver, "set_app_language", { language: "en" });
    assert.ok(!("err" in en), JSON.stringify(en));
    await waitFor(() => menuRows(pid)?.rows[0] === "1 New Task [icon]", "the menu in English again");

    // A host's ContextMenu opens the program's own menu at the point it names: a window that was not there.
    const before = new Set(shownWindows(pid));
    itemCall(pid, "/StatusNotifierItem", "org.kde.StatusNotifierItem.ContextMenu", "900", "40");
    // (GTK maps helper windows off the screen as well; the menu is the new one on it.)
    const menu = await waitFor(() => shownWindows(pid).find((id) => {
      if (before.has(id)) return false;
      const g = windowGeometry(id);
      return g.x >= 0 && g.y >= 0 && g.width > 50 && g.height > 50;
    }), "the tray menu to open");
    // The picture is taken once GTK has painted the menu: a light background with dark label text on it.
    const picture = await waitFor(() => {
      const g = windowGeometry(menu);
      const xwd = rootXwd();
      const light = (p) => p.r > 200 && p.g > 200 && p.b > 200;
      if (!(g.width > 20 && g.height > 20) || !light(xwdPixel(xwd, g.x + 3, g.y + 3))) return null;
      for (let y = g.y; y < g.y + g.height; y += 1) {
        for (let x = g.x; x < g.x + g.width; x += 1) {
          const p = xwdPixel(xwd, x, y);
          if (p.r < 90 && p.g < 90 && p.b < 90) return xwd;
        }
      }
      return null;
    }, "the tray menu to be painted");
    writeFileSync(join(ARTIFACTS, "tray-menu.png"), xwdToPng(picture));
    quietRun("xdotool", "key", "Escape");
    await waitFor(() => !shownWindows(pid).includes(menu), "the menu to close");
  } finally {
    await driver.quit();
  }
});
