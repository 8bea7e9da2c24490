import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { api } from "../../lib/api";
import { useLatest } from "../../lib/useLatest";
import { SubscriptionSet } from "../../lib/subscriptions";
import type { ActiveFocusDto, BootstrapDto, TaskDto, TaskFocusMode } from "../../lib/types";
import { describeError } from "../../i18n/errors";
import { LiveStore } from "./liveStore";
import { isTaskRecord, keepIdentity, withCreatedTask, withFallbacks } from "./snapshot";

export type LoadState =
  { kind: "loading" } | { kind: "ready"; snapshot: BootstrapDto } | { kind: "error"; message: string };

export interface Bootstrap {
  load: LoadState;
  /** The live part of the snapshot (active focus, pomodoro, screen) that ticks keep current. */
  live: LiveStore;
  /** "pomodoro" or "stopwatch": the snapshot's `taskFocusMode` as of the last reload that carried one. */
  timerMode: TaskFocusMode;
  /** Reads the snapshot again; with `days`, for that footprint range, which later reloads keep. */
  reload: (days?: number) => void;
  patchSnapshot: (patch: Partial<BootstrapDto>) => void;
  /**
   * Shows a task that a command has just created, until the reload the caller asks for next answers. That reload
   * is the latest, so replies to reloads asked for earlier, read perhaps before the task existed, are dropped.
   */
  showCreatedTask: (task: TaskDto) => void;
  /** False once the view is gone: replies that arrive later are dropped. */
  alive: { readonly current: boolean };
}

/**
 * The moment a snapshot reply is taken ("tesmo-snapshot-reply"), for a performance observer that times what
 * the page does after it (bench/web_pages.mjs). Cleared at once, so a long-running page keeps no entries.
 */
function markReply(): void {
  if (typeof performance?.mark !== "function" || typeof performance.clearMarks !== "function") return;
  performance.mark("tesmo-snapshot-reply");
  performance.clearMarks("tesmo-snapshot-reply");
}

function pageHidden(): boolean {
  return typeof document !== "undefined" && document.visibilityState === "hidden";
}

/**
 * The snapshot both views show: read at start, again on every "tesmo://state-changed" and on demand, with
 * ticks going to the live store. Replies can overtake each other; only the reply to the latest request may
 * replace the snapshot. Records that did not change keep their identity across reloads. While the page is
 * hidden, a state change only marks the snapshot stale and the read happens when the page is shown again, so a
 * hidden window does no work for changes nobody sees.
 */
export function useBootstrap(onNavigate: (section: string) => void): Bootstrap {
  const [load, setLoad] = useState<LoadState>({ kind: "loading" });
  const [timerMode, setTimerMode] = useState<TaskFocusMode>("pomodoro");
  const live = useMemo(() => new LiveStore(), []);
  const alive = useRef(true);
  const seq = useRef(0);
  const days = useRef(7);
  const shown = useRef<BootstrapDto | null>(null);
  const stale = useRef(false);
  const navigate = useLatest(onNavigate);

  const reload = useCallback(
    (range?: number) => {
      const mine = ++seq.current;
      stale.current = false;
      if (range !== undefined) days.current = range;
      api.getBootstrap(days.current).then(
        (reply) => {
          if (!alive.current || mine !== seq.current) return;
          markReply();
          const next = shown.current ? keepIdentity(shown.current, withFallbacks(reply)) : withFallbacks(reply);
          shown.current = next;
          live.seed(next);
          setLoad((state) =>
            state.kind === "ready" && state.snapshot === next ? state : { kind: "ready", snapshot: next },
          );
          if (next.taskFocusMode === "pomodoro" || next.taskFocusMode === "stopwatch") setTimerMode(next.taskFocusMode);
        },
        (failure) => {
          if (!alive.current || mine !== seq.current) return;
          shown.current = null;
          live.unready();
          setLoad({ kind: "error", message: describeError(failure) });
        },
      );
    },
    [live],
  );

  const patchSnapshot = useCallback((patch: Partial<BootstrapDto>) => {
    setLoad((state) => {
      if (state.kind !== "ready") return state;
      const snapshot = { ...state.snapshot, ...patch };
      shown.current = snapshot;
      return { kind: "ready", snapshot };
    });
  }, []);

  const showCreatedTask = useCallback((task: TaskDto) => {
    const current = shown.current;
    if (!current || !isTaskRecord(task)) return;
    const next = withCreatedTask(current, task);
    shown.current = next;
    setLoad({ kind: "ready", snapshot: next });
  }, []);

  useEffect(() => {
    alive.current = true;
    const set = new SubscriptionSet();
    reload();
    set.add(
      api.onStateChanged(
        set.guard(() => {
          if (pageHidden()) stale.current = true;
          else reload();
        }),
      ),
    );
    set.add(api.onNavigateMain(set.guard((target) => navigate.current(String(target)))));
    set.add(api.onTimerTick(set.guard((focus: ActiveFocusDto | null) => live.timerTick(focus ?? null))));
    set.add(api.onPomodoroTick(set.guard((pomodoro) => live.pomodoroTick(pomodoro))));
    set.add(api.onScreenTick(set.guard((screen) => live.screenTick(screen))));
    const onVisibility = () => {
      if (pageHidden()) return;
      live.shown();
      if (stale.current) reload();
    };
    document.addEventListener("visibilitychange", onVisibility);
    return () => {
      alive.current = false;
      set.dispose();
      document.removeEventListener("visibilitychange", onVisibility);
    };
  }, [live, reload, navigate]);

  return { load, live, timerMode, reload, patchSnapshot, showCreatedTask, alive };
}
