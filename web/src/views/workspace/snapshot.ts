import type { BootstrapDto, PomodoroStateDto, TaskDto } from "../../lib/types";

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

function share(previous: unknown, next: unknown): unknown {
  if (Object.is(previous, next)) return previous;
  if (Array.isArray(previous) && Array.isArray(next)) {
    // Lists mostly keep their order: a record is first looked for at its own place, and the index by id is
    // only built once a record is not there.
    let byId: Map<unknown, unknown> | null = null;
    let same = previous.length === next.length;
    const out = next.map((item, index) => {
      const id = idOf(item);
      let before: unknown;
      if (id === undefined) before = previous[index];
      else if (idOf(previous[index]) === id) before = previous[index];
      else {
        if (byId === null) {
          byId = new Map<unknown, unknown>();
          for (const record of previous) {
            const key = idOf(record);
            if (key !== undefined) byId.set(key, record);
          }
        }
        before = byId.get(id);
      }
      const kept = before === undefined ? item : share(before, item);
      if (kept !== previous[index]) same = false;
      return kept;
    });
    return same ? previous : out;
  }
  if (isPlainObject(previous) && isPlainObject(next)) {
    // Most records are unchanged: the copy is only made from the first part that differs, so an unchanged
    // record costs its comparison and nothing else.
    const keys = Object.keys(next);
    let out: Record<string, unknown> | null = null;
    for (let index = 0; index < keys.length; index += 1) {
      const key = keys[index]!;
      const before = previous[key];
      const value = next[key];
      // Equal texts and numbers, the most of every record, are settled here without a call.
      const kept = before === value || typeof value !== "object" || value === null ? value : share(before, value);
      if (out === null && (kept !== before || (before === undefined && !(key in previous)))) {
        out = {};
        for (let before = 0; before < index; before += 1) out[keys[before]!] = previous[keys[before]!];
      }
      if (out !== null) out[key] = kept;
    }
    if (out === null && keys.length === Object.keys(previous).length) return previous;
    if (out === null) {
      out = {};
      for (const key of keys) out[key] = previous[key];
    }
    return out;
  }
  return next;
}

/** True for a reply that can stand in the task list: an object with a text id and a text title. */
export function isTaskRecord(value: unknown): value is TaskDto {
  return isPlainObject(value) && typeof value.id === "string" && typeof value.title === "string";
}

/**
 * The snapshot with a task the native side has just created, placed where the next snapshot will list it. The
 * store lists tasks by sort order, then newest first, then by id; every task is created with the same sort
 * order, so the new one goes before the first task that is older, or as old with a later id. A record of the
 * same id already in the list is replaced. The list and the snapshot are new objects; every other record keeps
 * its identity.
 */
export function withCreatedTask(snapshot: BootstrapDto, created: TaskDto): BootstrapDto {
  const createdAt = typeof created.createdAt === "number" ? created.createdAt : Number.POSITIVE_INFINITY;
  const tasks = snapshot.tasks.filter((task) => task.id !== created.id);
  let at = tasks.findIndex((task) => {
    const other = typeof task.createdAt === "number" ? task.createdAt : Number.NEGATIVE_INFINITY;
    return other < createdAt || (other === createdAt && task.id > created.id);
  });
  if (at < 0) at = tasks.length;
  tasks.splice(at, 0, created);
  return { ...snapshot, tasks };
}
