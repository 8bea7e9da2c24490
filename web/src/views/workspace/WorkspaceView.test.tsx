import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { applyLanguage } from "../../i18n/language";
import { FakeBridge, flush, installFakeBridge, onboardedReadiness, removeFakeBridge } from "../../test/fakeBridge";
import { deferred, snapshot, task, TODAY } from "../../test/workspaceFixtures";
import type { BootstrapDto } from "../../lib/types";
import { WorkspaceView } from "./WorkspaceView";
import { moreMenuPosition } from "./behaviour";

let bridge: FakeBridge;

beforeEach(() => {
  bridge = installFakeBridge();
  bridge.respond("get_product_readiness", onboardedReadiness);
});
afterEach(() => {
  cleanup();
  removeFakeBridge();
  applyLanguage("zh");
  document.documentElement.className = "";
  vi.useRealTimers();
});

async function mount(data: BootstrapDto | (() => unknown), props: Partial<Parameters<typeof WorkspaceView>[0]> = {}) {
  bridge.respond("get_bootstrap", typeof data === "function" ? data : () => data);
  const view = render(<WorkspaceView mode="main" section="tasks" {...props} />);
  await act(() => flush(10));
  return view;
}

const callsOf = (cmd: string) => bridge.calls.filter((call) => call.cmd === cmd).map((call) => call.args);
const strip = () => [...document.querySelectorAll(".feedback")].map((el) => el.textContent).join("|");

describe("WorkspaceView reloads", () => {
  it("keeps only the reply to the latest get_bootstrap when replies overtake each other", async () => {
    const first = deferred<BootstrapDto>();
    const second = deferred<BootstrapDto>();
    const replies = [first, second];
    bridge.respond("get_bootstrap", () => replies.shift()!.promise);
    render(<WorkspaceView mode="main" section="tasks" />);
    await act(() => flush());
    act(() => void bridge.emit("tesmo://state-changed"));
    await act(async () => {
      second.resolve(snapshot({ tasks: [task("t2", "Newer list")] }));
      await flush();
    });
    await act(async () => {
      first.resolve(snapshot({ tasks: [task("t1", "Stale list")] }));
      await flush();
    });
    expect(screen.getByText("Newer list")).toBeTruthy();
    expect(screen.queryByText("Stale list")).toBeNull();
  });

  it("shows loading, then the failure screen over a shown snapshot, and Retry brings the tasks back", async () => {
    const reply = deferred<BootstrapDto>();
    let answer: () => unknown = () => reply.promise;
    bridge.respond("get_bootstrap", () => answer());
    render(<WorkspaceView mode="main" section="tasks" />);
    await act(() => flush());
    expect(screen.getByRole("status").textContent).toBe("Loading local database…");
    await act(async () => {
      reply.resolve(snapshot({ tasks: [task("t1", "Write report")] }));
      await flush();
    });
    expect(screen.getByText("Write report")).toBeTruthy();

    answer = () => Promise.reject("storage_unavailable");
    await act(async () => {
      bridge.emit("tesmo://state-changed");
      await flush();
    });
    expect(screen.getByRole("heading").textContent).toBe("Local Database Unavailable");
    expect(screen.queryByText("Write report")).toBeNull();

    answer = () => snapshot({ tasks: [task("t1", "Write report")] });
    await act(async () => {
      fireEvent.click(screen.getByRole("button", { name: "Retry" }));
      await flush();
    });
    expect(screen.getByText("Write report")).toBeTruthy();
    expect(callsOf("get_bootstrap").every((args) => args.days === 7)).toBe(true);
  });

  it("fills missing appearance fields and applies the snapshot's theme", async () => {
    await mount({ ...snapshot(), themeMode: null, navLayout: undefined, pomodoro: null } as unknown as BootstrapDto);
    expect(document.querySelector("main")?.className).toBe("main-shell sidebar-collapsed");
    expect(
      document.documentElement.classList.contains("light") || document.documentElement.classList.contains("dark"),
    ).toBe(true);
    await mount(snapshot({ themeMode: "dark", navLayout: "rail", accentColor: "pine" }));
    expect(document.documentElement.classList.contains("dark")).toBe(true);
    expect(document.documentElement.dataset.accent).toBe("pine");
  });

  it("ticks: live seconds and active focus follow the timer, a null tick removes the focus; ticks before data change nothing", async () => {
    const pending = deferred<BootstrapDto>();
    bridge.respond("get_bootstrap", () => pending.promise);
    render(<WorkspaceView mode="main" section="tasks" />);
    await act(() => flush());
    act(() => void bridge.emit("tesmo://pomodoro-tick", { ...snapshot().pomodoro, status: "running", phase: "work" }));
    expect(screen.getByRole("status").textContent).toBe("Loading local database…");
    const focus = {
      logicalSessionId: "f1",
      taskId: "t1",
      taskTitle: "Write",
      status: "running",
      elapsedSec: 3,
      needsRecoveryAck: false,
    };
    await act(async () => {
      pending.resolve(snapshot({ activeFocus: focus as never, tasks: [task("t1", "Write")] }));
      await flush();
    });
    const dock = screen.getByRole("region", { name: "Active stopwatch" });
    expect(within(dock).getByText("00:03")).toBeTruthy();
    act(() => void bridge.emit("tesmo://timer-tick", { ...focus, elapsedSec: 65 }));
    expect(within(dock).getByText("01:05")).toBeTruthy();
    act(() => void bridge.emit("tesmo://timer-tick", null));
    expect(screen.queryByRole("region", { name: "Active stopwatch" })).toBeNull();
  });
});

