import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { api, pngBlob } from "./api";
import { invokeCommand, listenEvent } from "./ipc";
import { SubscriptionSet } from "./subscriptions";
import { FakeBridge, flush, installFakeBridge, removeFakeBridge } from "../test/fakeBridge";

let bridge: FakeBridge;
beforeEach(() => {
  bridge = installFakeBridge();
});
afterEach(() => removeFakeBridge());

const config = {
  workMinutes: 25,
  shortBreakMinutes: 5,
  longBreakMinutes: 15,
  roundsPerLongBreak: 4,
  autoStartBreak: false,
  autoStartWork: false,
};
const wellness = { enabled: true, eyeRestMin: 20, waterMin: 45, breatheMin: 60, todoRemind: true };
const prefs = { idleMinutes: 10, scene: "landscape", holdToExit: true };
const snaps = [{ taskId: "t1", previousDueDate: null, previousUpdatedAt: 1, token: "k" }];

// wrapper, positional arguments, command sent, JSON arguments the shell receives
const WRAPPERS: ReadonlyArray<[string, unknown[], string, Record<string, unknown>]> = [
  ["getReleaseInfo", [], "get_release_info", {}],
  ["getShortcutSettings", [], "get_shortcut_settings", {}],
  [
    "setShortcut",
    ["clipboard", "Shift+Super+KeyV"],
    "set_shortcut",
    { action: "clipboard", accelerator: "Shift+Super+KeyV" },
  ],
  ["setAppLanguage", ["en"], "set_app_language", { language: "en" }],
  ["openQuickSearch", [], "open_quick_search", {}],
  ["openQuickCapture", [], "open_quick_capture", {}],
  ["openMainWindow", [], "open_main_window", { section: null }],
  ["startMainWindowDrag", [], "start_main_window_drag", {}],
  ["toggleMainWindowMaximize", [], "toggle_main_window_maximize", {}],
  ["hidePanelWindow", [], "hide_panel_window", {}],
  ["setPanelModalOpen", [true], "set_panel_modal_open", { open: true }],
  ["setTrayShowTimer", [false], "set_tray_show_timer", { enabled: false }],
  ["setTrayDisplayMode", ["both"], "set_tray_display_mode", { mode: "both" }],
  ["setTrayShowCurrentApp", [true], "set_tray_show_current_app", { enabled: true }],
  ["setHideDockIcon", [true], "set_hide_dock_icon", { enabled: true }],
  ["setThemeMode", ["dark"], "set_theme_mode", { mode: "dark" }],
  ["setAccentColor", ["pine"], "set_accent_color", { color: "pine" }],
  ["setNavLayout", ["rail"], "set_nav_layout", { layout: "rail" }],
  ["setWindowOpacity", ["glass"], "set_window_opacity", { opacity: "glass" }],
  ["getBootstrap", [30], "get_bootstrap", { days: 30 }],
  ["getProductReadiness", [], "get_product_readiness", {}],
  ["setOnboardingStep", [2], "set_onboarding_step", { step: 2 }],
  ["completeOnboarding", [], "complete_onboarding", {}],
  ["resetOnboarding", [], "reset_onboarding", {}],
  ["setLaunchAtLogin", [true], "set_launch_at_login", { enabled: true }],
  ["openThirdPartyLicenses", [], "open_third_party_licenses", {}],
  ["getThirdPartyComponents", [], "get_third_party_components", {}],
  ["getDataStorage", [], "get_data_storage", {}],
  ["runStorageMaintenance", [], "run_storage_maintenance", {}],
  ["createDataBackup", [], "create_data_backup", {}],
  ["deleteDataBackup", ["tesmo-backup-1.sqlite3"], "delete_data_backup", { name: "tesmo-backup-1.sqlite3" }],
  ["scheduleDataRestore", ["tesmo-backup-1.sqlite3"], "schedule_data_restore", { name: "tesmo-backup-1.sqlite3" }],
  [
    "purgeHistoricalData",
    [90, true, false],
    "purge_historical_data",
    { days: 90, includeScreen: true, includeFocus: false },
  ],
  ["getFootprint", [7], "get_footprint", { days: 7 }],
  ["createTask", [{ title: "Write", tags: ["a"] }], "create_task", { input: { title: "Write", tags: ["a"] } }],
  [
    "updateTask",
    [{ id: "t1", title: "Write", estimatedSec: 0, tags: [] }],
    "update_task",
    { input: { id: "t1", title: "Write", estimatedSec: 0, tags: [] } },
  ],
  ["setTaskStatus", ["t1", "completed"], "set_task_status", { id: "t1", status: "completed" }],
  ["deleteTask", ["t1"], "delete_task", { id: "t1" }],
  ["batchReschedule", [["t1", "t2"], null], "batch_reschedule_tasks", { ids: ["t1", "t2"], dueDateYmd: null }],
  [
    "undoBatchReschedule",
    [snaps, "2026-05-01"],
    "undo_batch_reschedule",
    { snapshots: snaps, expectedDueDateYmd: "2026-05-01" },
  ],
  ["acknowledgeDueReminder", ["t1", "3"], "acknowledge_due_reminder", { id: "t1", revision: "3" }],
  ["acknowledgeCompletionNotice", ["n1"], "acknowledge_completion_notice", { id: "n1" }],
  ["setTaskFocusMode", ["stopwatch"], "set_task_focus_mode", { mode: "stopwatch" }],
  ["focusStart", [null], "focus_start", { taskId: null }],
  ["focusPause", [], "focus_pause", {}],
  ["focusResume", [], "focus_resume", {}],
  ["focusFinish", [], "focus_finish", { logicalSessionId: null }],
  ["focusDiscard", [], "focus_discard", {}],
  ["focusAcknowledgeRecovery", [], "focus_acknowledge_recovery", {}],
  ["deleteFocusSession", ["s1"], "delete_focus_session", { id: "s1" }],
  ["backfillScreenSegment", [100, 200], "backfill_screen_segment", { startAt: 100, endAt: 200, taskId: null }],
  ["pomodoroStart", [], "pomodoro_start", { phase: "work", taskId: null }],
  ["pomodoroSkipBreak", [], "pomodoro_start", { skipPendingBreak: true }],
  ["pomodoroPause", [], "pomodoro_pause", {}],
  ["pomodoroResume", [], "pomodoro_resume", {}],
  ["pomodoroFinish", ["p1"], "pomodoro_finish", { phaseId: "p1" }],
  ["pomodoroReset", [], "pomodoro_reset", {}],
  ["pomodoroAttachTask", ["t1"], "pomodoro_attach_task", { taskId: "t1" }],
  ["pomodoroDetachTask", ["t1"], "pomodoro_detach_task", { taskId: "t1" }],
  ["pomodoroUpdateConfig", [config], "pomodoro_update_config", { config }],
  ["getScreenStatus", [], "get_screen_status", { scope: "today" }],
  ["getScreenApps", [], "get_screen_apps", {}],
  ["getScreenAppIcon", ["org.example.App"], "get_screen_app_icon", { appId: "org.example.App" }],
  ["setScreenTracking", [true], "set_screen_tracking", { enabled: true }],
  ["pauseScreenTracking", [15], "pause_screen_tracking", { minutes: 15 }],
  ["setScreenExclusions", [["a", "b"]], "set_screen_exclusions", { appIds: ["a", "b"] }],
  ["deleteScreenActivity", ["seg"], "delete_screen_activity", { id: "seg" }],
  ["setAppCategory", ["a", "focus"], "set_app_category", { appId: "a", category: "focus", reclassifyHistory: true }],
  [
    "setAppActivityCategory",
    ["a", "design", "neutral"],
    "set_app_activity_category",
    { appId: "a", activityCategory: "design", category: "neutral", reclassifyHistory: true },
  ],
  ["exportScreenData", ["7d", "csv"], "export_screen_data", { scope: "7d", format: "csv" }],
  ["getDevicePrivacy", [], "get_device_privacy", {}],
  ["setDeviceMonitoring", [false], "set_device_monitoring", { enabled: false }],
  ["startRestSpace", ["eye"], "start_rest_space", { kind: "eye" }],
  ["stopRestSpace", ["held"], "stop_rest_space", { input: "held" }],
  ["restSpaceState", [], "rest_space_state", {}],
  ["setRestPreferences", [prefs], "set_rest_preferences", { preferences: prefs }],
  ["setWellnessReminders", [wellness], "set_wellness_reminders", { config: wellness }],
  ["triggerWellnessReminder", ["water"], "trigger_wellness_reminder", { kind: "water" }],
  ["acknowledgeWellnessNotice", ["w1"], "acknowledge_wellness_notice", { id: "w1" }],
  ["snoozeWellnessNotice", ["w1"], "snooze_wellness_notice", { id: "w1", minutes: 10 }],
  [
    "setReminderChannels",
    [true, false],
    "set_reminder_channels",
    { soundEnabled: true, systemNotificationEnabled: false },
  ],
  ["incrementWaterCount", [], "increment_water_count", {}],
  ["listClipboardItems", [undefined, "all"], "list_clipboard_items", { query: null, kind: null, pinnedOnly: false }],
  ["getClipboardImage", ["c1"], "get_clipboard_image", { id: "c1" }],
  ["copyClipboardItem", ["c1"], "copy_clipboard_item", { id: "c1", plainText: false }],
  ["toggleClipboardPin", ["c1"], "toggle_clipboard_pin", { id: "c1" }],
  ["deleteClipboardItem", ["c1"], "delete_clipboard_item", { id: "c1" }],
  ["clearClipboardHistory", [true], "clear_clipboard_history", { keepPinned: true }],
  ["getClipboardSettings", [], "get_clipboard_settings", {}],
  ["setClipboardEnabled", [true], "set_clipboard_enabled", { enabled: true }],
  ["setClipboardPaused", [true], "set_clipboard_paused", { paused: true }],
  ["setClipboardCopyFeedback", [false], "set_clipboard_copy_feedback", { enabled: false }],
  [
    "updateClipboardSettings",
    [7, 200, ["x"], false],
    "update_clipboard_settings",
    { retentionDays: 7, maxItems: 200, excludedApps: ["x"], backupInclude: false },
  ],
  ["openClipboardWindow", [], "open_clipboard_window", {}],
  ["closeClipboardWindow", [], "close_clipboard_window", {}],
  ["setClipboardWindowCompact", [true], "set_clipboard_window_compact", { compact: true }],
  ["islandGetGeometry", [], "island_get_geometry", {}],
  ["islandSetBounds", [396, 286, true], "island_set_bounds", { width: 396, height: 286, expanded: true }],
  ["islandSetMaterial", ["glass"], "island_set_material", { mode: "glass" }],
  ["islandSetEnabled", [false], "island_set_enabled", { enabled: false }],
  ["islandOpenPanel", [], "island_open_panel", {}],
  ["openIslandClipboard", [], "open_island_clipboard", {}],
  ["setIslandAppearance", ["system"], "set_island_appearance", { mode: "system" }],
  ["setIslandHoverPreview", [true], "set_island_hover_preview", { enabled: true }],
  ["setIslandCompletionPrompt", [false], "set_island_completion_prompt", { enabled: false }],
];

