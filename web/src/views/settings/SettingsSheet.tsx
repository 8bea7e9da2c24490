import { useEffect, useLayoutEffect, useRef, useState, type ReactNode } from "react";
import { api } from "../../lib/api";
import { desktopPlatform } from "../../lib/platform";
import type {
  AccentColor,
  BootstrapDto,
  LanguageSetting,
  NavLayout,
  ProductReadinessDto,
  ThemeMode,
  TrayDisplayMode,
  WindowOpacity,
} from "../../lib/types";
import { formatByteSize } from "../../i18n/format";
import { translate, translatePlural } from "../../i18n/translate";
import { Icon } from "../workspace/icons";
import { useLive } from "../workspace/liveStore";
import type { SettingsTab } from "../workspace/useShellState";
import { ClipboardSettingsSection } from "./ClipboardSettingsSection";
import { ChoiceGroup, SettingGroup, SettingRow, Switch } from "./controls";
import { DevicePrivacyPanel } from "./DevicePrivacyPanel";
import { ShortcutSettingsSection } from "./ShortcutSettingsSection";
import type { SettingsActions } from "./useSettingsActions";
import "./SettingsSheet.css";

export interface IslandGeometryView {
  materialMode?: unknown;
  reduceTransparency?: unknown;
  nativeGlassAvailable?: unknown;
  [field: string]: unknown;
}

export interface SettingsSheetProps {
  data: BootstrapDto;
  readiness: ProductReadinessDto | null;
  busy: boolean;
  tab: SettingsTab;
  subpage: "shortcuts" | null;
  actions: SettingsActions;
  onChooseTab: (tab: SettingsTab) => void;
  onOpenShortcuts: () => void;
  onLeaveShortcuts: () => void;
  onClose: () => void;
}

const TABS: ReadonlyArray<[SettingsTab, string]> = [
  ["general", "General"],
  ["tools", "Timer & Reminders"],
  ["menubar", "Tray"],
];

export const POMODORO_PRESETS: ReadonlyArray<{ label: string; work: number; short: number; long: number }> = [
  { label: "25/5", work: 25, short: 5, long: 15 },
  { label: "50/10", work: 50, short: 10, long: 20 },
  { label: "15/3", work: 15, short: 3, long: 10 },
];

/** On unless the field is false: a snapshot that lacks it counts as on. */
const onUnlessFalse = (value: unknown) => value !== false;

/**
 * The main window's settings: three tabs of rows, each row one native setter whose reply it shows. The
 * workspace owns whether the sheet shows, its tab and subpage, and performs every action; the island geometry
 * for the Liquid Glass row is read each time the sheet opens.
 */
export function SettingsSheet(props: SettingsSheetProps) {
  const { tab, subpage, onChooseTab, onClose } = props;
  const [geometry, setGeometry] = useState<IslandGeometryView | null>(null);
  const alive = useRef(true);
  const frame = useRef<HTMLDivElement>(null);

  // One scrolling body serves every tab and the Shortcuts subpage; each starts at its top rather than at the
  // offset the previous one was left at. Before paint, so the old offset never shows.
  useLayoutEffect(() => {
    if (frame.current) frame.current.scrollTop = 0;
  }, [tab, subpage]);

  useEffect(() => {
    alive.current = true;
    api.islandGetGeometry().then(
      (reply) => alive.current && reply !== null && typeof reply === "object" && setGeometry(reply),
      () => undefined,
    );
    return () => {
      alive.current = false;
    };
  }, []);

  let body: ReactNode;
  if (tab === "general" && subpage === "shortcuts") body = <ShortcutsSubpage {...props} />;
  else if (tab === "general") body = <GeneralTab {...props} />;
  else if (tab === "tools") body = <ToolsTab {...props} />;
  else body = <MenuBarTab {...props} geometry={geometry} onGeometry={setGeometry} />;

  return (
    <div
      className="settings-backdrop"
      role="dialog"
      aria-modal="true"
      aria-label={translate("App Settings")}
      data-tab={tab}
      data-subpage={subpage ?? undefined}
      onClick={(event) => {
        if (event.target === event.currentTarget) onClose();
      }}
    >
      <section className="settings-sheet">
        <header className="settings-sheet-header">
          <div className="segmented settings-tabs" role="tablist" aria-label={translate("Settings Sections")}>
            {TABS.map(([key, label]) => (
              <button
                key={key}
                id={`settings-tab-${key}`}
                type="button"
                role="tab"
                aria-selected={tab === key}
                aria-controls="settings-panel"
                onClick={() => onChooseTab(key)}
              >
                {translate(label)}
              </button>
            ))}
          </div>
          <button
            type="button"
            className="button ghost icon-button settings-close"
            aria-label={translate("Close Settings")}
            onClick={onClose}
          >
            <Icon name="close" size="small" />
          </button>
        </header>
        <div
          ref={frame}
          className="settings-body"
          id="settings-panel"
          role="tabpanel"
          aria-labelledby={`settings-tab-${tab}`}
          data-scroll-frame=""
        >
          {body}
        </div>
      </section>
    </div>
  );
}

