import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { applyLanguage } from "../../i18n/language";
import type { FocusSessionDto, ScreenTimelineSegmentDto } from "../../lib/types";
import { FakeBridge, flush, installFakeBridge, removeFakeBridge } from "../../test/fakeBridge";
import { deferred, task } from "../../test/workspaceFixtures";
import { QuickSearch, type QuickSearchProps } from "./QuickSearch";

let bridge: FakeBridge;
beforeEach(() => {
  bridge = installFakeBridge();
  applyLanguage("en");
});
afterEach(() => {
  cleanup();
  removeFakeBridge();
  applyLanguage("zh");
});

const session = (i: number, title: string | null = `Deep ${i}`): FocusSessionDto =>
  ({
    id: `s${i}`,
    taskTitle: title,
    projectName: null,
    sessionNote: null,
    dateStr: "2026-03-09",
    startTimeLocal: "09:00",
  }) as FocusSessionDto;
const segment = (id: string, appName: string, appId: string): ScreenTimelineSegmentDto =>
  ({ id, appName, appId, startTimeLocal: "10:00", endTimeLocal: "10:30" }) as ScreenTimelineSegmentDto;

function mount(extra: Partial<QuickSearchProps> = {}) {
  const props: QuickSearchProps = {
    tasks: [],
    sessions: [],
    timeline: [],
    onOpenTask: vi.fn(),
    onOpenFootprint: vi.fn(),
    onOpenScreen: vi.fn(),
    onClose: vi.fn(),
    ...extra,
  };
  render(<QuickSearch {...props} />);
  return props;
}
const type = (text: string) =>
  fireEvent.change(screen.getByRole("searchbox", { name: "Quick Search" }), { target: { value: text } });
const results = () => [...document.querySelectorAll(".quick-search-result")];
const kinds = () =>
  results().map((el) => el.querySelector(".quick-search-kind")!.className.replace("quick-search-kind kind-", ""));

describe("QuickSearch results", () => {
  it.each([
    [12, 20, 8, 8],
    [0, 30, 0, 16],
    [3, 5, 3, 5],
  ])(
    "%i matching tasks and %i sessions list %i tasks and %i sessions",
    (taskCount, sessionCount, shownTasks, shownSessions) => {
      mount({
        tasks: Array.from({ length: taskCount }, (_, i) => task(`t${i}`, `Deep task ${i}`)),
        sessions: Array.from({ length: sessionCount }, (_, i) => session(i)),
      });
      type("deep");
      expect(kinds().filter((k) => k === "task")).toHaveLength(shownTasks);
      expect(kinds().filter((k) => k === "focus")).toHaveLength(shownSessions);
      expect(screen.getByText(`${shownTasks + shownSessions} results`)).toBeTruthy();
    },
  );

  it("blank query says Type to search; no match says No results.; subtitles for undated and done tasks", () => {
    mount({ tasks: [task("a", "Alpha"), task("b", "Alpha two", { status: "completed", dueDateLocal: "2026-03-01" })] });
    type("   ");
    expect(screen.getByText("Type to search")).toBeTruthy();
    expect(results()).toHaveLength(0);
    type("omega");
    expect(screen.getByText("No results.")).toBeTruthy();
    type("alpha");
    expect(screen.getByText("Task · No date")).toBeTruthy();
    expect(screen.getByText("Task · 2026-03-01 · Done")).toBeTruthy();
  });

  it("screen segments match by app id too and open the screen page; group headings separate kinds", async () => {
    const props = mount({
      timeline: [segment("g1", "Editor", "org.code.editor")],
      sessions: [session(1, "code review")],
    });
    type("code");
    expect(kinds()).toEqual(["focus", "screen"]);
    expect([...document.querySelectorAll(".quick-search-group")].map((h) => h.textContent)).toEqual([
      "Focus",
      "Screen",
    ]);
    await act(async () => {
      fireEvent.click(results()[1]!);
      await flush();
    });
    expect(props.onOpenScreen).toHaveBeenCalled();
  });

  it("arrow keys stay within the list, typing goes back to the first, Escape closes", () => {
    const props = mount({ tasks: [task("a", "Note one"), task("b", "Note two")] });
    type("note");
    const field = screen.getByRole("searchbox", { name: "Quick Search" });
    const active = () => results().findIndex((el) => el.classList.contains("active"));
    fireEvent.keyDown(field, { key: "ArrowUp" });
    expect(active()).toBe(0);
    fireEvent.keyDown(field, { key: "ArrowDown" });
    fireEvent.keyDown(field, { key: "ArrowDown" });
    expect(active()).toBe(1);
    type("note ");
    expect(active()).toBe(0);
    fireEvent.keyDown(field, { key: "Escape" });
    expect(props.onClose).toHaveBeenCalled();
  });
});

describe("QuickSearch clipboard", () => {
  const item = (i: number) => ({
    id: `c${i}`,
    kind: "text",
    content: `note ${i}`,
    preview: `note ${i}`,
    sourceAppName: null,
    createdAt: 0,
  });

  it("never asks while the box is off; when on, asks with the trimmed query and shows at most 8 after the others", async () => {
    bridge.respond(
      "list_clipboard_items",
      Array.from({ length: 12 }, (_, i) => item(i)),
    );
    mount({ tasks: [task("a", "note task")] });
    type(" note ");
    await act(() => flush());
    expect(bridge.commands()).not.toContain("list_clipboard_items");
    await act(async () => {
      fireEvent.click(screen.getByRole("checkbox", { name: "Include Clipboard" }));
      await flush();
    });
    expect(bridge.calls.filter((c) => c.cmd === "list_clipboard_items").map((c) => c.args)).toEqual([
      { query: "note", kind: null, pinnedOnly: false },
    ]);
    expect(kinds()).toEqual(["task", ...Array(8).fill("clipboard")]);
    expect(screen.getAllByText(/^Clipboard · Local · /)).toHaveLength(8);
  });

  it("drops a reply to an earlier query; copying runs copy_clipboard_item then closes; a failure stays inside", async () => {
    const early = deferred<unknown>();
    const replies: Array<() => unknown> = [() => early.promise, () => [item(2)]];
    bridge.respond("list_clipboard_items", () => replies.shift()!());
    const props = mount();
    fireEvent.click(screen.getByRole("checkbox", { name: "Include Clipboard" }));
    type("a");
    await act(() => flush());
    type("ab");
    await act(() => flush());
    await act(async () => {
      early.resolve([item(1)]);
      await flush();
    });
    expect(results().map((el) => el.querySelector("strong")!.textContent)).toEqual(["note 2"]);

    bridge.reject("copy_clipboard_item", "clipboard write failed");
    await act(async () => {
      fireEvent.keyDown(screen.getByRole("searchbox", { name: "Quick Search" }), { key: "Enter" });
      await flush();
    });
    expect(bridge.calls.filter((c) => c.cmd === "copy_clipboard_item").map((c) => c.args)).toEqual([
      { id: "c2", plainText: false },
    ]);
    expect(screen.getByRole("alert")).toBeTruthy();
    expect(props.onClose).not.toHaveBeenCalled();
    bridge.respond("copy_clipboard_item", null);
    await act(async () => {
      fireEvent.click(results()[0]!);
      await flush();
    });
    expect(props.onClose).toHaveBeenCalled();
  });
});
