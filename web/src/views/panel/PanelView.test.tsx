import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { applyLanguage } from "../../i18n/language";
import { FakeBridge, flush, installFakeBridge, removeFakeBridge } from "../../test/fakeBridge";
import { snapshot, task } from "../../test/workspaceFixtures";
import type { BootstrapDto, PomodoroStateDto } from "../../lib/types";
import { IDLE_POMODORO } from "../workspace/snapshot";
import { WorkspaceView } from "../workspace/WorkspaceView";

let bridge: FakeBridge;

beforeEach(() => {
  bridge = installFakeBridge();
  bridge.respond("get_product_readiness", { language: "en", onboardingCompleted: true, onboardingStep: 0 });
});
afterEach(() => {
  cleanup();
  removeFakeBridge();
  applyLanguage("zh");
  vi.useRealTimers();
});

async function mountPanel(data: BootstrapDto) {
  bridge.respond("get_bootstrap", () => data);
  const view = render(<WorkspaceView mode="panel" section="tasks" />);
  await act(() => flush(10));
  return view;
}

const callsOf = (cmd: string) => bridge.calls.filter((call) => call.cmd === cmd).map((call) => call.args);
const frame = () => document.querySelector<HTMLElement>(".panel-frame")!;
const tab = (name: string) => screen.getByRole("tab", { name });
const awaiting = (phase: PomodoroStateDto["phase"], extra: Partial<PomodoroStateDto> = {}) =>
  ({ ...IDLE_POMODORO, status: "awaiting_next", phase, ...extra }) as PomodoroStateDto;

describe("panel layout", () => {
  it("heads with today's date and opens the main window at the tasks page", async () => {
    await mountPanel(snapshot({ today: "2026-03-10" }));
    expect(screen.getByRole("main", { name: "Tesmo Tray Panel" })).toBeTruthy();
    expect(screen.getByRole("heading").textContent).toBe("March 10 Tuesday");
    fireEvent.click(screen.getByRole("button", { name: "Open Tesmo" }));
    await act(() => flush());
    expect(callsOf("open_main_window")).toEqual([{ section: "tasks" }]);
  });

  it("lists tasks grouped with Done folded, and no quadrants or task-view choice", async () => {
    await mountPanel(
      snapshot({ tasks: [task("a", "Alpha"), task("b", "Beta", { status: "completed", completedAt: 1 })] }),
    );
    expect(screen.getByText("Alpha")).toBeTruthy();
    expect(screen.queryByText("Beta")).toBeNull();
    expect(screen.getByRole("button", { name: "▸ Done · 1" }).getAttribute("aria-expanded")).toBe("false");
    expect(screen.queryByRole("button", { name: "List" })).toBeNull();
  });
});

describe("panel hiding", () => {
  it("hides 420 ms after the pointer leaves; coming back within 300 ms keeps it", async () => {
    await mountPanel(snapshot());
    vi.useFakeTimers();
    fireEvent.pointerLeave(frame());
    act(() => void vi.advanceTimersByTime(300));
    fireEvent.pointerEnter(frame());
    act(() => void vi.advanceTimersByTime(1000));
    expect(callsOf("hide_panel_window")).toEqual([]);

    fireEvent.pointerLeave(frame());
    act(() => void vi.advanceTimersByTime(419));
    expect(callsOf("hide_panel_window")).toEqual([]);
    act(() => void vi.advanceTimersByTime(1));
    expect(callsOf("hide_panel_window")).toEqual([{}]);
  });

  it("a second leave restarts the wait instead of adding a hide", async () => {
    await mountPanel(snapshot());
    vi.useFakeTimers();
    fireEvent.pointerLeave(frame());
    act(() => void vi.advanceTimersByTime(400));
    fireEvent.pointerLeave(frame());
    act(() => void vi.advanceTimersByTime(400));
    expect(callsOf("hide_panel_window")).toEqual([]);
    act(() => void vi.advanceTimersByTime(20));
    expect(callsOf("hide_panel_window")).toEqual([{}]);
  });

  it("with the editor open, leaving does nothing and the shell knows of the modal; Escape closes the editor, then hides", async () => {
    await mountPanel(snapshot({ tasks: [task("t1", "Write")] }));
    expect(callsOf("set_panel_modal_open")).toEqual([{ open: false }]);
    fireEvent.click(screen.getByTitle("Edit task"));
    await act(() => flush());
    expect(callsOf("set_panel_modal_open")).toEqual([{ open: false }, { open: true }]);

    vi.useFakeTimers();
    fireEvent.pointerLeave(frame());
    act(() => void vi.advanceTimersByTime(2000));
    expect(callsOf("hide_panel_window")).toEqual([]);
    vi.useRealTimers();

    fireEvent.keyDown(window, { key: "Escape" });
    await act(() => flush());
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(callsOf("set_panel_modal_open")).toEqual([{ open: false }, { open: true }, { open: false }]);
    expect(callsOf("hide_panel_window")).toEqual([]);
    fireEvent.keyDown(window, { key: "Escape" });
    await act(() => flush());
    expect(callsOf("hide_panel_window")).toEqual([{}]);
  });
});

