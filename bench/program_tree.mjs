// The processes of the program a benchmark started, read from /proc. The program is launched by the
// WebDriver that the benchmark's own shell script started, so it is looked for only below that script: another
// Tesmo on the machine (or another benchmark's copy of the same binary) is never followed.
import { readFileSync, readdirSync } from "node:fs";

const numeric = (dir) => readdirSync(dir).filter((d) => /^\d+$/.test(d));

// The fields after the command name of /proc/<pid>/stat (field 4, the parent, is [1]); throws once it is gone.
export const statFields = (pid) => {
  const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
  return stat.slice(stat.lastIndexOf(")") + 2).split(" ");
};

// Every process below `root`, found through the parent links of the processes alive now; processes that end
// while they are read are left out.
export function descendants(root) {
  const parents = new Map();
  for (const d of numeric("/proc")) {
    try {
      parents.set(Number(d), Number(statFields(d)[1]));
    } catch {
      // gone
    }
  }
  const out = [];
  const queue = [root];
  while (queue.length > 0) {
    const parent = queue.shift();
    for (const [pid, ppid] of parents) {
      if (ppid === parent) {
        out.push(pid);
        queue.push(pid);
      }
    }
  }
  return out;
}

// The program and every process it started.
export const tree = (pid) => [pid, ...descendants(pid)];

// The running `binary` started below this benchmark's shell script (the parent of this node process).
export function programPid(binary) {
  for (const pid of descendants(process.ppid)) {
    try {
      if (readFileSync(`/proc/${pid}/cmdline`, "utf8").split("\0")[0] === binary) return pid;
    } catch {
      // gone
    }
  }
  throw new Error("the program is not running");
}
