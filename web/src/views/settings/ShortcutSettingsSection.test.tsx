import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { applyLanguage } from "../../i18n/language";
import type { ShortcutBindingDto } from "../../lib/types";
import { FakeBridge, flush, installFakeBridge, removeFakeBridge } from "../../test/fakeBridge";
import { deferred, snapshot } from "../../test/workspaceFixtures";
import { WorkspaceView } from "../workspace/WorkspaceView";
import { ShortcutSettingsSection } from "./ShortcutSettingsSection";

let bridge: FakeBridge;

const binding = (action: ShortcutBindingDto["action"], extra: Partial<ShortcutBindingDto> = {}): ShortcutBindingDto => {
  const key = { clipboard: "V", quick_search: "F", quick_capture: "T" }[action];
  return {
    action,
    accelerator: `CmdOrCtrl+Shift+${key}`,
    defaultAccelerator: `CmdOrCtrl+Shift+${key}`,
    registered: true,
    error: null,
    ...extra,
  };
};
const settings = (...bindings: ShortcutBindingDto[]) => ({ bindings });
const defaults = () => settings(binding("clipboard"), binding("quick_search"), binding("quick_capture"));

beforeEach(() => {
  bridge = installFakeBridge();
  applyLanguage("en");
});
afterEach(() => {
  cleanup();
  removeFakeBridge();
  applyLanguage("zh");
});

async function mount(reply: unknown = defaults(), platform = "macOS") {
  bridge.respond("get_shortcut_settings", reply);
  render(<ShortcutSettingsSection platform={platform} />);
  await act(() => flush());
}

const keycap = (title: string) => screen.getByRole("button", { name: new RegExp(`^Change the ${title} shortcut`) });
const row = (action: string) => document.querySelector<HTMLElement>(`[data-row="shortcut-${action}"]`)!;
const setCalls = () => bridge.calls.filter((c) => c.cmd === "set_shortcut").map((c) => c.args);
const key = (code: string, keyName: string, mods: Record<string, boolean> = {}) =>
  fireEvent.keyDown(document.body, { key: keyName, code, ...mods });

