import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { applyLanguage } from "../../i18n/language";
import type { BootstrapDto, ClipboardSettingsDto, Section } from "../../lib/types";
import { FakeBridge, flush, installFakeBridge, onboardedReadiness, removeFakeBridge } from "../../test/fakeBridge";
import { deferred, snapshot } from "../../test/workspaceFixtures";
import { WorkspaceView } from "../workspace/WorkspaceView";
import { IDLE_POMODORO } from "../workspace/snapshot";
import { knownSourceApps } from "./ClipboardSettingsSection";

let bridge: FakeBridge;

const readiness = onboardedReadiness;
const clipboard = (extra: Partial<ClipboardSettingsDto> = {}): ClipboardSettingsDto => ({
  enabled: true,
  paused: false,
  retentionDays: 7,
  maxItems: 200,
  excludedApps: ["com.one.app"],
  backupInclude: false,
  copyFeedback: false,
  shortcutAvailable: true,
  quickSearchShortcutAvailable: true,
  quickCaptureShortcutAvailable: true,
  ...extra,
});
const settingsData = (extra: Partial<BootstrapDto> = {}) =>
  snapshot({
    status: { platform: "macOS", dbSizeBytes: 2048 } as BootstrapDto["status"],
    screen: { enabled: true, stage: "tracking", platformSupported: true, timeline: [] } as never,
    wellness: { enabled: false, eyeRestMin: 20, waterMin: 45, breatheMin: 60, todoRemind: true },
    restPreferences: { idleMinutes: 10, scene: "landscape", holdToExit: true },
    waterCountToday: 1,
    hideDockIcon: false,
    trayShowTimer: false,
    trayShowCurrentApp: false,
    ...extra,
  });

beforeEach(() => {
  bridge = installFakeBridge();
  bridge.respond("get_product_readiness", readiness);
  bridge.respond("get_clipboard_settings", clipboard());
  bridge.respond("list_clipboard_items", []);
  bridge.respond("island_get_geometry", {
    materialMode: "glass",
    reduceTransparency: false,
    nativeGlassAvailable: true,
  });
  applyLanguage("en");
});
afterEach(() => {
  cleanup();
  removeFakeBridge();
  applyLanguage("zh");
  document.documentElement.className = "";
});

async function open(section: Section = "settings:general", data: BootstrapDto = settingsData()) {
  bridge.respond("get_bootstrap", () => data);
  render(<WorkspaceView mode="main" section={section} />);
  await act(() => flush(10));
}

const sheet = () => document.querySelector<HTMLElement>(".settings-backdrop[role=dialog]")!;
const rowOf = (name: string) => sheet().querySelector<HTMLElement>(`[data-row="${name}"]`)!;
const argsOf = (cmd: string) => bridge.calls.filter((call) => call.cmd === cmd).map((call) => call.args);
const count = (cmd: string) => argsOf(cmd).length;
const strip = () => [...document.querySelectorAll(".feedback")].map((el) => el.textContent).join("|");
const switchIn = (row: string) => within(rowOf(row)).getByRole("switch");
const chooseTab = (name: string) => fireEvent.click(within(sheet()).getByRole("tab", { name }));
const press = async (element: HTMLElement) => {
  fireEvent.click(element);
  await act(() => flush());
};

