import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { applyLanguage } from "../../i18n/language";
import { translateIn } from "../../i18n/translate";
import type { FocusSessionDto, FootprintDto, FootprintRestDto, ScreenStatusDto } from "../../lib/types";
import { FakeBridge, flush, installFakeBridge, removeFakeBridge } from "../../test/fakeBridge";
import { snapshot, task, TODAY } from "../../test/workspaceFixtures";
import { WorkspaceView } from "../workspace/WorkspaceView";
import { FootprintPage } from "./FootprintPage";
import { chartBars, recentlyCompleted, trendDays } from "./footprintValues";
import { ReviewDigest } from "./ReviewDigest";

let bridge: FakeBridge;
beforeEach(() => {
  bridge = installFakeBridge();
  bridge.respond("get_product_readiness", { language: "en" });
  applyLanguage("en");
});
afterEach(() => {
  cleanup();
  removeFakeBridge();
  applyLanguage("zh");
});

function dates(first: string, n: number): string[] {
  const start = Date.parse(`${first}T00:00:00Z`);
  return Array.from({ length: n }, (_, i) => new Date(start + i * 86400000).toISOString().slice(0, 10));
}

function footprint(days: number, extra: Partial<FootprintDto> = {}): FootprintDto {
  const all = dates("2026-01-01", days);
  return {
    days,
    firstDate: all[0]!,
    lastDate: all.at(-1)!,
    summaries: [],
    sessions: [],
    rests: [],
    heatmap: [],
    ...extra,
  };
}

const session = (id: string, extra: Partial<FocusSessionDto> = {}): FocusSessionDto => ({
  id,
  taskTitle: `Task ${id}`,
  projectName: null,
  sessionNote: null,
  dateStr: "2026-03-09",
  startTimeLocal: "09:00",
  endTimeLocal: "09:50",
  durationSec: 3000,
  windowDurationSec: 3000,
  source: "timer",
  ...extra,
});

const screenStatus = (extra: Partial<ScreenStatusDto> = {}) =>
  ({
    enabled: true,
    platformSupported: true,
    currentAppName: "Editor",
    todayActiveSec: 0,
    todayFocusSec: 0,
    todayNeutralSec: 0,
    todayDistractSec: 0,
    todayAfkSec: 0,
    apps: [],
    timeline: [],
    ...extra,
  }) as ScreenStatusDto;

function page(fp: FootprintDto, extra: Partial<Parameters<typeof FootprintPage>[0]> = {}) {
  const props = {
    footprint: fp,
    tasks: [],
    screen: screenStatus(),
    rangeDays: fp.days,
    onRangeChange: vi.fn(),
    onRequestDeleteSession: vi.fn(),
    onOpenScreen: vi.fn(),
    ...extra,
  };
  render(<FootprintPage {...props} />);
  return props;
}

const pressed = (group: string) =>
  within(screen.getByRole("group", { name: group }))
    .getAllByRole("button")
    .filter((b) => b.getAttribute("aria-pressed") === "true")
    .map((b) => b.textContent);

