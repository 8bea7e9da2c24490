import { dayGroupOf, formatClock } from "../../i18n/format";
import { translate } from "../../i18n/translate";
import type {
  ActiveFocusDto,
  BootstrapDto,
  IslandGeometryDto,
  PomodoroStateDto,
  RestSpaceState,
  TaskDto,
} from "../../lib/types";

export type IslandKind = "pomodoro" | "stopwatch" | "eye" | "water" | "rest" | "task";
export type IslandMode = "dormant" | "compact" | "peek" | "expanded";
export type RestStartKind = "eye" | "breathe" | "short";
/** The due reminder as the snapshot carries it: task id, task title, due revision. */
export type DueReminder = [string, string, string];

export interface IslandActivity {
  id: string;
  kind: IslandKind;
  priority: number;
  urgent: boolean;
  running: boolean;
  label: string;
  shortLabel: string;
  metric: string;
  detail: string;
  progress: number;
  completionNoticeId?: string;
  noticeId?: string;
  dueReminder?: DueReminder;
  taskId?: string | null;
  restKind?: RestStartKind;
}

export interface IslandModel {
  activities: IslandActivity[];
  primary: IslandActivity | null;
  secondary: IslandActivity | null;
  runningSession: IslandActivity | null;
  activeAlert: IslandActivity | null;
  isDormant: boolean;
  alertKey: string | null;
  pendingTasks: TaskDto[];
  overdueCount: number;
  todayDone: number;
  todayTotal: number;
  waterCount: number;
  waterGoal: number;
}

export const WATER_GOAL = 8;

/** The six activity kinds, in the order of the expanded island's dock; the category is shown as written. */
export const DOCK: ReadonlyArray<{ kind: IslandKind; label: string; category: string; hint: string }> = [
  { kind: "pomodoro", label: "Focus", category: "Focus", hint: "Pomodoro countdown · Deep focus" },
  { kind: "stopwatch", label: "Timer", category: "Flow", hint: "Free stopwatch · Track flow" },
  { kind: "eye", label: "Eye Rest", category: "Eye Care", hint: "Eye Rest · Look far away for 20 sec" },
  { kind: "water", label: "Hydration", category: "Hydration", hint: "Hydration · Stay refreshed" },
  { kind: "rest", label: "Rest", category: "Breathe", hint: "Rest · 4·2·6 breathing" },
  { kind: "task", label: "Task", category: "Next", hint: "Task · Move today's work forward" },
];

export const DOCK_KINDS: readonly IslandKind[] = DOCK.map((cell) => cell.kind);

export function dockCell(kind: IslandKind) {
  return DOCK.find((cell) => cell.kind === kind) ?? DOCK[0]!;
}

/** The geometry the view assumes until the native side sends one. */
export const DEFAULT_GEOMETRY: IslandGeometryDto = {
  visible: true,
  hasNotch: true,
  placement: "notch",
  notchWidth: 184,
  notchHeight: 32,
  canvasWidth: 460,
  canvasHeight: 360,
  maxWingWidth: 110,
  screenWidth: 1512,
  systemAppearance: "dark",
  reduceTransparency: false,
  reduceMotion: false,
  increaseContrast: false,
  materialMode: "obsidian",
  nativeGlassAvailable: false,
};

function clampProgress(value: number): number {
  if (!Number.isFinite(value)) return 0;
  return Math.min(1, Math.max(0, value));
}

const num = (value: unknown): number => {
  const n = Number(value);
  return Number.isFinite(n) ? n : 0;
};

const text = (value: unknown): string => (typeof value === "string" ? value : "");

export interface ModelInputs {
  snapshot: BootstrapDto | null;
  pomodoro: PomodoroStateDto | null;
  stopwatch: ActiveFocusDto | null;
  rest: RestSpaceState | null;
  /** Due reminders the user set aside with "Later" in this run: "task id:revision". */
  deferredDue?: ReadonlySet<string>;
}

export function dueKey(reminder: DueReminder): string {
  return `${reminder[0]}:${reminder[2]}`;
}

function restRemaining(rest: RestSpaceState): number {
  return Math.max(0, num(rest.plannedSec) - num(rest.elapsedSec));
}

/**
 * The snapshot as the island keeps it between refreshes: the reply with only the tasks the island counts or
 * shows, which are the overdue ones, today's open ones and those completed today. The island lives as long as
 * the program and reads the whole snapshot again at every refresh, so keeping every task (most of them done
 * long ago or planned for later) would hold a second copy of the main window's list for nothing.
 */