describe("SettingsSheet frame", () => {
  it("opens with three tabs, reads the island geometry each time it opens, and closes from its backdrop", async () => {
    await open();
    const tabs = within(sheet()).getAllByRole("tab");
    expect(tabs.map((t) => [t.id, t.textContent, t.getAttribute("aria-selected")])).toEqual([
      ["settings-tab-general", "General", "true"],
      ["settings-tab-tools", "Timer & Reminders", "false"],
      ["settings-tab-menubar", "Tray", "false"],
    ]);
    expect(within(sheet()).getByRole("tablist", { name: "Settings Sections" })).toBeTruthy();
    expect(count("island_get_geometry")).toBe(1);
    fireEvent.click(sheet().querySelector(".settings-sheet")!);
    expect(screen.queryByRole("dialog", { name: "App Settings" })).not.toBeNull();
    fireEvent.click(sheet());
    expect(screen.queryByRole("dialog", { name: "App Settings" })).toBeNull();
    fireEvent.keyDown(window, { key: ",", ctrlKey: true });
    await act(() => flush());
    expect(count("island_get_geometry")).toBe(2);
    fireEvent.click(within(sheet()).getByRole("button", { name: "Close Settings" }));
    expect(screen.queryByRole("dialog", { name: "App Settings" })).toBeNull();
  });

  it("choosing a tab leaves the Shortcuts subpage", async () => {
    bridge.respond("get_shortcut_settings", { bindings: [] });
    await open("settings:shortcuts");
    expect(sheet().dataset.subpage).toBe("shortcuts");
    chooseTab("General");
    expect(sheet().dataset.subpage).toBeUndefined();
    expect(rowOf("hide-dock")).toBeTruthy();
  });

  it("each tab and the Shortcuts subpage start at their top, whatever the last one was scrolled to", async () => {
    bridge.respond("get_shortcut_settings", { bindings: [] });
    await open();
    const body = () => within(sheet()).getByRole("tabpanel");
    const scrolled = (top: number) => {
      body().scrollTop = top;
      fireEvent.scroll(body());
    };
    scrolled(420);
    chooseTab("Timer & Reminders");
    expect(body().scrollTop).toBe(0);
    scrolled(300);
    chooseTab("Tray");
    expect(body().scrollTop).toBe(0);
    scrolled(120);
    chooseTab("General");
    expect(body().scrollTop).toBe(0);
    scrolled(500);
    fireEvent.click(within(rowOf("shortcuts")).getByRole("button"));
    expect(sheet().dataset.subpage).toBe("shortcuts");
    expect(body().scrollTop).toBe(0);
  });

  it("writes the shortcuts in the form of the platform the shell marks, not the status constant", async () => {
    bridge.respond("get_shortcut_settings", {
      bindings: [
        {
          action: "clipboard",
          accelerator: "CmdOrCtrl+Shift+V",
          defaultAccelerator: "CmdOrCtrl+Shift+V",
          registered: true,
          error: null,
        },
      ],
    });
    document.documentElement.dataset.platform = "Linux";
    try {
      await open("settings:shortcuts");
      expect(
        within(sheet()).getByRole("button", { name: "Change the Clipboard shortcut, currently Super+Shift+V" }),
      ).toBeTruthy();
    } finally {
      delete document.documentElement.dataset.platform;
    }
  });
});

type Step = {
  tab: "General" | "Timer & Reminders" | "Tray";
  row: string;
  control: (row: HTMLElement) => HTMLElement;
  cmd: string;
  args: Record<string, unknown>;
  reply: unknown;
  /** What the row shows once the reply is in. */
  after?: (row: HTMLElement) => void;
};

const button = (name: string) => (row: HTMLElement) => within(row).getByRole("button", { name });
const theSwitch = (row: HTMLElement) => within(row).getByRole("switch");
const checked = (value: boolean) => (row: HTMLElement) =>
  expect(within(row).getByRole("switch").getAttribute("aria-checked")).toBe(String(value));
const pressed = (name: string) => (row: HTMLElement) =>
  expect(within(row).getByRole("button", { name }).getAttribute("aria-pressed")).toBe("true");
const config = IDLE_POMODORO.config;

