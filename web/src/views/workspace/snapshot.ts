import type { BootstrapDto, PomodoroStateDto } from "../../lib/types";

export const IDLE_POMODORO: PomodoroStateDto = {
  phaseId: null,
  phase: "idle",
  status: "idle",
  targetSec: 1500,
  elapsedSec: 0,
  remainingSec: 1500,
  roundIndex: 1,
  completedToday: 0,
  attachedTaskId: null,
  attachedTaskTitle: null,
  attachedTasks: [],
  pauseReason: null,
  lastCompletedPhase: null,
  config: {
    workMinutes: 25,
    shortBreakMinutes: 5,
    longBreakMinutes: 15,
    roundsPerLongBreak: 4,
    autoStartBreak: false,
    autoStartWork: false,
  },
};

const FALLBACKS = {
  themeMode: "system",
  accentColor: "ink",
  navLayout: "top",
  windowOpacity: "soft",
  wellness: { enabled: false, eyeRestMin: 20, waterMin: 45, breatheMin: 60, todoRemind: true },
  restPreferences: { idleMinutes: 0, scene: "companion", holdToExit: false },
  pomodoro: IDLE_POMODORO,
} as const;

/** The snapshot with the views' fallbacks in place of missing or null fields, and the lists always present. */
export function withFallbacks(reply: BootstrapDto): BootstrapDto {
  const snapshot = { ...reply } as Record<string, unknown>;
  for (const [key, value] of Object.entries(FALLBACKS)) {
    if (snapshot[key] === undefined || snapshot[key] === null) snapshot[key] = value;
  }
  if (!Array.isArray(snapshot.tasks)) snapshot.tasks = [];
  if (snapshot.activeFocus === undefined) snapshot.activeFocus = null;
  return snapshot as BootstrapDto;
}

function isPlainObject(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

function idOf(value: unknown): unknown {
  return isPlainObject(value) ? value.id : undefined;
}

/**
 * `next` with every part that equals the same part of `previous` replaced by the previous object, so that the
 * records that did not change keep their identity and memoised rows and pages skip them. Records in lists are
 * matched by their `id` (a list reordered or grown still shares its unchanged records); a part that changed
 * anywhere inside is new, and so is every object above it.
 */
export function keepIdentity<T>(previous: T, next: T): T {
  return share(previous, next) as T;
}

// Runs over every record of the snapshot on each reload (tens of thousands of tasks on a heavy database), so
// it allocates nothing while the parts it walks are unchanged: a copy starts only at the first difference.
function share(previous: unknown, next: unknown): unknown {
  if (Object.is(previous, next)) return previous;
  if (Array.isArray(previous) && Array.isArray(next)) {
    // Records mostly stay where they were: the one at the same place with the same id is taken without a look-up.
    let byId: Map<unknown, unknown> | null = null;
    let out: unknown[] | null = previous.length === next.length ? null : [];
    for (let index = 0; index < next.length; index++) {
      const item: unknown = next[index];
      const id = idOf(item);
      let before: unknown;
      if (id === undefined) before = previous[index];
      else if (index < previous.length && idOf(previous[index]) === id) before = previous[index];
      else {
        byId ??= recordsById(previous);
        before = byId.get(id);
      }
      const kept = before === undefined ? item : share(before, item);
      if (out === null && kept !== previous[index]) out = previous.slice(0, index);
      if (out !== null) out.push(kept);
    }
    return out === null ? previous : out;
  }
  if (isPlainObject(previous) && isPlainObject(next)) {
    const keys = Object.keys(next);
    let out: Record<string, unknown> | null = keys.length === Object.keys(previous).length ? null : {};
    for (let k = 0; k < keys.length; k++) {
      const key = keys[k]!;
      const before = previous[key];
      const value = next[key];
      // Plain values are settled here: most fields of most records are, and a call for each adds up.
      let kept: unknown;
      if (before === value) kept = before;
      else if (typeof value !== "object" || value === null || typeof before !== "object" || before === null)
        kept = value;
      else kept = key in previous ? share(before, value) : value;
      if (out === null && kept !== before) {
        out = {};
        for (let j = 0; j < k; j++) out[keys[j]!] = previous[keys[j]!];
      }
      if (out !== null) out[key] = kept;
    }
    return out === null ? previous : out;
  }
  return next;
}

function recordsById(list: readonly unknown[]): Map<unknown, unknown> {
  const byId = new Map<unknown, unknown>();
  for (const item of list) {
    const id = idOf(item);
    if (id !== undefined) byId.set(id, item);
  }
  return byId;
}
