import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { memo } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { applyLanguage } from "../../i18n/language";
import { FakeBridge, flush, installFakeBridge, onboardedReadiness, removeFakeBridge } from "../../test/fakeBridge";
import { testLayout } from "../../test/layout";
import { snapshot, task, TODAY } from "../../test/workspaceFixtures";
import type { BootstrapDto, TaskDto } from "../../lib/types";
import { WorkspaceView } from "./WorkspaceView";

// Counts how often rows and the dock draw, so the tests can tell a tick or an unchanged reload from one that
// draws the list or the dock.
const drawn = vi.hoisted(() => ({ rows: 0, dock: 0 }));
vi.mock("../tasks/ActiveDock", async (importOriginal) => {
  const original = await importOriginal<typeof import("../tasks/ActiveDock")>();
  const Inner = (
    original.ActiveDock as unknown as { type: (props: Parameters<typeof original.ActiveDock>[0]) => unknown }
  ).type;
  return {
    ...original,
    ActiveDock: memo((props: Parameters<typeof original.ActiveDock>[0]) => {
      drawn.dock += 1;
      return Inner(props) as never;
    }),
  };
});
vi.mock("../tasks/TaskRow", async (importOriginal) => {
  const original = await importOriginal<typeof import("../tasks/TaskRow")>();
  const Inner = (original.TaskRow as unknown as { type: (props: Parameters<typeof original.TaskRow>[0]) => unknown })
    .type;
  return {
    ...original,
    TaskRow: memo((props: Parameters<typeof original.TaskRow>[0]) => {
      drawn.rows += 1;
      return Inner(props) as never;
    }),
  };
});

let bridge: FakeBridge;
let visibility: DocumentVisibilityState = "visible";

beforeEach(() => {
  bridge = installFakeBridge();
  bridge.respond("get_product_readiness", onboardedReadiness);
  visibility = "visible";
  Object.defineProperty(document, "visibilityState", { configurable: true, get: () => visibility });
  drawn.rows = 0;
  drawn.dock = 0;
});
afterEach(() => {
  cleanup();
  removeFakeBridge();
  applyLanguage("zh");
  testLayout.viewport = 800;
});

const many = (count: number, extra: (i: number) => Partial<TaskDto> = () => ({})) =>
  Array.from({ length: count }, (_, i) => task(`t${i}`, `Task ${i}`, extra(i)));
const rows = () => document.querySelectorAll(".task-row").length;
const reloads = () => bridge.calls.filter((call) => call.cmd === "get_bootstrap").length;

async function mount(data: () => BootstrapDto, mode: "main" | "panel" = "main") {
  bridge.respond("get_bootstrap", data);
  render(<WorkspaceView mode={mode} section="tasks" />);
  await act(() => flush(10));
}

function scrollFrame(frame: Element, top: number) {
  act(() => {
    (frame as HTMLElement).scrollTop = top;
    fireEvent.scroll(frame);
  });
}

// Building 5,000 rows in jsdom takes a second or two alone and longer while every other test file runs beside it
// on a busy machine; the limit guards against a hang, not a speed (the benchmarks measure that).
describe("long lists", { timeout: 120_000 }, () => {
  it.each([
    ["main list view", "main" as const, true],
    ["panel", "panel" as const, false],
  ])("%s: 5,000 tasks draw only the rows in view, and scrolling draws the later ones", async (_, mode, pickList) => {
    await mount(() => snapshot({ tasks: many(5000) }), mode);
    if (pickList) fireEvent.click(screen.getByRole("button", { name: "List" }));
    expect(screen.getByRole("button", { name: "▾ Today · 5000" })).toBeTruthy();
    expect(rows()).toBeGreaterThan(10);
    expect(rows()).toBeLessThan(60);
    expect(screen.queryByText("Task 3000")).toBeNull();
    scrollFrame(document.querySelector("[data-scroll-frame]")!, 3000 * testLayout.item);
    expect(screen.getByText("Task 3000")).toBeTruthy();
    expect(screen.queryByText("Task 0")).toBeNull();
    expect(rows()).toBeLessThan(60);
  });

  it("each quadrant scrolls its own rows; the counts are the whole groups'", async () => {
    await mount(() =>
      snapshot({
        tasks: many(4000, (i) =>
          i % 2 === 0
            ? { status: "completed", completedAt: 1000 + i, completedDateLocal: "2026-01-01" }
            : { dueDateLocal: "2026-03-01" },
        ),
      }),
    );
    const done = screen.getByRole("region", { name: "Done" });
    expect(done.querySelector(".meta")?.textContent).toBe("2000");
    expect(done.querySelectorAll(".task-row").length).toBeLessThan(60);
    // Newest completion first.
    expect(done.querySelector(".task-title")?.textContent).toBe("Task 3998");
    const list = done.querySelector(".windowed-list.own")!;
    scrollFrame(list, 1999 * testLayout.item);
    expect(done.textContent).toContain("Task 0");
    expect(screen.getByRole("region", { name: "Urgent / Overdue" }).querySelectorAll(".task-row").length).toBeLessThan(
      60,
    );
  });

  it("the row holding the keyboard focus stays drawn when it is scrolled out of view", async () => {
    await mount(() => snapshot({ tasks: many(2000) }));
    fireEvent.click(screen.getByRole("button", { name: "List" }));
    const title = screen.getByText("Task 2").closest("button")!;
    title.focus();
    scrollFrame(document.querySelector("[data-scroll-frame]")!, 1500 * testLayout.item);
    expect(screen.getByText("Task 1500")).toBeTruthy();
    expect(document.activeElement).toBe(title);
    expect(title.isConnected).toBe(true);
    fireEvent.click(title);
    expect(screen.getByRole("dialog", { name: "Edit Task" })).toBeTruthy();
  });
});

