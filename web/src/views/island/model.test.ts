import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { applyLanguage } from "../../i18n/language";
import type { ActiveFocusDto, BootstrapDto, PomodoroStateDto, RestSpaceState, WellnessNotice } from "../../lib/types";
import { snapshot, task, TODAY } from "../../test/workspaceFixtures";
import { IDLE_POMODORO } from "../workspace/snapshot";
import {
  buildIslandModel,
  chooseMode,
  DEFAULT_GEOMETRY,
  islandBounds,
  islandSnapshot,
  type BoundsInputs,
} from "./model";

beforeEach(() => applyLanguage("en"));
afterEach(() => applyLanguage("zh"));

const pomodoro = (extra: Partial<PomodoroStateDto> = {}): PomodoroStateDto => ({ ...IDLE_POMODORO, ...extra });
const stopwatch = (extra: Partial<ActiveFocusDto> = {}): ActiveFocusDto => ({
  logicalSessionId: "s1",
  taskId: null,
  taskTitle: null,
  status: "running",
  elapsedSec: 0,
  needsRecoveryAck: false,
  ...extra,
});
const notice = (id: string, kind: string, title = "", body = "") => ({ id, kind, title, body }) as WellnessNotice;
const build = (snap: Partial<BootstrapDto>, live: { rest?: RestSpaceState | null } = {}) =>
  buildIslandModel({ snapshot: snapshot(snap), pomodoro: null, stopwatch: null, rest: live.rest ?? null });
const rows = (model: ReturnType<typeof build>) => model.activities.map((a) => [a.id, a.kind, a.priority]);