const STEPS: ReadonlyArray<[string, Step]> = [
  [
    "hide the Dock icon",
    {
      tab: "General",
      row: "hide-dock",
      control: theSwitch,
      cmd: "set_hide_dock_icon",
      args: { enabled: true },
      reply: true,
      after: checked(true),
    },
  ],
  [
    "launch at login",
    {
      tab: "General",
      row: "launch-at-login",
      control: theSwitch,
      cmd: "set_launch_at_login",
      args: { enabled: true },
      reply: { ...readiness, launchAtLogin: true },
      after: checked(true),
    },
  ],
  [
    "the dark theme",
    {
      tab: "General",
      row: "theme",
      control: button("Dark"),
      cmd: "set_theme_mode",
      args: { mode: "dark" },
      reply: "dark",
      after: pressed("Dark"),
    },
  ],
  [
    "the Indigo accent",
    {
      tab: "General",
      row: "accent",
      control: button("Indigo"),
      cmd: "set_accent_color",
      args: { color: "cobalt" },
      reply: "cobalt",
      after: pressed("Indigo"),
    },
  ],
  [
    "the persistent sidebar",
    {
      tab: "General",
      row: "nav-layout",
      control: button("Persistent Sidebar"),
      cmd: "set_nav_layout",
      args: { layout: "rail" },
      reply: "rail",
      after: pressed("Persistent Sidebar"),
    },
  ],
  [
    "the frosted window",
    {
      tab: "General",
      row: "opacity",
      control: button("Frosted"),
      cmd: "set_window_opacity",
      args: { opacity: "glass" },
      reply: "glass",
      after: pressed("Frosted"),
    },
  ],
  [
    "screen tracking off",
    {
      tab: "General",
      row: "screen-tracking",
      control: theSwitch,
      cmd: "set_screen_tracking",
      args: { enabled: false },
      reply: { enabled: false, stage: "disabled", timeline: [] },
      after: checked(false),
    },
  ],
  [
    "the stopwatch mode",
    {
      tab: "Timer & Reminders",
      row: "task-timer-mode",
      control: button("Stopwatch"),
      cmd: "set_task_focus_mode",
      args: { mode: "stopwatch" },
      reply: "stopwatch",
      after: (row) => expect(row.textContent).toContain("Use the stopwatch when focusing from a task"),
    },
  ],
  [
    "breaks starting on their own",
    {
      tab: "Timer & Reminders",
      row: "auto-start-break",
      control: theSwitch,
      cmd: "pomodoro_update_config",
      args: { config: { ...config, autoStartBreak: true } },
      reply: { ...IDLE_POMODORO, config: { ...config, autoStartBreak: true } },
      after: checked(true),
    },
  ],
  [
    "rounds starting on their own",
    {
      tab: "Timer & Reminders",
      row: "auto-start-work",
      control: theSwitch,
      cmd: "pomodoro_update_config",
      args: { config: { ...config, autoStartWork: true } },
      reply: { ...IDLE_POMODORO, config: { ...config, autoStartWork: true } },
      after: checked(true),
    },
  ],
  [
    "wellbeing nudges",
    {
      tab: "Timer & Reminders",
      row: "wellness",
      control: theSwitch,
      cmd: "set_wellness_reminders",
      args: { config: { enabled: true, eyeRestMin: 20, waterMin: 45, breatheMin: 60, todoRemind: true } },
      reply: { enabled: true, eyeRestMin: 25, waterMin: 45, breatheMin: 60, todoRemind: true },
      after: (row) => {
        checked(true)(row);
        expect(row.textContent).toContain("Eye rest every 25 min");
      },
    },
  ],
  [
    "hold to exit off",
    {
      tab: "Timer & Reminders",
      row: "rest-appearance",
      control: (row) => within(row).getByRole("checkbox", { name: "Hold to Exit" }),
      cmd: "set_rest_preferences",
      args: { preferences: { idleMinutes: 10, scene: "landscape", holdToExit: false } },
      reply: { idleMinutes: 10, scene: "landscape", holdToExit: false },
      after: (row) => expect(within(row).getByRole("checkbox")).toHaveProperty("checked", false),
    },
  ],
  [
    "the chime off",
    {
      tab: "Timer & Reminders",
      row: "chime",
      control: theSwitch,
      cmd: "set_reminder_channels",
      args: { soundEnabled: false, systemNotificationEnabled: true },
      reply: [false, true],
      after: checked(false),
    },
  ],
  [
    "notifications off",
    {
      tab: "Timer & Reminders",
      row: "notifications",
      control: theSwitch,
      cmd: "set_reminder_channels",
      args: { soundEnabled: true, systemNotificationEnabled: false },
      reply: [true, false],
      after: checked(false),
    },
  ],
  [
    "live data only",
    {
      tab: "Tray",
      row: "tray-display",
      control: button("Live Data Only"),
      cmd: "set_tray_display_mode",
      args: { mode: "data" },
      reply: "data",
      after: pressed("Live Data Only"),
    },
  ],
  [
    "the current app",
    {
      tab: "Tray",
      row: "tray-current-app",
      control: theSwitch,
      cmd: "set_tray_show_current_app",
      args: { enabled: true },
      reply: true,
      after: checked(true),
    },
  ],
  [
    "the island off (missing counts as on)",
    {
      tab: "Tray",
      row: "island-enabled",
      control: theSwitch,
      cmd: "island_set_enabled",
      args: { enabled: false },
      reply: false,
      after: checked(false),
    },
  ],
  [
    "the system island appearance",
    {
      tab: "Tray",
      row: "island-appearance",
      control: button("System"),
      cmd: "set_island_appearance",
      args: { mode: "system" },
      reply: "system",
      after: pressed("System"),
    },
  ],
  [
    "the obsidian material",
    {
      tab: "Tray",
      row: "island-material",
      control: theSwitch,
      cmd: "island_set_material",
      args: { mode: "obsidian" },
      reply: "obsidian",
      after: checked(false),
    },
  ],
  [
    "hover preview off",
    {
      tab: "Tray",
      row: "island-hover",
      control: theSwitch,
      cmd: "set_island_hover_preview",
      args: { enabled: false },
      reply: false,
      after: checked(false),
    },
  ],
  [
    "the completion prompt off",
    {
      tab: "Tray",
      row: "island-completion",
      control: theSwitch,
      cmd: "set_island_completion_prompt",
      args: { enabled: false },
      reply: false,
      after: checked(false),
    },
  ],
];