function ShortcutsSubpage({ data, onLeaveShortcuts }: SettingsSheetProps) {
  return (
    <div className="settings-subpage">
      <div className="settings-subpage-head">
        <button type="button" className="button ghost" onClick={onLeaveShortcuts}>
          {"← "}
          {translate("Back to General")}
        </button>
        <h3>{translate("Shortcuts")}</h3>
      </div>
      <SettingRow
        title={translate("Expanded Island Shortcuts")}
        detail={translate("Active only while expanded. Regular typing in other apps is never intercepted.")}
      >
        <span className="setting-hint">{translate("Esc Collapse · ←/→ Switch · 1–6 Direct")}</span>
      </SettingRow>
      <ShortcutSettingsSection platform={desktopPlatform(data.status?.platform ?? "macOS")} />
    </div>
  );
}

const LANGUAGES: ReadonlyArray<[LanguageSetting, string]> = [
  ["system", "System"],
  ["zh", "Simplified Chinese"],
];
const THEMES: ReadonlyArray<[ThemeMode, string]> = [
  ["system", "System"],
  ["light", "Light"],
  ["dark", "Dark"],
];
const ACCENTS: ReadonlyArray<[AccentColor, string]> = [
  ["ink", "Ink"],
  ["terracotta", "Terracotta"],
  ["pine", "Pine"],
  ["cobalt", "Indigo"],
  ["plum", "Plum"],
  ["amber", "Amber"],
];
const LAYOUTS: ReadonlyArray<[NavLayout, string]> = [
  ["top", "Top Center (auto-hide)"],
  ["rail", "Persistent Sidebar"],
];
const OPACITIES: ReadonlyArray<[WindowOpacity, string]> = [
  ["solid", "Solid"],
  ["soft", "Soft"],
  ["glass", "Frosted"],
];

const choices = <V extends string>(list: ReadonlyArray<[V, string]>) =>
  list.map(([value, label]) => ({ value, label: translate(label) }));