const EVENTS: ReadonlyArray<[string, string, "payload" | "event" | "nothing"]> = [
  ["onStateChanged", "tesmo://state-changed", "event"],
  ["onTimerTick", "tesmo://timer-tick", "payload"],
  ["onPomodoroTick", "tesmo://pomodoro-tick", "payload"],
  ["onScreenTick", "tesmo://screen-tick", "payload"],
  ["onNavigateMain", "tesmo://navigate-main", "payload"],
  ["onFocusNewTodo", "tesmo://focus-new-todo", "event"],
  ["onOpenQuickSearch", "tesmo://open-quick-search", "event"],
  ["onFocusTaskCapture", "tesmo://focus-task-capture", "event"],
  ["onLanguageChanged", "tesmo://language-changed", "payload"],
  ["onCompletionNotice", "tesmo://completion-notice", "payload"],
  ["onDevicePrivacyChanged", "tesmo://device-privacy-changed", "event"],
  ["onShellError", "tesmo://error", "payload"],
  ["onRestTick", "tesmo://rest-tick", "payload"],
  ["onClipboardChanged", "tesmo://clipboard-changed", "event"],
  ["onClipboardSettingsChanged", "tesmo://clipboard-settings-changed", "payload"],
  ["onExternalCopy", "tesmo://external-copy", "event"],
  ["onToggleIslandClipboard", "tesmo://toggle-island-clipboard", "event"],
  ["onIslandGeometry", "tesmo://island-geometry", "payload"],
  ["onIslandPointer", "tesmo://island-pointer", "payload"],
  ["onIslandDismiss", "tesmo://island-dismiss", "nothing"],
];