describe("ShortcutSettingsSection", () => {
  it("lists the three actions in order with their keys, status lines and Default tags", async () => {
    await mount(
      settings(
        binding("quick_capture", { accelerator: "", registered: false }),
        binding("clipboard"),
        binding("quick_search", { accelerator: "Control+Alt+KeyF", registered: false, error: "shortcut_unavailable" }),
      ),
    );
    const rows = [...document.querySelectorAll<HTMLElement>("[data-row^='shortcut-']")];
    expect(rows.map((r) => r.dataset.row)).toEqual([
      "shortcut-clipboard",
      "shortcut-quick_search",
      "shortcut-quick_capture",
    ]);
    expect(keycap("Clipboard").textContent).toBe("⇧⌘V");
    expect(keycap("Clipboard").getAttribute("aria-label")).toBe("Change the Clipboard shortcut, currently ⇧⌘V");
    expect(within(rows[0]!).getByText("Default")).toBeTruthy();
    expect(rows[0]!.textContent).toContain("Active. Works while Tesmo runs in the background.");
    expect(keycap("Quick Search").textContent).toBe("⌃⌥F");
    expect(within(rows[1]!).queryByText("Default")).toBeNull();
    expect(rows[1]!.textContent).toContain(
      "Registration failed. The shortcut may be in use by the system or another app.",
    );
    expect(rows[1]!.textContent).toContain("The system refused this shortcut");
    expect(keycap("Quick Capture").textContent).toBe("Not Set");
    expect(rows[2]!.textContent).toContain("Not set. Open it from the tray or Settings.");
    expect(within(rows[2]!).getByRole("button", { name: "Clear the Quick Capture shortcut" })).toHaveProperty(
      "disabled",
      true,
    );
    expect(within(rows[0]!).getByRole("button", { name: "Restore the default Clipboard shortcut" })).toHaveProperty(
      "disabled",
      true,
    );
  });

  it("writes keys in the Linux form on Linux, the primary modifier being Super", async () => {
    await mount(defaults(), "Linux");
    expect(keycap("Clipboard").textContent).toBe("Super+Shift+V");
    expect(keycap("Clipboard").getAttribute("aria-label")).toBe(
      "Change the Clipboard shortcut, currently Super+Shift+V",
    );
    expect(keycap("Quick Capture").textContent).toBe("Super+Shift+T");
    cleanup();
    await mount(defaults(), "windows");
    expect(keycap("Quick Capture").textContent).toBe("Ctrl+Shift+T");
  });

  it("on Linux shows held modifiers and the recorded Super+Shift+K in the Linux form", async () => {
    await mount(settings(binding("clipboard", { accelerator: "" })), "Linux");
    bridge.respond("set_shortcut", (args: Record<string, unknown>) =>
      settings(binding("clipboard", { accelerator: String(args.accelerator) })),
    );
    fireEvent.click(keycap("Clipboard"));
    key("MetaLeft", "Meta", { metaKey: true });
    expect(keycap("Clipboard").textContent).toBe("Super");
    key("ShiftLeft", "Shift", { metaKey: true, shiftKey: true });
    expect(keycap("Clipboard").textContent).toBe("Super+Shift");
    key("KeyK", "K", { metaKey: true, shiftKey: true });
    await act(() => flush());
    expect(setCalls()).toEqual([{ action: "clipboard", accelerator: "Shift+Super+KeyK" }]);
    expect(keycap("Clipboard").textContent).toBe("Super+Shift+K");
  });

  it("records Command+Shift+V as Shift+Super+KeyV and shows the reply's bindings", async () => {
    await mount(settings(binding("clipboard", { accelerator: "" })));
    bridge.respond("set_shortcut", (args: Record<string, unknown>) =>
      settings(binding("clipboard", { accelerator: String(args.accelerator) })),
    );
    fireEvent.click(keycap("Clipboard"));
    expect(keycap("Clipboard").textContent).toBe("Press a shortcut…");
    expect(row("clipboard").textContent).toContain("Press a new shortcut · Esc to cancel");
    expect(row("clipboard").textContent).toContain("Open the Living Island clipboard from any app");
    key("MetaLeft", "Meta", { metaKey: true });
    expect(keycap("Clipboard").textContent).toBe("⌘");
    key("KeyV", "v", { metaKey: true, shiftKey: true });
    await act(() => flush());
    expect(setCalls()).toEqual([{ action: "clipboard", accelerator: "Shift+Super+KeyV" }]);
    expect(keycap("Clipboard").textContent).toBe("⇧⌘V");
    expect(keycap("Clipboard").dataset.recording).toBe("false");
  });

  it.each([
    ["V alone", "KeyV", "v", {}, "Global shortcuts need at least one of Ctrl, Alt, or Super (function keys excepted)."],
    [
      "Shift+V",
      "KeyV",
      "V",
      { shiftKey: true },
      "Global shortcuts need at least one of Ctrl, Alt, or Super (function keys excepted).",
    ],
    [
      "a key outside the table",
      "IntlRo",
      "ろ",
      { metaKey: true },
      "This key cannot be used as a global shortcut. Try another combination.",
    ],
  ])("refuses %s locally with its message and keeps recording", async (_, code, keyName, mods, message) => {
    await mount();
    fireEvent.click(keycap("Quick Search"));
    key(code, keyName, mods);
    await act(() => flush());
    expect(setCalls()).toEqual([]);
    expect(within(row("quick_search")).getByRole("alert").textContent).toBe(message);
    // A modifier press clears the message and shows what is held.
    key("ControlLeft", "Control", { ctrlKey: true });
    expect(within(row("quick_search")).queryByRole("alert")).toBeNull();
    expect(keycap("Quick Search").textContent).toBe("⌃");
  });

  it("accepts F5 alone, and Command+Escape is a key press, not a cancel", async () => {
    await mount();
    bridge.respond("set_shortcut", defaults());
    fireEvent.click(keycap("Quick Search"));
    key("F5", "F5");
    await act(() => flush());
    fireEvent.click(keycap("Quick Capture"));
    key("Escape", "Escape", { metaKey: true });
    await act(() => flush());
    expect(setCalls()).toEqual([
      { action: "quick_search", accelerator: "F5" },
      { action: "quick_capture", accelerator: "Super+Escape" },
    ]);
  });

  it("Escape without modifiers cancels; clicking the recording keycap again cancels too", async () => {
    await mount();
    fireEvent.click(keycap("Clipboard"));
    key("KeyV", "v");
    key("Escape", "Escape", { shiftKey: true });
    expect(keycap("Clipboard").dataset.recording).toBe("false");
    expect(screen.queryByRole("alert")).toBeNull();
    fireEvent.click(keycap("Clipboard"));
    fireEvent.click(keycap("Clipboard"));
    expect(document.querySelector(".shortcut-recorder")).toBeNull();
    key("KeyV", "v", { metaKey: true });
    await act(() => flush());
    expect(setCalls()).toEqual([]);
  });

  it("a conflicting save keeps the recording open with the message naming the other action", async () => {
    await mount();
    bridge.reject("set_shortcut", "shortcut_conflict:Quick Search");
    fireEvent.click(keycap("Clipboard"));
    key("KeyF", "f", { metaKey: true, shiftKey: true });
    await act(() => flush());
    expect(keycap("Clipboard").dataset.recording).toBe("true");
    expect(within(row("clipboard")).getByRole("alert").textContent).toBe(
      "Conflicts with “Quick Search”. Change or clear that shortcut first.",
    );
    expect(keycap("Clipboard").textContent).toBe("Press a shortcut…");
  });

  it("ignores presses while a save runs and disables every control", async () => {
    await mount();
    const reply = deferred();
    bridge.respond("set_shortcut", () => reply.promise);
    fireEvent.click(keycap("Clipboard"));
    key("KeyK", "k", { ctrlKey: true });
    await act(() => flush());
    key("KeyJ", "j", { ctrlKey: true });
    expect(setCalls()).toHaveLength(1);
    expect(
      screen.getAllByRole("button").every((b) => (b as HTMLButtonElement).disabled || b.textContent === "Cancel"),
    ).toBe(true);
    await act(async () => {
      reply.resolve(defaults());
      await flush();
    });
    expect(keycap("Clipboard")).toHaveProperty("disabled", false);
  });

  it("clears with an empty accelerator and restores the default; a failure shows after the list", async () => {
    await mount(settings(binding("quick_capture", { accelerator: "Control+KeyT" })));
    bridge.reject("set_shortcut", "storage_unavailable");
    fireEvent.click(screen.getByRole("button", { name: "Restore the default Quick Capture shortcut" }));
    await act(() => flush());
    expect(screen.getByRole("alert").textContent).toBe("The shortcut could not be saved. Try again later.");
    expect(screen.getByRole("alert").closest("[data-row]")).toBeNull();
    bridge.respond("set_shortcut", settings(binding("quick_capture", { accelerator: "" })));
    fireEvent.click(screen.getByRole("button", { name: "Clear the Quick Capture shortcut" }));
    await act(() => flush());
    expect(setCalls()).toEqual([
      { action: "quick_capture", accelerator: "CmdOrCtrl+Shift+T" },
      { action: "quick_capture", accelerator: "" },
    ]);
    expect(keycap("Quick Capture").textContent).toBe("Not Set");
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("shows the unavailable row with Retry when the read fails, and the list after a good retry", async () => {
    bridge.reject("get_shortcut_settings", "storage_unavailable");
    render(<ShortcutSettingsSection platform="macOS" />);
    expect(screen.getByText("Loading shortcuts…")).toBeTruthy();
    await act(() => flush());
    expect(screen.getByText("Shortcut Settings Unavailable")).toBeTruthy();
    expect(screen.queryByRole("button", { name: /^Change the/ })).toBeNull();
    bridge.respond("get_shortcut_settings", defaults());
    fireEvent.click(screen.getByRole("button", { name: "Retry" }));
    await act(() => flush());
    expect(screen.queryByText("Shortcut Settings Unavailable")).toBeNull();
    expect(keycap("Quick Search").textContent).toBe("⇧⌘F");
  });
});

describe("the Shortcuts subpage in the sheet", () => {
  it("opens from Manage Shortcuts; Escape while recording cancels only the recording", async () => {
    bridge.respond("get_product_readiness", { language: "en", onboardingCompleted: true, launchAtLogin: false });
    bridge.respond("get_bootstrap", () => snapshot());
    bridge.respond("get_shortcut_settings", defaults());
    render(<WorkspaceView mode="main" section="settings:general" />);
    await act(() => flush(10));
    fireEvent.click(screen.getByRole("button", { name: "Manage Shortcuts" }));
    await act(() => flush());
    expect(screen.getByRole("dialog", { name: "App Settings" }).dataset.subpage).toBe("shortcuts");
    expect(screen.getByText("Esc Collapse · ←/→ Switch · 1–6 Direct")).toBeTruthy();
    fireEvent.click(keycap("Clipboard"));
    fireEvent.keyDown(document.body, { key: "Escape", code: "Escape" });
    expect(screen.getByRole("dialog", { name: "App Settings" })).toBeTruthy();
    expect(keycap("Clipboard").dataset.recording).toBe("false");
    fireEvent.click(screen.getByRole("button", { name: "← Back to General" }));
    expect(screen.getByRole("dialog", { name: "App Settings" }).dataset.subpage).toBeUndefined();
    fireEvent.keyDown(document.body, { key: "Escape", code: "Escape" });
    expect(screen.queryByRole("dialog", { name: "App Settings" })).toBeNull();
  });
});