function GeneralTab({ data, readiness, busy, actions, onOpenShortcuts }: SettingsSheetProps) {
  const [privacyOpen, setPrivacyOpen] = useState(false);
  const screen = useLive((state) => state.screen) ?? data.screen;
  const noReadiness = readiness === null;
  return (
    <>
      <SettingGroup title={translate("General Settings")}>
        <SettingRow
          name="hide-dock"
          title={translate("Hide Task Bar Entry")}
          detail={translate(
            "Hide the task bar entry when the main window closes. Tesmo keeps running in the tray and Living Island.",
          )}
        >
          <Switch
            checked={data.hideDockIcon === true}
            label={translate("Hide Task Bar Entry")}
            disabled={busy}
            onToggle={() => actions.setHideDockIcon(data.hideDockIcon !== true)}
          />
        </SettingRow>
        <SettingRow
          name="privacy"
          title={translate("Local Privacy")}
          detail={translate("All data stays on this computer. Never collects window titles or URLs.")}
        >
          <span className="setting-badge">{translate("✓ Protected")}</span>
        </SettingRow>
        <SettingRow
          name="language"
          title={translate("Language")}
          detail={translate("Follow the system or choose a fixed language. The guide and the app share this choice.")}
        >
          <select
            aria-label={translate("Language")}
            value={readiness?.language ?? "system"}
            disabled={noReadiness || busy}
            onChange={(event) => actions.setLanguage(event.target.value as LanguageSetting)}
          >
            {LANGUAGES.map(([value, label]) => (
              <option key={value} value={value}>
                {translate(label)}
              </option>
            ))}
            <option value="en">English</option>
          </select>
        </SettingRow>
        <SettingRow
          name="launch-at-login"
          title={translate("Launch Tesmo at Login")}
          detail={translate(
            "Creates an autostart entry for this user. Takes effect at the next login and can be disabled anytime.",
          )}
        >
          <Switch
            checked={readiness?.launchAtLogin === true}
            label={translate("Launch Tesmo at Login")}
            disabled={noReadiness || busy}
            onToggle={() => actions.setLaunchAtLogin(readiness?.launchAtLogin !== true)}
          />
        </SettingRow>
        <SettingRow
          name="welcome-guide"
          title={translate("Welcome Guide")}
          detail={translate("Revisit the welcome, privacy choices, island, and shortcuts.")}
        >
          <button type="button" className="button" disabled={busy} onClick={actions.showGuide}>
            {translate("Show Guide")}
          </button>
        </SettingRow>
        <SettingRow
          name="database"
          title={translate("Database Diagnostics")}
          detail={translate("{size} used · Rebuild daily summaries and flush WAL", {
            size: formatByteSize(data.status?.dbSizeBytes ?? 0),
          })}
        >
          <button type="button" className="button" disabled={busy} onClick={actions.verifyDatabase}>
            {translate("Verify Now")}
          </button>
        </SettingRow>
      </SettingGroup>
      <SettingGroup title={translate("Appearance")}>
        <SettingRow
          name="theme"
          title={translate("Appearance")}
          detail={translate("Follow the system light and dark appearance, or choose a fixed mode")}
        >
          <ChoiceGroup
            label={translate("Appearance Mode")}
            value={data.themeMode}
            choices={choices(THEMES)}
            onChoose={actions.setThemeMode}
          />
        </SettingRow>
        <SettingRow
          name="accent"
          title={translate("Accent")}
          detail={translate("Choose an accent color. Buttons, focus states, and data colors update together.")}
        >
          <div className="accent-swatches" role="group" aria-label={translate("Accent Color")}>
            {ACCENTS.map(([value, label]) => (
              <button
                key={value}
                type="button"
                className="accent-swatch"
                title={translate(label)}
                aria-label={translate(label)}
                aria-pressed={data.accentColor === value}
                onClick={() => actions.setAccentColor(value)}
              >
                <span className="accent-dot" data-accent={value} aria-hidden="true" />
              </button>
            ))}
          </div>
        </SettingRow>
        <SettingRow
          name="nav-layout"
          title={translate("Main Window Navigation")}
          detail={translate("A centered top bar with a hover/click sidebar, or a persistent left sidebar")}
        >
          <ChoiceGroup
            label={translate("Navigation Layout")}
            value={data.navLayout}
            choices={choices(LAYOUTS)}
            onChoose={actions.setNavLayout}
          />
        </SettingRow>
        <SettingRow
          name="opacity"
          title={translate("Window Transparency")}
          detail={translate("Control the main window's translucency for light and dark wallpapers")}
        >
          <ChoiceGroup
            label={translate("Window Transparency")}
            value={data.windowOpacity}
            choices={choices(OPACITIES)}
            onChoose={actions.setWindowOpacity}
          />
        </SettingRow>
      </SettingGroup>
      <SettingGroup title={translate("Privacy & Permissions")}>
        <SettingRow
          name="device-use"
          title={translate("Device Use & System Permissions")}
          detail={translate("Monitor camera and microphone use and authorization (off by default)")}
          below={privacyOpen && <DevicePrivacyPanel />}
        >
          <button
            type="button"
            className="button"
            aria-expanded={privacyOpen}
            onClick={() => setPrivacyOpen((open) => !open)}
          >
            {translate(privacyOpen ? "Collapse" : "Manage Privacy & Permissions")}
          </button>
        </SettingRow>
      </SettingGroup>
      <SettingGroup title={translate("Screen Activity")}>
        <SettingRow
          name="screen-tracking"
          title={translate("Record Screen Activity")}
          detail={translate(
            "Records the frontmost app and idle state locally. No screenshots, keystrokes, window titles, or full URLs.",
          )}
        >
          <button type="button" className="button" onClick={actions.manageExclusions}>
            {translate("Manage Exclusions")}
          </button>
          <Switch
            checked={screen?.enabled === true}
            label={translate("Record Screen Activity")}
            disabled={busy || screen?.platformSupported === false}
            onToggle={() => actions.setScreenTracking(screen?.enabled !== true)}
          />
        </SettingRow>
      </SettingGroup>
      <SettingGroup title={translate("Shortcuts")}>
        <SettingRow
          name="shortcuts"
          title={translate("Global Tool Shortcuts")}
          detail={translate("Record, clear, or restore the shortcuts for Clipboard, Quick Search, and Quick Capture.")}
        >
          <button type="button" className="button" onClick={onOpenShortcuts}>
            {translate("Manage Shortcuts")}
          </button>
        </SettingRow>
      </SettingGroup>
      <ClipboardSettingsSection />
    </>
  );
}