describe("trend chart geometry", () => {
  it.each([
    [7, 2.5, 305 / 7],
    [30, 2.5, (320 - 2.5 * 29) / 30],
    [90, 1, (320 - 89) / 90],
  ])("%i days: gap %f, bars %f wide, the last ending at the right edge", (n, gap, width) => {
    const bars = chartBars(trendDays(footprint(n)), "focus");
    expect(bars).toHaveLength(n);
    expect(bars[0]!.width).toBeCloseTo(width, 6);
    expect(bars[1]!.x).toBeCloseTo(width + gap, 6);
    expect(bars.at(-1)!.x + bars.at(-1)!.width).toBeCloseTo(320, 6);
  });

  it("scales heights to 60 units, draws small values 5 tall and zero days 2 tall, on the bottom edge", () => {
    const [a, b, c] = dates("2026-01-01", 3);
    const fp = footprint(3, {
      summaries: [
        { date: a!, tasksCompleted: 40, focusSec: 600 },
        { date: b!, tasksCompleted: 1, focusSec: 0 },
        { date: c!, tasksCompleted: 0, focusSec: 0, screenActiveSec: 90 },
      ],
    });
    const bars = chartBars(trendDays(fp), "tasks");
    expect(bars.map((bar) => [bar.height, bar.y, bar.className])).toEqual([
      [60, 4, "chart-bar"],
      [5, 59, "chart-bar"],
      [2, 62, "chart-bar-zero"],
    ]);
    expect(chartBars(trendDays(fp), "screen").map((bar) => bar.className)).toEqual([
      "chart-bar-zero",
      "chart-bar-zero",
      "chart-bar-screen",
    ]);
    // The tooltip names tasks and focus whatever the metric.
    expect(chartBars(trendDays(fp), "screen")[0]!.tooltip).toBe("2026-01-01: 40 done, 10 min focus");
  });
});