describe("what a tick and a reload draw", () => {
  const focus = {
    logicalSessionId: "f1",
    taskId: "t3",
    taskTitle: "Task 3",
    status: "running",
    elapsedSec: 3,
    needsRecoveryAck: false,
  };

  it("a timer tick changes the clock's digits and draws no component; a new focused task redraws only the two rows whose marker changes", async () => {
    await mount(() => snapshot({ tasks: many(30), activeFocus: focus as never }));
    expect(document.querySelector(".task-focus-button.active")?.getAttribute("aria-label")).toBe(
      "Start focus on Task 3",
    );
    const digits = document.querySelector(".active-dock-clock")?.firstChild;
    drawn.rows = 0;
    drawn.dock = 0;
    act(() => void bridge.emit("tesmo://timer-tick", { ...focus, elapsedSec: 65 }));
    act(() => void bridge.emit("tesmo://timer-tick", { ...focus, elapsedSec: 3725 }));
    expect(screen.getByText("01:02:05")).toBeTruthy();
    // The same text node carries each tick, so the engine redraws one run of text and lays out nothing else.
    expect(document.querySelector(".active-dock-clock")?.firstChild).toBe(digits);
    expect([drawn.rows, drawn.dock]).toEqual([0, 0]);
    act(() => void bridge.emit("tesmo://timer-tick", { ...focus, taskId: "t5", elapsedSec: 3726 }));
    expect(drawn.rows).toBe(2);
    expect(document.querySelector(".task-focus-button.active")?.getAttribute("aria-label")).toBe(
      "Start focus on Task 5",
    );
  });

  it("a pomodoro tick changes only the digits; a change of status or phase draws the dock with its new controls", async () => {
    const pomodoro = { ...snapshot().pomodoro, status: "running", phase: "work", roundIndex: 2, remainingSec: 1500 };
    await mount(() => snapshot({ tasks: many(3), pomodoro: pomodoro as never }));
    const dock = () => screen.getByRole("region", { name: "Active pomodoro timer" });
    expect(dock().textContent).toContain("25:00");
    drawn.dock = 0;
    act(() => void bridge.emit("tesmo://pomodoro-tick", { ...pomodoro, remainingSec: 1499 }));
    expect(dock().textContent).toContain("24:59");
    expect(drawn.dock).toBe(0);
    act(() => void bridge.emit("tesmo://pomodoro-tick", { ...pomodoro, status: "paused", remainingSec: 1499 }));
    expect(drawn.dock).toBe(1);
    expect(screen.getByRole("button", { name: "Resume Pomodoro" })).toBeTruthy();
    act(() => void bridge.emit("tesmo://pomodoro-tick", { ...pomodoro, phase: "short_break", remainingSec: 300 }));
    expect(dock().textContent).toContain("Rest05:00");
    expect(screen.getByRole("button", { name: "Skip Rest" })).toBeTruthy();
  });

  it("a reload with the same tasks draws no row; a changed task draws its own row only", async () => {
    let tasks = many(20);
    await mount(() => snapshot({ tasks: JSON.parse(JSON.stringify(tasks)) as TaskDto[] }));
    drawn.rows = 0;
    await act(async () => {
      bridge.emit("tesmo://state-changed");
      await flush();
    });
    expect(drawn.rows).toBe(0);
    tasks = tasks.map((t) => (t.id === "t4" ? { ...t, title: "Renamed" } : t));
    await act(async () => {
      bridge.emit("tesmo://state-changed");
      await flush();
    });
    expect(screen.getByText("Renamed")).toBeTruthy();
    expect(drawn.rows).toBe(1);
  });

  it("a hidden page reads nothing on a state change and draws no tick; shown again it catches up", async () => {
    let title = "Before";
    await mount(() => snapshot({ tasks: [task("t3", title)], activeFocus: focus as never }), "panel");
    const before = reloads();
    visibility = "hidden";
    act(() => void document.dispatchEvent(new Event("visibilitychange")));
    title = "After";
    await act(async () => {
      bridge.emit("tesmo://state-changed");
      bridge.emit("tesmo://state-changed");
      bridge.emit("tesmo://timer-tick", { ...focus, elapsedSec: 90 });
      await flush();
    });
    expect(reloads()).toBe(before);
    expect(screen.getByText("00:03")).toBeTruthy();
    visibility = "visible";
    await act(async () => {
      document.dispatchEvent(new Event("visibilitychange"));
      await flush();
    });
    expect(reloads()).toBe(before + 1);
    expect(screen.getByText("After")).toBeTruthy();
    expect(screen.getByText("00:03")).toBeTruthy();
  });

  it("a tick while hidden shows when the page is shown, without a state change", async () => {
    await mount(() => snapshot({ tasks: [task("t3", "Task 3")], activeFocus: focus as never, today: TODAY }));
    visibility = "hidden";
    act(() => void bridge.emit("tesmo://timer-tick", { ...focus, elapsedSec: 90 }));
    expect(screen.getByText("00:03")).toBeTruthy();
    visibility = "visible";
    act(() => void document.dispatchEvent(new Event("visibilitychange")));
    expect(screen.getByText("01:30")).toBeTruthy();
  });
});