describe("WorkspaceView navigation and keys", () => {
  it("opens at its section: unknown → tasks, shortcuts → sheet over tasks; navigate-main moves pages and opens the sheet", async () => {
    await mount(snapshot(), { section: "nonsense" as never });
    expect(document.querySelector("main")?.dataset.section).toBe("tasks");
    cleanup();
    await mount(snapshot(), { section: "settings:shortcuts" });
    const sheet = screen.getByRole("dialog", { name: "App Settings" });
    expect(sheet.dataset.tab).toBe("general");
    expect(sheet.dataset.subpage).toBe("shortcuts");
    expect(document.querySelector("main")?.dataset.section).toBe("tasks");

    act(() => void bridge.emit("tesmo://navigate-main", "footprint"));
    expect(screen.queryByRole("dialog", { name: "App Settings" })).toBeNull();
    expect(document.querySelector("main")?.dataset.section).toBe("footprint");
    act(() => void bridge.emit("tesmo://navigate-main", "settings:pomodoro"));
    expect(screen.getByRole("dialog", { name: "App Settings" }).dataset.tab).toBe("tools");
    act(() => void bridge.emit("tesmo://navigate-main", "settings:general"));
    expect(screen.getByRole("dialog", { name: "App Settings" }).dataset.subpage).toBe("shortcuts");
    act(() => void bridge.emit("tesmo://navigate-main", "elsewhere"));
    expect(document.querySelector("main")?.dataset.section).toBe("footprint");
  });

  it("Escape closes the dialog first, then the sheet; Control+, opens the sheet", async () => {
    await mount(snapshot({ tasks: [task("t1", "Write")] }));
    fireEvent.keyDown(window, { key: ",", ctrlKey: true });
    fireEvent.click(screen.getByTitle("Edit task"));
    expect(screen.getByRole("dialog", { name: "Edit Task" })).toBeTruthy();
    fireEvent.keyDown(window, { key: "Escape" });
    expect(screen.queryByRole("dialog", { name: "Edit Task" })).toBeNull();
    expect(screen.getByRole("dialog", { name: "App Settings" })).toBeTruthy();
    fireEvent.keyDown(window, { key: "Escape" });
    expect(screen.queryByRole("dialog", { name: "App Settings" })).toBeNull();
  });

  it("moves focus into an opened dialog, wraps Tab, and gives focus back when it closes", async () => {
    await mount(snapshot({ tasks: [task("t1", "Write")] }));
    const opener = screen.getByTitle("Edit task");
    opener.focus();
    fireEvent.click(opener);
    const dialog = screen.getByRole("dialog", { name: "Edit Task" });
    const inputs = within(dialog).getAllByRole("button");
    expect(document.activeElement).toBe(within(dialog).getByRole("textbox", { name: "Title" }));
    inputs[inputs.length - 1]!.focus();
    fireEvent.keyDown(window, { key: "Tab" });
    expect(document.activeElement).toBe(within(dialog).getByRole("textbox", { name: "Title" }));
    fireEvent.keyDown(window, { key: "Tab", shiftKey: true });
    expect(document.activeElement).toBe(inputs[inputs.length - 1]);
    fireEvent.click(within(dialog).getByRole("button", { name: "Cancel" }));
    expect(document.activeElement).toBe(opener);
  });

  it("More menu: items navigate, Escape closes it and focus returns to the brand button", async () => {
    await mount(snapshot());
    const brand = screen.getAllByRole("button", { name: "More" }).find((b) => !b.closest("[inert]"))!;
    fireEvent.click(brand);
    const menu = screen.getByRole("menu", { name: "More" });
    const items = within(menu).getAllByRole("menuitem");
    expect(items.map((item) => item.dataset.item)).toEqual(["settings", "diagnostics", "check_update", "about"]);
    expect(document.activeElement).toBe(items[0]);
    fireEvent.keyDown(menu, { key: "ArrowUp" });
    expect(document.activeElement).toBe(items[3]);
    fireEvent.keyDown(window, { key: "Escape" });
    expect(screen.queryByRole("menu")).toBeNull();
    expect(document.activeElement).toBe(brand);
    fireEvent.click(brand);
    fireEvent.click(within(screen.getByRole("menu")).getByText("Data & Storage"));
    expect(document.querySelector("main")?.dataset.section).toBe("settings:storage");
    expect(callsOf("get_data_storage")).toHaveLength(1);
  });

  it.each([
    [500, 600, 382],
    [2, 600, 8],
    [100, 1200, 100],
  ])("More menu from a button at %i px in a %i px window opens at %i px, 6 px below", (left, width, expected) => {
    expect(moreMenuPosition(new DOMRect(left, 10, 30, 20), width)).toEqual({ left: expected, top: 36 });
  });

  it("a drag starts at 6 px (not 5), once per press, never from a button; double click maximises", async () => {
    await mount(snapshot());
    const bar = document.querySelector("header.main-topbar")!;
    fireEvent.pointerDown(bar, { button: 0, clientX: 100, clientY: 10 });
    fireEvent.pointerMove(bar, { clientX: 105, clientY: 10 });
    expect(callsOf("start_main_window_drag")).toHaveLength(0);
    fireEvent.pointerMove(bar, { clientX: 106, clientY: 10 });
    fireEvent.pointerMove(bar, { clientX: 130, clientY: 10 });
    expect(callsOf("start_main_window_drag")).toHaveLength(1);
    fireEvent.pointerDown(within(bar as HTMLElement).getByRole("button", { name: "Expand Sidebar" }), {
      button: 0,
      clientX: 10,
      clientY: 10,
    });
    fireEvent.pointerMove(bar, { clientX: 60, clientY: 10 });
    expect(callsOf("start_main_window_drag")).toHaveLength(1);
    fireEvent.doubleClick(bar);
    expect(callsOf("toggle_main_window_maximize")).toHaveLength(1);
  });

  it("switches the layout with set_nav_layout and takes the reply", async () => {
    await mount(snapshot({ navLayout: "top" }));
    bridge.respond("set_nav_layout", "rail");
    await act(async () => {
      fireEvent.click(screen.getByRole("button", { name: "Expand Sidebar" }));
      await flush();
    });
    expect(callsOf("set_nav_layout")).toEqual([{ layout: "rail" }]);
    expect(document.querySelector("main")?.className).toBe("main-shell");
  });

  it("the panel tells the shell when a dialog opens and closes, so losing the focus keeps it only meanwhile", async () => {
    await mount(snapshot({ tasks: [task("t1", "Write")] }), { mode: "panel" });
    expect(callsOf("set_panel_modal_open")).toEqual([{ open: false }]);
    fireEvent.click(screen.getByTitle("Edit task"));
    expect(screen.getByRole("dialog", { name: "Edit Task" })).toBeTruthy();
    await act(() => flush());
    fireEvent.keyDown(window, { key: "Escape" });
    await act(() => flush());
    expect(callsOf("set_panel_modal_open")).toEqual([{ open: false }, { open: true }, { open: false }]);
    expect(callsOf("hide_panel_window")).toEqual([]);
  });

  it("the main window never reports dialogs as the panel's", async () => {
    await mount(snapshot({ tasks: [task("t1", "Write")] }));
    fireEvent.click(screen.getByTitle("Edit task"));
    await act(() => flush());
    expect(callsOf("set_panel_modal_open")).toEqual([]);
  });
});