type AnyFn = (...args: unknown[]) => Promise<unknown>;
const member = (name: string) => (api as unknown as Record<string, AnyFn>)[name]!;

describe("api", () => {
  it("has 105 command wrappers over 104 commands and 20 event wrappers, nothing else", () => {
    expect(Object.keys(api).sort()).toEqual([...WRAPPERS.map((w) => w[0]), ...EVENTS.map((e) => e[0])].sort());
    expect(WRAPPERS).toHaveLength(105);
    expect(new Set(WRAPPERS.map((w) => w[2])).size).toBe(104);
    expect(EVENTS).toHaveLength(20);
  });

  it.each(WRAPPERS)("%s sends its command with the shaped arguments", async (name, args, cmd, sent) => {
    await member(name)(...args);
    expect(bridge.calls).toEqual([{ cmd, args: sent }]);
  });

  it("shapes optional arguments only when they are absent", async () => {
    await api.listClipboardItems("pass", "link", true);
    await api.listClipboardItems(null, null);
    await api.pomodoroStart("short_break", "t9");
    await api.openMainWindow("settings:storage");
    await api.focusFinish("f1");
    await api.backfillScreenSegment(1, 2, "t1");
    await api.getScreenStatus("week:2026-05-04");
    await api.setAppCategory("a", "distraction", false);
    await api.copyClipboardItem("c", true);
    await api.snoozeWellnessNotice("w", 30);
    expect(bridge.calls.map((c) => c.args)).toEqual([
      { query: "pass", kind: "link", pinnedOnly: true },
      { query: null, kind: null, pinnedOnly: false },
      { phase: "short_break", taskId: "t9" },
      { section: "settings:storage" },
      { logicalSessionId: "f1" },
      { startAt: 1, endAt: 2, taskId: "t1" },
      { scope: "week:2026-05-04" },
      { appId: "a", category: "distraction", reclassifyHistory: false },
      { id: "c", plainText: true },
      { id: "w", minutes: 30 },
    ]);
  });

  it("pomodoroSkipBreak carries no phase or taskId key at all", async () => {
    await api.pomodoroSkipBreak();
    expect(Object.keys(bridge.calls[0]!.args)).toEqual(["skipPendingBreak"]);
  });

  it("passes replies and rejections through unchanged", async () => {
    bridge.respond("get_release_info", { appVersion: "0.1.2" }).reject("delete_task", "task_in_use:child tasks");
    await expect(api.getReleaseInfo()).resolves.toEqual({ appVersion: "0.1.2" });
    await expect(api.deleteTask("t")).rejects.toBe("task_in_use:child tasks");
  });

  it("rejects when the page has no bridge", async () => {
    removeFakeBridge();
    await expect(invokeCommand("get_bootstrap", { days: 7 })).rejects.toBe("bridge_unavailable");
    await expect(api.onStateChanged(() => undefined)).rejects.toBe("bridge_unavailable");
  });

  it.each(EVENTS)("%s listens to %s for any target", async (name, event, receives) => {
    const seen: unknown[] = [];
    const unsubscribe = (await member(name)((value: unknown) => seen.push(value))) as () => Promise<void>;
    expect(bridge.calls[0]).toEqual({
      cmd: "plugin:event|listen",
      args: { event, target: { kind: "Any" }, handler: 1 },
    });
    bridge.emit(event, { n: 1 });
    if (receives === "payload") expect(seen).toEqual([{ n: 1 }]);
    else if (receives === "event") expect(seen).toEqual([{ event, id: 100, payload: { n: 1 } }]);
    else expect(seen).toEqual([undefined]);
    await unsubscribe();
    expect(bridge.calls[1]).toEqual({ cmd: "plugin:event|unlisten", args: { event, eventId: 100 } });
    expect(bridge.emit(event, {})).toBe(0);
  });

  it("turns PNG bytes into an image blob and anything else into nothing", () => {
    expect(pngBlob([137, 80, 78, 71])?.type).toBe("image/png");
    expect(pngBlob([137, 80, 78, 71])?.size).toBe(4);
    expect(pngBlob([])).toBeNull();
    expect(pngBlob("nope")).toBeNull();
  });
});

