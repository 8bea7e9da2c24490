import { afterEach, describe, expect, it } from "vitest";
import { applyLanguage } from "./language";
import {
  buildDaySeries,
  clipboardPreviewLabel,
  formatByteSize,
  formatClock,
  formatDateHeading,
  formatDueDay,
  formatDuration,
  formatTimeOfDay,
  groupTasksForDay,
  parseTags,
} from "./format";
import type { TaskDto } from "../lib/types";

afterEach(() => applyLanguage("zh"));

describe("formatClock", () => {
  it.each([
    [0, "00:00"],
    [59.9, "00:59"],
    [3599, "59:59"],
    [3600, "01:00:00"],
    [3725, "01:02:05"],
    [360000, "100:00:00"],
    [-5, "00:00"],
    [Number.NaN, "00:00"],
  ])("%s → %s", (seconds, text) => expect(formatClock(seconds)).toBe(text));
});

describe("formatDuration", () => {
  it.each([
    [0, "0 min", "0 分钟"],
    [-5, "0 min", "0 分钟"],
    [1, "1 sec", "1 秒"],
    [59, "59 sec", "59 秒"],
    [60, "1 min", "1 分钟"],
    [119, "1 min", "1 分钟"],
    [3600, "1 hr", "1 小时"],
    [3660, "1 hr 1 min", "1 小时 1 分"],
    [7199, "1 hr 59 min", "1 小时 59 分"],
  ])("%s → %s / %s", (seconds, en, zh) => {
    applyLanguage("en");
    expect(formatDuration(seconds)).toBe(en);
    applyLanguage("zh");
    expect(formatDuration(seconds)).toBe(zh);
  });
});

describe("formatByteSize", () => {
  it.each([
    [null, "—"],
    [0, "—"],
    [-1, "—"],
    [1, "1 B"],
    [1023, "1023 B"],
    [1024, "1.0 KB"],
    [1536, "1.5 KB"],
    [1048575, "1024.0 KB"],
    [1048576, "1.00 MB"],
    [10485760, "10.00 MB"],
  ])("%s → %s", (bytes, text) => expect(formatByteSize(bytes)).toBe(text));
});

describe("parseTags", () => {
  it.each([
    ["#work, focus，#work  deep", ["work", "focus", "deep"]],
    ["##a ## # b,,，c", ["a", "b", "c"]],
    ["Work work", ["Work", "work"]],
    ["", []],
    ["   ", []],
  ])("%j → %j", (text, tags) => expect(parseTags(text)).toEqual(tags));
});

describe("dates and times", () => {
  it("shows Today for today's date and MM-DD otherwise", () => {
    applyLanguage("en");
    expect(formatDueDay(null, "2026-05-04")).toBe("");
    expect(formatDueDay("2026-05-04", "2026-05-04")).toBe("Today");
    expect(formatDueDay("2026-12-31", "2026-05-04")).toBe("12-31");
    applyLanguage("zh");
    expect(formatDueDay("2026-05-04", "2026-05-04")).toBe("今天");
  });

  it("gives the month and day in the locale's form and the translated weekday", () => {
    applyLanguage("zh");
    expect(formatDateHeading("2026-01-05")).toEqual(["1月5日", "周一"]);
    applyLanguage("en");
    expect(formatDateHeading("2026-01-05")).toEqual(["January 5", "Monday"]);
    expect(formatDateHeading("")).toEqual(["January 1", "Thursday"]);
    expect(formatDateHeading("2026-03")).toEqual(["March 1", "Sunday"]);
  });

  it("writes times of day in 24-hour form for Chinese and with AM/PM for English", () => {
    const instant = new Date(2026, 0, 5, 9, 5).getTime() / 1000;
    expect(formatTimeOfDay(instant, "zh")).toBe("09:05");
    expect(formatTimeOfDay(instant, "en")).toBe("09:05 AM");
    const evening = new Date(2026, 0, 5, 21, 30).getTime() / 1000;
    expect(formatTimeOfDay(evening, "zh")).toBe("21:30");
    expect(formatTimeOfDay(evening, "en")).toBe("09:30 PM");
  });

  it("builds consecutive calendar days with the summaries' values, zero elsewhere", () => {
    const series = buildDaySeries("2026-02-27", 4, [
      { date: "2026-03-01", tasksCompleted: 3, focusSec: 1500 },
      { date: "2026-01-01", tasksCompleted: 9, focusSec: 9 },
    ]);
    expect(series).toEqual([
      { date: "2026-02-27", tasksCompleted: 0, focusSec: 0 },
      { date: "2026-02-28", tasksCompleted: 0, focusSec: 0 },
      { date: "2026-03-01", tasksCompleted: 3, focusSec: 1500 },
      { date: "2026-03-02", tasksCompleted: 0, focusSec: 0 },
    ]);
    expect(buildDaySeries("", 1, [])[0]!.date).toBe("1970-01-01");
    expect(buildDaySeries("2026-03-28", 3, []).map((d) => d.date)).toEqual(["2026-03-28", "2026-03-29", "2026-03-30"]);
  });
});

