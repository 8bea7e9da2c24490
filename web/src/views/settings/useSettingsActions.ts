import { useMemo } from "react";
import { api } from "../../lib/api";
import type {
  AccentColor,
  BootstrapDto,
  LanguageSetting,
  NavLayout,
  PomodoroConfigDto,
  ProductReadinessDto,
  RestPreferences,
  ScreenStatusDto,
  TaskFocusMode,
  ThemeMode,
  TrayDisplayMode,
  WellnessConfigDto,
  WindowOpacity,
} from "../../lib/types";
import { translate } from "../../i18n/translate";
import type { LiveStore } from "../workspace/liveStore";
import type { Run } from "../workspace/useActionRunner";

export type WellnessKind = "eye" | "water" | "breathe" | "todo";

export interface SettingsActions {
  setHideDockIcon: (enabled: boolean) => void;
  setLanguage: (language: LanguageSetting) => void;
  setLaunchAtLogin: (enabled: boolean) => void;
  showGuide: () => void;
  verifyDatabase: () => void;
  setThemeMode: (mode: ThemeMode) => void;
  setAccentColor: (color: AccentColor) => void;
  setNavLayout: (layout: NavLayout) => void;
  setWindowOpacity: (opacity: WindowOpacity) => void;
  setScreenTracking: (enabled: boolean) => void;
  manageExclusions: () => void;
  setTaskFocusMode: (mode: TaskFocusMode) => void;
  updatePomodoroConfig: (config: PomodoroConfigDto, preset?: string) => void;
  setWellness: (config: WellnessConfigDto) => void;
  setRestPreferences: (preferences: RestPreferences) => void;
  logWater: () => void;
  pausePrivacy: (minutes: 0 | 15) => void;
  setReminderChannels: (sound: boolean, notification: boolean) => void;
  previewReminder: (kind: WellnessKind) => void;
  setTrayDisplayMode: (mode: TrayDisplayMode) => void;
  setTrayShowCurrentApp: (enabled: boolean) => void;
  setIslandEnabled: (enabled: boolean) => void;
  setIslandAppearance: (mode: "system" | "obsidian") => void;
  setIslandMaterial: (mode: "glass" | "obsidian", shown: (reply: string) => void) => void;
  setIslandHoverPreview: (enabled: boolean) => void;
  setIslandCompletionPrompt: (enabled: boolean) => void;
}

export interface SettingsActionDeps {
  run: Run;
  patchSnapshot: (patch: Partial<BootstrapDto>) => void;
  live: LiveStore;
  setReadiness: (readiness: ProductReadinessDto) => void;
  closeSettings: () => void;
  openScreenPage: () => void;
  /** The welcome guide shows again (after its flag was reset). */
  showWelcomeGuide: () => void;
}

function privacyPauseMessage(minutes: number, reply: ScreenStatusDto): string {
  if (minutes !== 0) return translate("Privacy pause on for {minutes} minutes", { minutes });
  return reply.enabled && reply.stage !== "privacy_paused"
    ? translate("Screen activity tracking on")
    : translate("Privacy pause ended. Screen activity tracking is off.");
}

/**
 * Every row of the settings sheet as one native setter run through the workspace's action pattern: the reply
 * (the stored value) replaces its field of the snapshot, never the value that was asked for. `busy: false`
 * marks the setters that leave the busy flag alone.
 */