describe("SettingsSheet rows", () => {
  it.each(STEPS)("%s: one setter with its arguments, and the reply shown", async (_, step) => {
    await open();
    chooseTab(step.tab);
    bridge.respond(step.cmd, step.reply);
    // Setters that reload afterwards read the stored state back.
    if (step.cmd === "pomodoro_update_config")
      bridge.respond("get_bootstrap", () => settingsData({ pomodoro: step.reply as BootstrapDto["pomodoro"] }));
    await press(step.control(rowOf(step.row)));
    expect(argsOf(step.cmd)).toEqual([step.args]);
    step.after?.(rowOf(step.row));
  });

  it("shows the stored value, not the asked one, and a failure in the feedback strip", async () => {
    await open();
    bridge.respond("set_theme_mode", "light");
    await press(within(rowOf("theme")).getByRole("button", { name: "Dark" }));
    expect(within(rowOf("theme")).getByRole("button", { name: "Light" }).getAttribute("aria-pressed")).toBe("true");
    bridge.reject("set_hide_dock_icon", "storage_error");
    await press(switchIn("hide-dock"));
    expect(strip()).toContain("Could not write to local storage. Check the database and try again.");
    expect(switchIn("hide-dock").getAttribute("aria-checked")).toBe("false");
  });

  it("language and guide replace the readiness; the guide closes the sheet", async () => {
    await open();
    bridge.respond("set_app_language", { ...readiness, language: "zh" });
    fireEvent.change(within(rowOf("language")).getByRole("combobox"), { target: { value: "zh" } });
    await act(() => flush());
    expect(argsOf("set_app_language")).toEqual([{ language: "zh" }]);
    // The main window follows the readiness it holds: the sheet is now in Chinese.
    expect(screen.getByRole("dialog", { name: "应用设置" })).toBeTruthy();
    expect((within(rowOf("language")).getByRole("combobox") as HTMLSelectElement).value).toBe("zh");
    bridge.respond("reset_onboarding", { ...readiness, language: "en", onboardingCompleted: false, onboardingStep: 0 });
    await press(within(rowOf("welcome-guide")).getByRole("button"));
    expect(count("reset_onboarding")).toBe(1);
    expect(document.querySelector(".settings-backdrop")).toBeNull();
  });

  it("Verify Now reports and reloads; Manage Exclusions shows the screen page", async () => {
    await open();
    expect(rowOf("database").textContent).toContain("2.0 KB used · Rebuild daily summaries and flush WAL");
    const loads = count("get_bootstrap");
    bridge.respond("run_storage_maintenance", {});
    await press(within(rowOf("database")).getByRole("button", { name: "Verify Now" }));
    expect(strip()).toContain("Daily summaries verified and WAL flushed");
    expect(count("get_bootstrap")).toBe(loads + 1);
    await press(within(rowOf("screen-tracking")).getByRole("button", { name: "Manage Exclusions" }));
    expect(screen.queryByRole("dialog", { name: "App Settings" })).toBeNull();
    expect(document.querySelector("main")?.dataset.section).toBe("screen");
  });

  it("the screen switch reports on and off, and is disabled where tracking is unsupported", async () => {
    await open(
      "settings:general",
      settingsData({ screen: { enabled: false, platformSupported: true, timeline: [] } as never }),
    );
    bridge.respond("set_screen_tracking", { enabled: true, stage: "tracking", timeline: [] });
    await press(switchIn("screen-tracking"));
    expect(strip()).toContain("Screen activity tracking on");
    cleanup();
    await open(
      "settings:general",
      settingsData({ screen: { enabled: false, platformSupported: false, timeline: [] } as never }),
    );
    expect(switchIn("screen-tracking")).toHaveProperty("disabled", true);
  });

  it("expands the device-use panel under its row", async () => {
    bridge.respond("get_device_privacy", {
      supported: true,
      monitoringEnabled: false,
      cameraOccupancy: "unknown",
      microphoneOccupancy: "unknown",
      cameraAuthorization: "unknown",
      microphoneAuthorization: "unknown",
    });
    await open();
    expect(count("get_device_privacy")).toBe(0);
    await press(within(rowOf("device-use")).getByRole("button", { name: "Manage Privacy & Permissions" }));
    expect(count("get_device_privacy")).toBe(1);
    expect(within(rowOf("device-use")).getByRole("switch", { name: "Live Device Use Monitoring" })).toBeTruthy();
    await press(within(rowOf("device-use")).getByRole("button", { name: "Collapse" }));
    expect(within(rowOf("device-use")).queryByRole("switch")).toBeNull();
  });

  it("a preset sends the whole config with its three lengths, reports and reloads; 50 work minutes shows 50/10", async () => {
    const data = settingsData({
      pomodoro: { ...IDLE_POMODORO, config: { ...config, workMinutes: 50, shortBreakMinutes: 7 } },
    });
    await open("settings:pomodoro", data);
    expect(within(rowOf("pomodoro-presets")).getByRole("button", { name: "50/10" }).getAttribute("aria-pressed")).toBe(
      "true",
    );
    const loads = count("get_bootstrap");
    const next = { ...config, workMinutes: 15, shortBreakMinutes: 3, longBreakMinutes: 10 };
    bridge.respond("pomodoro_update_config", { ...IDLE_POMODORO, config: next });
    bridge.respond("get_bootstrap", () => settingsData({ pomodoro: { ...IDLE_POMODORO, config: next } }));
    await press(within(rowOf("pomodoro-presets")).getByRole("button", { name: "15/3" }));
    expect(argsOf("pomodoro_update_config")).toEqual([
      { config: { ...config, shortBreakMinutes: 3, workMinutes: 15, longBreakMinutes: 10 } },
    ]);
    expect(strip()).toContain("Pomodoro preset switched to 15/3");
    expect(count("get_bootstrap")).toBe(loads + 1);
    expect(rowOf("pomodoro-presets").textContent).toContain("15 min work / 3 min short break / 10 min long break");
  });

  it("the task timer mode shows at once and stays while its setter runs", async () => {
    await open("settings:pomodoro");
    const reply = deferred<string>();
    bridge.respond("set_task_focus_mode", () => reply.promise);
    fireEvent.click(within(rowOf("task-timer-mode")).getByRole("button", { name: "Stopwatch" }));
    expect(
      within(rowOf("task-timer-mode")).getByRole("button", { name: "Stopwatch" }).getAttribute("aria-pressed"),
    ).toBe("true");
    await act(async () => {
      reply.reject("storage_error");
      await flush();
    });
    expect(
      within(rowOf("task-timer-mode")).getByRole("button", { name: "Stopwatch" }).getAttribute("aria-pressed"),
    ).toBe("true");
    expect(strip()).toContain("Could not write to local storage");
  });

  it("the idle minutes field sends only on leaving it, truncated, and nothing when unchanged", async () => {
    await open("settings:pomodoro");
    const field = within(rowOf("rest-idle")).getByRole("spinbutton", { name: "Auto-rest idle minutes" });
    fireEvent.blur(field);
    fireEvent.change(field, { target: { value: "45.7" } });
    expect(count("set_rest_preferences")).toBe(0);
    bridge.respond("set_rest_preferences", { idleMinutes: 45, scene: "landscape", holdToExit: true });
    fireEvent.blur(field);
    await act(() => flush());
    expect(argsOf("set_rest_preferences")).toEqual([
      { preferences: { idleMinutes: 45, scene: "landscape", holdToExit: true } },
    ]);
    expect((within(rowOf("rest-idle")).getByRole("spinbutton") as HTMLInputElement).value).toBe("45");
    fireEvent.blur(within(rowOf("rest-idle")).getByRole("spinbutton"));
    expect(count("set_rest_preferences")).toBe(1);
  });

  it("the rest scene select sends the scene", async () => {
    await open("settings:pomodoro");
    bridge.respond("set_rest_preferences", { idleMinutes: 10, scene: "minimal", holdToExit: true });
    fireEvent.change(within(rowOf("rest-appearance")).getByRole("combobox", { name: "Rest Appearance" }), {
      target: { value: "minimal" },
    });
    await act(() => flush());
    expect(argsOf("set_rest_preferences")).toEqual([
      { preferences: { idleMinutes: 10, scene: "minimal", holdToExit: true } },
    ]);
  });

  it("logs water with its count and plural, and pauses and resumes privacy", async () => {
    await open("settings:pomodoro");
    expect(rowOf("water").textContent).toContain("1 glass logged today");
    bridge.respond("increment_water_count", 2);
    await press(within(rowOf("water")).getByRole("button", { name: "Log One Glass" }));
    expect(rowOf("water").textContent).toContain("2 glasses logged today");
    expect(strip()).toContain("Water logged · 2 glasses today");
    bridge.respond("pause_screen_tracking", { enabled: true, stage: "privacy_paused", timeline: [] });
    await press(within(rowOf("privacy-pause")).getByRole("button", { name: "Pause for 15 Minutes" }));
    expect(argsOf("pause_screen_tracking")).toEqual([{ minutes: 15 }]);
    expect(strip()).toContain("Privacy pause on for 15 minutes");
    // The reload brings the stored status back; the paused reply shows until then.
    bridge.respond("get_bootstrap", () =>
      settingsData({ screen: { enabled: true, stage: "privacy_paused", timeline: [] } as never }),
    );
    act(() => void bridge.emit("tesmo://state-changed"));
    await act(() => flush());
    expect(rowOf("privacy-pause").textContent).toContain("Privacy pause is on. No apps are being recorded.");
    bridge.respond("pause_screen_tracking", { enabled: true, stage: "tracking", timeline: [] });
    await press(within(rowOf("privacy-pause")).getByRole("button", { name: "Resume Now" }));
    expect(argsOf("pause_screen_tracking")[1]).toEqual({ minutes: 0 });
    expect(strip()).toContain("Screen activity tracking on");
  });

  it("an open-ended privacy pause (the 64-bit deadline past JavaScript's exact integers) reads as paused until resumed", async () => {
    const screenReply = JSON.parse(
      '{"enabled":true,"stage":"privacy_paused","pausedUntil":9223372036854775807,"timeline":[]}',
    ) as never;
    await open("settings:pomodoro", settingsData({ screen: screenReply }));
    expect(rowOf("privacy-pause").textContent).toContain("Privacy pause is on. No apps are being recorded.");
    expect(rowOf("privacy-pause").textContent).not.toMatch(/1970|Invalid Date|NaN/);
    bridge.respond("pause_screen_tracking", { enabled: true, stage: "tracking", timeline: [] });
    await press(within(rowOf("privacy-pause")).getByRole("button", { name: "Resume Now" }));
    expect(argsOf("pause_screen_tracking")).toEqual([{ minutes: 0 }]);
  });

  it("privacy pause is disabled while tracking is off; reminder previews ignore failures", async () => {
    await open(
      "settings:pomodoro",
      settingsData({ screen: { enabled: false, stage: "disabled", timeline: [] } as never }),
    );
    expect(within(rowOf("privacy-pause")).getByRole("button")).toHaveProperty("disabled", true);
    bridge.reject("trigger_wellness_reminder", "storage_error");
    for (const name of ["Eye Rest", "Water", "Deep Breath", "Tasks"])
      await press(within(rowOf("preview-reminders")).getByRole("button", { name }));
    expect(argsOf("trigger_wellness_reminder")).toEqual([
      { kind: "eye" },
      { kind: "water" },
      { kind: "breathe" },
      { kind: "todo" },
    ]);
    expect(strip()).toBe("");
  });

  it("busy disables the Menu Bar tab and the named switches; other controls stay usable", async () => {
    await open("settings:pomodoro");
    const water = deferred<number>();
    bridge.respond("increment_water_count", () => water.promise);
    fireEvent.click(within(rowOf("water")).getByRole("button", { name: "Log One Glass" }));
    expect(switchIn("chime")).toHaveProperty("disabled", true);
    expect(switchIn("auto-start-break")).toHaveProperty("disabled", false);
    expect(within(rowOf("task-timer-mode")).getByRole("button", { name: "Stopwatch" })).toHaveProperty(
      "disabled",
      false,
    );
    chooseTab("Tray");
    const controls = [...sheet().querySelectorAll<HTMLButtonElement>(".settings-body button")];
    expect(controls.length).toBeGreaterThanOrEqual(9);
    expect(controls.filter((c) => !c.disabled)).toEqual([]);
    await act(async () => {
      water.resolve(2);
      await flush();
    });
    expect(switchIn("island-hover")).toHaveProperty("disabled", false);
  });

  it("menu bar content falls back on the timer flag; choosing data stores the timer on", async () => {
    await open("settings:general", settingsData({ trayShowTimer: false }));
    chooseTab("Tray");
    pressed("Icon Only")(rowOf("tray-display"));
    cleanup();
    await open("settings:general", settingsData({ trayShowTimer: true }));
    chooseTab("Tray");
    pressed("Icon & Live Data")(rowOf("tray-display"));
  });

  it("with Reduce Transparency the Liquid Glass switch is off and disabled, whatever the material", async () => {
    bridge.respond("island_get_geometry", {
      materialMode: "glass",
      reduceTransparency: true,
      nativeGlassAvailable: true,
    });
    await open();
    chooseTab("Tray");
    expect(switchIn("island-material").getAttribute("aria-checked")).toBe("false");
    expect(switchIn("island-material")).toHaveProperty("disabled", true);
    expect(rowOf("island-material").textContent).toContain(
      "Reduce Transparency is on. Liquid Glass falls back to Classic Obsidian.",
    );
  });

  it("without a geometry reply the material row says native blur is the fallback", async () => {
    bridge.reject("island_get_geometry", "island_unavailable");
    await open();
    chooseTab("Tray");
    expect(rowOf("island-material").textContent).toContain(
      "Native blur is used as a compatibility fallback on this system.",
    );
    expect(switchIn("island-material").getAttribute("aria-checked")).toBe("false");
    expect(strip()).toBe("");
  });
});

