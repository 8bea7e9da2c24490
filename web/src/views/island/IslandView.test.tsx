import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { Profiler } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { applyLanguage } from "../../i18n/language";
import type { BootstrapDto, IslandGeometryDto, PomodoroStateDto, WellnessNotice } from "../../lib/types";
import { FakeBridge, flush, installFakeBridge, removeFakeBridge } from "../../test/fakeBridge";
import { deferred, snapshot, task, TODAY } from "../../test/workspaceFixtures";
import { IDLE_POMODORO } from "../workspace/snapshot";
import { IslandView } from "./IslandView";
import { DEFAULT_GEOMETRY } from "./model";

let bridge: FakeBridge;
beforeEach(() => {
  vi.useFakeTimers();
  bridge = installFakeBridge();
  applyLanguage("en");
});
afterEach(() => {
  cleanup();
  removeFakeBridge();
  vi.useRealTimers();
  applyLanguage("zh");
});

const FLOATING: IslandGeometryDto = {
  ...DEFAULT_GEOMETRY,
  hasNotch: false,
  placement: "floating",
  notchWidth: 0,
  notchHeight: 34,
  maxWingWidth: 120,
  screenWidth: 1280,
};
const pomodoro = (extra: Partial<PomodoroStateDto> = {}): PomodoroStateDto => ({ ...IDLE_POMODORO, ...extra });
const running = () =>
  pomodoro({ phaseId: "p1", phase: "work", status: "running", elapsedSec: 300, remainingSec: 1200 });
const notice = (id: string, kind: string) => ({ id, kind, title: "", body: "" }) as WellnessNotice;

async function mount(snap: Partial<BootstrapDto> = {}, geometry: IslandGeometryDto = FLOATING) {
  bridge.respond("get_bootstrap", snapshot(snap));
  bridge.respond("rest_space_state", null);
  bridge.respond("island_get_geometry", geometry);
  bridge.respond("get_product_readiness", { language: "en" });
  const view = render(<IslandView />);
  await act(() => flush(10));
  return view;
}
const settle = async (ms = 0) => {
  await act(async () => {
    vi.advanceTimersByTime(ms);
    await flush(10);
  });
};
const emit = async (event: string, payload: unknown = null) => {
  await act(async () => {
    bridge.emit(event, payload);
    await flush(10);
  });
};
const shell = () => document.querySelector(".island-shell")!;
const attr = (name: string) => shell().getAttribute(`data-${name}`);
const calls = (cmd: string) => bridge.calls.filter((c) => c.cmd === cmd).map((c) => c.args);
const lastBounds = () => {
  const all = calls("island_set_bounds");
  const last = all[all.length - 1]!;
  return `${last.width}x${last.height}${last.expanded ? " expanded" : ""}`;
};
const click = async (element: Element) => {
  await act(async () => {
    fireEvent.click(element);
    await flush(10);
  });
};
const key = async (k: string) => {
  await act(async () => {
    fireEvent.keyDown(window, { key: k });
    await flush(5);
  });
};
const expand = () => click(screen.getByRole("button", { name: "Expand Live Activity" }));