function task(id: string, fields: Partial<TaskDto>): TaskDto {
  return {
    id,
    title: id,
    notes: null,
    tags: [],
    status: "pending",
    dueDateLocal: null,
    dueTimeLocal: null,
    actualSec: 0,
    estimatedSec: 0,
    completedAt: null,
    completedDateLocal: null,
    ...fields,
  };
}

describe("groupTasksForDay", () => {
  const today = "2026-05-04";
  const tasks = [
    task("late", { dueDateLocal: "2026-05-03", tags: ["work"] }),
    task("now", { dueDateLocal: today, status: "in_progress", tags: ["home"] }),
    task("open", {}),
    task("later", { dueDateLocal: "2026-05-10", tags: ["work", "Alpha"] }),
    task("gone", { status: "cancelled", tags: ["zeta"] }),
    task("doneOld", { status: "completed", completedAt: 100, completedDateLocal: "2026-05-01" }),
    task("doneNew", { status: "completed", completedAt: 300, completedDateLocal: today, tags: ["work"] }),
    task("doneNoTime", { status: "completed", completedAt: null, completedDateLocal: today }),
  ];

  it("sorts tasks into overdue, today, planned and completed and counts the day", () => {
    applyLanguage("en");
    const groups = groupTasksForDay(tasks, today);
    expect(groups.overdue.map((t) => t.id)).toEqual(["late"]);
    expect(groups.today.map((t) => t.id)).toEqual(["now", "open"]);
    expect(groups.planned.map((t) => t.id)).toEqual(["later"]);
    expect(groups.completed.map((t) => t.id)).toEqual(["doneNew", "doneOld", "doneNoTime"]);
    expect(groups.doneToday).toBe(2);
    expect(groups.total).toBe(2 + 2 + 1);
    expect(groups.allTags).toEqual(["Alpha", "home", "work", "zeta"]);
  });

  it("keeps every tag but groups only the tasks carrying the chosen one", () => {
    const groups = groupTasksForDay(tasks, today, "work");
    expect(groups.allTags).toHaveLength(4);
    expect([...groups.overdue, ...groups.today, ...groups.planned, ...groups.completed].map((t) => t.id)).toEqual([
      "late",
      "later",
      "doneNew",
    ]);
    expect(groups.total).toBe(2);
  });
});

describe("clipboardPreviewLabel", () => {
  it.each([
    [{ kind: "image", content: null, preview: "ignored" }, "Image", "图片"],
    [{ kind: "text", content: "", preview: "  " }, "Empty text", "空白文本"],
    [{ kind: "text", content: "<b>hi</b>", preview: "<b>hi</b>" }, "<b>hi</b>", "<b>hi</b>"],
    [{ kind: "link", content: null, preview: "https://example.org" }, "https://example.org", "https://example.org"],
  ] as const)("%j", (item, en, zh) => {
    applyLanguage("en");
    expect(clipboardPreviewLabel(item)).toBe(en);
    applyLanguage("zh");
    expect(clipboardPreviewLabel(item)).toBe(zh);
  });
});
