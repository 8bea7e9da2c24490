// A process tree's CPU and wake-ups over a stretch of time, read from /proc: % of one core of the whole tree,
// the threads that cost the most, and how often each thread was woken a second (its voluntary context
// switches), so a figure also says what wakes the program while it has nothing to do.
import { readFileSync, readdirSync } from "node:fs";

const clockTick = 100; // USER_HZ on Linux
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const numeric = (dir) => readdirSync(dir).filter((d) => /^\d+$/.test(d));
const statOf = (path) => {
  const stat = readFileSync(path, "utf8");
  return { comm: stat.slice(stat.indexOf("(") + 1, stat.lastIndexOf(")")), f: stat.slice(stat.lastIndexOf(")") + 2).split(" ") };
};
const wakeupsOf = (path) => {
  try {
    return Number(/\nvoluntary_ctxt_switches:\s*(\d+)/.exec(readFileSync(path, "utf8"))?.[1] ?? 0);
  } catch {
    return 0; // the thread has ended
  }
};

function read(pids) {
  const ticks = new Map();
  const wakeups = new Map();
  let total = 0;
  for (const pid of pids) {
    try {
      const process = statOf(`/proc/${pid}/stat`);
      total += Number(process.f[11]) + Number(process.f[12]);
      for (const tid of numeric(`/proc/${pid}/task`)) {
        const t = statOf(`/proc/${pid}/task/${tid}/stat`);
        const key = `${process.comm}[${pid}]/${t.comm}`;
        ticks.set(key, (ticks.get(key) ?? 0) + Number(t.f[11]) + Number(t.f[12]));
        wakeups.set(key, (wakeups.get(key) ?? 0) + wakeupsOf(`/proc/${pid}/task/${tid}/status`));
      }
    } catch {
      // gone
    }
  }
  return { total, ticks, wakeups };
}

// { tree: % of one core, threads: the 8 costliest as text, wakeups: per second in all, woken: threads woken at
// least every other second as text }
export async function sampleCpu(pids, seconds) {
  const before = read(pids);
  const t0 = Date.now();
  await sleep(seconds * 1000);
  const elapsed = Date.now() - t0;
  const after = read(pids);
  const share = (ticks) => (100 * (ticks / clockTick) * 1000) / elapsed;
  const perSecond = (k) => ((after.wakeups.get(k) - (before.wakeups.get(k) ?? 0)) * 1000) / elapsed;
  const threads = [...after.ticks]
    .map(([k, v]) => [k, share(v - (before.ticks.get(k) ?? 0))])
    .filter(([, v]) => v > 0)
    .sort((a, b) => b[1] - a[1])
    .slice(0, 8)
    .map(([k, v]) => `${k} ${v.toFixed(2)} (${perSecond(k).toFixed(1)} wake-ups/s)`);
  const rates = [...after.wakeups.keys()].map((k) => [k, perSecond(k)]).sort((a, b) => b[1] - a[1]);
  const wakeups = rates.reduce((sum, [, v]) => sum + v, 0);
  const woken = rates.filter(([, v]) => v >= 0.5).map(([k, v]) => `${k} ${v.toFixed(1)}`);
  return { tree: share(after.total - before.total), threads, wakeups, woken };
}
