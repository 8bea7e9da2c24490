import type { BootstrapDto, TaskDto } from "../lib/types";
import { IDLE_POMODORO } from "../views/workspace/snapshot";

export const TODAY = "2026-03-10";

export function task(id: string, title: string, extra: Partial<TaskDto> = {}): TaskDto {
  return {
    id,
    title,
    notes: null,
    tags: [],
    status: "pending",
    dueDateLocal: null,
    dueTimeLocal: null,
    actualSec: 0,
    estimatedSec: 0,
    completedAt: null,
    completedDateLocal: null,
    ...extra,
  };
}

export function snapshot(extra: Partial<BootstrapDto> = {}): BootstrapDto {
  return {
    today: TODAY,
    tasks: [],
    activeFocus: null,
    pomodoro: IDLE_POMODORO,
    pendingCompletionNotice: null,
    pendingDueReminder: null,
    footprint: {
      days: 7,
      firstDate: "2026-03-04",
      lastDate: TODAY,
      summaries: [],
      sessions: [],
      rests: [],
      heatmap: [],
    },
    screen: { enabled: false, timeline: [] },
    themeMode: "light",
    accentColor: "ink",
    navLayout: "top",
    windowOpacity: "soft",
    taskFocusMode: "pomodoro",
    waterCountToday: 0,
    ...extra,
  } as unknown as BootstrapDto;
}

/** A promise whose settling the test decides. */
export function deferred<T = unknown>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}