export function islandSnapshot(snapshot: BootstrapDto): BootstrapDto {
  if (!Array.isArray(snapshot.tasks)) return snapshot;
  const today = snapshot.today ?? "";
  const tasks = snapshot.tasks.filter((task) => {
    const group = dayGroupOf(task, today);
    return group === "overdue" || group === "today" || (group === "completed" && task.completedDateLocal === today);
  });
  return { ...snapshot, tasks };
}

interface DayTasks {
  /** The overdue tasks, then today's open ones, each in the snapshot's order. */
  pendingTasks: TaskDto[];
  overdueCount: number;
  todayDone: number;
}

// The model is rebuilt on every tick of a running timer, once a second, while the snapshot's task list stays
// the same object until the next refresh: its day grouping, a pass over every task, is kept per list and day.
const dayTasksCache = new WeakMap<readonly TaskDto[], { today: string; value: DayTasks }>();

function dayTasksOf(tasks: readonly TaskDto[], today: string): DayTasks {
  const kept = dayTasksCache.get(tasks);
  if (kept && kept.today === today) return kept.value;
  const overdue: TaskDto[] = [];
  const open: TaskDto[] = [];
  let todayDone = 0;
  for (const task of tasks) {
    const group = dayGroupOf(task, today);
    if (group === "overdue") overdue.push(task);
    else if (group === "today") open.push(task);
    else if (group === "completed" && task.completedDateLocal === today) todayDone += 1;
  }
  const value = { pendingTasks: [...overdue, ...open], overdueCount: overdue.length, todayDone };
  dayTasksCache.set(tasks, { today, value });
  return value;
}