describe("IslandView: refresh and start", () => {
  it("asks for the dormant size before any snapshot, draws the placeholder, then the snapshot", async () => {
    const bootstrap = deferred();
    bridge.respond("get_bootstrap", () => bootstrap.promise);
    render(<IslandView />);
    await act(() => flush(5));
    expect(calls("island_set_bounds")[0]).toEqual({ width: 196, height: 32, expanded: false });
    expect(document.querySelector(".island-loading [data-mode], .island-loading")?.getAttribute("data-mode")).toBe(
      "dormant",
    );
    expect(calls("get_bootstrap")[0]).toEqual({ days: 7 });
    bootstrap.resolve(snapshot({ pomodoro: running() }));
    await act(() => flush(10));
    expect(attr("mode")).toBe("compact");
  });

  it("a refresh that never answers fails after 4 s with the error bar; Retry reads again", async () => {
    bridge.respond("get_bootstrap", () => new Promise(() => undefined));
    render(<IslandView />);
    await settle(3999);
    expect(screen.queryByRole("alert")).toBeNull();
    await settle(1);
    expect(screen.getByRole("alert").textContent).toContain("refresh_timeout");
    const before = calls("get_bootstrap").length;
    await click(screen.getByRole("button", { name: "Retry" }));
    expect(calls("get_bootstrap").length).toBe(before + 1);
  });

  it("a reply that answers after a newer refresh started changes nothing; a later failure keeps the snapshot", async () => {
    const first = deferred();
    const second = deferred();
    const replies = [first, second];
    bridge.respond("get_bootstrap", () => replies.shift()!.promise);
    render(<IslandView />);
    await act(() => flush(5));
    await emit("tesmo://state-changed");
    second.resolve(snapshot({ pomodoro: running() }));
    await act(() => flush(10));
    first.resolve(snapshot());
    await act(() => flush(10));
    expect(attr("mode")).toBe("compact");
    bridge.reject("get_bootstrap", "storage_unavailable");
    await emit("tesmo://state-changed");
    expect(attr("mode")).toBe("compact");
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("draws nothing while the island is switched off", async () => {
    await mount({ islandEnabled: false, pomodoro: running() });
    expect(document.querySelector(".island-shell")).toBeNull();
    expect(document.querySelector('[data-view="island"]')!.getAttribute("aria-hidden")).toBe("true");
  });

  it("a failing rest read counts as no rest; a rest tick adds the running rest", async () => {
    bridge.reject("rest_space_state", "storage_unavailable");
    await mount();
    expect(attr("mode")).toBe("dormant");
    await emit("tesmo://rest-tick", { id: "r1", kind: "breathe", plannedSec: 12, elapsedSec: 2 });
    expect(attr("mode")).toBe("compact");
    expect(shell().textContent).toContain("00:10");
  });
});

describe("IslandView: modes, hover and selection", () => {
  it("hover opens the peek after 150 ms and closes it 260 ms after leaving; re-entering in time keeps it", async () => {
    await mount({ pomodoro: running() });
    await emit("tesmo://island-pointer", { inside: true, menuBarYielding: false });
    await settle(149);
    expect(attr("mode")).toBe("compact");
    await settle(1);
    expect(attr("mode")).toBe("peek");
    expect(lastBounds()).toBe("288x64");
    await emit("tesmo://island-pointer", { inside: false });
    await settle(200);
    await emit("tesmo://island-pointer", { inside: true });
    await settle(300);
    expect(attr("mode")).toBe("peek");
    await emit("tesmo://island-pointer", { inside: false });
    await settle(260);
    expect(attr("mode")).toBe("compact");
  });

  it("never peeks with hover preview off; yielding to the menu bar shows the dormant bar", async () => {
    await mount({ pomodoro: running(), islandHoverPreview: false });
    await emit("tesmo://island-pointer", { inside: true });
    await settle(1000);
    expect(attr("mode")).toBe("compact");
    await emit("tesmo://island-pointer", { inside: true, menuBarYielding: true });
    expect(attr("mode")).toBe("dormant");
    expect(lastBounds()).toBe("144x32");
  });

  it("a due reminder selects the task card while collapsed; arriving while expanded it waits for the collapse", async () => {
    await mount({ pomodoro: running() });
    bridge.respond("get_bootstrap", snapshot({ pomodoro: running(), pendingDueReminder: ["t1", "Report", "3"] }));
    await emit("tesmo://state-changed");
    expect(attr("kind")).toBe("task");
    expect(attr("fusion")).toBe("true");
    expect(lastBounds()).toBe("256x32");

    // An eye notice (below 92) leaves the selection alone.
    await key("Escape");
    bridge.respond("get_bootstrap", snapshot({ pomodoro: running(), wellnessNotices: [notice("e1", "eye")] }));
    await emit("tesmo://state-changed");
    expect(attr("kind")).toBe("task");
    // Once no alert is left, the running session's kind is selected again.
    bridge.respond("get_bootstrap", snapshot({ pomodoro: running() }));
    await emit("tesmo://state-changed");
    expect(attr("kind")).toBe("pomodoro");
    await expand();
    await key("1");
    bridge.respond(
      "get_bootstrap",
      snapshot({ pomodoro: running(), wellnessNotices: [notice("e1", "eye")], pendingDueReminder: ["t2", "Tax", "1"] }),
    );
    await emit("tesmo://state-changed");
    expect(attr("kind")).toBe("pomodoro");
    await key("Escape");
    expect(attr("kind")).toBe("task");
  });

  it("expanded keys: arrows wrap, 1 to 6 pick a dock cell, 7 does nothing, Escape collapses", async () => {
    await mount({ pomodoro: running() });
    await expand();
    expect(attr("mode")).toBe("expanded");
    expect(lastBounds()).toBe("396x286 expanded");
    await key("ArrowLeft");
    expect(attr("kind")).toBe("task");
    expect(lastBounds()).toBe("396x260 expanded");
    await key("ArrowRight");
    expect(attr("kind")).toBe("pomodoro");
    await key("3");
    expect(attr("kind")).toBe("eye");
    await key("7");
    expect(attr("kind")).toBe("eye");
    expect(screen.getByRole("tab", { selected: true }).getAttribute("aria-label")).toBe("Eye Rest");
    await key("Escape");
    expect(attr("mode")).toBe("compact");
  });

  it("the dismiss event collapses the island", async () => {
    await mount({ pomodoro: running() });
    await expand();
    await emit("tesmo://island-dismiss");
    expect(attr("mode")).toBe("compact");
  });

  it("a completion notice expands on the pomodoro card and collapses after 6 s unless the pointer is inside", async () => {
    await mount({ pomodoro: running() });
    await expand();
    await key("2");
    await key("Escape");
    const awaiting = pomodoro({ phase: "short_break", status: "awaiting_next", completedToday: 1 });
    bridge.respond("get_bootstrap", () => snapshot({ pomodoro: awaiting, pendingCompletionNotice: "n1" }));
    await emit("tesmo://completion-notice", "n1");
    expect(attr("mode")).toBe("expanded");
    expect(attr("kind")).toBe("pomodoro");
    expect(shell().textContent).toContain("✓ Pomodoro complete");
    expect(shell().textContent).toContain("1 rounds today · Focus saved");
    await settle(5999);
    expect(attr("mode")).toBe("expanded");
    await settle(1);
    expect(attr("mode")).not.toBe("expanded");

    await emit("tesmo://completion-notice", "n2");
    expect(attr("mode")).toBe("expanded");
    await emit("tesmo://island-pointer", { inside: true });
    await settle(6000);
    expect(attr("mode")).toBe("expanded");
  });

  it("a completion notice with the pointer inside updates the state without expanding", async () => {
    await mount({ pomodoro: running() });
    await emit("tesmo://island-pointer", { inside: true });
    await settle(150);
    const reply = deferred();
    bridge.respond("get_bootstrap", () => reply.promise);
    await emit("tesmo://completion-notice", "n1");
    expect(attr("mode")).toBe("peek");
    expect(shell().textContent).toContain("Pomodoro Complete");
  });
});

describe("IslandView: a running timer's ticks", () => {
  const focus = {
    logicalSessionId: "s1",
    taskId: null,
    taskTitle: null,
    status: "running",
    elapsedSec: 10,
    needsRecoveryAck: false,
  };
  // Commits of the view: a tick that moves only the clock of the collapsed island must not render it.
  async function mountCounting(extra: Partial<BootstrapDto> = {}) {
    let commits = 0;
    bridge.respond("get_bootstrap", snapshot({ activeFocus: focus as BootstrapDto["activeFocus"], ...extra }));
    bridge.respond("rest_space_state", null);
    bridge.respond("island_get_geometry", FLOATING);
    bridge.respond("get_product_readiness", { language: "en" });
    render(
      <Profiler id="island" onRender={() => void (commits += 1)}>
        <IslandView />
      </Profiler>,
    );
    await act(() => flush(10));
    return () => commits;
  }
  const metric = () => document.querySelector(".island-metric")?.textContent;

  it("collapsed, a clock-only tick sets the clock's text without a render; expanding shows the latest clock", async () => {
    const commits = await mountCounting();
    expect(attr("mode")).toBe("compact");
    expect(metric()).toBe("00:10");
    const before = commits();
    await emit("tesmo://timer-tick", { ...focus, elapsedSec: 11 });
    await emit("tesmo://timer-tick", { ...focus, elapsedSec: 72 });
    expect(metric()).toBe("01:12");
    expect(commits()).toBe(before);
    // The refresh that expanding starts is held, so what the card shows is the ticks the view kept.
    bridge.respond("get_bootstrap", () => deferred().promise);
    await expand();
    expect(attr("mode")).toBe("expanded");
    await key("2");
    expect(shell().textContent).toContain("01:12");
    // Expanded, every tick renders: the card's clock and progress follow it.
    await emit("tesmo://timer-tick", { ...focus, elapsedSec: 73 });
    expect(shell().textContent).toContain("01:13");
  });

  it("a tick that changes more than the clock renders the view", async () => {
    const commits = await mountCounting();
    const before = commits();
    await emit("tesmo://timer-tick", { ...focus, status: "paused", elapsedSec: 12 });
    expect(commits()).toBeGreaterThan(before);
    expect(document.querySelector(".island-kind.is-stopwatch")).not.toBeNull();
    expect(shell().textContent).not.toContain("00:10");
  });

  it("a pomodoro's clock-only ticks follow without a render; its end renders and refreshes", async () => {
    const work = running();
    const commits = await mountCounting({ activeFocus: null, pomodoro: work });
    await emit("tesmo://pomodoro-tick", work);
    expect(metric()).toBe("20:00");
    const before = commits();
    await emit("tesmo://pomodoro-tick", { ...work, elapsedSec: 301, remainingSec: 1199 });
    expect(metric()).toBe("19:59");
    expect(commits()).toBe(before);
    const reads = calls("get_bootstrap").length;
    await emit("tesmo://pomodoro-tick", { ...work, status: "awaiting_next", elapsedSec: 1500, remainingSec: 0 });
    expect(commits()).toBeGreaterThan(before);
    expect(calls("get_bootstrap").length).toBe(reads + 1);
  });
});

describe("IslandView: cards and actions", () => {
  it("starts a pomodoro on the first pending task, shows the success text for 2.2 s and refreshes", async () => {
    await mount({ tasks: [task("t1", "Write", { dueDateLocal: TODAY })], wellnessNotices: [] });
    await click(screen.getByRole("button", { name: "Open Living Island" }));
    expect((screen.getByRole("button", { name: "Finish" }) as HTMLButtonElement).disabled).toBe(true);
    expect((screen.getByRole("button", { name: "Reset" }) as HTMLButtonElement).disabled).toBe(true);
    const reads = calls("get_bootstrap").length;
    bridge.respond("pomodoro_start", running());
    await click(screen.getByRole("button", { name: "Start Focusing" }));
    expect(calls("pomodoro_start")).toEqual([{ phase: "work", taskId: "t1" }]);
    expect(screen.getByRole("status").textContent).toBe("Pomodoro started");
    expect(screen.getByRole("status").classList.contains("is-ok")).toBe(true);
    expect(calls("get_bootstrap").length).toBe(reads + 1);
    await settle(2200);
    expect(screen.queryByRole("status")).toBeNull();
  });

  it("a failing second command shows its error, keeps the island expanded and runs no refresh", async () => {
    await mount({ pendingCompletionNotice: "n1" });
    expect(attr("kind")).toBe("pomodoro");
    await click(screen.getByRole("button", { name: "Expand Live Activity" }));
    const reads = calls("get_bootstrap").length;
    bridge.reject("pomodoro_start", "rest_space_already_running");
    await click(screen.getByRole("button", { name: "Start Rest" }));
    expect(calls("acknowledge_completion_notice")).toEqual([{ id: "n1" }]);
    expect(calls("pomodoro_start")).toEqual([{ phase: "short_break", taskId: null }]);
    const status = screen.getByRole("status");
    expect(status.textContent).toBe("Rest Space is active. End the rest before starting a timer.");
    expect(status.classList.contains("is-ok")).toBe(false);
    expect(attr("mode")).toBe("expanded");
    expect(calls("get_bootstrap").length).toBe(reads);
    await settle(5000);
    expect(screen.getByRole("status").textContent).toContain("Rest Space is active");
  });

  it("logging a glass at 3 reports 4 of 8 and stays open; with a notice it is acknowledged after", async () => {
    await mount({ waterCountToday: 3, wellnessNotices: [notice("w1", "water")] });
    await expand();
    await key("4");
    bridge.respond("increment_water_count", 4);
    await click(screen.getByRole("button", { name: "Glass logged" }));
    expect(
      bridge.commands().filter((c) => c === "increment_water_count" || c === "acknowledge_wellness_notice"),
    ).toEqual(["increment_water_count", "acknowledge_wellness_notice"]);
    expect(screen.getByRole("status").textContent).toBe("Water logged (4 of 8 today)");
    expect(attr("mode")).toBe("expanded");
  });

  it.each([
    { card: "3", button: "Start Eye Rest", kind: "eye", done: "Eye rest started", notice: "eye" },
    { card: "5", button: "Start Breathing", kind: "breathe", done: "Breathing started", notice: "breathe" },
  ])("$button acknowledges the card's notice first (when there is one), starts the rest and collapses", async (row) => {
    for (const notices of [[notice("n1", row.notice)], []]) {
      cleanup();
      bridge.calls.length = 0;
      await mount({ wellnessNotices: notices });
      // Without a notice the island rests dormant, and its bar opens it.
      await (notices.length > 0 ? expand() : click(screen.getByRole("button", { name: "Open Living Island" })));
      await key(row.card);
      bridge.respond("start_rest_space", null);
      await click(screen.getByRole("button", { name: row.button }));
      const sent = bridge.calls.filter((c) => c.cmd === "acknowledge_wellness_notice" || c.cmd === "start_rest_space");
      expect(sent).toEqual([
        ...notices.map((n) => ({ cmd: "acknowledge_wellness_notice", args: { id: n.id } })),
        { cmd: "start_rest_space", args: { kind: row.kind } },
      ]);
      expect(attr("mode")).not.toBe("expanded");
      // The success text waits in the card for the next opening.
      await click(shell().querySelector("[role=button], button")!);
      expect(screen.getByRole("status").textContent).toBe(row.done);
    }
  });

  it("the stopwatch card: End and Save is disabled at 0 s; a recovery is confirmed and resumed in order", async () => {
    const focus = {
      logicalSessionId: "s1",
      taskId: null,
      taskTitle: null,
      status: "running",
      elapsedSec: 0,
      needsRecoveryAck: false,
    };
    await mount({ activeFocus: focus as BootstrapDto["activeFocus"] });
    await expand();
    await key("2");
    expect((screen.getByRole("button", { name: "End and Save" }) as HTMLButtonElement).disabled).toBe(true);
    await emit("tesmo://timer-tick", { ...focus, status: "paused", elapsedSec: 90, needsRecoveryAck: true });
    expect(shell().textContent).toContain("Previous progress found. Confirm to continue.");
    await click(screen.getByRole("button", { name: "Confirm Resume" }));
    expect(bridge.commands().filter((c) => c.startsWith("focus_"))).toEqual([
      "focus_acknowledge_recovery",
      "focus_resume",
    ]);
  });

  it("Later on a due reminder keeps it: no acknowledgement, the card collapses and the alert waits for a new revision", async () => {
    const due = {
      pendingDueReminder: ["t1", "Report", "3"] as [string, string, string],
      tasks: [task("t1", "Report")],
    };
    await mount(due);
    await expand();
    expect(attr("kind")).toBe("task");
    await click(screen.getByRole("button", { name: "Later" }));
    expect(calls("acknowledge_due_reminder")).toEqual([]);
    expect(attr("mode")).toBe("dormant");
    expect(attr("alert")).toBe("false");
    await emit("tesmo://state-changed");
    expect(attr("alert")).toBe("false");
    bridge.respond("get_bootstrap", snapshot({ ...due, pendingDueReminder: ["t1", "Report", "4"] }));
    await emit("tesmo://state-changed");
    expect(attr("alert")).toBe("true");
  });

  it("Mark Complete on a due reminder completes the task, then acknowledges that revision", async () => {
    await mount({ pendingDueReminder: ["t1", "Report", "3"], tasks: [task("t1", "Report")] });
    await expand();
    await click(screen.getByRole("button", { name: "Mark Complete" }));
    expect(calls("set_task_status")).toEqual([{ id: "t1", status: "completed" }]);
    expect(calls("acknowledge_due_reminder")).toEqual([{ id: "t1", revision: "3" }]);
    expect(attr("mode")).toBe("compact");
  });

  it("the material pill switches to the other mode; with reduced transparency it is gone and obsidian shows", async () => {
    await mount({ pomodoro: running() });
    await expand();
    bridge.respond("island_set_material", "glass");
    await click(screen.getByRole("button", { name: "Switch to Glass" }));
    expect(calls("island_set_material")).toEqual([{ mode: "glass" }]);
    expect(attr("material")).toBe("glass");
    expect(screen.getByRole("status").textContent).toBe("Switched to Native Glass");
    await emit("tesmo://island-geometry", { ...FLOATING, materialMode: "glass", reduceTransparency: true });
    expect(attr("material")).toBe("obsidian");
    expect(screen.queryByRole("button", { name: /Switch to/ })).toBeNull();
  });
});

describe("IslandView: clipboard panel and copy feedback", () => {
  const item = (id: string, extra: Record<string, unknown> = {}) => ({
    id,
    kind: "text",
    content: `text ${id}`,
    preview: `text ${id}`,
    sourceAppId: null,
    sourceAppName: null,
    pinned: false,
    byteSize: 6,
    createdAt: 0,
    hasImage: false,
    ...extra,
  });
  const settings = (extra: Record<string, unknown> = {}) => ({ enabled: true, paused: false, ...extra });
  const lists = () => calls("list_clipboard_items");

  async function openPanel(items: unknown[] = [item("a"), item("b"), item("c")]) {
    await mount({ tasks: [] });
    bridge.respond("get_clipboard_settings", settings());
    bridge.respond("list_clipboard_items", items);
    await emit("tesmo://toggle-island-clipboard");
    await settle(140);
  }

  it("opens from the compact tool at 396 × 334, and Escape in the search, then outside it, steps back", async () => {
    await mount({ pomodoro: pomodoro({ phaseId: "p1", phase: "work", status: "paused", remainingSec: 900 }) });
    bridge.respond("get_clipboard_settings", settings());
    bridge.respond("list_clipboard_items", [item("a", { sourceAppName: "Editor", pinned: true })]);
    await click(screen.getByRole("button", { name: "Open Clipboard Tool" }));
    expect(attr("mode")).toBe("expanded");
    expect(attr("utility")).toBe("true");
    expect(lastBounds()).toBe("396x334 expanded");
    expect(screen.getByRole("option").textContent).toContain("Editor · ");
    expect(screen.getByRole("option").textContent).toContain("· Pinned");
    await key("/");
    await settle(0);
    const field = screen.getByRole("searchbox");
    expect(document.activeElement).toBe(field);
    await act(async () => {
      fireEvent.keyDown(field, { key: "Escape" });
      await flush(5);
    });
    expect(screen.queryByRole("searchbox")).toBeNull();
    expect(attr("utility")).toBe("true");
    await key("Escape");
    expect(attr("utility")).toBe("false");
    expect(attr("mode")).toBe("compact");
  });

  it("typing settles for 140 ms before one read with the whole query; blanks search everything", async () => {
    await openPanel();
    await click(screen.getByRole("button", { name: "Search Clipboard" }));
    const before = lists().length;
    const field = screen.getByRole("searchbox");
    for (const text of ["a", "ab", "abc"]) {
      await act(async () => {
        fireEvent.change(field, { target: { value: text } });
        vi.advanceTimersByTime(50);
        await flush(5);
      });
    }
    expect(lists().length).toBe(before);
    await settle(140);
    expect(lists().slice(before)).toEqual([{ query: "abc", kind: null, pinnedOnly: false }]);
    bridge.respond("list_clipboard_items", []);
    await act(async () => {
      fireEvent.change(field, { target: { value: "   " } });
      await flush(5);
    });
    await settle(140);
    expect(lists().at(-1)).toEqual({ query: null, kind: null, pinnedOnly: false });
    expect(shell().textContent).toContain("No matching items");
  });

  it("an older list reply arriving after a newer one is dropped", async () => {
    await openPanel();
    const slow = deferred();
    bridge.respond("list_clipboard_items", () => slow.promise);
    await emit("tesmo://clipboard-changed");
    bridge.respond("list_clipboard_items", [item("new")]);
    await emit("tesmo://clipboard-changed");
    slow.resolve([item("old")]);
    await act(() => flush(10));
    expect(screen.getAllByRole("option").map((o) => o.textContent)).toEqual([expect.stringContaining("text new")]);
  });

  it("arrow keys stop at the ends; a shorter list moves the selection onto its last item", async () => {
    await openPanel();
    for (let i = 0; i < 4; i += 1) await key("ArrowDown");
    expect(screen.getByRole("option", { selected: true }).textContent).toContain("text c");
    bridge.respond("list_clipboard_items", [item("a"), item("b")]);
    await emit("tesmo://clipboard-changed");
    expect(screen.getByRole("option", { selected: true }).textContent).toContain("text b");
    for (let i = 0; i < 3; i += 1) await key("ArrowUp");
    expect(screen.getByRole("option", { selected: true }).textContent).toContain("text a");
  });

  it("copying shows Copied at 320 × 72 for 1.1 s, then the mode the panel was opened from", async () => {
    await mount({ pomodoro: running() });
    bridge.respond("get_clipboard_settings", settings());
    bridge.respond("list_clipboard_items", [item("a"), item("b")]);
    await emit("tesmo://toggle-island-clipboard");
    await key("ArrowDown");
    await key("Enter");
    expect(calls("copy_clipboard_item")).toEqual([{ id: "b", plainText: false }]);
    expect(attr("feedback")).toBe("true");
    expect(screen.getByRole("status").textContent).toContain("Copied");
    expect(lastBounds()).toBe("320x72 expanded");
    // The toggle during the feedback ends it instead of opening the panel.
    await emit("tesmo://toggle-island-clipboard");
    expect(attr("feedback")).toBe("false");
    expect(attr("mode")).toBe("compact");

    await emit("tesmo://toggle-island-clipboard");
    await act(async () => {
      fireEvent.doubleClick(screen.getAllByRole("option")[0]!);
      await flush(10);
    });
    expect(attr("feedback")).toBe("true");
    await settle(1099);
    expect(attr("feedback")).toBe("true");
    await settle(1);
    expect(attr("mode")).toBe("compact");
    expect(lastBounds()).toBe("216x32");
  });

  it("a failed copy shows its error in the panel and leaves it open", async () => {
    await openPanel();
    bridge.reject("copy_clipboard_item", "clipboard_copy_failed");
    await key("Enter");
    expect(screen.getByRole("alert").textContent).toBe("Action failed (clipboard_copy_failed)");
    expect(attr("utility")).toBe("true");
  });

  it("an outside copy shows Clipboard Updated for 1.2 s when collapsed, only the toast when expanded", async () => {
    await mount({ pomodoro: running() });
    await emit("tesmo://external-copy");
    expect(attr("mode")).toBe("expanded");
    expect(attr("feedback")).toBe("true");
    expect(shell().textContent).toContain("Clipboard Updated");
    await settle(1200);
    expect(attr("mode")).toBe("compact");

    await expand();
    await emit("tesmo://external-copy");
    expect(attr("feedback")).toBe("false");
    expect(document.querySelector(".island-copy-toast")?.textContent).toContain("Clipboard Updated");
    await settle(1200);
    expect(document.querySelector(".island-copy-toast")).toBeNull();
    expect(attr("mode")).toBe("expanded");

    // Copies in a row while the toast shows: each one restarts its 1.2 s.
    await emit("tesmo://external-copy");
    await settle(800);
    await emit("tesmo://external-copy");
    await settle(1100);
    expect(document.querySelector(".island-copy-toast")?.textContent).toContain("Clipboard Updated");
    await settle(100);
    expect(document.querySelector(".island-copy-toast")).toBeNull();
  });

  it("outside copies re-read the geometry and the snapshot but keep the subscriptions, which still deliver", async () => {
    await mount();
    const listens = calls("plugin:event|listen").length;
    const reads = calls("get_bootstrap").length;
    for (let i = 0; i < 3; i++) {
      await emit("tesmo://external-copy");
      await settle(1200);
    }
    expect(calls("plugin:event|listen").length).toBe(listens);
    expect(calls("plugin:event|unlisten")).toEqual([]);
    expect(calls("get_bootstrap").length).toBe(reads + 6); // on and off, each copy
    await emit("tesmo://island-geometry", { ...FLOATING, screenWidth: 1440 });
    await emit("tesmo://external-copy");
    expect(attr("feedback")).toBe("true");
    await emit("tesmo://island-dismiss");
    expect(attr("feedback")).toBe("false");
  });

  it("history off: the panel says so and Open Settings opens the general settings and closes it", async () => {
    await mount();
    bridge.respond("get_clipboard_settings", settings({ enabled: false }));
    await emit("tesmo://toggle-island-clipboard");
    expect(shell().textContent).toContain("Clipboard History Is Off");
    expect(screen.queryByRole("button", { name: "Full History" })).toBeNull();
    await click(screen.getByRole("button", { name: "Open Settings" }));
    expect(calls("open_main_window")).toEqual([{ section: "settings:general" }]);
    expect(attr("mode")).toBe("dormant");
  });

  it("user text is drawn as text", async () => {
    await openPanel([item("a", { preview: "<img src=x onerror=alert(1)>", sourceAppName: "<b>App</b>" })]);
    const option = screen.getByRole("option");
    expect(option.querySelector("img, b")).toBeNull();
    expect(option.textContent).toContain("<img src=x onerror=alert(1)>");
  });
});
