import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { applyLanguage } from "../i18n/language";
import type { ClipboardItemDto, ClipboardSettingsDto } from "../lib/types";
import { FakeBridge, flush, installFakeBridge, removeFakeBridge } from "../test/fakeBridge";
import { deferred } from "../test/workspaceFixtures";
import { ClipboardView, stepSelection, ThumbnailCache } from "./ClipboardView";

let bridge: FakeBridge;
let urls = 0;

const settings = (extra: Partial<ClipboardSettingsDto> = {}): ClipboardSettingsDto => ({
  enabled: true,
  paused: false,
  retentionDays: 30,
  maxItems: 500,
  excludedApps: [],
  backupInclude: false,
  copyFeedback: true,
  shortcutAvailable: true,
  quickSearchShortcutAvailable: true,
  quickCaptureShortcutAvailable: true,
  ...extra,
});

const item = (id: string, extra: Partial<ClipboardItemDto> = {}): ClipboardItemDto => ({
  id,
  kind: "text",
  content: `content of ${id}`,
  preview: `preview of ${id}`,
  sourceAppId: "org.example.editor",
  sourceAppName: "Editor",
  pinned: false,
  byteSize: 12,
  createdAt: 0,
  hasImage: false,
  ...extra,
});

beforeEach(() => {
  bridge = installFakeBridge();
  bridge.respond("get_product_readiness", { language: "en" });
  bridge.respond("get_clipboard_settings", settings());
  applyLanguage("en");
  urls = 0;
  // jsdom has no object URLs; each blob gets a numbered stand-in.
  URL.createObjectURL = vi.fn(() => `blob:test/${++urls}`);
  URL.revokeObjectURL = vi.fn();
});
afterEach(() => {
  cleanup();
  removeFakeBridge();
  applyLanguage("zh");
});

async function mount(items: ClipboardItemDto[] | (() => ClipboardItemDto[]) = []) {
  bridge.respond("list_clipboard_items", typeof items === "function" ? items : () => items);
  render(<ClipboardView />);
  await act(() => flush(10));
}

const callsOf = (cmd: string) => bridge.calls.filter((call) => call.cmd === cmd).map((call) => call.args);
const rows = () => [...document.querySelectorAll(".clipboard-item")];
const selectedPreview = () => document.querySelector(".clipboard-item.selected .clipboard-item-preview")?.textContent;
const key = (name: string, target: Element | Window = document.body) => fireEvent.keyDown(target, { key: name });
const settle = () => act(() => flush(10));