/** Turns the application's state into the ranked activities of the island. */
export function buildIslandModel({
  snapshot,
  pomodoro: livePomodoro,
  stopwatch: liveStopwatch,
  rest,
  deferredDue,
}: ModelInputs): IslandModel {
  const pomodoro = livePomodoro ?? snapshot?.pomodoro ?? null;
  const stopwatch = liveStopwatch ?? snapshot?.activeFocus ?? null;
  const { pendingTasks, overdueCount, todayDone } = dayTasksOf(snapshot?.tasks ?? [], snapshot?.today ?? "");
  const todayTotal = todayDone + pendingTasks.length;
  const waterCount = num(snapshot?.waterCountToday);
  const completionPrompt = snapshot?.islandCompletionPrompt !== false;
  const firstPending = pendingTasks[0] ?? null;

  const activities: IslandActivity[] = [];
  const add = (activity: IslandActivity) =>
    activities.push({ ...activity, progress: clampProgress(activity.progress) });

  const completionId = snapshot?.pendingCompletionNotice ?? null;
  if (completionId && completionPrompt) {
    add({
      id: `pomo-complete:${completionId}`,
      kind: "pomodoro",
      priority: 100,
      urgent: true,
      running: false,
      label: translate("Pomodoro complete"),
      shortLabel: translate("Pomodoro Complete"),
      metric: translate("Done"),
      detail: translate("Focus time saved. Take a short break before the next round."),
      progress: 1,
      completionNoticeId: completionId,
    });
  } else if (pomodoro?.status === "awaiting_next") {
    const breakNext = pomodoro.phase === "short_break" || pomodoro.phase === "long_break";
    add(
      breakNext
        ? {
            id: "pomo-awaiting",
            kind: "rest",
            priority: 94,
            urgent: true,
            running: false,
            label: translate("Get Ready to Rest"),
            shortLabel: translate("Ready to Rest"),
            metric: formatClock(pomodoro.remainingSec),
            detail: translate("Start a short break or go straight to the next round"),
            progress: 1,
            restKind: "short",
          }
        : {
            id: "pomo-awaiting",
            kind: "pomodoro",
            priority: 94,
            urgent: true,
            running: false,
            label: translate("Prepare next Pomodoro"),
            shortLabel: translate("Next Round"),
            metric: formatClock(pomodoro.remainingSec),
            detail: translate("Break finished. Continue when ready."),
            progress: 1,
          },
    );
  }

  const needsReview = stopwatch !== null && stopwatch.status === "paused" && stopwatch.needsRecoveryAck === true;
  if (stopwatch && needsReview) {
    add({
      id: `focus-recovery:${stopwatch.logicalSessionId}`,
      kind: "stopwatch",
      priority: 96,
      urgent: true,
      running: false,
      label: translate("Stopwatch needs review"),
      shortLabel: translate("Needs Review"),
      metric: formatClock(stopwatch.elapsedSec),
      detail: stopwatch.taskTitle
        ? translate("“{title}” kept its previous progress", { title: stopwatch.taskTitle })
        : translate("Previous progress kept automatically"),
      progress: 0.5,
      taskId: stopwatch.taskId,
    });
  }

  const due = snapshot?.pendingDueReminder ?? null;
  if (Array.isArray(due) && due.length >= 3 && !deferredDue?.has(dueKey(due))) {
    const reminder: DueReminder = [String(due[0]), String(due[1]), String(due[2])];
    add({
      id: `due:${reminder[0]}:${reminder[2]}`,
      kind: "task",
      priority: 92,
      urgent: true,
      running: false,
      label: translate("Task Due Alert"),
      shortLabel: translate("Task Due"),
      metric: translate("Tasks"),
      detail: reminder[1],
      progress: 1,
      dueReminder: reminder,
      taskId: reminder[0],
    });
  }

  const notices = snapshot?.wellnessNotices ?? [];
  const byKind = (kind: string) => notices.filter((notice) => notice && notice.kind === kind);
  for (const notice of byKind("eye")) {
    add({
      id: `notice:${notice.id}`,
      kind: "eye",
      priority: 90,
      urgent: true,
      running: false,
      label: text(notice.title) || translate("Time for an Eye Break"),
      shortLabel: translate("Time to Rest"),
      metric: translate("20 seconds"),
      detail: text(notice.body) || translate("Look far away and relax your eyes for 20 sec"),
      progress: 0.35,
      noticeId: notice.id,
      restKind: "eye",
    });
  }
  for (const notice of byKind("water")) {
    add({
      id: `notice:${notice.id}`,
      kind: "water",
      priority: 88,
      urgent: true,
      running: false,
      label: text(notice.title) || translate("Time to Hydrate"),
      shortLabel: translate("Have Some Water"),
      metric: translate("{count}/{goal} glasses", { count: waterCount, goal: WATER_GOAL }),
      detail:
        text(notice.body) || translate("{count} of {goal} glasses today", { count: waterCount, goal: WATER_GOAL }),
      progress: waterCount / WATER_GOAL,
      noticeId: notice.id,
    });
  }
  for (const notice of byKind("breathe")) {
    add({
      id: `notice:${notice.id}`,
      kind: "rest",
      priority: 86,
      urgent: true,
      running: false,
      label: text(notice.title) || translate("Take a Deep Breath"),
      shortLabel: translate("Deep Breath"),
      metric: "4·2·6",
      detail: text(notice.body) || translate("Inhale 4s · Hold 2s · Exhale 6s"),
      progress: 0.5,
      noticeId: notice.id,
      restKind: "breathe",
    });
  }
  for (const notice of byKind("todo")) {
    add({
      id: `notice:${notice.id}`,
      kind: "task",
      priority: 84,
      urgent: true,
      running: false,
      label: text(notice.title) || translate("Task Reminder"),
      shortLabel: translate("Task Reminder"),
      metric: translate("{count} tasks left", { count: pendingTasks.length }),
      detail: text(notice.body) || firstPending?.title || translate("Work through today's tasks"),
      progress: todayTotal > 0 ? todayDone / todayTotal : 0,
      noticeId: notice.id,
      taskId: firstPending?.id ?? null,
    });
  }

  if (rest) {
    const kind = String(rest.kind);
    const planned = num(rest.plannedSec);
    add({
      id: `rest:${rest.id}`,
      kind: kind === "eye" ? "eye" : "rest",
      priority: 82,
      urgent: false,
      running: true,
      label:
        kind === "eye" ? translate("Eye rest") : kind === "breathe" ? translate("Breathing") : translate("Focus Break"),
      shortLabel: kind === "eye" ? translate("Eye Rest") : translate("Rest"),
      metric: formatClock(restRemaining(rest)),
      detail:
        kind === "eye"
          ? translate("Look into the distance to relax your eyes")
          : translate("Slow down. Return at your own pace."),
      progress: planned === 0 ? 0 : num(rest.elapsedSec) / planned,
      restKind: kind === "eye" || kind === "breathe" ? kind : "short",
    });
  }

  if (pomodoro && (pomodoro.status === "running" || pomodoro.status === "paused")) {
    const running = pomodoro.status === "running";
    const work = pomodoro.phase === "work" || pomodoro.phase === "idle";
    const round = num(pomodoro.roundIndex);
    add({
      id: `pomo:${pomodoro.phase}:${pomodoro.roundIndex}`,
      kind: work ? "pomodoro" : "rest",
      priority: running ? 78 : 72,
      urgent: false,
      running,
      label:
        pomodoro.phase === "work"
          ? translate("This round · Round {round}", { round })
          : pomodoro.phase === "long_break"
            ? translate("Long break")
            : translate("Short break"),
      shortLabel: pomodoro.phase === "work" ? translate(running ? "Focusing" : "Focus paused") : translate("Resting"),
      metric: formatClock(pomodoro.remainingSec),
      detail: pomodoro.attachedTaskTitle
        ? translate("Task: {title}", { title: pomodoro.attachedTaskTitle })
        : work
          ? translate("In flow")
          : translate("Stretch, hydrate, and relax your shoulders"),
      progress: num(pomodoro.targetSec) === 0 ? 0 : num(pomodoro.elapsedSec) / num(pomodoro.targetSec),
      taskId: pomodoro.attachedTaskId,
      ...(work ? {} : { restKind: "short" as const }),
    });
  }

  if (stopwatch && !needsReview) {
    const running = stopwatch.status === "running";
    add({
      id: `focus:${stopwatch.logicalSessionId}`,
      kind: "stopwatch",
      priority: running ? 76 : 70,
      urgent: false,
      running,
      label: translate(running ? "Free Stopwatch" : "Stopwatch paused"),
      shortLabel: translate(running ? "Stopwatch" : "Paused"),
      metric: formatClock(stopwatch.elapsedSec),
      detail: stopwatch.taskTitle
        ? translate("Task: {title}", { title: stopwatch.taskTitle })
        : translate("Free-flow focus"),
      progress: (num(stopwatch.elapsedSec) % 1500) / 1500,
      taskId: stopwatch.taskId,
    });
  }

  // Stable: equal priorities keep the order in which they were added.
  const ranked = activities.map((activity, index) => ({ activity, index }));
  ranked.sort((a, b) => b.activity.priority - a.activity.priority || a.index - b.index);
  const sorted = ranked.map((entry) => entry.activity);
  const runningSession =
    sorted.find((a) => a.running && (a.kind === "pomodoro" || a.kind === "stopwatch" || a.kind === "rest")) ?? null;
  const activeAlert = sorted.find((a) => a.urgent) ?? null;
  return {
    activities: sorted,
    primary: sorted[0] ?? null,
    secondary: sorted[1] ?? null,
    runningSession,
    activeAlert,
    isDormant: sorted.length === 0,
    alertKey: activeAlert?.id ?? null,
    pendingTasks,
    overdueCount,
    todayDone,
    todayTotal,
    waterCount,
    waterGoal: WATER_GOAL,
  };
}

