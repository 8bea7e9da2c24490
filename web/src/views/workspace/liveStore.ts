import { createContext, useContext, useSyncExternalStore } from "react";
import type { ActiveFocusDto, BootstrapDto, PomodoroStateDto, ScreenStatusDto } from "../../lib/types";
import { IDLE_POMODORO } from "./snapshot";

/**
 * What changes every second while something runs: the active focus with its live seconds, the pomodoro and the
 * screen status. They live outside React state so that a tick renders only the few components that show them
 * (the dock, the activity indicator, the focus marker of a row), never the whole workspace and its lists.
 */
export interface LiveState {
  /** A snapshot is shown; before it (and on the failure screen) only the live seconds follow the ticks. */
  ready: boolean;
  activeFocus: ActiveFocusDto | null;
  pomodoro: PomodoroStateDto;
  screen: ScreenStatusDto | null;
  liveSeconds: number;
}

const INITIAL: LiveState = { ready: false, activeFocus: null, pomodoro: IDLE_POMODORO, screen: null, liveSeconds: 0 };

function pageVisible(): boolean {
  return typeof document === "undefined" || document.visibilityState !== "hidden";
}

export class LiveStore {
  private state: LiveState = INITIAL;
  private readonly listeners = new Set<() => void>();
  private untold = false;

  /** `visible` says whether the page is shown; while it is not, changes are kept and told when it is again. */
  constructor(private readonly visible: () => boolean = pageVisible) {}

  readonly get = (): LiveState => this.state;

  readonly subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  /** A fresh snapshot replaces everything, and the live seconds start again from its active focus. */
  seed(snapshot: BootstrapDto): void {
    const activeFocus = snapshot.activeFocus ?? null;
    this.set({
      ready: true,
      activeFocus,
      pomodoro: snapshot.pomodoro ?? IDLE_POMODORO,
      screen: snapshot.screen ?? null,
      liveSeconds: activeFocus?.elapsedSec ?? 0,
    });
  }

  /** The failure screen: ticks other than the live seconds change nothing until the next snapshot. */
  unready(): void {
    if (this.state.ready) this.set({ ready: false });
  }

  timerTick(focus: ActiveFocusDto | null): void {
    const liveSeconds = focus?.elapsedSec ?? 0;
    this.set(this.state.ready ? { activeFocus: focus ?? null, liveSeconds } : { liveSeconds });
  }

  pomodoroTick(pomodoro: PomodoroStateDto): void {
    if (this.state.ready) this.set({ pomodoro });
  }

  screenTick(screen: ScreenStatusDto): void {
    if (this.state.ready) this.set({ screen });
  }

  set(patch: Partial<LiveState>): void {
    this.state = { ...this.state, ...patch };
    this.tell();
  }

  /** Tells what changed while the page was hidden; called when it is shown again. */
  shown(): void {
    if (this.untold) this.tell();
  }

  private tell(): void {
    if (!this.visible()) {
      this.untold = true;
      return;
    }
    this.untold = false;
    for (const listener of [...this.listeners]) listener();
  }
}

export const LiveStoreContext = createContext<LiveStore>(new LiveStore());

/** Reads one value of the live state; the component renders again only when that value changes. */
export function useLive<T>(select: (state: LiveState) => T): T {
  const store = useContext(LiveStoreContext);
  return useSyncExternalStore(store.subscribe, () => select(store.get()));
}

/** The task that rows mark as being focused on: the active focus's, else the pomodoro's attached one. */
export function focusedTaskId(state: LiveState): string | null {
  return state.activeFocus?.taskId ?? state.pomodoro?.attachedTaskId ?? null;
}
