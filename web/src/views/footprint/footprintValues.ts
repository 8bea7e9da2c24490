import type { FocusSessionDto, FootprintDto, HeatmapCellDto, TaskDto } from "../../lib/types";
import { buildDaySeries, formatDuration, type DayPoint } from "../../i18n/format";
import { translate } from "../../i18n/translate";

export type TrendMetric = "focus" | "tasks" | "screen";
export type SourceFilter = "all" | "pomodoro" | "stopwatch";

export const RANGE_CHOICES = [7, 30, 90] as const;

/** A session counts as a pomodoro when its note says so; timed and backfilled stopwatch sessions are the rest. */
export function isPomodoroSession(session: Pick<FocusSessionDto, "sessionNote">): boolean {
  return typeof session.sessionNote === "string" && session.sessionNote.startsWith("pomodoro");
}

export function sessionsOfSource(sessions: readonly FocusSessionDto[], source: SourceFilter): FocusSessionDto[] {
  if (source === "all") return [...sessions];
  return sessions.filter((session) => isPomodoroSession(session) === (source === "pomodoro"));
}

export interface TrendDay extends DayPoint {
  screenSec: number;
}

export function trendDays(footprint: FootprintDto): TrendDay[] {
  const screenByDate = new Map(footprint.summaries.map((summary) => [summary.date, summary.screenActiveSec ?? 0]));
  return buildDaySeries(footprint.firstDate, footprint.days, footprint.summaries).map((day) => ({
    ...day,
    screenSec: screenByDate.get(day.date) ?? 0,
  }));
}

export function trendValue(day: TrendDay, metric: TrendMetric): number {
  if (metric === "tasks") return day.tasksCompleted;
  if (metric === "screen") return day.screenSec;
  return day.focusSec;
}

/** The metric's name as the chart's label and empty text use it, translated. */
export function metricName(metric: TrendMetric): string {
  if (metric === "focus") return translate("Active Focus");
  if (metric === "screen") return translate("Screen Activity");
  return translate("Completed Tasks");
}

export interface FootprintTotals {
  tasks: number;
  focusSec: number;
  screenSec: number;
  restSec: number;
}

export function footprintTotals(footprint: FootprintDto): FootprintTotals {
  const totals: FootprintTotals = { tasks: 0, focusSec: 0, screenSec: 0, restSec: 0 };
  for (const summary of footprint.summaries) {
    totals.tasks += summary.tasksCompleted ?? 0;
    totals.focusSec += summary.focusSec ?? 0;
    totals.screenSec += summary.screenActiveSec ?? 0;
  }
  for (const rest of footprint.rests) totals.restSec += rest.durationSec ?? 0;
  return totals;
}

export interface ChartBar {
  x: number;
  y: number;
  width: number;
  height: number;
  className: string;
  tooltip: string;
}

const CHART_WIDTH = 320;
const CHART_HEIGHT = 64;

/**
 * The bars of the trend chart on its 320 × 64 drawing: narrower gaps for long ranges, every non-zero day at
 * least 5 units tall so a quiet day next to a busy one stays visible, zero days a 2-unit stub.
 */
export function chartBars(days: readonly TrendDay[], metric: TrendMetric): ChartBar[] {
  const n = days.length;
  if (n === 0) return [];
  const values = days.map((day) => trendValue(day, metric));
  const scale = Math.max(1, ...values);
  const gap = n > 30 ? 1 : 2.5;
  const width = Math.max(1, (CHART_WIDTH - gap * (n - 1)) / n);
  const filled = metric === "focus" ? "chart-bar-focus" : metric === "screen" ? "chart-bar-screen" : "chart-bar";
  return days.map((day, i) => {
    const value = values[i]!;
    const height = value > 0 ? Math.max(5, Math.round((value / scale) * 60)) : 2;
    return {
      x: i * (width + gap),
      y: CHART_HEIGHT - height,
      width,
      height,
      className: value > 0 ? filled : "chart-bar-zero",
      tooltip: translate("{date}: {count} done, {duration} focus", {
        date: day.date,
        count: day.tasksCompleted,
        duration: formatDuration(day.focusSec),
      }),
    };
  });
}

const completedAt = (task: TaskDto) => task.completedAt ?? 0;

/**
 * The completed tasks, newest completion first (an earlier place in the list first among equal instants), the
 * first `limit`. One pass that keeps only the newest few, since a heavy task list holds tens of thousands of
 * completed tasks and sorting them all to show eight is most of the page's drawing.
 */
export function recentlyCompleted(tasks: readonly TaskDto[], limit = 8): TaskDto[] {
  const newest: TaskDto[] = [];
  for (const task of tasks) {
    if (task.status !== "completed") continue;
    const at = completedAt(task);
    if (newest.length === limit && at <= completedAt(newest[limit - 1]!)) continue;
    let place = newest.length;
    while (place > 0 && completedAt(newest[place - 1]!) < at) place--;
    newest.splice(place, 0, task);
    if (newest.length > limit) newest.pop();
  }
  return newest;
}

/** The label and tooltip of a heatmap cell by its level: future, coverage unknown, or its count. */
export function heatCellTexts(cell: HeatmapCellDto): { label: string; tooltip: string } {
  const date = cell.date;
  if (cell.level === -1)
    return { label: translate("{date}, future", { date }), tooltip: translate("{date} (future)", { date }) };
  if (cell.level === -2) {
    return {
      label: translate("{date}, coverage unknown", { date }),
      tooltip: translate("{date} (coverage unknown)", { date }),
    };
  }
  const count = cell.tasksCompleted;
  return {
    label: translate("{date}, {count} done", { date, count }),
    tooltip: translate("{date}: {count} done", { date, count }),
  };
}

export function sessionTitle(session: Pick<FocusSessionDto, "taskTitle">): string {
  return session.taskTitle || translate("Free Focus");
}

export function restKindLabel(kind: string): string {
  if (kind === "eye") return translate("Eye Rest");
  if (kind === "breathe") return translate("Breathe");
  return translate("Short Break");
}

/** MM-DD of a YYYY-MM-DD date. */
export const monthDay = (date: string | null | undefined) => (date ? date.slice(5, 10) : "");