describe("FootprintPage", () => {
  it("draws tiles, the chart for the metric, and says when the metric has no data", () => {
    const [a] = dates("2026-01-01", 7);
    page(
      footprint(7, {
        summaries: [{ date: a!, tasksCompleted: 2, focusSec: 0, screenActiveSec: 0 }],
        rests: [{ date: a!, startAt: 1, durationSec: 120, kind: "eye" }],
      }),
    );
    expect(screen.getByText("2 done")).toBeTruthy();
    expect(screen.getByText("—")).toBeTruthy();
    expect(screen.getByText(/rest in range 2 min\./)).toBeTruthy();
    expect(screen.getByText("No Active Focus data in this range.")).toBeTruthy();
    expect(pressed("Trend Metric")).toEqual(["Focus"]);
    fireEvent.click(screen.getByRole("button", { name: "Tasks" }));
    const chart = screen.getByRole("img", { name: "Daily Completed Tasks trend over 7 days" });
    expect(chart.querySelectorAll("rect.chart-bar")).toHaveLength(1);
    expect(chart.querySelectorAll("rect.chart-bar-zero")).toHaveLength(6);
    expect(screen.getByText("2026-01-01")).toBeTruthy();
    expect(screen.getByText("2026-01-07")).toBeTruthy();
  });

  it("presses the current range and raises the chosen one", () => {
    const props = page(footprint(30), { rangeDays: 30 });
    expect(pressed("Footprint Range")).toEqual(["30 days"]);
    fireEvent.click(screen.getByRole("button", { name: "90 days" }));
    expect(props.onRangeChange).toHaveBeenCalledWith(90);
  });

  it("filters sessions by source and totals the window durations of those shown", () => {
    const sessions = [
      session("p", { sessionNote: "pomodoro:work", durationSec: 1500, windowDurationSec: 1500 }),
      session("w", { durationSec: 3000, windowDurationSec: 1200 }),
      session("b", { source: "backfill", sessionNote: "backfill", taskTitle: null, windowDurationSec: 600 }),
    ];
    const props = page(footprint(7, { sessions }));
    expect(screen.getByText("3 sessions")).toBeTruthy();
    expect(screen.getByText("Timed 45 min · Backfilled 10 min")).toBeTruthy();
    expect(screen.getByText("Range 20 min · Full 50 min")).toBeTruthy();
    expect(screen.getByText("Free Focus")).toBeTruthy();

    fireEvent.click(screen.getByRole("button", { name: "Stopwatch" }));
    expect(screen.getByText("2 sessions")).toBeTruthy();
    expect(screen.getByText("Total 30 min")).toBeTruthy();
    expect(screen.queryByText("Task p")).toBeNull();

    fireEvent.click(screen.getByRole("button", { name: "Pomodoro" }));
    expect(screen.getByText("1 session")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Delete focus session for Task p" }));
    expect(props.onRequestDeleteSession).toHaveBeenCalledWith("p", "Task p (09:00–09:50, 25 min)");
  });

  it("fills the heatmap column by column with labels by level, dates and legend", () => {
    const days = dates("2026-01-01", 84);
    const heatmap = days.map((date, i) => ({
      date,
      tasksCompleted: i % 5,
      level: i === 83 ? -1 : i === 0 ? -2 : Math.min(i % 5, 3),
    }));
    page(footprint(7, { heatmap }));
    const grid = screen.getByRole("img", { name: "84-day task completion heatmap" });
    const cells = [...grid.querySelectorAll(".heat-cell")];
    expect(cells).toHaveLength(84);
    expect(cells[0]!.getAttribute("aria-label")).toBe("2026-01-01, coverage unknown");
    expect(cells[0]!.getAttribute("title")).toBe("2026-01-01 (coverage unknown)");
    expect(cells[4]!.getAttribute("aria-label")).toBe("2026-01-05, 4 done");
    expect(cells[4]!.getAttribute("data-level")).toBe("3");
    expect(cells[83]!.getAttribute("aria-label")).toBe("2026-03-25, future");
    expect(screen.getByText("01-01")).toBeTruthy();
    expect(screen.getByText("03-25")).toBeTruthy();
    expect([...document.querySelectorAll(".heatmap-legend-item")].map((el) => el.textContent)).toEqual([
      "0",
      "1",
      "2",
      "3+",
    ]);
  });

  it("shows the last 6 rests newest first, today's screen, and the recently completed tasks", () => {
    const rests: FootprintRestDto[] = Array.from({ length: 20 }, (_, i) => ({
      date: `2026-02-${String(i + 1).padStart(2, "0")}`,
      startAt: i,
      durationSec: 60,
      kind: (["eye", "breathe", "short"] as const)[i % 3]!,
    }));
    const tasks = Array.from({ length: 10 }, (_, i) =>
      task(`t${i}`, `Done ${i}`, { status: "completed", completedAt: i, completedDateLocal: `2026-03-0${i}` }),
    );
    const apps = Array.from({ length: 7 }, (_, i) => ({ appId: `a${i}`, appName: `App ${i}`, totalSec: 600 }));
    const props = page(footprint(7, { rests }), {
      tasks: [...tasks, task("open", "Still open")],
      screen: screenStatus({ todayActiveSec: 3600, apps } as Partial<ScreenStatusDto>),
    });
    expect(screen.getByText("20 rests")).toBeTruthy();
    const restRows = [...document.querySelectorAll(".footprint-rests li")].map((li) => li.firstChild!.textContent);
    expect(restRows).toEqual([
      "2026-02-20 · Breathe",
      "2026-02-19 · Eye Rest",
      "2026-02-18 · Short Break",
      "2026-02-17 · Breathe",
      "2026-02-16 · Eye Rest",
      "2026-02-15 · Short Break",
    ]);
    expect(document.querySelectorAll(".footprint-screen li")).toHaveLength(5);
    expect(screen.getByText("1 hr")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Open Screen Activity" }));
    expect(props.onOpenScreen).toHaveBeenCalled();
    const done = [...document.querySelectorAll(".footprint-completed li")].map((li) => li.textContent);
    expect(done).toHaveLength(8);
    expect(done[0]).toBe("Done 9" + "03-09");
  });

  it("says so when tracking is off", () => {
    page(footprint(7), { screen: screenStatus({ enabled: false }) });
    expect(screen.getByText("Screen activity tracking is off.")).toBeTruthy();
    expect(screen.getByText("No completed tasks yet.")).toBeTruthy();
    expect(screen.getByText("No rest sessions in this range.")).toBeTruthy();
  });
});

describe("recently completed", () => {
  // Instants with ties and missing ones (counted as 0), and open tasks between them: the newest eight in the
  // order a stable sort gives, the earlier place first among equal instants.
  const at = [5, null, 9, 5, 7, 0, 9, 3, 5, 12, null, 7, 1];
  const tasks = at.flatMap((completedAt, i) => [
    task(`c${i}`, `Done ${i}`, { status: "completed", completedAt }),
    task(`o${i}`, `Open ${i}`, { completedAt: 100 }),
  ]);
  const sorted = (list: typeof tasks) =>
    list
      .filter((t) => t.status === "completed")
      .sort((a, b) => (b.completedAt ?? 0) - (a.completedAt ?? 0))
      .map((t) => t.id);

  it.each([
    ["the whole list", tasks, 8],
    ["fewer completed than shown", tasks.slice(0, 6), 8],
    ["a list with equal instants only", tasks.filter((t) => t.completedAt === 5), 2],
    ["no completed task", tasks.filter((t) => t.status !== "completed"), 8],
  ])("%s", (_, list, limit) => {
    expect(recentlyCompleted(list, limit).map((t) => t.id)).toEqual(sorted(list).slice(0, limit));
  });
});

describe("FootprintPage keeps its parts until what they show changes", () => {
  it("draws the new heatmap, sessions, rests and completed tasks, and every part again in another language", () => {
    const props = {
      footprint: footprint(7, {
        sessions: [session("s1")],
        heatmap: [{ date: "2026-01-01", tasksCompleted: 0, level: 0 }],
      }),
      tasks: [task("t1", "First done", { status: "completed", completedAt: 1 })],
      screen: screenStatus(),
      rangeDays: 7,
      onRangeChange: vi.fn(),
      onRequestDeleteSession: vi.fn(),
    };
    const view = render(<FootprintPage {...props} />);
    // Another screen status alone (as each tick brings) leaves the other parts as drawn.
    view.rerender(<FootprintPage {...props} screen={screenStatus({ todayActiveSec: 60 })} />);
    expect(screen.getByText("Task s1")).toBeTruthy();

    const next = {
      ...props,
      footprint: footprint(7, {
        sessions: [session("s2", { taskTitle: "Later focus" }), ...props.footprint.sessions],
        heatmap: [{ date: "2026-01-01", tasksCompleted: 4, level: 3 }],
        rests: [{ date: "2026-01-01", startAt: 1, durationSec: 60, kind: "eye" }],
      }),
      tasks: [...props.tasks, task("t2", "Second done", { status: "completed", completedAt: 2 })],
    };
    view.rerender(<FootprintPage {...next} />);
    expect(screen.getByText("Later focus")).toBeTruthy();
    expect(screen.getByText("2 sessions")).toBeTruthy();
    const cell = document.querySelector(".heat-cell")!;
    expect([cell.getAttribute("data-level"), cell.getAttribute("aria-label")]).toEqual(["3", "2026-01-01, 4 done"]);
    expect(screen.getByText("2026-01-01 · Eye Rest")).toBeTruthy();
    expect(
      [...document.querySelectorAll(".footprint-completed li span:first-child")].map((s) => s.textContent),
    ).toEqual(["Second done", "First done"]);

    applyLanguage("zh");
    view.rerender(<FootprintPage {...next} />);
    for (const heading of [
      "Focus Footprint Details",
      "12-week completion heatmap",
      "Rest Sessions",
      "Recently Completed",
    ])
      expect(screen.getByRole("heading", { name: translateIn("zh", heading) })).toBeTruthy();
    expect(cell.getAttribute("aria-label")).toBe(
      translateIn("zh", "{date}, {count} done", { date: "2026-01-01", count: 4 }),
    );
  });
});

describe("FootprintPage in the main window", () => {
  it("re-reads the snapshot for a new range, keeps it for later reloads, and asks before deleting a session", async () => {
    bridge.respond("get_bootstrap", (args: Record<string, unknown>) =>
      snapshot({ footprint: footprint(Number(args.days), { sessions: [session("s1")] }) }),
    );
    render(<WorkspaceView mode="main" section="footprint" />);
    await act(() => flush(10));
    expect(document.getElementById("page-review")).not.toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "30 days" }));
    expect(pressed("Footprint Range")).toEqual(["30 days"]);
    await act(() => flush(10));
    bridge.emit("tesmo://state-changed");
    await act(() => flush(10));
    expect(bridge.calls.filter((c) => c.cmd === "get_bootstrap").map((c) => c.args.days)).toEqual([7, 30, 30]);
    expect(screen.getByText("2026-01-30")).toBeTruthy();

    fireEvent.click(screen.getByRole("button", { name: "Delete focus session for Task s1" }));
    const dialog = screen.getByRole("dialog");
    expect(within(dialog).getByText("Task s1 (09:00–09:50, 50 min)")).toBeTruthy();
  });
});

