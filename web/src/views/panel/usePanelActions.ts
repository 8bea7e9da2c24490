import { useCallback, useMemo } from "react";
import { api } from "../../lib/api";
import type { BootstrapDto, PomodoroStateDto } from "../../lib/types";
import { translate } from "../../i18n/translate";
import type { LiveStore } from "../workspace/liveStore";
import type { ActionRunner } from "../workspace/useActionRunner";

export interface PanelActions {
  ackNotice: (id: string) => void;
  startWork: () => void;
  startRest: () => void;
  skipBreak: () => void;
  toggleScreen: (enabled: boolean) => void;
  openFootprint: () => void;
  openScreen: () => void;
}

/** The actions only the panel offers: its two reminder strips and the review tab's. */
export function usePanelActions(
  runner: Pick<ActionRunner, "run">,
  live: LiveStore,
  patchSnapshot: (patch: Partial<BootstrapDto>) => void,
): PanelActions {
  const { run } = runner;

  // The pomodoro steps as the dock runs them: busy, the reply into the live state, no message, a reload.
  const pomodoroStep = useCallback(
    (work: () => Promise<PomodoroStateDto>) =>
      void run(work, { done: (pomodoro) => live.set({ pomodoro }), reload: true }),
    [live, run],
  );
  const startWork = useCallback(
    () => pomodoroStep(() => api.pomodoroStart("work", live.get().pomodoro.attachedTaskId)),
    [live, pomodoroStep],
  );
  const skipBreak = useCallback(() => pomodoroStep(() => api.pomodoroSkipBreak()), [pomodoroStep]);

  // The notice and the break report only a failure; the events that follow redraw the panel.
  const ackNotice = useCallback(
    (id: string) => void run(() => api.acknowledgeWellnessNotice(id), { busy: false }),
    [run],
  );
  const startRest = useCallback(() => void run(() => api.startRestSpace("short"), { busy: false }), [run]);

  const toggleScreen = useCallback(
    (enabled: boolean) =>
      void run(() => api.setScreenTracking(enabled), {
        done: (screen) => {
          live.set({ screen });
          patchSnapshot({ screen });
          return translate(screen?.enabled ? "Screen activity tracking on" : "Screen activity tracking off");
        },
      }),
    [run, live, patchSnapshot],
  );
  const openFootprint = useCallback(() => void api.openMainWindow("footprint").catch(() => undefined), []);
  const openScreen = useCallback(() => void api.openMainWindow("screen").catch(() => undefined), []);

  return useMemo(
    () => ({ ackNotice, startWork, startRest, skipBreak, toggleScreen, openFootprint, openScreen }),
    [ackNotice, startWork, startRest, skipBreak, toggleScreen, openFootprint, openScreen],
  );
}