/** The typed text lives here until the field is left; a new stored value starts it afresh (by its key). */
function IdleMinutesField({ value, onCommit }: { value: number; onCommit: (minutes: number) => void }) {
  const [text, setText] = useState(String(value));
  return (
    <span className="setting-number">
      <input
        type="number"
        className="input"
        aria-label={translate("Auto-rest idle minutes")}
        min={0}
        max={120}
        step={1}
        value={text}
        onChange={(event) => setText(event.target.value)}
        onBlur={() => {
          const number = text.trim() === "" ? Number.NaN : Number(text);
          if (Number.isFinite(number) && number !== value) onCommit(Math.trunc(number));
        }}
      />
      <span>{translate("min")}</span>
    </span>
  );
}

function ToolsTab({ data, busy, actions }: SettingsSheetProps) {
  const pomodoro = useLive((state) => (state.ready ? state.pomodoro : null)) ?? data.pomodoro;
  const screen = useLive((state) => state.screen) ?? data.screen;
  const config = pomodoro.config;
  const wellness = data.wellness;
  const rest = data.restPreferences;
  const water = typeof data.waterCountToday === "number" ? data.waterCountToday : 0;
  const sound = onUnlessFalse(data.reminderSoundEnabled);
  const notification = onUnlessFalse(data.reminderSystemNotificationEnabled);
  const privacyPaused = screen?.stage === "privacy_paused";
  const mode = data.taskFocusMode === "stopwatch" ? "stopwatch" : "pomodoro";
  return (
    <>
      <SettingGroup title={translate("Focus & Timers")}>
        <SettingRow
          name="task-timer-mode"
          title={translate("Task Timer Mode")}
          detail={translate(
            mode === "pomodoro"
              ? "Prefer a pomodoro countdown when focusing from a task"
              : "Use the stopwatch when focusing from a task",
          )}
        >
          <ChoiceGroup
            label={translate("Task Timer Mode")}
            value={mode}
            choices={[
              { value: "pomodoro", label: translate("Pomodoro Timer") },
              { value: "stopwatch", label: translate("Stopwatch") },
            ]}
            onChoose={actions.setTaskFocusMode}
          />
        </SettingRow>
        <SettingRow
          name="pomodoro-presets"
          title={translate("Pomodoro Presets")}
          detail={translate("{work} min work / {short} min short break / {long} min long break", {
            work: config.workMinutes,
            short: config.shortBreakMinutes,
            long: config.longBreakMinutes,
          })}
        >
          <div className="segmented" role="group" aria-label={translate("Pomodoro preset")}>
            {POMODORO_PRESETS.map((preset) => (
              <button
                key={preset.label}
                type="button"
                aria-pressed={config.workMinutes === preset.work}
                onClick={() =>
                  actions.updatePomodoroConfig(
                    {
                      ...config,
                      workMinutes: preset.work,
                      shortBreakMinutes: preset.short,
                      longBreakMinutes: preset.long,
                    },
                    preset.label,
                  )
                }
              >
                {preset.label}
              </button>
            ))}
          </div>
        </SettingRow>
        <SettingRow
          name="auto-start-break"
          title={translate("Start breaks automatically after work")}
          detail={translate("Keep focus and recovery flowing")}
        >
          <Switch
            checked={config.autoStartBreak === true}
            label={translate("Start breaks automatically after work")}
            onToggle={() => actions.updatePomodoroConfig({ ...config, autoStartBreak: !config.autoStartBreak })}
          />
        </SettingRow>
        <SettingRow
          name="auto-start-work"
          title={translate("Start the next round automatically after a break")}
          detail={translate("For intense back-to-back sessions")}
        >
          <Switch
            checked={config.autoStartWork === true}
            label={translate("Start the next round automatically after a break")}
            onToggle={() => actions.updatePomodoroConfig({ ...config, autoStartWork: !config.autoStartWork })}
          />
        </SettingRow>
      </SettingGroup>
      <SettingGroup title={translate("Wellbeing & Rest")}>
        <SettingRow
          name="wellness"
          title={translate("Wellbeing Nudges")}
          detail={translate(
            "Eye rest every {eye} min · water every {water} min · breathing every {breathe} min. Active time accumulates and resets after 2 minutes away.",
            { eye: wellness.eyeRestMin, water: wellness.waterMin, breathe: wellness.breatheMin },
          )}
        >
          <Switch
            checked={wellness.enabled === true}
            label={translate("Wellbeing Nudges")}
            onToggle={() => actions.setWellness({ ...wellness, enabled: !wellness.enabled })}
          />
        </SettingRow>
        <SettingRow
          name="rest-idle"
          title={translate("Full-Screen Rest Space")}
          detail={translate(
            "Starts automatically after the configured idle time when Tesmo is frontmost and no focus timer is running. Set 0 to turn this off.",
          )}
        >
          <IdleMinutesField
            key={rest.idleMinutes}
            value={rest.idleMinutes}
            onCommit={(idleMinutes) => actions.setRestPreferences({ ...rest, idleMinutes })}
          />
        </SettingRow>
        <SettingRow
          name="rest-appearance"
          title={translate("Rest Appearance")}
          detail={translate("Active rest can require a hold to exit; idle rest keeps click and Esc.")}
        >
          <select
            aria-label={translate("Rest Appearance")}
            value={rest.scene}
            onChange={(event) =>
              actions.setRestPreferences({ ...rest, scene: event.target.value as typeof rest.scene })
            }
          >
            <option value="companion">{translate("Playful Companion")}</option>
            <option value="landscape">{translate("Nature Scene")}</option>
            <option value="minimal">{translate("Minimal Dark")}</option>
          </select>
          <label className="setting-check">
            <input
              type="checkbox"
              checked={rest.holdToExit === true}
              onChange={(event) => actions.setRestPreferences({ ...rest, holdToExit: event.target.checked })}
            />
            {translate("Hold to Exit")}
          </label>
        </SettingRow>
        <SettingRow
          name="water"
          title={translate("Water Log")}
          detail={translatePlural("1 glass logged today", "{count} glasses logged today", water)}
        >
          <button type="button" className="button" disabled={busy} onClick={actions.logWater}>
            {translate("Log One Glass")}
          </button>
        </SettingRow>
        <SettingRow
          name="privacy-pause"
          title={translate("Privacy Pause")}
          detail={translate(
            privacyPaused
              ? "Privacy pause is on. No apps are being recorded."
              : "Pause recording for 15 minutes when you need privacy",
          )}
        >
          <button
            type="button"
            className="button"
            disabled={busy || (!privacyPaused && screen?.enabled !== true)}
            onClick={() => actions.pausePrivacy(privacyPaused ? 0 : 15)}
          >
            {translate(privacyPaused ? "Resume Now" : "Pause for 15 Minutes")}
          </button>
        </SettingRow>
      </SettingGroup>
      <SettingGroup title={translate("Reminder Style")}>
        <SettingRow
          name="chime"
          title={translate("Completion Chime")}
          detail={translate("Play a soft system chime when a focus or break phase ends")}
        >
          <Switch
            checked={sound}
            label={translate("Completion Chime")}
            disabled={busy}
            onToggle={() => actions.setReminderChannels(!sound, notification)}
          />
        </SettingRow>
        <SettingRow
          name="notifications"
          title={translate("System Notifications")}
          detail={translate("Deliver pomodoro and wellbeing reminders as desktop notifications")}
        >
          <Switch
            checked={notification}
            label={translate("System Notifications")}
            disabled={busy}
            onToggle={() => actions.setReminderChannels(sound, !notification)}
          />
        </SettingRow>
        <SettingRow
          name="preview-reminders"
          title={translate("Preview Reminders")}
          detail={translate("Trigger a reminder now to preview Living Island and system notifications")}
        >
          <button type="button" className="button" onClick={() => actions.previewReminder("eye")}>
            {translate("Eye Rest")}
          </button>
          <button type="button" className="button" onClick={() => actions.previewReminder("water")}>
            {translate("Water")}
          </button>
          <button type="button" className="button" onClick={() => actions.previewReminder("breathe")}>
            {translate("Deep Breath")}
          </button>
          <button type="button" className="button" onClick={() => actions.previewReminder("todo")}>
            {translate("Tasks")}
          </button>
        </SettingRow>
      </SettingGroup>
    </>
  );
}