describe("ClipboardSettingsSection", () => {
  it("names the known apps by their first item, in order of first appearance", () => {
    const item = (sourceAppId: string | null, sourceAppName: string | null) =>
      ({ sourceAppId, sourceAppName }) as never;
    expect(knownSourceApps([item("a", "Alpha"), item(null, "x"), item("b", null), item("a", "Other")])).toEqual([
      { id: "a", name: "Alpha" },
      { id: "b", name: "b" },
    ]);
  });

  it("shows only its heading until the settings arrive, and reads the list with no filter", async () => {
    const reply = deferred<ClipboardSettingsDto>();
    bridge.respond("get_clipboard_settings", () => reply.promise);
    await open();
    expect(document.querySelector(".clipboard-settings")?.textContent).toBe("Clipboard History");
    expect(argsOf("list_clipboard_items")).toEqual([{ query: null, kind: null, pinnedOnly: false }]);
    await act(async () => {
      reply.resolve(clipboard());
      await flush();
    });
    expect(rowOf("clipboard-enabled")).toBeTruthy();
  });

  it.each([
    ["history off", "clipboard-enabled", "Enable Clipboard History", "set_clipboard_enabled", { enabled: false }],
    [
      "copy feedback on",
      "clipboard-copy-feedback",
      "Enable Global Copy Feedback",
      "set_clipboard_copy_feedback",
      { enabled: true },
    ],
  ])("%s: its switch calls its setter and shows the reply", async (_, row, label, cmd, args) => {
    await open();
    bridge.respond(cmd, clipboard({ enabled: false, copyFeedback: true }));
    await press(within(rowOf(row)).getByRole("switch", { name: label }));
    expect(argsOf(cmd)).toEqual([args]);
    expect(within(rowOf(row)).getByRole("switch").getAttribute("aria-checked")).toBe(String(!row.endsWith("enabled")));
  });

  it("the open row shows the shortcut state; pause, island and full panel call their commands", async () => {
    bridge.respond("get_clipboard_settings", clipboard({ shortcutAvailable: false }));
    await open();
    expect(
      within(rowOf("clipboard-open")).getByText("Global shortcut Super+Shift+V Not registered (shortcut conflict)"),
    ).toBeTruthy();
    bridge.respond("set_clipboard_paused", clipboard({ paused: true }));
    await press(within(rowOf("clipboard-open")).getByRole("button", { name: "Pause Recording" }));
    expect(argsOf("set_clipboard_paused")).toEqual([{ paused: true }]);
    expect(within(rowOf("clipboard-open")).getByRole("button", { name: "Resume Recording" })).toBeTruthy();
    bridge.reject("open_island_clipboard", "x").reject("open_clipboard_window", "y");
    await press(within(rowOf("clipboard-open")).getByRole("button", { name: "Open in Island" }));
    await press(within(rowOf("clipboard-open")).getByRole("button", { name: "Full Panel" }));
    expect(count("open_island_clipboard") + count("open_clipboard_window")).toBe(2);
    expect(document.querySelector(".clipboard-settings [role=alert]")).toBeNull();
  });

  it("a failing pause shows its text in the section's own error line", async () => {
    await open();
    bridge.reject("set_clipboard_paused", "storage_unavailable");
    await press(within(rowOf("clipboard-open")).getByRole("button", { name: "Pause Recording" }));
    expect(document.querySelector(".clipboard-settings [role=alert]")?.textContent).toBe(
      "The local database is unavailable. Try again.",
    );
    expect(strip()).toBe("");
  });

  it("retention and limit send the new value with the other three unchanged", async () => {
    await open();
    bridge.respond("update_clipboard_settings", (args: Record<string, unknown>) =>
      clipboard(args as Partial<ClipboardSettingsDto>),
    );
    fireEvent.change(within(rowOf("clipboard-retention")).getByRole("combobox", { name: "Clipboard Retention" }), {
      target: { value: "30" },
    });
    await act(() => flush());
    fireEvent.change(within(rowOf("clipboard-retention")).getByRole("combobox", { name: "Clipboard Item Limit" }), {
      target: { value: "50" },
    });
    await act(() => flush());
    expect(argsOf("update_clipboard_settings")).toEqual([
      { retentionDays: 30, maxItems: 200, excludedApps: ["com.one.app"], backupInclude: false },
      { retentionDays: 30, maxItems: 50, excludedApps: ["com.one.app"], backupInclude: false },
    ]);
    const options = within(rowOf("clipboard-retention"))
      .getAllByRole("option")
      .map((o) => o.textContent);
    expect(options).toEqual([
      "1 day",
      "7 days",
      "30 days",
      "90 days",
      "365 days",
      "50 items",
      "100 items",
      "200 items",
      "500 items",
    ]);
  });

  it("adds exclusions from the field (trimmed, Return or Add) and from the known apps; a listed id sends nothing", async () => {
    bridge.respond("list_clipboard_items", [
      { id: "1", sourceAppId: "com.one.app", sourceAppName: "One" },
      { id: "2", sourceAppId: "com.two.app", sourceAppName: "Two" },
    ]);
    await open();
    bridge.respond("update_clipboard_settings", (args: Record<string, unknown>) =>
      clipboard(args as Partial<ClipboardSettingsDto>),
    );
    const known = within(rowOf("clipboard-exclusions")).getByRole("combobox", {
      name: "Add a known app to clipboard exclusions",
    });
    expect(
      within(known)
        .getAllByRole("option")
        .map((o) => o.textContent),
    ).toEqual(["Choose an app…", "Two"]);
    const field = within(rowOf("clipboard-exclusions")).getByRole("textbox", {
      name: "Excluded Clipboard App ID",
    });
    const add = within(rowOf("clipboard-exclusions")).getByRole("button", { name: "Add" });
    expect(add).toHaveProperty("disabled", true);
    fireEvent.change(field, { target: { value: " com.one.app " } });
    await press(add);
    expect(count("update_clipboard_settings")).toBe(0);
    expect((field as HTMLInputElement).value).toBe(" com.one.app ");
    fireEvent.change(field, { target: { value: "  com.new.app " } });
    fireEvent.keyDown(field, { key: "Enter" });
    await act(() => flush());
    expect((field as HTMLInputElement).value).toBe("");
    fireEvent.change(known, { target: { value: "com.two.app" } });
    await act(() => flush());
    expect(argsOf("update_clipboard_settings").map((a) => a.excludedApps)).toEqual([
      ["com.one.app", "com.new.app"],
      ["com.one.app", "com.new.app", "com.two.app"],
    ]);
    expect((known as HTMLSelectElement).value).toBe("");
    const chips = within(rowOf("clipboard-exclusions")).getByRole("list", { name: "Excluded Clipboard Apps" });
    await press(within(chips).getByRole("button", { name: "com.new.app ×" }));
    expect(argsOf("update_clipboard_settings")[2]!.excludedApps).toEqual(["com.one.app", "com.two.app"]);
  });

  it("the backup checkbox sends backupInclude", async () => {
    await open();
    bridge.respond("update_clipboard_settings", clipboard({ backupInclude: true }));
    await press(within(rowOf("clipboard-backup")).getByRole("checkbox", { name: "Full Backup Includes Clipboard" }));
    expect(argsOf("update_clipboard_settings")).toEqual([
      { retentionDays: 7, maxItems: 200, excludedApps: ["com.one.app"], backupInclude: true },
    ]);
    expect(within(rowOf("clipboard-backup")).getByRole("checkbox")).toHaveProperty("checked", true);
  });
});