describe("buildIslandModel", () => {
  it("ranks every source by its priority, equal priorities in the order they were added", () => {
    const model = build({
      pendingCompletionNotice: "n1",
      activeFocus: stopwatch({ status: "paused", needsRecoveryAck: true, elapsedSec: 65 }),
      pendingDueReminder: ["t1", "Report", "7"],
      wellnessNotices: [
        notice("w1", "water"),
        notice("e1", "eye"),
        notice("b1", "breathe"),
        notice("d1", "todo"),
        notice("e2", "eye"),
        notice("x1", "posture"),
      ],
      pomodoro: pomodoro({ phase: "work", status: "paused", roundIndex: 2, remainingSec: 600 }),
    });
    expect(rows(model)).toEqual([
      ["pomo-complete:n1", "pomodoro", 100],
      ["focus-recovery:s1", "stopwatch", 96],
      ["due:t1:7", "task", 92],
      ["notice:e1", "eye", 90],
      ["notice:e2", "eye", 90],
      ["notice:w1", "water", 88],
      ["notice:b1", "rest", 86],
      ["notice:d1", "task", 84],
      ["pomo:work:2", "pomodoro", 72],
    ]);
    expect(model.alertKey).toBe("pomo-complete:n1");
    // The recovering stopwatch is not also listed as a plain stopwatch, and nothing runs.
    expect(model.runningSession).toBeNull();
  });

  it.each([
    ["a running work phase", { phase: "work", status: "running" }, "pomo:work:1", "pomodoro", 78, "Focusing"],
    ["a paused work phase", { phase: "work", status: "paused" }, "pomo:work:1", "pomodoro", 72, "Focus paused"],
    ["a running break", { phase: "long_break", status: "running" }, "pomo:long_break:1", "rest", 78, "Resting"],
    [
      "awaiting a break",
      { phase: "short_break", status: "awaiting_next" },
      "pomo-awaiting",
      "rest",
      94,
      "Ready to Rest",
    ],
    ["awaiting work", { phase: "work", status: "awaiting_next" }, "pomo-awaiting", "pomodoro", 94, "Next Round"],
  ] as const)("a pomodoro: %s", (_, state, id, kind, priority, shortLabel) => {
    const model = build({ pomodoro: pomodoro(state as Partial<PomodoroStateDto>) });
    expect(model.activities).toHaveLength(1);
    expect(model.primary).toMatchObject({ id, kind, priority, shortLabel });
  });

  it("with the completion prompt off the pending notice adds nothing and the awaiting row shows instead", () => {
    const model = build({
      pendingCompletionNotice: "n1",
      islandCompletionPrompt: false,
      pomodoro: pomodoro({ phase: "short_break", status: "awaiting_next", remainingSec: 300 }),
    });
    expect(rows(model)).toEqual([["pomo-awaiting", "rest", 94]]);
    expect(model.primary?.metric).toBe("05:00");
    expect(model.primary?.restKind).toBe("short");
  });

  it("a running pomodoro with an eye notice: the notice leads and alerts, the pomodoro is the running session", () => {
    const model = build({
      pomodoro: pomodoro({ phase: "work", status: "running", attachedTaskTitle: "Write" }),
      wellnessNotices: [notice("e1", "eye", "", "")],
    });
    expect(model.primary?.id).toBe("notice:e1");
    expect(model.primary).toMatchObject({
      label: "Time for an Eye Break",
      detail: "Look far away and relax your eyes for 20 sec",
    });
    expect(model.activeAlert?.id).toBe("notice:e1");
    expect(model.runningSession?.id).toBe("pomo:work:1");
    expect(model.runningSession?.detail).toBe("Task: Write");
  });

  it.each([
    [3000, 0],
    [3750, 0.5],
  ])("a stopwatch at %i s shows progress %d", (elapsedSec, progress) => {
    const model = buildIslandModel({
      snapshot: snapshot(),
      pomodoro: null,
      stopwatch: stopwatch({ elapsedSec }),
      rest: null,
    });
    expect(model.primary).toMatchObject({ kind: "stopwatch", priority: 76, running: true, progress });
  });

  it("a paused stopwatch alone is the primary but no running session", () => {
    const model = build({ activeFocus: stopwatch({ status: "paused", elapsedSec: 10 }) });
    expect(model.primary).toMatchObject({ priority: 70, label: "Stopwatch paused", shortLabel: "Paused" });
    expect(model.runningSession).toBeNull();
    expect(
      chooseMode({
        expanded: false,
        menuBarYielding: false,
        peekOpen: false,
        hasSnapshot: true,
        dormant: model.isDormant,
      }),
    ).toBe("compact");
  });

  it("water above the goal is clamped to full progress; the notice's own texts win over the defaults", () => {
    const model = build({ waterCountToday: 9, wellnessNotices: [notice("w1", "water", "Drink", "Now")] });
    expect(model.primary).toMatchObject({ label: "Drink", detail: "Now", metric: "9/8 glasses", progress: 1 });
    expect(model.waterGoal).toBe(8);
  });

  it("counts today's tasks: overdue first, then today's; cancelled and planned ones left out", () => {
    const model = build({
      tasks: [
        task("a", "Today", { dueDateLocal: TODAY }),
        task("b", "Old", { dueDateLocal: "2026-03-01" }),
        task("c", "Later", { dueDateLocal: "2026-04-01" }),
        task("d", "Done", { status: "completed", completedDateLocal: TODAY }),
        task("e", "Dropped", { status: "cancelled" }),
      ],
      wellnessNotices: [notice("d1", "todo")],
    });
    expect(model.pendingTasks.map((t) => t.id)).toEqual(["b", "a"]);
    expect([model.overdueCount, model.todayDone, model.todayTotal]).toEqual([1, 1, 3]);
    expect(model.primary).toMatchObject({ metric: "2 tasks left", detail: "Old", taskId: "b" });
    expect(model.primary?.progress).toBeCloseTo(1 / 3);
  });

  it("the same task list read on another day is counted for that day", () => {
    const tasks = [
      task("a", "Today", { dueDateLocal: TODAY }),
      task("b", "Tomorrow", { dueDateLocal: "2026-03-11" }),
      task("d", "Done", { status: "completed", completedDateLocal: TODAY }),
    ];
    const today = build({ tasks });
    expect([today.pendingTasks.map((t) => t.id), today.todayDone]).toEqual([["a"], 1]);
    const tomorrow = build({ tasks, today: "2026-03-11" });
    expect([tomorrow.pendingTasks.map((t) => t.id), tomorrow.overdueCount, tomorrow.todayDone]).toEqual([
      ["a", "b"],
      1,
      0,
    ]);
  });

  it("a live rest counts down and runs; an eye rest is not a running session", () => {
    const breathe = { id: "r1", kind: "breathe", plannedSec: 12, elapsedSec: 3 } as RestSpaceState;
    const model = build({}, { rest: breathe });
    expect(model.primary).toMatchObject({
      id: "rest:r1",
      kind: "rest",
      priority: 82,
      metric: "00:09",
      label: "Breathing",
    });
    expect(model.runningSession?.id).toBe("rest:r1");
    const eye = build({}, { rest: { id: "r2", kind: "eye", plannedSec: 0, elapsedSec: 3 } as RestSpaceState });
    expect(eye.primary).toMatchObject({ kind: "eye", progress: 0, metric: "00:00" });
    expect(eye.runningSession).toBeNull();
  });

  it("a due reminder set aside for this run is left out until its revision changes", () => {
    const deferred = new Set(["t1:7"]);
    const at = (revision: string) =>
      buildIslandModel({
        snapshot: snapshot({ pendingDueReminder: ["t1", "Report", revision] }),
        pomodoro: null,
        stopwatch: null,
        rest: null,
        deferredDue: deferred,
      });
    expect(at("7").activities).toEqual([]);
    expect(at("8").primary?.id).toBe("due:t1:8");
  });

  it("an empty snapshot is dormant", () => {
    const model = build({});
    expect(model.isDormant).toBe(true);
    expect(model.primary).toBeNull();
  });
});