describe("ClipboardView", () => {
  it("shows the off state until the settings are read, and reports compact only from then on", async () => {
    const reply = deferred<ClipboardSettingsDto>();
    bridge.respond("get_clipboard_settings", () => reply.promise);
    await mount();
    expect(screen.getByText("Clipboard History Is Off by Default")).toBeTruthy();
    expect(screen.getByText("Not Enabled")).toBeTruthy();
    expect(callsOf("set_clipboard_window_compact")).toEqual([]);

    reply.resolve(settings());
    await settle();
    expect(screen.getByText("No clipboard history yet.")).toBeTruthy();
    expect(callsOf("set_clipboard_window_compact")).toEqual([{ compact: true }]);

    // The first captured item arrives with the change event and lets the window grow.
    bridge.respond("list_clipboard_items", () => [item("a")]);
    bridge.emit("tesmo://clipboard-changed");
    await settle();
    expect(screen.getByText("1 local item")).toBeTruthy();
    expect(callsOf("set_clipboard_window_compact").at(-1)).toEqual({ compact: false });
  });

  it.each([
    ["All", { query: "", kind: null, pinnedOnly: false }],
    ["Text", { query: "", kind: "text", pinnedOnly: false }],
    ["Links", { query: "", kind: "link", pinnedOnly: false }],
    ["Images", { query: "", kind: "image", pinnedOnly: false }],
    ["Pinned", { query: "", kind: null, pinnedOnly: true }],
  ])("filter %s reads the list with %o", async (tab, args) => {
    await mount([item("a")]);
    fireEvent.click(screen.getByRole("tab", { name: tab }));
    await settle();
    expect(callsOf("list_clipboard_items").at(-1)).toEqual(args);
    expect(screen.getByRole("tab", { name: tab }).className).toBe("active");
    expect(screen.getByRole("tab", { name: tab }).getAttribute("aria-selected")).toBe("true");
  });

  it("reads settings and list on every keystroke and shows only the reply to the latest query", async () => {
    const replies: Record<string, ReturnType<typeof deferred<ClipboardItemDto[]>>> = {};
    await mount([item("a")]);
    bridge.respond("list_clipboard_items", (args: Record<string, unknown>) => {
      const reply = deferred<ClipboardItemDto[]>();
      replies[String(args.query)] = reply;
      return reply.promise;
    });
    const field = screen.getByLabelText("Search Clipboard History");
    expect(document.activeElement).toBe(field);
    fireEvent.change(field, { target: { value: "h" } });
    fireEvent.change(field, { target: { value: "he" } });
    expect(callsOf("get_clipboard_settings")).toHaveLength(3);
    expect(callsOf("list_clipboard_items").map((args) => args.query)).toEqual(["", "h", "he"]);

    replies.he!.resolve([item("hello", { preview: "hello" })]);
    await settle();
    replies.h!.resolve([item("h1", { preview: "h-older" }), item("h2")]);
    await settle();
    expect(rows().map((row) => row.querySelector(".clipboard-item-preview")!.textContent)).toEqual(["hello"]);

    bridge.respond("list_clipboard_items", () => []);
    fireEvent.change(field, { target: { value: "zzz" } });
    await settle();
    expect(screen.getByText("No matching clipboard items.")).toBeTruthy();
  });

  it("moves the selection with the arrows, wrapping at both ends", async () => {
    await mount([item("a"), item("b"), item("c")]);
    expect(selectedPreview()).toBe("preview of a");
    key("ArrowUp");
    expect(selectedPreview()).toBe("preview of c");
    key("ArrowDown");
    expect(selectedPreview()).toBe("preview of a");
    key("ArrowDown");
    expect(selectedPreview()).toBe("preview of b");
    expect(stepSelection([], null, 1)).toBeNull();
    expect(stepSelection([item("a"), item("b")], "gone", -1)).toBe("b");
  });

  it("keys outside the search field act on the selection; inside it they type, except Escape", async () => {
    await mount([item("a"), item("b")]);
    const confirm = vi.spyOn(window, "confirm");
    const field = screen.getByLabelText("Search Clipboard History");
    key("p", field);
    key("Backspace", field);
    key("Enter", field);
    expect(callsOf("toggle_clipboard_pin")).toEqual([]);
    expect(callsOf("delete_clipboard_item")).toEqual([]);
    expect(callsOf("copy_clipboard_item")).toEqual([]);

    key("Escape", field);
    expect(callsOf("close_clipboard_window")).toHaveLength(1);

    key("P");
    await settle();
    key("Enter");
    await settle();
    bridge.respond("list_clipboard_items", () => [item("b")]);
    key("Delete");
    await settle();
    expect(callsOf("toggle_clipboard_pin")).toEqual([{ id: "a" }]);
    expect(callsOf("copy_clipboard_item")).toEqual([{ id: "a", plainText: false }]);
    expect(callsOf("delete_clipboard_item")).toEqual([{ id: "a" }]);
    expect(confirm).not.toHaveBeenCalled();
    // The deleted item was selected: the first item of the new list takes its place.
    expect(selectedPreview()).toBe("preview of b");
  });

  it("keeps the selection on the same item across a clipboard update while it is listed", async () => {
    await mount([item("a"), item("b")]);
    fireEvent.click(rows()[1]!);
    bridge.respond("list_clipboard_items", () => [item("new"), item("a"), item("b")]);
    bridge.emit("tesmo://clipboard-changed");
    await settle();
    expect(selectedPreview()).toBe("preview of b");
    // The change event reads with the filter and query of the moment.
    fireEvent.click(screen.getByRole("tab", { name: "Links" }));
    await settle();
    bridge.emit("tesmo://clipboard-changed");
    await settle();
    expect(callsOf("list_clipboard_items").at(-1)).toEqual({ query: "", kind: "link", pinnedOnly: false });
  });

  it("clears only after confirmation, keeping pinned items for Clear Unpinned", async () => {
    await mount([item("a")]);
    const confirm = vi.spyOn(window, "confirm").mockReturnValueOnce(false).mockReturnValueOnce(true);
    fireEvent.click(screen.getByText("Clear All"));
    expect(confirm).toHaveBeenLastCalledWith("Clear all clipboard history?");
    expect(callsOf("clear_clipboard_history")).toEqual([]);
    fireEvent.click(screen.getByText("Clear Unpinned"));
    expect(confirm).toHaveBeenLastCalledWith("Clear unpinned clipboard history?");
    await settle();
    expect(callsOf("clear_clipboard_history")).toEqual([{ keepPinned: true }]);
  });

  it("shows a failed action's text and keeps the list; a double-click copies at once, its failure unshown", async () => {
    await mount([item("a")]);
    bridge.reject("toggle_clipboard_pin", "storage_unavailable");
    fireEvent.click(screen.getByRole("button", { name: "Pin" }));
    await settle();
    expect(document.querySelector(".clipboard-error")!.textContent).toBe(
      "The local database is unavailable. Try again.",
    );
    expect(rows()).toHaveLength(1);

    bridge.reject("copy_clipboard_item", "clipboard_copy_failed");
    fireEvent.doubleClick(rows()[0]!);
    await settle();
    expect(callsOf("copy_clipboard_item")).toEqual([{ id: "a", plainText: false }]);
    expect(document.querySelector(".clipboard-error")!.textContent).toBe(
      "The local database is unavailable. Try again.",
    );
  });

  it("draws clipboard content as text, never as markup", async () => {
    const markup = '<img src=x onerror="alert(1)"><b>bold</b>';
    await mount([item("a", { content: markup, preview: markup, sourceAppName: "<i>App</i>" })]);
    expect(document.querySelector("b")).toBeNull();
    expect(document.querySelector(".clipboard-preview pre")!.textContent).toBe(markup);
    expect(rows()[0]!.textContent).toContain("<i>App</i>");
  });

  it("labels each row: pinned mark, source or Unknown Source, and the kind badge or thumbnail", async () => {
    await mount([
      item("a", { pinned: true }),
      item("b", { sourceAppName: null, kind: "link" }),
      item("c", { kind: "image", hasImage: true, content: null, preview: "" }),
      item("d", { content: "", preview: "" }),
    ]);
    const meta = rows().map((row) => row.querySelector(".clipboard-item-meta")!.textContent);
    expect(meta[0]).toBe("Pinned · Editor · ");
    expect(meta[1]).toBe("Unknown Source · ");
    expect(rows()[1]!.querySelector(".clipboard-kind.kind-link")!.textContent).toBe("Links");
    expect(rows()[2]!.querySelector(".clipboard-item-preview")!.textContent).toBe("Image");
    expect(rows()[3]!.querySelector(".clipboard-item-preview")!.textContent).toBe("Empty text");
  });

  it("loads the preview image of the selected image item and a thumbnail for each image row", async () => {
    const image = deferred<number[]>();
    bridge.respond("get_clipboard_image", () => image.promise);
    await mount([item("img", { kind: "image", hasImage: true, content: null, byteSize: 2048 })]);
    const pane = screen.getByRole("region", { name: "Content Preview" });
    expect(within(pane).getByText("Images preview")).toBeTruthy();
    expect(within(pane).getByText("2048 B")).toBeTruthy();
    expect(within(pane).getByText("Loading image…")).toBeTruthy();
    expect(document.querySelector(".clipboard-thumb.clipboard-thumb-empty")).not.toBeNull();

    image.resolve([137, 80, 78, 71]);
    await settle();
    expect(within(pane).getByAltText("Clipboard Image Preview")).toBeTruthy();
    expect(document.querySelector("img.clipboard-thumb")).not.toBeNull();
    expect(callsOf("get_clipboard_image")).toEqual([{ id: "img" }, { id: "img" }]);
  });

  it("keeps at most 40 thumbnails, releasing the oldest first", async () => {
    bridge.respond("get_clipboard_image", (args: Record<string, unknown>) =>
      args.id === "bad" ? Promise.reject("x") : [137, 80, 78, 71],
    );
    const cache = new ThumbnailCache();
    const done = vi.fn();
    for (let i = 0; i < 40; i += 1) cache.load(`i${i}`, done);
    cache.load("i0", done); // on its way: not read twice
    await act(() => flush());
    expect(callsOf("get_clipboard_image")).toHaveLength(40);
    expect(URL.revokeObjectURL).not.toHaveBeenCalled();
    cache.load("i40", done);
    cache.load("bad", done);
    await act(() => flush());
    expect(done).toHaveBeenCalledTimes(41);
    expect(URL.revokeObjectURL).toHaveBeenCalledExactlyOnceWith("blob:test/1");
    expect(cache.get("i0")).toBeUndefined();
    expect(cache.get("i40")).toBe("blob:test/41");
    expect(cache.get("bad")).toBeUndefined();
    cache.dispose();
    expect(URL.revokeObjectURL).toHaveBeenCalledTimes(41);
  });

  it("switches recording: enable, pause from the header, resume from the banner", async () => {
    bridge.respond("get_clipboard_settings", settings({ enabled: false }));
    bridge.respond("set_clipboard_enabled", settings());
    await mount([item("a")]);
    fireEvent.click(screen.getByText("Enable Clipboard History"));
    await settle();
    expect(callsOf("set_clipboard_enabled")).toEqual([{ enabled: true }]);
    expect(screen.getByLabelText("Search Clipboard History")).toBeTruthy();

    bridge.respond("set_clipboard_paused", (args: Record<string, unknown>) =>
      settings({ paused: Boolean(args.paused) }),
    );
    fireEvent.click(screen.getByRole("button", { name: "Pause Clipboard Recording" }));
    await settle();
    expect(screen.getByText("Recording paused")).toBeTruthy();
    expect(screen.getByRole("button", { name: "Resume Clipboard Recording" }).title).toBe("Resume Recording");
    fireEvent.click(
      within(document.querySelector(".clipboard-paused") as HTMLElement).getByRole("button", {
        name: "Resume Recording",
      }),
    );
    await settle();
    expect(callsOf("set_clipboard_paused")).toEqual([{ paused: true }, { paused: false }]);
    expect(screen.getByText("1 local item")).toBeTruthy();

    // A settings change made elsewhere replaces the settings.
    bridge.emit("tesmo://clipboard-settings-changed", settings({ enabled: false }));
    await settle();
    expect(screen.getByText("Not Enabled")).toBeTruthy();
  });

  it.each([
    ["the enable switch's reply", () => fireEvent.click(screen.getByText("Enable Clipboard History"))],
    ["a settings change event", () => bridge.emit("tesmo://clipboard-settings-changed", settings())],
  ])("a settings read answered after %s leaves the newer value shown", async (_, change) => {
    // The read from the start is still out when recording is switched on; its late "off" is older.
    const late = deferred<ClipboardSettingsDto>();
    bridge.respond("get_clipboard_settings", () => late.promise);
    bridge.respond("set_clipboard_enabled", settings());
    await mount([item("a")]);
    change();
    await settle();
    expect(screen.getByText("1 local item")).toBeTruthy();
    late.resolve(settings({ enabled: false }));
    await settle();
    expect(screen.getByText("1 local item")).toBeTruthy();
    expect(screen.queryByText("Enable Clipboard History")).toBeNull();

    // A read asked after the change is current again.
    bridge.respond("get_clipboard_settings", settings({ paused: true }));
    fireEvent.change(screen.getByLabelText("Search Clipboard History"), { target: { value: "a" } });
    await settle();
    expect(screen.getByText("Recording paused")).toBeTruthy();
  });

  it("the settings button opens the main window's settings and closes the window, failures ignored", async () => {
    bridge.reject("open_main_window", "window_error");
    await mount();
    fireEvent.click(screen.getByRole("button", { name: "Clipboard Settings" }));
    await settle();
    expect(callsOf("open_main_window")).toEqual([{ section: "settings:general" }]);
    expect(callsOf("close_clipboard_window")).toHaveLength(1);
    expect(document.querySelector(".clipboard-error")).toBeNull();
  });
});
