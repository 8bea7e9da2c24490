import type { ClipboardItemDto, DailySummaryDto, TaskDto } from "../lib/types";
import { currentLanguage, localeTag, type InterfaceLanguage } from "./language";
import { translate } from "./translate";

const two = (value: number) => String(value).padStart(2, "0");

const wholeSeconds = (seconds: number) => {
  const value = Math.floor(Number(seconds));
  return Number.isFinite(value) && value > 0 ? value : 0;
};

/** MM:SS below an hour, HH:MM:SS from an hour on (hours may pass 99). */
export function formatClock(seconds: number): string {
  const total = wholeSeconds(seconds);
  const h = Math.floor(total / 3600);
  const m = Math.floor((total % 3600) / 60);
  const s = total % 60;
  return h > 0 ? `${two(h)}:${two(m)}:${two(s)}` : `${two(m)}:${two(s)}`;
}

/** Whole minutes and hours; seconds only below a minute, otherwise dropped. */
export function formatDuration(seconds: number): string {
  const total = wholeSeconds(seconds);
  if (total === 0) return translate("0 min");
  if (total < 60) return translate("{sec} sec", { sec: total });
  const h = Math.floor(total / 3600);
  const m = Math.floor((total % 3600) / 60);
  if (h > 0 && m > 0) return translate("{h} hr {m} min", { h, m });
  if (h > 0) return translate("{h} hr", { h });
  return translate("{m} min", { m });
}

/** The local clock time of a UTC instant: 24-hour for Chinese, 12-hour with AM/PM for English. */
export function formatTimeOfDay(seconds: number, language: InterfaceLanguage = currentLanguage()): string {
  return (
    new Intl.DateTimeFormat(localeTag(language), {
      hour: "2-digit",
      minute: "2-digit",
      hourCycle: language === "zh" ? "h23" : "h12",
    })
      .format(new Date(Number(seconds) * 1000))
      // ICU versions differ in the space before AM/PM (narrow no-break space in newer ones).
      .replace(/[\u202f\u00a0]/g, " ")
  );
}

export function formatDueDay(date: string | null | undefined, today: string): string {
  if (!date) return "";
  if (date === today) return translate("Today");
  return date.slice(5);
}

export const WEEKDAYS = ["Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"] as const;

function dateParts(date: string | null | undefined, fallback: [number, number, number]): [number, number, number] {
  const parts = String(date ?? "").split("-");
  return fallback.map((value, index) => {
    const parsed = Number.parseInt(parts[index] ?? "", 10);
    return Number.isFinite(parsed) ? parsed : value;
  }) as [number, number, number];
}

/** [month and day in the locale's own form, translated weekday], in the machine's local calendar. */
export function formatDateHeading(date: string): [string, string] {
  const [y, m, d] = dateParts(date, [2026, 1, 1]);
  const local = new Date(y, m - 1, d);
  const monthDay = new Intl.DateTimeFormat(localeTag(), { month: "long", day: "numeric" }).format(local);
  return [monthDay, translate(WEEKDAYS[local.getDay()]!)];
}

/** "—" for nothing; bytes below 1 KiB, one decimal of KB below 1 MiB, else two decimals of MB. Never translated. */
export function formatByteSize(bytes: number | null | undefined): string {
  const value = Number(bytes);
  if (bytes === null || bytes === undefined || !Number.isFinite(value) || value <= 0) return "—";
  if (value < 1024) return `${value} B`;
  if (value < 1048576) return `${(value / 1024).toFixed(1)} KB`;
  return `${(value / 1048576).toFixed(2)} MB`;
}

/** Tags in order of first appearance, split on white space, "," and "，", leading "#" removed. */
export function parseTags(text: string): string[] {
  const tags: string[] = [];
  for (const piece of String(text ?? "").split(/[\s,，]+/)) {
    const tag = piece.trim().replace(/^#+/, "").trim();
    if (tag !== "" && !tags.includes(tag)) tags.push(tag);
  }
  return tags;
}

export interface DayPoint {
  date: string;
  tasksCompleted: number;
  focusSec: number;
}

/** `days` consecutive dates from `firstDate`, counted in UTC so no daylight-saving day is skipped or repeated. */
export function buildDaySeries(firstDate: string, days: number, summaries: readonly DailySummaryDto[]): DayPoint[] {
  const byDate = new Map(summaries.map((summary) => [summary.date, summary]));
  const [y, m, d] = dateParts(firstDate, [1970, 1, 1]);
  const start = Date.UTC(y, m - 1, d);
  const series: DayPoint[] = [];
  for (let index = 0; index < days; index += 1) {
    const at = new Date(start + index * 86400000);
    const date = `${String(at.getUTCFullYear()).padStart(4, "0")}-${two(at.getUTCMonth() + 1)}-${two(at.getUTCDate())}`;
    const summary = byDate.get(date);
    series.push({ date, tasksCompleted: summary?.tasksCompleted ?? 0, focusSec: summary?.focusSec ?? 0 });
  }
  return series;
}

export interface DayTaskGroups {
  allTags: string[];
  overdue: TaskDto[];
  today: TaskDto[];
  planned: TaskDto[];
  completed: TaskDto[];
  doneToday: number;
  total: number;
}

export type DayTaskGroup = "overdue" | "today" | "planned" | "completed";

/** The group a task falls in on `today`; null for a cancelled task, which no group shows. */
export function dayGroupOf(task: TaskDto, today: string): DayTaskGroup | null {
  if (task.status === "cancelled") return null;
  if (task.status === "completed") return "completed";
  const due = task.dueDateLocal;
  if (due && due < today) return "overdue";
  if (due && due > today) return "planned";
  return "today";
}

export function groupTasksForDay(tasks: readonly TaskDto[], today: string, tag?: string | null): DayTaskGroups {
  const tagSet = new Set<string>();
  for (const task of tasks) for (const t of task.tags ?? []) tagSet.add(t);
  const collator = new Intl.Collator(localeTag());
  const allTags = [...tagSet].sort(collator.compare);

  const groups: DayTaskGroups = { allTags, overdue: [], today: [], planned: [], completed: [], doneToday: 0, total: 0 };
  for (const task of tasks) {
    if (tag && !(task.tags ?? []).includes(tag)) continue;
    const group = dayGroupOf(task, today);
    if (group === null) continue;
    groups[group].push(task);
    if (group === "completed" && task.completedDateLocal === today) groups.doneToday += 1;
  }
  groups.completed.sort((a, b) => (b.completedAt ?? 0) - (a.completedAt ?? 0));
  groups.total = groups.doneToday + groups.today.length + groups.overdue.length;
  return groups;
}

export function clipboardPreviewLabel(item: Pick<ClipboardItemDto, "kind" | "content" | "preview">): string {
  if (item.kind === "image") return translate("Image");
  if (item.kind === "text" && !item.content) return translate("Empty text");
  return item.preview;
}

/** English keys of the quick-search result kinds; translated when shown. */
export const searchKindLabels = {
  task: "Tasks",
  focus: "Focus",
  screen: "Screen",
  clipboard: "Clipboard",
} as const;