describe("listenEvent", () => {
  it("sends a label target as AnyLabel and an object target unchanged", async () => {
    await listenEvent("tesmo://x", () => undefined, { target: "island" });
    await listenEvent("tesmo://x", () => undefined, { target: { kind: "WebviewWindow", label: "main" } });
    expect(bridge.calls.map((c) => c.args.target)).toEqual([
      { kind: "AnyLabel", label: "island" },
      { kind: "WebviewWindow", label: "main" },
    ]);
  });

  it("drops the local registration before asking the shell to unlisten", async () => {
    const order: string[] = [];
    const unregister = bridge.unregisterCallback.bind(bridge);
    bridge.unregisterCallback = (id) => {
      order.push(`local:${id}`);
      unregister(id);
    };
    bridge.respond("plugin:event|unlisten", () => {
      order.push("unlisten");
      return null;
    });
    const unsubscribe = await listenEvent("tesmo://state-changed", () => undefined);
    await unsubscribe();
    expect(order).toEqual(["local:1", "unlisten"]);
  });

  it("drops the callback when the subscription is refused", async () => {
    bridge.reject("plugin:event|listen", "refused");
    const seen: unknown[] = [];
    await expect(listenEvent("tesmo://x", (e) => seen.push(e))).rejects.toBe("refused");
    expect(bridge.emit("tesmo://x")).toBe(0);
  });
});

describe("SubscriptionSet", () => {
  it("ends a subscription that resolves after the view was taken down, and no handler runs afterwards", async () => {
    let release!: (id: number) => void;
    bridge.respond(
      "plugin:event|listen",
      () =>
        new Promise<number>((resolve) => {
          release = resolve;
        }),
    );
    const seen: unknown[] = [];
    const set = new SubscriptionSet();
    set.add(api.onTimerTick(set.guard((p) => seen.push(p))));
    set.dispose();
    release(7);
    await flush();
    expect(bridge.calls.map((c) => c.cmd)).toEqual(["plugin:event|listen", "plugin:event|unlisten"]);
    expect(bridge.calls[1]!.args).toEqual({ event: "tesmo://timer-tick", eventId: 7 });
    expect(seen).toEqual([]);
  });

  it("ends every collected subscription on dispose and ignores failed ones", async () => {
    const set = new SubscriptionSet();
    set.add(api.onStateChanged(() => undefined));
    set.add(Promise.reject("refused"));
    set.add(api.onScreenTick(() => undefined));
    await flush();
    expect(bridge.listenerCount()).toBe(2);
    set.dispose();
    await flush();
    expect(bridge.listenerCount()).toBe(0);
    expect(set.active).toBe(false);
  });
});
