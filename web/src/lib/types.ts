// JSON shapes that cross from the native side. Field names are the native side's camelCase keys; only the fields
// that the views read are typed strictly, everything else is carried along untouched.

export type LanguageSetting = "system" | "zh" | "en";
export type ThemeMode = "system" | "light" | "dark";
export type AccentColor = "ink" | "terracotta" | "pine" | "cobalt" | "plum" | "amber";
export type WindowOpacity = "solid" | "soft" | "glass";
export type NavLayout = "top" | "rail";
export type TaskFocusMode = "pomodoro" | "stopwatch";
export type TrayDisplayMode = "icon" | "data" | "both";
export type TaskStatus = "pending" | "in_progress" | "completed" | "cancelled";
export type ProductivityCategory = "focus" | "neutral" | "distraction";
export type ActivityCategory =
  "work" | "development" | "design" | "learning" | "communication" | "browsing" | "entertainment" | "system" | "other";
export type Section =
  | "tasks"
  | "footprint"
  | "screen"
  | "settings:general"
  | "settings:shortcuts"
  | "settings:pomodoro"
  | "settings:storage"
  | "settings:about";

export interface ShellStatus {
  platform: string;
  schemaVersion: number;
  reportTimeZone: string;
  dbPath: string;
  dbSizeBytes: number;
  lastError: string | null;
}

export interface TaskDto {
  id: string;
  title: string;
  notes: string | null;
  tags: string[];
  status: TaskStatus;
  dueDateLocal: string | null;
  dueTimeLocal: string | null;
  actualSec: number;
  estimatedSec: number;
  completedAt: number | null;
  completedDateLocal: string | null;
  [field: string]: unknown;
}

export interface CreateTaskInput {
  title: string;
  dueDateYmd?: string;
  dueTimeHm?: string;
  notes?: string;
  tags: string[];
}

export interface UpdateTaskInput {
  id: string;
  title: string;
  notes?: string;
  dueDateYmd?: string;
  dueTimeHm?: string;
  estimatedSec: number;
  tags: string[];
}

export interface ActiveFocusDto {
  logicalSessionId: string;
  taskId: string | null;
  taskTitle: string | null;
  status: "running" | "paused";
  elapsedSec: number;
  needsRecoveryAck: boolean;
  [field: string]: unknown;
}

export interface FocusSettlementDto {
  totalDurationSec: number;
  [field: string]: unknown;
}

export interface PomodoroConfigDto {
  workMinutes: number;
  shortBreakMinutes: number;
  longBreakMinutes: number;
  roundsPerLongBreak: number;
  autoStartBreak: boolean;
  autoStartWork: boolean;
}

export interface PomodoroStateDto {
  phaseId: string | null;
  phase: "idle" | "work" | "short_break" | "long_break";
  status: "idle" | "running" | "paused" | "awaiting_next";
  targetSec: number;
  elapsedSec: number;
  remainingSec: number;
  roundIndex: number;
  completedToday: number;
  attachedTaskId: string | null;
  attachedTaskTitle: string | null;
  config: PomodoroConfigDto;
  [field: string]: unknown;
}

export interface DailySummaryDto {
  date: string;
  tasksCompleted: number;
  focusSec: number;
  screenActiveSec?: number;
}

export interface FocusSessionDto {
  id: string;
  taskTitle: string | null;
  projectName: string | null;
  sessionNote: string | null;
  dateStr: string;
  startTimeLocal: string;
  endTimeLocal: string;
  durationSec: number;
  windowDurationSec: number;
  source: "timer" | "backfill";
}

export interface FootprintRestDto {
  date: string;
  startAt: number;
  durationSec: number;
  kind: "eye" | "breathe" | "short";
}

export interface HeatmapCellDto {
  date: string;
  tasksCompleted: number;
  level: number;
}

export interface FootprintDto {
  days: number;
  firstDate: string;
  lastDate: string;
  summaries: DailySummaryDto[];
  sessions: FocusSessionDto[];
  rests: FootprintRestDto[];
  heatmap: HeatmapCellDto[];
}