const TRAY_MODES: ReadonlyArray<[TrayDisplayMode, string]> = [
  ["icon", "Icon Only"],
  ["data", "Live Data Only"],
  ["both", "Icon & Live Data"],
];

function MenuBarTab({
  data,
  busy,
  actions,
  geometry,
  onGeometry,
}: SettingsSheetProps & { geometry: IslandGeometryView | null; onGeometry: (geometry: IslandGeometryView) => void }) {
  const trayMode: TrayDisplayMode =
    data.trayDisplayMode === "icon" || data.trayDisplayMode === "data" || data.trayDisplayMode === "both"
      ? data.trayDisplayMode
      : data.trayShowTimer === false
        ? "icon"
        : "both";
  const islandOn = onUnlessFalse(data.islandEnabled);
  const hoverOn = onUnlessFalse(data.islandHoverPreview);
  const promptOn = onUnlessFalse(data.islandCompletionPrompt);
  const appearance = data.islandAppearance === "system" ? "system" : "obsidian";
  const reduced = geometry?.reduceTransparency === true;
  const glass = geometry?.materialMode === "glass";
  // No desktop here draws a native glass material, so the row never claims one.
  const glassDetail = reduced
    ? "Reduce Transparency is on. Liquid Glass falls back to Classic Obsidian."
    : "Native blur is used as a compatibility fallback on this system.";
  return (
    <>
      <SettingGroup title={translate("Display")}>
        <SettingRow
          name="tray-display"
          title={translate("Tray Content")}
          detail={translate("Choose how the tray combines its icon with live timer data")}
        >
          <ChoiceGroup
            label={translate("Tray Content")}
            value={trayMode}
            choices={choices(TRAY_MODES)}
            disabled={busy}
            onChoose={actions.setTrayDisplayMode}
          />
        </SettingRow>
        <SettingRow
          name="tray-current-app"
          title={translate("Show Current App")}
          detail={translate("Show the current app in the tray while tracking is on")}
        >
          <Switch
            checked={data.trayShowCurrentApp === true}
            label={translate("Show Current App")}
            disabled={busy}
            onToggle={() => actions.setTrayShowCurrentApp(data.trayShowCurrentApp !== true)}
          />
        </SettingRow>
      </SettingGroup>
      <SettingGroup title={translate("Live Activity")}>
        <SettingRow
          name="island-enabled"
          title={translate("Living Island")}
          detail={translate("Show live focus, rest, and wellbeing activity at the top of the screen")}
        >
          <Switch
            checked={islandOn}
            label={translate("Living Island")}
            disabled={busy}
            onToggle={() => actions.setIslandEnabled(!islandOn)}
          />
        </SettingRow>
      </SettingGroup>
      <SettingGroup title={translate("Appearance")}>
        <SettingRow
          name="island-appearance"
          title={translate("Island Appearance")}
          detail={translate("Follow the system appearance, or keep the classic obsidian notch")}
        >
          <ChoiceGroup
            label={translate("Island Appearance")}
            value={appearance}
            choices={[
              { value: "system" as const, label: translate("System") },
              { value: "obsidian" as const, label: translate("Classic Obsidian") },
            ]}
            disabled={busy}
            onChoose={actions.setIslandAppearance}
          />
        </SettingRow>
        <SettingRow name="island-material" title={translate("Liquid Glass")} detail={translate(glassDetail)}>
          <Switch
            checked={glass && !reduced}
            label={translate("Liquid Glass")}
            disabled={busy || reduced}
            onToggle={() =>
              actions.setIslandMaterial(glass ? "obsidian" : "glass", (reply) =>
                onGeometry({ ...(geometry ?? {}), materialMode: reply }),
              )
            }
          />
        </SettingRow>
      </SettingGroup>
      <SettingGroup title={translate("Interaction & Display")}>
        <SettingRow
          name="island-hover"
          title={translate("Hover Preview")}
          detail={translate("Expand the preview after hovering over Living Island for about 150 ms")}
        >
          <Switch
            checked={hoverOn}
            label={translate("Hover Preview")}
            disabled={busy}
            onToggle={() => actions.setIslandHoverPreview(!hoverOn)}
          />
        </SettingRow>
        <SettingRow
          name="island-completion"
          title={translate("Completion Prompt")}
          detail={translate("Hides only the island completion card. Pomodoro settlement and data are unaffected.")}
        >
          <Switch
            checked={promptOn}
            label={translate("Completion Prompt")}
            disabled={busy}
            onToggle={() => actions.setIslandCompletionPrompt(!promptOn)}
          />
        </SettingRow>
      </SettingGroup>
    </>
  );
}