describe("panel tabs", () => {
  it("arrow keys wrap between the two tabs, move the focus and keep one tab in the tab order", async () => {
    await mountPanel(snapshot());
    expect(tab("Tasks").getAttribute("aria-selected")).toBe("true");
    expect([tab("Tasks").tabIndex, tab("Review").tabIndex]).toEqual([0, -1]);
    tab("Tasks").focus();
    const left = fireEvent.keyDown(tab("Tasks"), { key: "ArrowLeft" });
    expect(left).toBe(false);
    expect(tab("Review").getAttribute("aria-selected")).toBe("true");
    expect(document.activeElement).toBe(tab("Review"));
    expect(document.querySelector("#page-review-digest")).not.toBeNull();
    fireEvent.keyDown(tab("Review"), { key: "ArrowRight" });
    expect(tab("Tasks").getAttribute("aria-selected")).toBe("true");
    expect(document.activeElement).toBe(tab("Tasks"));
    fireEvent.click(tab("Review"));
    expect([tab("Tasks").tabIndex, tab("Review").tabIndex]).toEqual([-1, 0]);
  });

  it("each tab gets its scroll offset back when it is shown again", async () => {
    await mountPanel(snapshot({ tasks: [task("a", "Alpha")] }));
    const panel = () => screen.getByRole("tabpanel");
    panel().scrollTop = 120;
    fireEvent.scroll(panel());
    fireEvent.click(tab("Review"));
    expect(panel().scrollTop).toBe(0);
    panel().scrollTop = 30;
    fireEvent.scroll(panel());
    fireEvent.click(tab("Tasks"));
    expect(panel().scrollTop).toBe(120);
    fireEvent.click(tab("Review"));
    expect(panel().scrollTop).toBe(30);
  });

  it("focus-new-todo shows the tasks tab and focuses the capture field 40 ms later", async () => {
    await mountPanel(snapshot());
    fireEvent.click(tab("Review"));
    vi.useFakeTimers();
    act(() => void bridge.emit("tesmo://focus-new-todo"));
    expect(tab("Tasks").getAttribute("aria-selected")).toBe("true");
    expect(document.activeElement).not.toBe(screen.getByRole("textbox", { name: "Quick Add Task" }));
    act(() => void vi.advanceTimersByTime(40));
    expect(document.activeElement).toBe(screen.getByRole("textbox", { name: "Quick Add Task" }));
  });
});

