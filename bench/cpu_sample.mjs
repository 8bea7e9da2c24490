// What a running program costs while it is left alone: its CPU and how often its threads are woken, read from
// /proc over a stretch of time. Shared by the benchmarks that leave the real program in a state and measure it
// (idle_cpu.mjs, timer_cost.mjs).
//  - CPU: the user and system ticks of every process of the tree (a process's own figure includes its threads
//    that ended), as % of one core over the stretch.
//  - Wake-ups: each thread's voluntary and involuntary context switches a second. A thread that sleeps and is
//    woken switches once a wake-up; one preempted by another runnable thread switches involuntarily. Their sum
//    is how often the thread went off a core, which is what a program that should sleep must keep low.
// Processes are named by role: "ui" for the program itself, "web" for a WebKitWebProcess, "network" for the
// WebKitNetworkProcess, else by their command name.
import { readFileSync, readdirSync } from "node:fs";
import { tree } from "./program_tree.mjs";

const CLOCK_TICK = 100; // USER_HZ on Linux

const numeric = (dir) => readdirSync(dir).filter((d) => /^\d+$/.test(d));
const statOf = (path) => {
  const stat = readFileSync(path, "utf8");
  return { comm: stat.slice(stat.indexOf("(") + 1, stat.lastIndexOf(")")), f: stat.slice(stat.lastIndexOf(")") + 2).split(" ") };
};
const switchesOf = (path) => {
  const status = readFileSync(path, "utf8");
  const field = (name) => Number(new RegExp(`\\n${name}:\\s*(\\d+)`).exec(status)?.[1] ?? 0);
  return { voluntary: field("voluntary_ctxt_switches"), involuntary: field("nonvoluntary_ctxt_switches") };
};

const roleOf = (comm, pid, root) => {
  if (pid === root) return "ui";
  if (comm.startsWith("WebKitWebProces")) return "web";
  if (comm.startsWith("WebKitNetworkPr")) return "network";
  return comm;
};

/**
 * One reading of the tree below (and including) `root`: per process its ticks, and per thread its ticks and
 * context switches. Processes and threads that end while they are read are left out.
 */
export function readTree(root) {
  const processes = new Map();
  for (const pid of tree(root)) {
    try {
      const { comm, f } = statOf(`/proc/${pid}/stat`);
      const threads = new Map();
      for (const tid of numeric(`/proc/${pid}/task`)) {
        try {
          const t = statOf(`/proc/${pid}/task/${tid}/stat`);
          const s = switchesOf(`/proc/${pid}/task/${tid}/status`);
          threads.set(Number(tid), { comm: t.comm, ticks: Number(t.f[11]) + Number(t.f[12]), ...s });
        } catch {
          // the thread ended
        }
      }
      processes.set(pid, { comm, role: roleOf(comm, pid, root), ticks: Number(f[11]) + Number(f[12]), threads });
    } catch {
      // the process ended
    }
  }
  return { at: performance.now(), processes };
}

/**
 * The cost between two readings of the same tree: `cpu` (% of one core, whole tree), `wakeups` (a second, whole
 * tree), per process (`processes`: role, pid, cpu, wakeups, the main thread's wake-ups) and per thread name over
 * the tree (`threads`: cpu and wake-ups, the busiest first; "ui/main", "web/main" for the main threads). A process or thread present only in the second
 * reading counts from zero: it began during the stretch.
 */
export function costBetween(before, after) {
  const seconds = (after.at - before.at) / 1000;
  const share = (ticks) => (100 * ticks) / CLOCK_TICK / seconds;
  const rate = (n) => n / seconds;
  const processes = [];
  const threads = new Map();
  let cpu = 0;
  let wakeups = 0;
  for (const [pid, p] of after.processes) {
    const was = before.processes.get(pid);
    const ticks = p.ticks - (was?.ticks ?? 0);
    let switches = 0;
    let main = 0;
    for (const [tid, t] of p.threads) {
      const old = was?.threads.get(tid);
      const n = t.voluntary + t.involuntary - (old ? old.voluntary + old.involuntary : 0);
      switches += n;
      if (tid === pid) main = n;
      // A thread that never named itself carries its process's name: the main thread is told apart from them
      // (WebKit's allocator scavenger is such a thread), so that neither hides the other's cost.
      const key = tid === pid ? `${p.role}/main` : t.comm === p.comm ? `${p.role}/${t.comm} (unnamed)` : `${p.role}/${t.comm}`;
      const entry = threads.get(key) ?? { name: key, ticks: 0, switches: 0 };
      entry.ticks += t.ticks - (old?.ticks ?? 0);
      entry.switches += n;
      threads.set(key, entry);
    }
    cpu += share(ticks);
    wakeups += rate(switches);
    processes.push({ role: p.role, pid, cpu: share(ticks), wakeups: rate(switches), mainWakeups: rate(main) });
  }
  const byThread = [...threads.values()]
    .map((t) => ({ name: t.name, cpu: share(t.ticks), wakeups: rate(t.switches) }))
    .sort((a, b) => b.wakeups - a.wakeups || b.cpu - a.cpu);
  processes.sort((a, b) => b.cpu - a.cpu);
  return { seconds, cpu, wakeups, processes, threads: byThread };
}

/** Leaves the program alone for `seconds` and answers its cost over that stretch (see costBetween). */
export async function measure(root, seconds) {
  const before = readTree(root);
  await new Promise((resolve) => setTimeout(resolve, seconds * 1000));
  return costBetween(before, readTree(root));
}

/** The wake-ups a second of the threads of this name summed over the tree ("web/VBlankMonitor" or "VBlankMonitor"). */
export function threadWakeups(cost, name) {
  return cost.threads.filter((t) => t.name === name || t.name.endsWith(`/${name}`)).reduce((sum, t) => sum + t.wakeups, 0);
}

/**
 * The milliseconds a fixed piece of arithmetic takes on this core now: printed beside a figure, it tells whether
 * the machine was busy enough to stretch what was measured.
 */
export function cpuLoopMs() {
  const start = performance.now();
  let x = 0;
  for (let i = 0; i < 30_000_000; i++) x = (x * 1103515245 + 12345 + i) % 2147483647;
  if (x < 0) throw new Error("unreachable");
  return performance.now() - start;
}

/** The one-, five- and fifteen-minute load averages as text. */
export const loadAverage = () => readFileSync("/proc/loadavg", "utf8").split(" ").slice(0, 3).join(" ");

/** One line per process and the threads woken most, for a state's report. */
export function describe(cost, { threads = 8 } = {}) {
  const lines = cost.processes
    .filter((p) => p.cpu > 0 || p.wakeups >= 0.5)
    .map((p) => `${p.role}[${p.pid}] ${p.cpu.toFixed(2)} % ${p.wakeups.toFixed(1)} wake-ups/s (main thread ${p.mainWakeups.toFixed(1)})`);
  const woken = cost.threads
    .filter((t) => t.wakeups >= 0.5 || t.cpu > 0)
    .slice(0, threads)
    .map((t) => `${t.name} ${t.cpu.toFixed(2)} % ${t.wakeups.toFixed(1)}/s`);
  return [...lines, `threads: ${woken.join(", ")}`];
}