describe("ReviewDigest", () => {
  const digest = (screenExtra: Partial<ScreenStatusDto>, extra: Partial<Parameters<typeof ReviewDigest>[0]> = {}) => {
    const props = {
      footprint: footprint(7, {
        summaries: [{ date: TODAY, tasksCompleted: 3, focusSec: 1800 }],
        sessions: Array.from({ length: 7 }, (_, i) => session(`s${i}`, i === 0 ? { windowDurationSec: 600 } : {})),
      }),
      screen: screenStatus(screenExtra),
      today: TODAY,
      busy: false,
      onToggleScreen: vi.fn(),
      onOpenMainFootprint: vi.fn(),
      onOpenMainScreen: vi.fn(),
      ...extra,
    };
    render(<ReviewDigest {...props} />);
    return props;
  };

  it("shows today's totals, the share bar with its legend, and the first 5 sessions", () => {
    const props = digest({ todayActiveSec: 4000, todayFocusSec: 2000, todayNeutralSec: 1000, todayDistractSec: 1000 });
    expect(document.getElementById("page-review-digest")).not.toBeNull();
    expect(screen.getByText("3 done")).toBeTruthy();
    expect(screen.getByText("30 min")).toBeTruthy();
    const bar = screen.getByRole("img", { name: "Today's Screen Activity Share" });
    expect([...bar.querySelectorAll("rect")].map((r) => [r.getAttribute("x"), r.getAttribute("width")])).toEqual([
      ["0", "50"],
      ["50", "25"],
      ["75", "25"],
    ]);
    expect(screen.getByText("Editor")).toBeTruthy();
    expect(document.querySelectorAll(".review-sessions li")).toHaveLength(5);
    expect(screen.getByText("In range 10 min")).toBeTruthy();
    fireEvent.click(screen.getByRole("switch", { name: "Toggle Screen Activity Tracking" }));
    expect(props.onToggleScreen).toHaveBeenCalledWith(false);
    fireEvent.click(screen.getByRole("button", { name: "Full footprint and heatmap" }));
    fireEvent.click(screen.getByRole("button", { name: "Manage categories in the main window" }));
    expect(props.onOpenMainFootprint).toHaveBeenCalled();
    expect(props.onOpenMainScreen).toHaveBeenCalled();
  });

  it.each([
    [true, "Tracking the frontmost app and idle state locally. Today's breakdown will appear shortly."],
    [false, "Off. Tesmo only tracks the frontmost app locally, never window titles or URLs."],
  ])("with no active time and tracking %s says %s", (enabled, text) => {
    digest({ enabled, todayActiveSec: 0 });
    expect(screen.getByText(text)).toBeTruthy();
    expect(screen.queryByRole("img")).toBeNull();
    expect(screen.getByRole("switch").getAttribute("aria-checked")).toBe(String(enabled));
  });

  it("disables the switch while busy or where tracking is unsupported", () => {
    digest({ platformSupported: false });
    expect((screen.getByRole("switch") as HTMLButtonElement).disabled).toBe(true);
    cleanup();
    digest({}, { busy: true });
    expect((screen.getByRole("switch") as HTMLButtonElement).disabled).toBe(true);
  });
});