describe("panel reminders", () => {
  it("shows only the first wellbeing notice; Got it acknowledges it without busy or reload, and a failure is the feedback", async () => {
    const notices = [
      { id: "n1", kind: "eye", title: "Eye rest · 20 sec", body: "Look <b>far</b> away." },
      { id: "n2", kind: "water", title: "Gentle hydration reminder", body: "Take a sip." },
    ];
    await mountPanel(snapshot({ wellnessNotices: notices } as Partial<BootstrapDto>));
    const region = screen.getByRole("region", { name: "Wellbeing Reminders" });
    expect(region.textContent).toContain("Eye rest · 20 sec · Look <b>far</b> away.");
    expect(region.querySelector("b")).toBeNull();
    expect(screen.queryByText(/Gentle hydration/)).toBeNull();
    const reads = callsOf("get_bootstrap").length;
    bridge.reject("acknowledge_wellness_notice", "storage_unavailable");
    fireEvent.click(screen.getByRole("button", { name: "Got it" }));
    await act(() => flush());
    expect(callsOf("acknowledge_wellness_notice")).toEqual([{ id: "n1" }]);
    expect(callsOf("get_bootstrap").length).toBe(reads);
    expect(document.querySelector(".feedback")?.textContent).not.toBe("");
  });

  it.each([
    ["short_break", "Focus Complete", ["Start Rest", "Skip"]],
    ["long_break", "Focus Complete", ["Start Rest", "Skip"]],
    ["work", "Prepare Next Round", ["Start"]],
  ] as const)("a round waiting for %s reads %s with %j", async (phase, text, buttons) => {
    await mountPanel(snapshot({ pomodoro: awaiting(phase) }));
    const region = screen.getByRole("region", { name: "Pomodoro Reminders" });
    expect(region.querySelector("p")?.textContent).toBe(text);
    expect([...region.querySelectorAll("button")].map((button) => button.textContent)).toEqual(buttons);
  });

  it("Start begins the waiting work round with its task; Start Rest opens a short break; Skip skips the break", async () => {
    let pomodoro = awaiting("work", { attachedTaskId: "t1" });
    bridge.respond("pomodoro_start", () => {
      pomodoro = { ...IDLE_POMODORO, status: "running", phase: "work" };
      return pomodoro;
    });
    bridge.respond("get_bootstrap", () => snapshot({ pomodoro }));
    render(<WorkspaceView mode="panel" section="tasks" />);
    await act(() => flush(10));
    fireEvent.click(screen.getByRole("button", { name: "Start" }));
    await act(() => flush());
    expect(callsOf("pomodoro_start")).toEqual([{ phase: "work", taskId: "t1" }]);
    expect(screen.queryByRole("region", { name: "Pomodoro Reminders" })).toBeNull();
    expect(document.querySelector(".feedback")).toBeNull();

    cleanup();
    bridge.calls.length = 0;
    bridge.reject("start_rest_space", "rest_space_busy");
    await mountPanel(snapshot({ pomodoro: awaiting("short_break") }));
    const reads = callsOf("get_bootstrap").length;
    fireEvent.click(screen.getByRole("button", { name: "Start Rest" }));
    await act(() => flush());
    expect(callsOf("start_rest_space")).toEqual([{ kind: "short" }]);
    expect(callsOf("get_bootstrap").length).toBe(reads);
    expect(document.querySelector(".feedback")).not.toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Skip" }));
    await act(() => flush());
    expect(callsOf("pomodoro_start")).toEqual([{ skipPendingBreak: true }]);
  });

  it("hides the pomodoro reminder while a focus is active and follows the pomodoro ticks", async () => {
    const focus = { logicalSessionId: "f", taskId: null, taskTitle: null, status: "running", elapsedSec: 5 };
    await mountPanel(snapshot({ pomodoro: awaiting("short_break"), activeFocus: focus as never }));
    expect(screen.queryByRole("region", { name: "Pomodoro Reminders" })).toBeNull();
    act(() => void bridge.emit("tesmo://timer-tick", null));
    expect(screen.getByRole("region", { name: "Pomodoro Reminders" })).toBeTruthy();
    act(() => void bridge.emit("tesmo://pomodoro-tick", awaiting("work")));
    expect(screen.getByText("Prepare Next Round")).toBeTruthy();
  });
});