export function useSettingsActions(deps: SettingsActionDeps): SettingsActions {
  const { run, patchSnapshot, live, setReadiness, closeSettings, openScreenPage, showWelcomeGuide } = deps;
  return useMemo<SettingsActions>(() => {
    const showScreen = (screen: ScreenStatusDto) => {
      live.set({ screen });
      patchSnapshot({ screen });
    };
    return {
      setHideDockIcon: (enabled) =>
        void run(() => api.setHideDockIcon(enabled), { done: (reply) => patchSnapshot({ hideDockIcon: reply }) }),
      setLanguage: (language) =>
        void run(() => api.setAppLanguage(language), { done: (reply) => setReadiness(reply), busy: false }),
      setLaunchAtLogin: (enabled) =>
        void run(() => api.setLaunchAtLogin(enabled), { done: (reply) => setReadiness(reply), busy: false }),
      showGuide: () =>
        void run(() => api.resetOnboarding(), {
          done: (reply) => {
            setReadiness(reply);
            closeSettings();
            showWelcomeGuide();
          },
          busy: false,
        }),
      verifyDatabase: () =>
        void run(() => api.runStorageMaintenance(), {
          done: () => translate("Daily summaries verified and WAL flushed"),
          reload: true,
        }),
      setThemeMode: (mode) =>
        void run(() => api.setThemeMode(mode), { done: (reply) => patchSnapshot({ themeMode: reply }), busy: false }),
      setAccentColor: (color) =>
        void run(() => api.setAccentColor(color), {
          done: (reply) => patchSnapshot({ accentColor: reply }),
          busy: false,
        }),
      setNavLayout: (layout) =>
        void run(() => api.setNavLayout(layout), { done: (reply) => patchSnapshot({ navLayout: reply }), busy: false }),
      setWindowOpacity: (opacity) =>
        void run(() => api.setWindowOpacity(opacity), {
          done: (reply) => patchSnapshot({ windowOpacity: reply }),
          busy: false,
        }),
      setScreenTracking: (enabled) =>
        void run(() => api.setScreenTracking(enabled), {
          done: (reply) => {
            showScreen(reply);
            return reply.enabled ? translate("Screen activity tracking on") : translate("Screen activity tracking off");
          },
        }),
      manageExclusions: () => {
        closeSettings();
        openScreenPage();
      },
      setTaskFocusMode: (mode) => {
        // The choice shows at once; a refused one stays shown until the next reload brings the stored mode.
        patchSnapshot({ taskFocusMode: mode });
        void run(() => api.setTaskFocusMode(mode), {
          done: (reply) => patchSnapshot({ taskFocusMode: reply }),
          busy: false,
        });
      },
      updatePomodoroConfig: (config, preset) =>
        void run(() => api.pomodoroUpdateConfig(config), {
          done: (pomodoro) => {
            live.set({ pomodoro });
            patchSnapshot({ pomodoro });
            if (preset !== undefined) return translate("Pomodoro preset switched to {preset}", { preset });
          },
          reload: true,
        }),
      setWellness: (config) =>
        void run(() => api.setWellnessReminders(config), {
          done: (wellness) => patchSnapshot({ wellness }),
          busy: false,
        }),
      setRestPreferences: (preferences) =>
        void run(() => api.setRestPreferences(preferences), {
          done: (restPreferences) => patchSnapshot({ restPreferences }),
          busy: false,
        }),
      logWater: () =>
        void run(() => api.incrementWaterCount(), {
          done: (count) => {
            patchSnapshot({ waterCountToday: count });
            return translate("Water logged · {count} glasses today", { count });
          },
        }),
      pausePrivacy: (minutes) =>
        void run(() => api.pauseScreenTracking(minutes), {
          done: (reply) => {
            showScreen(reply);
            return privacyPauseMessage(minutes, reply);
          },
          reload: true,
        }),
      setReminderChannels: (sound, notification) =>
        void run(() => api.setReminderChannels(sound, notification), {
          done: (reply) =>
            patchSnapshot({
              reminderSoundEnabled: reply[0],
              reminderSystemNotificationEnabled: reply[1],
            }),
        }),
      previewReminder: (kind) => void api.triggerWellnessReminder(kind).catch(() => undefined),
      setTrayDisplayMode: (mode) =>
        void run(() => api.setTrayDisplayMode(mode), {
          done: (reply) => patchSnapshot({ trayDisplayMode: reply, trayShowTimer: reply !== "icon" }),
        }),
      setTrayShowCurrentApp: (enabled) =>
        void run(() => api.setTrayShowCurrentApp(enabled), {
          done: (reply) => patchSnapshot({ trayShowCurrentApp: reply }),
        }),
      setIslandEnabled: (enabled) =>
        void run(() => api.islandSetEnabled(enabled), { done: (reply) => patchSnapshot({ islandEnabled: reply }) }),
      setIslandAppearance: (mode) =>
        void run(() => api.setIslandAppearance(mode), {
          done: (reply) => patchSnapshot({ islandAppearance: reply === "system" ? "system" : "obsidian" }),
        }),
      setIslandMaterial: (mode, shown) => void run(() => api.islandSetMaterial(mode), { done: shown }),
      setIslandHoverPreview: (enabled) =>
        void run(() => api.setIslandHoverPreview(enabled), {
          done: (reply) => patchSnapshot({ islandHoverPreview: reply }),
        }),
      setIslandCompletionPrompt: (enabled) =>
        void run(() => api.setIslandCompletionPrompt(enabled), {
          done: (reply) => patchSnapshot({ islandCompletionPrompt: reply }),
        }),
    };
  }, [run, patchSnapshot, live, setReadiness, closeSettings, openScreenPage, showWelcomeGuide]);
}