export interface ScreenTimelineSegmentDto {
  id: string;
  startAt: number;
  endAt: number;
  startTimeLocal: string;
  endTimeLocal: string;
  startPct: number;
  widthPct: number;
  durationSec: number;
  appId: string;
  appName: string;
  category: ProductivityCategory;
  activityCategory: ActivityCategory | null;
  isAfk: boolean;
  backfillEligible: boolean;
}

export interface ScreenAppUsageDto {
  appId: string;
  appName: string;
  category: ProductivityCategory;
  activityCategory: ActivityCategory | null;
  totalSec: number;
  sharePct: number;
  sessionCount: number;
}

export interface ScreenCategoryUsageDto {
  category: ActivityCategory;
  totalSec: number;
  sharePct: number;
}

export interface ScreenComparisonDto {
  activeSec: number;
  activeChangePct: number | null;
}

export interface ScreenStatusDto {
  enabled: boolean;
  platformSupported?: boolean;
  stage: string;
  message: string;
  dateLabel: string | null;
  currentAppId: string | null;
  currentAppName: string | null;
  isAfk: boolean;
  todayActiveSec: number;
  todayFocusSec: number;
  todayNeutralSec: number;
  todayDistractSec: number;
  todayAfkSec: number;
  unrecordedSec: number;
  timeline: ScreenTimelineSegmentDto[];
  apps: ScreenAppUsageDto[];
  categories: ScreenCategoryUsageDto[];
  comparison: ScreenComparisonDto | null;
  /** UTC seconds a privacy pause ends; null without one. An open-ended pause arrives as the largest signed 64-bit
   * value, which JSON.parse rounds to 2^63: any value at or past 2^53 (Number.MAX_SAFE_INTEGER + 1) is not a
   * deadline but "until resumed". The views decide "paused" by `stage` alone and never turn this into a date. */
  pausedUntil?: number | null;
}

export interface ScreenKnownAppDto {
  appId: string;
  appName: string;
  category: ProductivityCategory;
  activityCategory: ActivityCategory | null;
  totalSec: number;
  lastSeenAt: number;
  excluded: boolean;
}

export interface WellnessConfigDto {
  enabled: boolean;
  eyeRestMin: number;
  waterMin: number;
  breatheMin: number;
  todoRemind: boolean;
}

export interface WellnessNotice {
  id: string;
  kind: "eye" | "water" | "breathe" | "todo";
  title: string;
  body: string;
}

export interface RestPreferences {
  idleMinutes: number;
  scene: "companion" | "landscape" | "minimal";
  holdToExit: boolean;
  [field: string]: unknown;
}

export type RestKind = "short" | "eye" | "breathe";
export type RestExitInput = "click" | "held" | "escape" | "shortcut";

export interface RestSpaceState {
  id: string;
  kind: RestKind;
  [field: string]: unknown;
}

export interface BootstrapDto {
  status: ShellStatus;
  today: string;
  tasks: TaskDto[];
  activeFocus: ActiveFocusDto | null;
  pomodoro: PomodoroStateDto;
  pendingCompletionNotice: string | null;
  pendingDueReminder: [string, string, string] | null;
  footprint: FootprintDto;
  screen: ScreenStatusDto;
  trayShowTimer: boolean;
  trayDisplayMode: TrayDisplayMode;
  trayShowCurrentApp: boolean;
  hideDockIcon: boolean;
  islandEnabled: boolean;
  islandAppearance: "system" | "obsidian";
  islandHoverPreview: boolean;
  islandCompletionPrompt: boolean;
  reminderSoundEnabled: boolean;
  reminderSystemNotificationEnabled: boolean;
  themeMode: ThemeMode;
  accentColor: AccentColor;
  taskFocusMode: TaskFocusMode;
  navLayout: NavLayout;
  windowOpacity: WindowOpacity;
  wellness: WellnessConfigDto;
  restPreferences: RestPreferences;
  waterCountToday: number;
  wellnessNotices: WellnessNotice[];
  appVersion: string;
  [field: string]: unknown;
}