describe("Tasks page actions", () => {
  it("adds a task with its draft, clears both, reports and reloads", async () => {
    bridge.respond("create_task", (args: Record<string, unknown>) =>
      task("n1", String((args.input as { title: string }).title)),
    );
    await mount(snapshot());
    fireEvent.click(screen.getByRole("button", { name: "Set task date and tags" }));
    const draft = screen.getByRole("dialog", { name: "New Task Details" });
    fireEvent.change(within(draft).getByLabelText("Due Date"), { target: { value: "2026-03-12" } });
    fireEvent.change(within(draft).getByLabelText("Tags (space or comma separated)"), {
      target: { value: "#work, deep" },
    });
    fireEvent.click(within(draft).getByRole("button", { name: "Apply Draft" }));
    expect(screen.getByText("Draft details: 03-12 · #work · #deep")).toBeTruthy();
    const field = screen.getByRole("textbox", { name: "Quick Add Task" });
    fireEvent.change(field, { target: { value: "  Ship it  " } });
    const reloads = callsOf("get_bootstrap").length;
    await act(async () => {
      fireEvent.keyDown(field, { key: "Enter" });
      await flush();
    });
    expect(callsOf("create_task")).toEqual([
      { input: { title: "Ship it", dueDateYmd: "2026-03-12", tags: ["work", "deep"] } },
    ]);
    expect(strip()).toContain("Added “Ship it”");
    expect((field as HTMLInputElement).value).toBe("");
    expect(screen.queryByText(/Draft details/)).toBeNull();
    expect(callsOf("get_bootstrap").length).toBe(reloads + 1);
  });

  it("sends nothing for blanks, while composing or on a repeat; a failure becomes the capture error", async () => {
    bridge.reject("create_task", "validation:title must not be empty");
    await mount(snapshot());
    const field = screen.getByRole("textbox", { name: "Quick Add Task" }) as HTMLInputElement;
    expect(field.maxLength).toBe(180);
    fireEvent.change(field, { target: { value: "   " } });
    fireEvent.keyDown(field, { key: "Enter" });
    expect(screen.getByRole("alert").textContent).toBe("Enter a task.");
    fireEvent.change(field, { target: { value: "任务" } });
    expect(screen.queryByRole("alert")).toBeNull();
    fireEvent.keyDown(field, { key: "Enter", isComposing: true });
    fireEvent.keyDown(field, { key: "Enter", keyCode: 229 });
    fireEvent.keyDown(field, { key: "Enter", repeat: true });
    expect(callsOf("create_task")).toHaveLength(0);
    await act(async () => {
      fireEvent.keyDown(field, { key: "Enter" });
      await flush();
    });
    expect(callsOf("create_task")).toEqual([{ input: { title: "任务", tags: [] } }]);
    expect(screen.getByRole("alert").textContent).not.toBe("");
    expect(document.querySelectorAll(".feedback")).toHaveLength(0);
  });

  it("a draft with only notes sends them but shows no summary", async () => {
    await mount(snapshot());
    fireEvent.click(screen.getByRole("button", { name: "Set task date and tags" }));
    fireEvent.change(screen.getByLabelText("Notes"), { target: { value: "remember" } });
    fireEvent.click(screen.getByRole("button", { name: "Apply Draft" }));
    expect(screen.queryByText(/Draft details/)).toBeNull();
    fireEvent.change(screen.getByRole("textbox", { name: "Quick Add Task" }), { target: { value: "Call" } });
    await act(async () => {
      fireEvent.submit(document.querySelector(".capture-box")!);
      await flush();
    });
    expect(callsOf("create_task")).toEqual([{ input: { title: "Call", notes: "remember", tags: [] } }]);
  });

  it("completes an open task and reopens a completed one as pending", async () => {
    await mount(
      snapshot({
        tasks: [
          task("a", "Open one"),
          task("b", "Done one", { status: "completed", completedAt: 5, completedDateLocal: TODAY }),
        ],
      }),
    );
    await act(async () => {
      fireEvent.click(screen.getByRole("button", { name: "Complete task Open one" }));
      await flush();
    });
    await act(async () => {
      fireEvent.click(screen.getByRole("button", { name: "Reopen task Done one" }));
      await flush();
    });
    expect(callsOf("set_task_status")).toEqual([
      { id: "a", status: "completed" },
      { id: "b", status: "pending" },
    ]);
    expect(strip()).toContain("Reopened “Done one”");
  });

  it("editor: filled from the task, saves what is set, shows a refusal inside and stays open; delete closes it", async () => {
    bridge.reject("update_task", "validation:title must not be empty");
    await mount(
      snapshot({
        tasks: [task("a", "Plan", { dueDateLocal: TODAY, dueTimeLocal: "23:59", tags: ["x", "y"], estimatedSec: 600 })],
      }),
    );
    fireEvent.click(screen.getByTitle("Edit task"));
    const dialog = screen.getByRole("dialog", { name: "Edit Task" });
    expect((within(dialog).getByLabelText("Time (optional)") as HTMLInputElement).value).toBe("");
    expect((within(dialog).getByLabelText("Tags (space or comma separated)") as HTMLInputElement).value).toBe("#x #y");
    fireEvent.change(within(dialog).getByLabelText("Title"), { target: { value: "   " } });
    await act(async () => {
      fireEvent.click(within(dialog).getByRole("button", { name: "Save" }));
      await flush();
    });
    expect(callsOf("update_task")).toEqual([
      { input: { id: "a", title: "   ", dueDateYmd: TODAY, estimatedSec: 600, tags: ["x", "y"] } },
    ]);
    expect(within(dialog).getByRole("alert").textContent).not.toBe("");
    await act(async () => {
      fireEvent.click(within(dialog).getByRole("button", { name: "Delete" }));
      await flush();
    });
    expect(callsOf("delete_task")).toEqual([{ id: "a" }]);
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(strip()).toContain("Deleted “Plan”");
  });

  it("batch reschedule moves only the overdue tasks that match the search, reports No date with Undo, and Undo is offered once", async () => {
    const snapshots = [{ id: "o1" }, { id: "o3" }];
    bridge.respond("batch_reschedule_tasks", snapshots);
    await mount(
      snapshot({
        tasks: [
          task("o1", "Report draft", { dueDateLocal: "2026-03-01" }),
          task("o2", "Groceries", { dueDateLocal: "2026-03-02" }),
          task("o3", "Report review", { dueDateLocal: "2026-03-03" }),
        ],
      }),
    );
    fireEvent.change(screen.getByRole("searchbox", { name: "Search tasks" }), { target: { value: "report" } });
    fireEvent.click(screen.getByRole("button", { name: "Reschedule" }));
    const dialog = screen.getByRole("dialog", { name: "Reschedule (2 overdue)" });
    const date = within(dialog).getByLabelText("Move all to date (leave empty to clear due dates)") as HTMLInputElement;
    expect(date.value).toBe(TODAY);
    fireEvent.change(date, { target: { value: "" } });
    await act(async () => {
      fireEvent.click(within(dialog).getByRole("button", { name: "Confirm Reschedule" }));
      await flush();
    });
    expect(callsOf("batch_reschedule_tasks")).toEqual([{ ids: ["o1", "o3"], dueDateYmd: null }]);
    expect(strip()).toContain("Rescheduled 2 overdue tasks to No date");
    bridge.reject("undo_batch_reschedule", "validation:task changed since reschedule");
    await act(async () => {
      fireEvent.click(screen.getByRole("button", { name: "Undo" }));
      await flush();
    });
    expect(callsOf("undo_batch_reschedule")).toEqual([{ snapshots, expectedDueDateYmd: null }]);
    expect(strip()).toContain("Some tasks changed after rescheduling");
    expect(screen.queryByRole("button", { name: "Undo" })).toBeNull();
  });

  it.each([
    ["idle pomodoro: attach, then start a work phase", "pomodoro", "idle", ["pomodoro_attach_task", "pomodoro_start"]],
    [
      "running break: attach twice, no new phase",
      "pomodoro",
      "running",
      ["pomodoro_attach_task", "pomodoro_attach_task"],
    ],
    ["stopwatch mode: focus_start", "stopwatch", "idle", ["focus_start"]],
  ])("focus from a task, %s", async (_name, mode, status, commands) => {
    bridge.respond("pomodoro_start", {
      ...snapshot().pomodoro,
      status: "running",
      phase: "work",
      remainingSec: 1500,
      phaseId: "p1",
    });
    bridge.respond("pomodoro_attach_task", {
      ...snapshot().pomodoro,
      status,
      phase: status === "idle" ? "idle" : "short_break",
      attachedTaskId: "a",
    });
    bridge.respond("focus_start", {
      logicalSessionId: "f",
      taskId: "a",
      taskTitle: "Plan",
      status: "running",
      elapsedSec: 0,
      needsRecoveryAck: false,
    });
    await mount(
      snapshot({
        taskFocusMode: mode as never,
        pomodoro: {
          ...snapshot().pomodoro,
          status: status as never,
          phase: status === "idle" ? "idle" : "short_break",
        },
        tasks: [task("a", "Plan")],
      }),
    );
    bridge.calls.length = 0;
    await act(async () => {
      fireEvent.click(screen.getByRole("button", { name: "Start focus on Plan" }));
      await flush();
    });
    expect(bridge.commands().filter((cmd) => cmd !== "get_bootstrap")).toEqual(commands);
    if (commands[1] === "pomodoro_start") expect(callsOf("pomodoro_start")).toEqual([{ phase: "work", taskId: "a" }]);
    if (mode === "stopwatch") expect(strip()).toContain("Focus started on “Plan”");
    else expect(strip()).toContain("Started focus on “Plan”");
  });

  it("the stopwatch end stays disabled in its first second, then saves with the session id", async () => {
    bridge.respond("focus_finish", { totalDurationSec: 125 });
    const focus = {
      logicalSessionId: "s9",
      taskId: null,
      taskTitle: null,
      status: "running",
      elapsedSec: 0,
      needsRecoveryAck: false,
    };
    await mount(snapshot({ activeFocus: focus as never }));
    const end = screen.getByRole("button", { name: "End and Save Stopwatch" }) as HTMLButtonElement;
    expect(end.disabled).toBe(true);
    expect(screen.getByText("Free Focus")).toBeTruthy();
    act(() => void bridge.emit("tesmo://timer-tick", { ...focus, elapsedSec: 1 }));
    expect(end.disabled).toBe(false);
    await act(async () => {
      fireEvent.click(end);
      await flush();
    });
    expect(callsOf("focus_finish")).toEqual([{ logicalSessionId: "s9" }]);
    expect(strip()).toContain("Saved 2 min to Footprint");
  });

  it("a paused pomodoro takes the dock over a stopwatch; finish sends the phase id", async () => {
    const focus = {
      logicalSessionId: "s1",
      taskId: null,
      taskTitle: null,
      status: "paused",
      elapsedSec: 5,
      needsRecoveryAck: true,
    };
    await mount(
      snapshot({
        activeFocus: focus as never,
        pomodoro: {
          ...snapshot().pomodoro,
          status: "paused",
          phase: "work",
          phaseId: "ph",
          roundIndex: 2,
          remainingSec: 61,
        },
      }),
    );
    const dock = screen.getByRole("region", { name: "Active pomodoro timer" });
    expect(within(dock).getByText("Pomodoro #2")).toBeTruthy();
    expect(within(dock).getByText("01:01")).toBeTruthy();
    await act(async () => {
      fireEvent.click(within(dock).getByRole("button", { name: "Resume Pomodoro" }));
      await flush();
    });
    await act(async () => {
      fireEvent.click(within(dock).getByRole("button", { name: "Finish Pomodoro" }));
      await flush();
    });
    expect(callsOf("pomodoro_resume")).toHaveLength(1);
    expect(callsOf("pomodoro_finish")).toEqual([{ phaseId: "ph" }]);
  });

  it("notice strips acknowledge with the notice id and the reminder's revision text", async () => {
    await mount(snapshot({ pendingCompletionNotice: "n-1", pendingDueReminder: ["t7", "Pay rent", "3"] }));
    expect(screen.getByText("Task due · Pay rent")).toBeTruthy();
    const [notice, due] = screen.getAllByRole("button", { name: "Got it" });
    await act(async () => {
      fireEvent.click(notice!);
      fireEvent.click(due!);
      await flush();
    });
    expect(callsOf("acknowledge_completion_notice")).toEqual([{ id: "n-1" }]);
    expect(callsOf("acknowledge_due_reminder")).toEqual([{ id: "t7", revision: "3" }]);
  });

  it("renders a title with markup as plain text", async () => {
    await mount(snapshot({ tasks: [task("h", "<img src=x onerror=alert(1)>")] }));
    expect(screen.getByText("<img src=x onerror=alert(1)>")).toBeTruthy();
    expect(document.querySelector(".task-row img")).toBeNull();
  });
});

