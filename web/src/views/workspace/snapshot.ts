import type { BootstrapDto, PomodoroStateDto } from "../../lib/types";

export const IDLE_POMODORO: PomodoroStateDto = {
  phaseId: null,
  phase: "idle",
  status: "idle",
  targetSec: 1500,
  elapsedSec: 0,
  remainingSec: 1500,
  roundIndex: 1,
  completedToday: 0,
  attachedTaskId: null,
  attachedTaskTitle: null,
  attachedTasks: [],
  pauseReason: null,
  lastCompletedPhase: null,
  config: {
    workMinutes: 25,
    shortBreakMinutes: 5,
    longBreakMinutes: 15,
    roundsPerLongBreak: 4,
    autoStartBreak: false,
    autoStartWork: false,
  },
};

const FALLBACKS = {
  themeMode: "system",
  accentColor: "ink",
  navLayout: "top",
  windowOpacity: "soft",
  wellness: { enabled: false, eyeRestMin: 20, waterMin: 45, breatheMin: 60, todoRemind: true },
  restPreferences: { idleMinutes: 0, scene: "companion", holdToExit: false },
  pomodoro: IDLE_POMODORO,
} as const;

/** The snapshot with the views' fallbacks in place of missing or null fields, and the lists always present. */
export function withFallbacks(reply: BootstrapDto): BootstrapDto {
  const snapshot = { ...reply } as Record<string, unknown>;
  for (const [key, value] of Object.entries(FALLBACKS)) {
    if (snapshot[key] === undefined || snapshot[key] === null) snapshot[key] = value;
  }
  if (!Array.isArray(snapshot.tasks)) snapshot.tasks = [];
  if (snapshot.activeFocus === undefined) snapshot.activeFocus = null;
  return snapshot as BootstrapDto;
}
