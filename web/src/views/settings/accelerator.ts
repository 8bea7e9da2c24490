import { translate } from "../../i18n/translate";

// Accelerator text is "+"-joined parts: modifier names and one key code ("Shift+Super+KeyV"). The native side
// reads the same grammar, so what is recorded here is exactly what it registers.

type Modifier = "control" | "alt" | "shift" | "super" | "primary";

const MODIFIER_NAMES: Readonly<Record<string, Modifier>> = {
  control: "control",
  ctrl: "control",
  alt: "alt",
  option: "alt",
  shift: "shift",
  super: "super",
  command: "super",
  cmd: "super",
  meta: "super",
  win: "super",
  cmdorctrl: "primary",
  cmdorcontrol: "primary",
};

const NAMED_KEYS = [
  "Space",
  "Enter",
  "Tab",
  "Backspace",
  "Delete",
  "Escape",
  "Home",
  "End",
  "PageUp",
  "PageDown",
  "ArrowUp",
  "ArrowDown",
  "ArrowLeft",
  "ArrowRight",
  "Minus",
  "Equal",
  "BracketLeft",
  "BracketRight",
  "Backslash",
  "Semicolon",
  "Quote",
  "Comma",
  "Period",
  "Slash",
  "Backquote",
  "NumpadAdd",
  "NumpadSubtract",
  "NumpadMultiply",
  "NumpadDivide",
  "NumpadDecimal",
  "NumpadEnter",
  "NumpadEqual",
];
const RECORDABLE_NAMED: ReadonlySet<string> = new Set(NAMED_KEYS);
const MODIFIER_KEYS: ReadonlySet<string> = new Set(["Meta", "Control", "Alt", "Shift", "OS"]);

/** Whether `code` (a W3C physical key code) can be the key of a global shortcut. */
export function isRecordableCode(code: string): boolean {
  if (/^Key[A-Z]$/.test(code) || /^Digit[0-9]$/.test(code) || /^Numpad[0-9]$/.test(code)) return true;
  const fn = /^F([0-9]{1,2})$/.exec(code);
  if (fn) {
    const n = Number(fn[1]);
    return n >= 1 && n <= 24 && String(n) === fn[1];
  }
  return RECORDABLE_NAMED.has(code);
}

export interface KeyPress {
  key: string;
  code: string;
  shiftKey: boolean;
  ctrlKey: boolean;
  altKey: boolean;
  metaKey: boolean;
}

export function isModifierPress(event: Pick<KeyPress, "key">): boolean {
  return MODIFIER_KEYS.has(event.key);
}

/** The modifiers held, in the recorded order Shift, Control, Alt, Super. */
export function heldModifiers(event: Omit<KeyPress, "key" | "code">): string[] {
  const held: string[] = [];
  if (event.shiftKey) held.push("Shift");
  if (event.ctrlKey) held.push("Control");
  if (event.altKey) held.push("Alt");
  if (event.metaKey) held.push("Super");
  return held;
}

/** The accelerator a key press records, or null for a modifier press or a key that cannot be bound. */
export function acceleratorFromKeyEvent(event: KeyPress): string | null {
  if (isModifierPress(event) || !isRecordableCode(event.code)) return null;
  return [...heldModifiers(event), event.code].join("+");
}

export type AcceleratorCheck = "ok" | "invalid" | "requires_modifier";

/** The local check before saving: one key, and a real modifier unless the key is a function key. */
export function checkAccelerator(accelerator: string): AcceleratorCheck {
  const parts = accelerator
    .split("+")
    .map((part) => part.trim())
    .filter((part) => part !== "");
  if (parts.length === 0) return "invalid";
  let realModifier = false;
  let key: string | null = null;
  for (const part of parts) {
    const modifier = MODIFIER_NAMES[part.toLowerCase()];
    if (modifier === "shift") continue;
    if (modifier !== undefined) {
      realModifier = true;
      continue;
    }
    if (key !== null) return "invalid";
    key = part;
  }
  if (key === null) return "invalid";
  if (!realModifier && !/^F([1-9]|1[0-9]|2[0-4])$/.test(key.toUpperCase())) return "requires_modifier";
  return "ok";
}