export interface ProductReadinessDto {
  onboardingCompleted: boolean;
  onboardingStep: number;
  language: LanguageSetting;
  launchAtLogin: boolean;
  [field: string]: unknown;
}

export interface SignatureInfo {
  kind: "developer-id" | "development" | "certificate" | "adhoc" | "unsigned";
  teamId: string | null;
}

export interface ReleaseInfoDto {
  appVersion: string;
  schemaVersion: number;
  buildChannel: string;
  buildProfile: string;
  buildCommit: string;
  signature: SignatureInfo;
  [field: string]: unknown;
}

/** One shipped open-source component: a web package of the bundle or a native library's Debian package. */
export interface ThirdPartyComponentDto {
  name: string;
  version: string;
  sourceKind: "web" | "native";
  license: string;
  repository: string;
  /** Whether the component ships a licence file of its own. */
  licenseFile: boolean;
}

/** The open-source component table, generated when the program was built. */
export interface ThirdPartyComponentsDto {
  generatedOn: string;
  appVersion: string;
  components: ThirdPartyComponentDto[];
}

export type ShortcutAction = "clipboard" | "quick_search" | "quick_capture";

export interface ShortcutBindingDto {
  action: ShortcutAction;
  accelerator: string;
  defaultAccelerator: string;
  registered: boolean;
  error: string | null;
}

export interface ShortcutSettingsDto {
  bindings: ShortcutBindingDto[];
}

export interface DataBackupDto {
  name: string;
  path: string;
  createdAt: number;
  sizeBytes: number;
  valid: boolean;
  schemaVersion: number | null;
}

export interface DataStorageDto {
  dbPath: string;
  dataDir: string;
  backupsDir: string;
  dbSizeBytes: number;
  backups: DataBackupDto[];
}

export interface PurgeResultDto {
  safetyBackupPath: string;
  screenDeleted: number;
  focusDeleted: number;
  [field: string]: unknown;
}

export interface ScheduledRestoreDto {
  safetyBackupPath: string;
  [field: string]: unknown;
}

export type RescheduleSnapshotDto = Record<string, unknown>;

export type ClipboardKind = "text" | "link" | "image";

export interface ClipboardItemDto {
  id: string;
  kind: ClipboardKind;
  content: string | null;
  preview: string;
  sourceAppId: string | null;
  sourceAppName: string | null;
  pinned: boolean;
  byteSize: number;
  createdAt: number;
  hasImage: boolean;
}

export interface ClipboardSettingsDto {
  enabled: boolean;
  paused: boolean;
  retentionDays: number;
  maxItems: number;
  excludedApps: string[];
  backupInclude: boolean;
  copyFeedback: boolean;
  shortcutAvailable: boolean;
  quickSearchShortcutAvailable: boolean;
  quickCaptureShortcutAvailable: boolean;
}

export interface DevicePrivacyDto {
  supported: boolean;
  monitoringEnabled: boolean;
  cameraOccupancy: "inUse" | "unused" | "unknown";
  microphoneOccupancy: "inUse" | "unused" | "unknown";
  cameraAuthorization: string;
  microphoneAuthorization: string;
}

export interface IslandGeometryDto {
  visible: boolean;
  hasNotch: boolean;
  placement: "notch" | "floating";
  notchWidth: number;
  notchHeight: number;
  canvasWidth: number;
  canvasHeight: number;
  maxWingWidth: number;
  screenWidth: number;
  systemAppearance: "dark" | "light";
  reduceTransparency: boolean;
  reduceMotion: boolean;
  increaseContrast: boolean;
  materialMode: "glass" | "obsidian";
  nativeGlassAvailable: boolean;
  [field: string]: unknown;
}

export interface IslandPointerDto {
  inside: boolean;
  menuBarYielding?: boolean;
}

/** PNG bytes as the native side sends them: a JSON array of numbers 0 to 255. */
export type PngBytes = number[];
