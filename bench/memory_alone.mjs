// A program tree's memory as it would be with nothing but its own session running on the machine.
//
// The kernel's PSS divides each page by every process that maps it, and "private" counts the pages that no
// other process maps. The library and engine pages of a WebKit program (libwebkit2gtk, JavaScriptCore, LLVM of
// the software renderer, GTK) are shared with any other program that maps them at the moment — on a shared
// machine, another benchmark's or test's copy of the program, a test binary, another session's X server. So the
// same idle program reads about 7 MiB less native private and 55 MiB less tree PSS while others run than while
// it runs alone: the figures depended on what else ran, not on the program. Here every present page of the tree
// is found through /proc/<pid>/pagemap, its mappings counted through /proc/kpagecount, and the mappings held by
// processes outside the program's session (see otherCopies) are left out of that count. Sharing within the
// session (its X server, its bus and window manager) still counts, as it does on a desktop.
//
// Needs the rights to read physical page numbers (root); where they are missing, `treeMemoryAlone` returns null.
import { closeSync, openSync, readFileSync, readSync, readdirSync } from "node:fs";

const PAGE = 4096;
const CHUNK_ENTRIES = 1 << 16;
const chunk = new ArrayBuffer(CHUNK_ENTRIES * 8);
const chunkBytes = new Uint8Array(chunk);
const chunkWords = new Uint32Array(chunk);

// The ranges of a process that hold resident pages (from its smaps).
function residentRanges(pid) {
  const out = [];
  let current = null;
  for (const line of readFileSync(`/proc/${pid}/smaps`, "utf8").split("\n")) {
    const range = /^([0-9a-f]+)-([0-9a-f]+) /.exec(line);
    if (range) {
      current = { lo: parseInt(range[1], 16), hi: parseInt(range[2], 16) };
      continue;
    }
    if (current && line.startsWith("Rss:")) {
      if (Number(line.slice(4).trim().split(/\s+/)[0]) > 0) out.push(current);
      current = null;
    }
  }
  return out;
}

// Physical page number → how many times the process maps it.
function physicalPages(pid) {
  const pages = new Map();
  const fd = openSync(`/proc/${pid}/pagemap`, "r");
  try {
    for (const { lo, hi } of residentRanges(pid)) {
      for (let page = lo / PAGE; page < hi / PAGE; page += CHUNK_ENTRIES) {
        const entries = Math.min(CHUNK_ENTRIES, hi / PAGE - page);
        const got = readSync(fd, chunkBytes, 0, entries * 8, page * 8) / 8;
        for (let i = 0; i < got; i++) {
          const high = chunkWords[2 * i + 1];
          if ((high & 0x80000000) === 0) continue; // not present
          const pfn = (high & 0x7fffff) * 2 ** 32 + chunkWords[2 * i];
          if (pfn !== 0) pages.set(pfn, (pages.get(pfn) ?? 0) + 1);
        }
      }
    }
  } finally {
    closeSync(fd);
  }
  return pages;
}

const commandLine = (pid) => {
  try {
    return readFileSync(`/proc/${pid}/cmdline`, "utf8").split("\0");
  } catch {
    return [];
  }
};

const displayOf = (pid) => {
  try {
    return /(?:^|\0)DISPLAY=([^\0]*)/.exec(readFileSync(`/proc/${pid}/environ`, "utf8"))?.[1] ?? null;
  } catch {
    return null;
  }
};

// Every process outside the program's session: the session is the processes that run on the program's display
// (its window manager, its bus, the engine's processes, the driver) and the X server of that display (an X…
// program started with the display, ":99", as an argument). What anything else maps — another copy of the
// program or of the engine, a test binary that loads JavaScriptCore or GTK, another session's X server with the
// same software renderer — is left out, so the figure no longer depends on what else the machine runs.
export function otherCopies(pids) {
  const ours = new Set(pids);
  const display = displayOf(pids[0]);
  const out = new Set();
  for (const entry of readdirSync("/proc")) {
    const pid = Number(entry);
    if (!/^\d+$/.test(entry) || ours.has(pid)) continue;
    if (display !== null && displayOf(pid) === display) continue;
    const [program, ...args] = commandLine(pid);
    if (display !== null && /(^|\/)X[^/]*$/.test(program ?? "") && args.includes(display)) continue;
    out.add(pid);
  }
  return out;
}

// { nativePrivateMiB, treePssMiB } of `pids` (the program first), or null without the rights.
export function treeMemoryAlone(pids) {
  let own;
  try {
    own = pids.map((pid) => physicalPages(pid));
  } catch {
    return null;
  }
  if (own.every((pages) => pages.size === 0)) return null; // page numbers hidden from this user
  const foreign = new Map();
  for (const pid of otherCopies(pids)) {
    try {
      for (const [pfn, n] of physicalPages(pid)) foreign.set(pfn, (foreign.get(pfn) ?? 0) + n);
    } catch {
      // gone
    }
  }
  const mapcount = new Map();
  const fd = openSync("/proc/kpagecount", "r");
  try {
    for (const pages of own) {
      for (const pfn of pages.keys()) {
        if (mapcount.has(pfn)) continue;
        readSync(fd, chunkBytes, 0, 8, pfn * 8);
        mapcount.set(pfn, chunkWords[0] + chunkWords[1] * 2 ** 32);
      }
    }
  } finally {
    closeSync(fd);
  }
  let pss = 0;
  let nativePrivate = 0;
  own.forEach((pages, index) => {
    for (const [pfn, n] of pages) {
      const count = mapcount.get(pfn);
      if (count === 0) continue; // the shared zero page, which the kernel does not count as resident either
      const sharers = Math.max(count - (foreign.get(pfn) ?? 0), n);
      pss += n / sharers;
      if (index === 0 && sharers === n) nativePrivate += 1;
    }
  });
  const mib = (count) => (count * PAGE) / (1024 * 1024);
  return { nativePrivateMiB: mib(nativePrivate), treePssMiB: mib(pss) };
}