const MAC_KEYS: Readonly<Record<string, string>> = {
  enter: "↩",
  return: "↩",
  tab: "⇥",
  backspace: "⌫",
  delete: "⌦",
  forwarddelete: "⌦",
  escape: "⎋",
  esc: "⎋",
  up: "↑",
  arrowup: "↑",
  down: "↓",
  arrowdown: "↓",
  left: "←",
  arrowleft: "←",
  right: "→",
  arrowright: "→",
};
const OTHER_KEYS: Readonly<Record<string, string>> = {
  space: "Space",
  enter: "Enter",
  return: "Enter",
  tab: "Tab",
  backspace: "Backspace",
  delete: "Delete",
  forwarddelete: "Delete",
  escape: "Esc",
  esc: "Esc",
  up: "Up",
  arrowup: "Up",
  down: "Down",
  arrowdown: "Down",
  left: "Left",
  arrowleft: "Left",
  right: "Right",
  arrowright: "Right",
};
const SHARED_KEYS: Readonly<Record<string, string>> = {
  home: "Home",
  end: "End",
  pageup: "PgUp",
  pagedown: "PgDn",
  minus: "-",
  equal: "=",
  bracketleft: "[",
  bracketright: "]",
  backslash: "\\",
  semicolon: ";",
  quote: "'",
  comma: ",",
  period: ".",
  slash: "/",
  backquote: "`",
};

function keyLabel(key: string, mac: boolean): string {
  const lower = key.toLowerCase();
  if (mac && lower === "space") return translate("Space");
  const own = mac ? MAC_KEYS[lower] : OTHER_KEYS[lower];
  if (own !== undefined) return own;
  const shared = SHARED_KEYS[lower];
  if (shared !== undefined) return shared;
  let match = /^key([a-z])$/.exec(lower);
  if (match) return match[1]!.toUpperCase();
  match = /^digit([0-9])$/.exec(lower);
  if (match) return match[1]!;
  match = /^numpad([0-9])$/.exec(lower);
  if (match) return `Num${match[1]!}`;
  return key.toUpperCase();
}

/**
 * How accelerators read on a platform: "mac" runs glyphs together (⇧⌘V); "windows" joins names with "+" and
 * makes the primary modifier Ctrl (Ctrl+Shift+V); "linux" joins names with "+" and makes the primary modifier
 * Super, because the native side grabs CmdOrCtrl as the Super key there (Super+Shift+V).
 */
export type AcceleratorForm = "mac" | "windows" | "linux";

export function acceleratorForm(platform: string): AcceleratorForm {
  const name = platform.trim().toLowerCase();
  if (name === "linux") return "linux";
  if (name === "windows") return "windows";
  return "mac";
}

// Modifiers in the order each form shows them, with their labels. Linux puts Super before Shift, as the
// desktop's own shortcut settings write it (Super+Shift+V, Ctrl+Alt+Super+Esc).
const MODIFIER_LABELS: Readonly<Record<AcceleratorForm, ReadonlyArray<[Modifier, string]>>> = {
  mac: [
    ["control", "⌃"],
    ["alt", "⌥"],
    ["shift", "⇧"],
    ["super", "⌘"],
  ],
  windows: [
    ["control", "Ctrl"],
    ["alt", "Alt"],
    ["shift", "Shift"],
    ["super", "Win"],
  ],
  linux: [
    ["control", "Ctrl"],
    ["alt", "Alt"],
    ["super", "Super"],
    ["shift", "Shift"],
  ],
};

/**
 * The accelerator as the user reads it: "⇧⌘V" in the Mac form, "Ctrl+Shift+V" on Windows, "Super+Shift+V" on
 * Linux; "" when blank.
 */
export function formatAccelerator(accelerator: string, platform: string): string {
  if (accelerator.trim() === "") return "";
  const form = acceleratorForm(platform);
  const mac = form === "mac";
  const held = new Set<Modifier>();
  let key: string | null = null;
  for (const raw of accelerator.split("+")) {
    const part = raw.trim();
    if (part === "") continue;
    const modifier = MODIFIER_NAMES[part.toLowerCase()];
    if (modifier === "primary") held.add(form === "windows" ? "control" : "super");
    else if (modifier !== undefined) held.add(modifier);
    else key = part;
  }
  const shown = MODIFIER_LABELS[form].filter(([modifier]) => held.has(modifier)).map(([, label]) => label);
  if (key !== null) shown.push(keyLabel(key, mac));
  return shown.join(mac ? "" : "+");
}

/** The status line of a binding, first match wins. */
export function shortcutStatusText(registered: boolean, accelerator: string, error: string | null): string {
  if (accelerator.trim() === "") return translate("Not set. Open it from the tray or Settings.");
  if (error === "shortcut_unavailable")
    return translate("Registration failed. The shortcut may be in use by the system or another app.");
  if (error === "invalid_shortcut") return translate("The saved shortcut is not valid. Record it again.");
  if (registered) return translate("Active. Works while Tesmo runs in the background.");
  return translate("Not registered");
}
