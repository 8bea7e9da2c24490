import { afterEach, describe, expect, it } from "vitest";
import { applyLanguage } from "../../i18n/language";
import {
  acceleratorFromKeyEvent,
  checkAccelerator,
  formatAccelerator,
  isRecordableCode,
  shortcutStatusText,
  type KeyPress,
} from "./accelerator";

const press = (code: string, key = "x", mods: Partial<KeyPress> = {}): KeyPress => ({
  key,
  code,
  shiftKey: false,
  ctrlKey: false,
  altKey: false,
  metaKey: false,
  ...mods,
});

afterEach(() => applyLanguage("zh"));

describe("acceleratorFromKeyEvent", () => {
  it.each([
    ["Command+Shift+V", press("KeyV", "v", { metaKey: true, shiftKey: true }), "Shift+Super+KeyV"],
    [
      "every modifier in the recorded order",
      press("Digit1", "1", { metaKey: true, altKey: true, ctrlKey: true, shiftKey: true }),
      "Shift+Control+Alt+Super+Digit1",
    ],
    ["a function key alone", press("F5", "F5"), "F5"],
    ["F24", press("F24", "F24"), "F24"],
    ["a keypad key", press("NumpadAdd", "+", { ctrlKey: true }), "Control+NumpadAdd"],
    ["a named key", press("Backquote", "`", { altKey: true }), "Alt+Backquote"],
    ["Command+Escape", press("Escape", "Escape", { metaKey: true }), "Super+Escape"],
  ])("records %s", (_, event, expected) => {
    expect(acceleratorFromKeyEvent(event)).toBe(expected);
  });

  it.each([
    ["a Control press", press("ControlLeft", "Control", { ctrlKey: true })],
    ["a Meta press", press("MetaLeft", "Meta", { metaKey: true })],
    ["an OS key press", press("OSLeft", "OS")],
    ["F25", press("F25", "F25")],
    ["F0", press("F0", "F0")],
    ["a key outside the table", press("IntlBackslash", "<", { metaKey: true })],
    ["Caps Lock", press("CapsLock", "CapsLock", { metaKey: true })],
  ])("gives nothing for %s", (_, event) => {
    expect(acceleratorFromKeyEvent(event)).toBeNull();
  });

  it("accepts exactly the recordable codes", () => {
    for (const code of ["KeyA", "KeyZ", "Digit0", "Numpad9", "NumpadEqual", "PageDown", "ArrowLeft", "Slash"])
      expect(isRecordableCode(code)).toBe(true);
    for (const code of ["Keya", "KeyAA", "Digit", "F05", "Numpad10", "ShiftLeft", "ContextMenu", ""])
      expect(isRecordableCode(code)).toBe(false);
  });
});

describe("checkAccelerator", () => {
  it.each([
    ["Shift+Super+KeyV", "ok"],
    ["CmdOrCtrl+Shift+T", "ok"],
    [" ctrl + KeyK ", "ok"],
    ["option+Space", "ok"],
    ["F5", "ok"],
    ["f12", "ok"],
    ["Shift+F24", "ok"],
    ["KeyV", "requires_modifier"],
    ["Shift+KeyV", "requires_modifier"],
    ["F25", "requires_modifier"],
    ["", "invalid"],
    ["+ +", "invalid"],
    ["Control+Shift", "invalid"],
    ["Control+KeyA+KeyB", "invalid"],
  ])("%s → %s", (accelerator, expected) => {
    expect(checkAccelerator(accelerator)).toBe(expected);
  });
});

describe("formatAccelerator", () => {
  it.each([
    ["Shift+Super+KeyV", "macOS", "⇧⌘V"],
    ["CmdOrCtrl+Shift+V", "macOS", "⇧⌘V"],
    ["CmdOrCtrl+Shift+T", "macOS", "⇧⌘T"],
    ["CmdOrCtrl+Shift+T", "linux", "Super+Shift+T"],
    ["CmdOrCtrl+Shift+V", "Linux", "Super+Shift+V"],
    ["Shift+Super+KeyK", "linux", "Super+Shift+K"],
    ["CmdOrCtrl+Shift+T", "windows", "Ctrl+Shift+T"],
    ["Super+Alt+Control+Shift+Digit3", "macOS", "⌃⌥⇧⌘3"],
    ["Super+Alt+Control+Shift+Digit3", "linux", "Ctrl+Alt+Super+Shift+3"],
    ["Super+Alt+Control+Shift+Digit3", "windows", "Ctrl+Alt+Shift+Win+3"],
    ["Control+Alt+Super+Escape", "linux", "Ctrl+Alt+Super+Esc"],
    ["CmdOrCtrl+Control+KeyN", "linux", "Ctrl+Super+N"],
    ["Control", "macOS", "⌃"],
    ["Alt+Enter", "macOS", "⌥↩"],
    ["Alt+Enter", "linux", "Alt+Enter"],
    ["Control+Escape", "macOS", "⌃⎋"],
    ["Control+esc", "linux", "Ctrl+Esc"],
    ["Super+ArrowUp", "macOS", "⌘↑"],
    ["Super+forwarddelete", "macOS", "⌘⌦"],
    ["Super+Tab", "macOS", "⌘⇥"],
    ["Super+Backspace", "linux", "Super+Backspace"],
    ["Super+Backspace", "windows", "Win+Backspace"],
    ["Control+PageUp", "macOS", "⌃PgUp"],
    ["Control+Numpad7", "linux", "Ctrl+Num7"],
    ["Control+NumpadAdd", "linux", "Ctrl+NUMPADADD"],
    ["Control+Backslash", "macOS", "⌃\\"],
    ["Control+Backquote", "macOS", "⌃`"],
    ["Control+Quote", "macOS", "⌃'"],
    ["F5", "macOS", "F5"],
    ["Control+KeyA+KeyB", "macOS", "⌃B"],
    ["Space+Super", "linux", "Super+Space"],
    ["", "macOS", ""],
    ["   ", "linux", ""],
  ])("%s on %s → %s", (accelerator, platform, expected) => {
    applyLanguage("en");
    expect(formatAccelerator(accelerator, platform)).toBe(expected);
  });

  it("translates the Mac form of Space only", () => {
    applyLanguage("zh");
    expect(formatAccelerator("Super+Space", "macOS")).toBe("⌘空格");
    expect(formatAccelerator("Super+Space", "linux")).toBe("Super+Space");
    expect(formatAccelerator("Super+Space", "windows")).toBe("Win+Space");
  });
});

describe("shortcutStatusText", () => {
  it.each([
    [true, "", null, "Not set. Open it from the tray or Settings."],
    [
      false,
      "F5",
      "shortcut_unavailable",
      "Registration failed. The shortcut may be in use by the system or another app.",
    ],
    [true, "F5", "invalid_shortcut", "The saved shortcut is not valid. Record it again."],
    [true, "F5", null, "Active. Works while Tesmo runs in the background."],
    [false, "F5", "something_else", "Not registered"],
  ])("registered %s, %j, error %s", (registered, accelerator, error, expected) => {
    applyLanguage("en");
    expect(shortcutStatusText(registered, accelerator, error)).toBe(expected);
  });
});
