import { invokeCommand, listenEvent, type Unsubscribe } from "./ipc";
import type { BridgeEvent } from "./bridge";
import type * as T from "./types";

// Every call to the native side goes through `api`: each member only shapes its argument object and hands it to
// the command client or the event subscription; none keeps state. Positional arguments are sent in the order of
// the JSON keys. Absent optional values get the defaults the native commands and the views rely on.

const call = invokeCommand;

type Handler<P> = (value: P) => void;

function payloadOf<P>(handler: Handler<P>): (event: BridgeEvent<P>) => void {
  return (event) => handler(event.payload);
}

function onPayload<P>(name: string) {
  return (handler: Handler<P>): Promise<Unsubscribe> => listenEvent<P>(name, payloadOf(handler));
}

function onEvent(name: string) {
  return (handler: Handler<BridgeEvent<unknown>>): Promise<Unsubscribe> => listenEvent(name, handler);
}

export const api = {
  // Shell
  getReleaseInfo: () => call<T.ReleaseInfoDto>("get_release_info"),
  getShortcutSettings: () => call<T.ShortcutSettingsDto>("get_shortcut_settings"),
  setShortcut: (action: T.ShortcutAction, accelerator: string) =>
    call<T.ShortcutSettingsDto>("set_shortcut", { action, accelerator }),
  setAppLanguage: (language: T.LanguageSetting) => call<T.ProductReadinessDto>("set_app_language", { language }),
  openQuickSearch: () => call<void>("open_quick_search"),
  openQuickCapture: () => call<void>("open_quick_capture"),
  openMainWindow: (section?: T.Section | null) => call<void>("open_main_window", { section: section ?? null }),
  startMainWindowDrag: () => call<void>("start_main_window_drag"),
  toggleMainWindowMaximize: () => call<void>("toggle_main_window_maximize"),
  hidePanelWindow: () => call<void>("hide_panel_window"),
  setPanelModalOpen: (open: boolean) => call<void>("set_panel_modal_open", { open }),
  setTrayShowTimer: (enabled: boolean) => call<boolean>("set_tray_show_timer", { enabled }),
  setTrayDisplayMode: (mode: T.TrayDisplayMode) => call<T.TrayDisplayMode>("set_tray_display_mode", { mode }),
  setTrayShowCurrentApp: (enabled: boolean) => call<boolean>("set_tray_show_current_app", { enabled }),
  setHideDockIcon: (enabled: boolean) => call<boolean>("set_hide_dock_icon", { enabled }),
  setThemeMode: (mode: T.ThemeMode) => call<T.ThemeMode>("set_theme_mode", { mode }),
  setAccentColor: (color: T.AccentColor) => call<T.AccentColor>("set_accent_color", { color }),
  setNavLayout: (layout: T.NavLayout) => call<T.NavLayout>("set_nav_layout", { layout }),
  setWindowOpacity: (opacity: T.WindowOpacity) => call<T.WindowOpacity>("set_window_opacity", { opacity }),

  // Data and onboarding
  getBootstrap: (days: number) => call<T.BootstrapDto>("get_bootstrap", { days }),
  getProductReadiness: () => call<T.ProductReadinessDto>("get_product_readiness"),
  setOnboardingStep: (step: number) => call<T.ProductReadinessDto>("set_onboarding_step", { step }),
  completeOnboarding: () => call<T.ProductReadinessDto>("complete_onboarding"),
  resetOnboarding: () => call<T.ProductReadinessDto>("reset_onboarding"),
  setLaunchAtLogin: (enabled: boolean) => call<T.ProductReadinessDto>("set_launch_at_login", { enabled }),
  openThirdPartyLicenses: () => call<string>("open_third_party_licenses"),
  getThirdPartyComponents: () => call<T.ThirdPartyComponentsDto>("get_third_party_components"),
  getDataStorage: () => call<T.DataStorageDto>("get_data_storage"),
  runStorageMaintenance: () => call<T.ShellStatus>("run_storage_maintenance"),
  createDataBackup: () => call<T.DataStorageDto>("create_data_backup"),
  deleteDataBackup: (name: string) => call<T.DataStorageDto>("delete_data_backup", { name }),
  scheduleDataRestore: (name: string) => call<T.ScheduledRestoreDto>("schedule_data_restore", { name }),
  purgeHistoricalData: (days: number, includeScreen: boolean, includeFocus: boolean) =>
    call<T.PurgeResultDto>("purge_historical_data", { days, includeScreen, includeFocus }),
  getFootprint: (days: number) => call<T.FootprintDto>("get_footprint", { days }),

  // Tasks, focus, pomodoro
  createTask: (input: T.CreateTaskInput) => call<T.TaskDto>("create_task", { input }),
  updateTask: (input: T.UpdateTaskInput) => call<T.TaskDto>("update_task", { input }),
  setTaskStatus: (id: string, status: "completed" | "pending") => call<T.TaskDto>("set_task_status", { id, status }),
  deleteTask: (id: string) => call<void>("delete_task", { id }),
  batchReschedule: (ids: string[], dueDateYmd: string | null) =>
    call<T.RescheduleSnapshotDto[]>("batch_reschedule_tasks", { ids, dueDateYmd }),
  undoBatchReschedule: (snapshots: T.RescheduleSnapshotDto[], expectedDueDateYmd: string | null) =>
    call<void>("undo_batch_reschedule", { snapshots, expectedDueDateYmd }),
  acknowledgeDueReminder: (id: string, revision: string | number) =>
    call<void>("acknowledge_due_reminder", { id, revision }),
  acknowledgeCompletionNotice: (id: string) => call<void>("acknowledge_completion_notice", { id }),
  setTaskFocusMode: (mode: T.TaskFocusMode) => call<T.TaskFocusMode>("set_task_focus_mode", { mode }),
  focusStart: (taskId: string | null) => call<T.ActiveFocusDto>("focus_start", { taskId }),
  focusPause: () => call<T.ActiveFocusDto>("focus_pause"),
  focusResume: () => call<T.ActiveFocusDto>("focus_resume"),
  focusFinish: (logicalSessionId?: string | null) =>
    call<T.FocusSettlementDto>("focus_finish", { logicalSessionId: logicalSessionId ?? null }),
  focusDiscard: () => call<void>("focus_discard"),
  focusAcknowledgeRecovery: () => call<T.ActiveFocusDto>("focus_acknowledge_recovery"),
  deleteFocusSession: (id: string) => call<void>("delete_focus_session", { id }),
  backfillScreenSegment: (startAt: number, endAt: number, taskId?: string | null) =>
    call<string>("backfill_screen_segment", { startAt, endAt, taskId: taskId ?? null }),
  pomodoroStart: (phase?: "work" | "short_break" | "long_break", taskId?: string | null) =>
    call<T.PomodoroStateDto>("pomodoro_start", { phase: phase ?? "work", taskId: taskId ?? null }),
  pomodoroSkipBreak: () => call<T.PomodoroStateDto>("pomodoro_start", { skipPendingBreak: true }),
  pomodoroPause: () => call<T.PomodoroStateDto>("pomodoro_pause"),
  pomodoroResume: () => call<T.PomodoroStateDto>("pomodoro_resume"),
  pomodoroFinish: (phaseId: string | null) => call<T.PomodoroStateDto>("pomodoro_finish", { phaseId }),
  pomodoroReset: () => call<T.PomodoroStateDto>("pomodoro_reset"),
  pomodoroAttachTask: (taskId: string) => call<T.PomodoroStateDto>("pomodoro_attach_task", { taskId }),
  pomodoroDetachTask: (taskId: string) => call<T.PomodoroStateDto>("pomodoro_detach_task", { taskId }),
  pomodoroUpdateConfig: (config: T.PomodoroConfigDto) => call<T.PomodoroStateDto>("pomodoro_update_config", { config }),

  // Screen activity and device use
  getScreenStatus: (scope?: string) => call<T.ScreenStatusDto>("get_screen_status", { scope: scope ?? "today" }),
  getScreenApps: () => call<T.ScreenKnownAppDto[]>("get_screen_apps"),
  getScreenAppIcon: (appId: string) => call<T.PngBytes | unknown>("get_screen_app_icon", { appId }),
  setScreenTracking: (enabled: boolean) => call<T.ScreenStatusDto>("set_screen_tracking", { enabled }),
  pauseScreenTracking: (minutes: 0 | 15 | 60) => call<T.ScreenStatusDto>("pause_screen_tracking", { minutes }),
  setScreenExclusions: (appIds: string[]) => call<T.ScreenStatusDto>("set_screen_exclusions", { appIds }),
  deleteScreenActivity: (id: string) => call<T.ScreenStatusDto>("delete_screen_activity", { id }),
  setAppCategory: (appId: string, category: T.ProductivityCategory, reclassifyHistory?: boolean) =>
    call<T.ScreenStatusDto>("set_app_category", { appId, category, reclassifyHistory: reclassifyHistory ?? true }),
  setAppActivityCategory: (
    appId: string,
    activityCategory: T.ActivityCategory,
    category: T.ProductivityCategory,
    reclassifyHistory?: boolean,
  ) =>
    call<T.ScreenStatusDto>("set_app_activity_category", {
      appId,
      activityCategory,
      category,
      reclassifyHistory: reclassifyHistory ?? true,
    }),
  exportScreenData: (scope: string, format: "json" | "csv") => call<string>("export_screen_data", { scope, format }),
  getDevicePrivacy: () => call<T.DevicePrivacyDto>("get_device_privacy"),
  setDeviceMonitoring: (enabled: boolean) => call<unknown>("set_device_monitoring", { enabled }),

  // Rest Space, wellness reminders, water
  startRestSpace: (kind: T.RestKind) => call<unknown>("start_rest_space", { kind }),
  stopRestSpace: (input: T.RestExitInput) => call<unknown>("stop_rest_space", { input }),
  restSpaceState: () => call<T.RestSpaceState | null>("rest_space_state"),
  setRestPreferences: (preferences: T.RestPreferences) =>
    call<T.RestPreferences>("set_rest_preferences", { preferences }),
  setWellnessReminders: (config: T.WellnessConfigDto) =>
    call<T.WellnessConfigDto>("set_wellness_reminders", { config }),
  triggerWellnessReminder: (kind: "eye" | "water" | "breathe" | "todo") =>
    call<unknown>("trigger_wellness_reminder", { kind }),
  acknowledgeWellnessNotice: (id: string) => call<unknown>("acknowledge_wellness_notice", { id }),
  snoozeWellnessNotice: (id: string, minutes?: number) =>
    call<unknown>("snooze_wellness_notice", { id, minutes: minutes ?? 10 }),
  setReminderChannels: (soundEnabled: boolean, systemNotificationEnabled: boolean) =>
    call<[boolean, boolean]>("set_reminder_channels", { soundEnabled, systemNotificationEnabled }),
  incrementWaterCount: () => call<number>("increment_water_count"),

  // Clipboard
  listClipboardItems: (query?: string | null, kind?: T.ClipboardKind | "all" | null, pinnedOnly?: boolean) =>
    call<T.ClipboardItemDto[]>("list_clipboard_items", {
      query: query ?? null,
      kind: kind === undefined || kind === null || kind === "all" ? null : kind,
      pinnedOnly: pinnedOnly ?? false,
    }),
  getClipboardImage: (id: string) => call<T.PngBytes>("get_clipboard_image", { id }),
  copyClipboardItem: (id: string, plainText?: boolean) =>
    call<unknown>("copy_clipboard_item", { id, plainText: plainText ?? false }),
  toggleClipboardPin: (id: string) => call<unknown>("toggle_clipboard_pin", { id }),
  deleteClipboardItem: (id: string) => call<unknown>("delete_clipboard_item", { id }),
  clearClipboardHistory: (keepPinned: boolean) => call<unknown>("clear_clipboard_history", { keepPinned }),
  getClipboardSettings: () => call<T.ClipboardSettingsDto>("get_clipboard_settings"),
  setClipboardEnabled: (enabled: boolean) => call<T.ClipboardSettingsDto>("set_clipboard_enabled", { enabled }),
  setClipboardPaused: (paused: boolean) => call<T.ClipboardSettingsDto>("set_clipboard_paused", { paused }),
  setClipboardCopyFeedback: (enabled: boolean) =>
    call<T.ClipboardSettingsDto>("set_clipboard_copy_feedback", { enabled }),
  updateClipboardSettings: (retentionDays: number, maxItems: number, excludedApps: string[], backupInclude: boolean) =>
    call<T.ClipboardSettingsDto>("update_clipboard_settings", { retentionDays, maxItems, excludedApps, backupInclude }),
  openClipboardWindow: () => call<unknown>("open_clipboard_window"),
  closeClipboardWindow: () => call<unknown>("close_clipboard_window"),
  setClipboardWindowCompact: (compact: boolean) => call<unknown>("set_clipboard_window_compact", { compact }),

  // Island
  islandGetGeometry: () => call<T.IslandGeometryDto>("island_get_geometry"),
  islandSetBounds: (width: number, height: number, expanded: boolean) =>
    call<unknown>("island_set_bounds", { width, height, expanded }),
  islandSetMaterial: (mode: "glass" | "obsidian") => call<string>("island_set_material", { mode }),
  islandSetEnabled: (enabled: boolean) => call<boolean>("island_set_enabled", { enabled }),
  islandOpenPanel: () => call<unknown>("island_open_panel"),
  openIslandClipboard: () => call<unknown>("open_island_clipboard"),
  setIslandAppearance: (mode: "system" | "obsidian") => call<string>("set_island_appearance", { mode }),
  setIslandHoverPreview: (enabled: boolean) => call<boolean>("set_island_hover_preview", { enabled }),
  setIslandCompletionPrompt: (enabled: boolean) => call<boolean>("set_island_completion_prompt", { enabled }),

  // Events
  onStateChanged: onEvent("tesmo://state-changed"),
  onTimerTick: onPayload<T.ActiveFocusDto | null>("tesmo://timer-tick"),
  onPomodoroTick: onPayload<T.PomodoroStateDto>("tesmo://pomodoro-tick"),
  onScreenTick: onPayload<T.ScreenStatusDto>("tesmo://screen-tick"),
  onNavigateMain: onPayload<string>("tesmo://navigate-main"),
  onFocusNewTodo: onEvent("tesmo://focus-new-todo"),
  onOpenQuickSearch: onEvent("tesmo://open-quick-search"),
  onFocusTaskCapture: onEvent("tesmo://focus-task-capture"),
  onLanguageChanged: onPayload<T.LanguageSetting>("tesmo://language-changed"),
  onCompletionNotice: onPayload<string>("tesmo://completion-notice"),
  onDevicePrivacyChanged: onEvent("tesmo://device-privacy-changed"),
  onShellError: onPayload<string>("tesmo://error"),
  onRestTick: onPayload<T.RestSpaceState>("tesmo://rest-tick"),
  onClipboardChanged: onEvent("tesmo://clipboard-changed"),
  onClipboardSettingsChanged: onPayload<T.ClipboardSettingsDto>("tesmo://clipboard-settings-changed"),
  onExternalCopy: onEvent("tesmo://external-copy"),
  onToggleIslandClipboard: onEvent("tesmo://toggle-island-clipboard"),
  onIslandGeometry: onPayload<T.IslandGeometryDto>("tesmo://island-geometry"),
  onIslandPointer: onPayload<T.IslandPointerDto>("tesmo://island-pointer"),
  onIslandDismiss: (handler: () => void): Promise<Unsubscribe> =>
    listenEvent("tesmo://island-dismiss", () => handler()),
};

export type Api = typeof api;

/** Turns PNG bytes from a command into an image blob; null when the reply holds no bytes. */
export function pngBlob(bytes: unknown): Blob | null {
  if (!Array.isArray(bytes) || bytes.length === 0) return null;
  return new Blob([new Uint8Array(bytes as number[])], { type: "image/png" });
}
