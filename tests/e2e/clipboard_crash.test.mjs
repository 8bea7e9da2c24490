// A crash during a large clipboard capture loses nothing that was reported: the program is killed 20 times while
// it writes a 10 MiB image copied by another client (at a different point of the journal's growth each time), and
// after every kill the database is whole (integrity_check "ok") and holds every capture the history had listed.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { randomBytes } from "node:crypto";
import { existsSync, mkdtempSync, rmSync, statSync, watch, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { rgbPng } from "./png.mjs";
import { MAIN_PAGE, invoke, programPid, session, waitFor } from "./support.mjs";

const ROUNDS = 20;
const database = join(process.env.TESMO_DATA_DIR, "tesmo.sqlite3");
const scratch = mkdtempSync(join(tmpdir(), "tesmo-crash-"));
const owners = [];

function xclipCopy(bytes, target) {
  const file = join(scratch, `copy-${owners.length}`);
  writeFileSync(file, bytes);
  owners.push(spawn("xclip", ["-selection", "clipboard", "-i", file, "-t", target], { stdio: "ignore" }));
}

// A PNG of random pixels stored without compression: just under the 10 MiB the history takes.
function largePng() {
  const width = 1024;
  const height = 3380;
  const rows = randomBytes((1 + width * 3) * height);
  for (let y = 0; y < height; ++y) rows[y * (1 + width * 3)] = 0;  // no filter
  const png = rgbPng(width, height, rows, 0);
  assert.ok(png.length <= 10485760 && png.length > 10_000_000, `image of ${png.length} bytes`);
  return png;
}

const sql = (query) => execFileSync("sqlite3", [database, query], { encoding: "utf8", timeout: 30000 }).trim();
const walSize = () => (existsSync(`${database}-wal`) ? statSync(`${database}-wal`).size : 0);

// Resolves once the journal has grown past `bytes` beyond its size now (or at once for 0): the moment to kill.
function journalGrown(bytes) {
  const start = walSize();
  if (bytes === 0) return Promise.resolve();
  return new Promise((resolve) => {
    const watcher = watch(process.env.TESMO_DATA_DIR, () => {
      if (walSize() >= start + bytes || walSize() < start) {
        watcher.close();
        resolve();
      }
    });
  });
}

// The history and its switch go back to how the other tests of the run expect them: empty and off.
after(async () => {
  const driver = await session();
  try {
    await driver.get(MAIN_PAGE);
    await invoke(driver, "clear_clipboard_history", { keepPinned: false });
    await invoke(driver, "set_clipboard_enabled", { enabled: false });
  } finally {
    await driver.quit().catch(() => {});
    for (const owner of owners) owner.kill();
    rmSync(scratch, { recursive: true, force: true });
  }
});

test("killed during 10 MiB image captures, the database stays whole with every reported capture", async () => {
  const reported = new Set();
  let cut = 0;  // kills that came before the image's capture was committed
  let images = 0;
  for (let round = 0; round < ROUNDS; ++round) {
    const driver = await session();
    try {
      await driver.get(MAIN_PAGE);
      const enabled = await invoke(driver, "set_clipboard_enabled", { enabled: true });
      assert.equal(enabled.ok?.enabled, true, JSON.stringify(enabled));
      // The watcher is capturing once a marker copied now is listed; that capture is reported from here on.
      const marker = `crash round ${round}`;
      const list = async () => {
        const reply = await invoke(driver, "list_clipboard_items", { query: null, kind: null, pinnedOnly: false });
        assert.ok(reply.ok, JSON.stringify(reply));
        return reply.ok;
      };
      await waitFor(async () => {
        if ((await list()).some((item) => item.content === marker)) return true;
        xclipCopy(marker, "UTF8_STRING");  // again: the first copies may fall before the watcher's baseline
        return false;
      }, `the marker of round ${round}`, { ms: 60000, every: 700 });
      for (const item of await list()) reported.add(item.id);

      // Killed when the journal has grown by a different share of the image each round (0: right at the copy).
      const grown = journalGrown(Math.floor(((round % 10) / 10) * 10_000_000));
      xclipCopy(largePng(), "image/png");
      await grown;
      process.kill(programPid(), "SIGKILL");
    } finally {
      await driver.quit().catch(() => {});
    }
    await waitFor(() => {
      try {
        programPid();
        return false;
      } catch {
        return true;
      }
    }, "the killed program to be gone");

    assert.equal(sql("PRAGMA integrity_check"), "ok", `round ${round}`);
    const stored = new Set(sql("SELECT id FROM clipboard_items").split("\n").filter(Boolean));
    for (const id of reported) assert.ok(stored.has(id), `round ${round}: reported capture ${id} is stored`);
    const now = Number(sql("SELECT count(*) FROM clipboard_items WHERE kind = 'image'"));
    if (now === images) cut += 1;
    images = now;
  }
  console.log(`${cut} of ${ROUNDS} kills came before the image's capture was committed`);
});