describe("islandSnapshot", () => {
  const tasks = [
    task("open", "Today", { dueDateLocal: TODAY }),
    task("undated", "Whenever"),
    task("late", "Old", { dueDateLocal: "2026-03-01" }),
    task("later", "Later", { dueDateLocal: "2026-04-01" }),
    task("done-today", "Done", { status: "completed", completedDateLocal: TODAY, completedAt: 20 }),
    task("done-before", "Done before", { status: "completed", completedDateLocal: "2026-03-09", completedAt: 10 }),
    task("late-done", "Late but done", { status: "completed", dueDateLocal: "2026-03-01", completedDateLocal: TODAY }),
    task("dropped", "Dropped", { status: "cancelled", dueDateLocal: TODAY }),
    task("in-progress", "Going", { status: "in_progress", dueDateLocal: "2026-02-01" }),
  ];

  it("keeps only the tasks the island counts or shows, in their order, and the rest of the reply as it is", () => {
    const reply = snapshot({ tasks, waterCountToday: 3 });
    const kept = islandSnapshot(reply);
    expect(kept.tasks.map((t) => t.id)).toEqual(["open", "undated", "late", "done-today", "late-done", "in-progress"]);
    expect(kept.tasks[0]).toBe(reply.tasks[0]);
    expect({ ...kept, tasks: reply.tasks }).toEqual(reply);
  });

  it.each([
    [
      "a running pomodoro and the todo notice",
      { pomodoro: pomodoro({ phase: "work", status: "running", elapsedSec: 60 }) },
    ],
    ["the todo notice alone", {}],
    ["another day", { today: "2026-03-09" }],
  ])("the island's model is the same from the kept snapshot as from the whole reply: %s", (_, extra) => {
    const reply = snapshot({ tasks, wellnessNotices: [notice("d1", "todo")], ...extra });
    const model = (snap: BootstrapDto) =>
      buildIslandModel({ snapshot: snap, pomodoro: null, stopwatch: null, rest: null });
    expect(model(islandSnapshot(reply))).toEqual(model(reply));
  });
});

describe("chooseMode", () => {
  it.each([
    [{ expanded: true, menuBarYielding: true, peekOpen: true }, "expanded"],
    [{ menuBarYielding: true, peekOpen: true }, "dormant"],
    [{ peekOpen: true, hasSnapshot: false }, "peek"],
    [{ hasSnapshot: false }, "dormant"],
    [{ dormant: true }, "dormant"],
    [{}, "compact"],
  ])("%j → %s", (flags, mode) => {
    expect(
      chooseMode({
        expanded: false,
        menuBarYielding: false,
        peekOpen: false,
        hasSnapshot: true,
        dormant: false,
        ...flags,
      }),
    ).toBe(mode);
  });
});

describe("islandBounds", () => {
  const notch = { ...DEFAULT_GEOMETRY, notchWidth: 200, notchHeight: 32, maxWingWidth: 110 };
  const floating = {
    ...DEFAULT_GEOMETRY,
    hasNotch: false,
    placement: "floating" as const,
    notchWidth: 0,
    notchHeight: 34,
    maxWingWidth: 120,
  };
  const size = (extra: Partial<BoundsInputs>) => {
    const { width, height } = islandBounds({
      mode: "compact",
      geometry: notch,
      fusion: false,
      selectedKind: "pomodoro",
      alert: false,
      clipboardOpen: false,
      feedbackShown: false,
      ...extra,
    });
    return `${width}x${height}`;
  };

  it.each([
    ["compact at a 200 notch", {}, "328x32"],
    ["compact with an alert", { alert: true }, "364x32"],
    ["compact with fusion", { alert: true, fusion: true }, "376x32"],
    ["peek", { mode: "peek" }, "384x68"],
    ["dormant", { mode: "dormant" }, "212x32"],
    ["expanded on the eye card", { mode: "expanded", selectedKind: "eye" }, "396x292"],
    ["expanded on an unknown kind", { mode: "expanded", selectedKind: "other" }, "396x276"],
    ["narrow wings: compact with an alert", { geometry: { ...notch, maxWingWidth: 60 }, alert: true }, "320x32"],
    ["narrow wings: peek", { mode: "peek", geometry: { ...notch, maxWingWidth: 60 } }, "352x68"],
    ["a 37.6 notch: compact", { geometry: { ...notch, notchHeight: 37.6 } }, "328x38"],
    ["a 37.6 notch: dormant", { mode: "dormant", geometry: { ...notch, notchHeight: 37.6 } }, "212x38"],
    ["no notch: compact", { geometry: floating }, "216x32"],
    ["no notch: compact with an alert", { geometry: floating, alert: true }, "256x32"],
    ["no notch: peek", { geometry: floating, mode: "peek" }, "288x64"],
    ["no notch: dormant", { geometry: floating, mode: "dormant" }, "144x32"],
    ["no notch: expanded task", { geometry: floating, mode: "expanded", selectedKind: "task" }, "396x260"],
    [
      "the clipboard open, whatever the kind",
      { mode: "expanded", selectedKind: "water", clipboardOpen: true },
      "396x334",
    ],
    ["the clipboard feedback", { mode: "expanded", clipboardOpen: true, feedbackShown: true }, "320x72"],
  ] as const)("%s", (_, extra, expected) => {
    expect(size(extra as Partial<BoundsInputs>)).toBe(expected);
  });
});