export interface ModeInputs {
  expanded: boolean;
  menuBarYielding: boolean;
  peekOpen: boolean;
  hasSnapshot: boolean;
  dormant: boolean;
}

/** First match wins. */
export function chooseMode({ expanded, menuBarYielding, peekOpen, hasSnapshot, dormant }: ModeInputs): IslandMode {
  if (expanded) return "expanded";
  if (menuBarYielding) return "dormant";
  if (peekOpen) return "peek";
  if (!hasSnapshot || dormant) return "dormant";
  return "compact";
}

const EXPANDED_HEIGHT: Record<IslandKind, number> = {
  pomodoro: 286,
  stopwatch: 268,
  eye: 292,
  water: 264,
  rest: 274,
  task: 260,
};

export interface BoundsInputs {
  mode: IslandMode;
  geometry: IslandGeometryDto;
  fusion: boolean;
  selectedKind: IslandKind | string;
  alert: boolean;
  clipboardOpen: boolean;
  feedbackShown: boolean;
}

/** The window size the view asks for in each state. */
export function islandBounds({
  mode,
  geometry,
  fusion,
  selectedKind,
  alert,
  clipboardOpen,
  feedbackShown,
}: BoundsInputs): { width: number; height: number } {
  if (feedbackShown) return { width: 320, height: 72 };
  if (clipboardOpen) return { width: 396, height: 334 };
  const notch = geometry.hasNotch === true;
  const w = notch ? Math.max(0, num(geometry.notchWidth)) : 0;
  const h = notch ? Math.round(Math.max(0, num(geometry.notchHeight))) : 32;
  const maxWing = num(geometry.maxWingWidth);
  switch (mode) {
    case "expanded":
      return { width: 396, height: EXPANDED_HEIGHT[selectedKind as IslandKind] ?? 276 };
    case "peek": {
      if (!notch) return { width: 288, height: 64 };
      const wing = Math.min(92, Math.max(76, maxWing));
      return { width: Math.round(w + 2 * wing), height: 68 };
    }
    case "dormant":
      return notch ? { width: Math.round(w + 12), height: h } : { width: 144, height: 32 };
    case "compact": {
      if (!notch) return { width: fusion || alert ? 256 : 216, height: 32 };
      const wing = Math.min(fusion ? 88 : alert ? 82 : 64, maxWing);
      return { width: Math.round(w + 2 * wing), height: h };
    }
  }
}