describe("Quick search in the main window", () => {
  it("opens on its event, finds a task, and choosing it opens the editor; Escape then closes only the editor", async () => {
    await mount(snapshot({ tasks: [task("a", "Quarterly report", { dueDateLocal: "2026-03-12" })] }));
    act(() => void bridge.emit("tesmo://open-quick-search"));
    const field = screen.getByRole("searchbox", { name: "Quick Search" });
    expect(document.activeElement).toBe(field);
    fireEvent.change(field, { target: { value: "QUARTER" } });
    expect(screen.getByText("Task · 2026-03-12")).toBeTruthy();
    fireEvent.keyDown(field, { key: "Enter" });
    await act(() => flush());
    expect(screen.queryByRole("dialog", { name: "Quick Search" })).toBeNull();
    expect(screen.getByRole("dialog", { name: "Edit Task" })).toBeTruthy();
    fireEvent.keyDown(window, { key: "Escape" });
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("focus-task-capture closes the search and the sheet and focuses the capture field 80 ms later", async () => {
    await mount(snapshot(), { section: "settings:general" });
    vi.useFakeTimers();
    act(() => void bridge.emit("tesmo://open-quick-search"));
    act(() => void bridge.emit("tesmo://focus-task-capture"));
    expect(screen.queryByRole("dialog")).toBeNull();
    act(() => void vi.advanceTimersByTime(80));
    expect(document.activeElement).toBe(screen.getByRole("textbox", { name: "Quick Add Task" }));
  });
});

describe("Task rows", () => {
  it.each([
    [{ dueDateLocal: TODAY, dueTimeLocal: "23:59" }, "Today"],
    [{ dueDateLocal: TODAY, dueTimeLocal: "09:30" }, "Today 09:30"],
    [{ dueDateLocal: "2026-03-20", dueTimeLocal: null }, "03-20"],
    [{ actualSec: 90 }, "1 min"],
  ])("meta for %j is %s", async (extra, text) => {
    await mount(snapshot({ tasks: [task("a", "Row", extra)] }));
    expect(document.querySelector(".task-meta-tag")?.textContent).toBe(text);
  });

  it("list view folds Done at start; empty search says so; quadrants keep their empty texts", async () => {
    await mount(
      snapshot({
        tasks: [task("a", "Alpha", { tags: ["w"] }), task("b", "Beta", { status: "completed", completedAt: 1 })],
      }),
    );
    expect(screen.getByText("No overdue backlog")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "List" }));
    expect(screen.getByRole("button", { name: "▸ Done · 1" }).getAttribute("aria-expanded")).toBe("false");
    expect(screen.queryByText("Beta")).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "#w" }));
    expect(screen.getByRole("button", { name: "#w" }).getAttribute("aria-pressed")).toBe("true");
    expect(screen.queryByRole("button", { name: /Done ·/ })).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "#w" }));
    fireEvent.change(screen.getByRole("searchbox", { name: "Search tasks" }), { target: { value: "zzz" } });
    expect(screen.getByText("No tasks match “zzz”.")).toBeTruthy();
  });
});
