import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { describeError } from "../../i18n/errors";
import { translate } from "../../i18n/translate";
import { api } from "../../lib/api";
import { SubscriptionSet } from "../../lib/subscriptions";
import type {
  ActiveFocusDto,
  BootstrapDto,
  IslandGeometryDto,
  PomodoroStateDto,
  RestSpaceState,
} from "../../lib/types";
import {
  buildIslandModel,
  chooseMode,
  DEFAULT_GEOMETRY,
  DOCK_KINDS,
  islandBounds,
  islandSnapshot,
  type IslandKind,
} from "./model";
import { IslandSurface, type ActionStep } from "./IslandSurface";
import { clockOnly, followClock } from "./liveMetric";
import { ThumbnailCache } from "./thumbnails";
import { useViewState } from "./useViewState";

/**
 * Whether the view shows no more of a running timer than its clock: collapsed (compact or dormant, no preview,
 * no clipboard, no feedback), or the island is off. Only then may a tick skip the render.
 */
function clockFollowsAlone(s: IslandState): boolean {
  if (s.snapshot?.islandEnabled === false) return true;
  return !s.expanded && !s.peekOpen && !s.clipboardOpen && !s.feedbackShown;
}

export interface ActionFeedback {
  text: string;
  tone: "ok" | "error";
}

interface SavedMode {
  expanded: boolean;
  peekOpen: boolean;
}

export interface IslandState {
  snapshot: BootstrapDto | null;
  error: string | null;
  pomodoro: PomodoroStateDto | null;
  stopwatch: ActiveFocusDto | null;
  rest: RestSpaceState | null;
  geometry: IslandGeometryDto;
  expanded: boolean;
  peekOpen: boolean;
  clipboardOpen: boolean;
  feedbackShown: boolean;
  feedbackText: "Copied" | "Clipboard Updated";
  toastShown: boolean;
  saved: SavedMode | null;
  pointerInside: boolean;
  menuBarYielding: boolean;
  selectedKind: IslandKind;
  busy: boolean;
  action: ActionFeedback | null;
  lastAlertKey: string | null;
  lastTickStatus: string | null;
  /** Due reminders set aside with "Later" for this run of the program: "task id:revision". */
  deferredDue: ReadonlySet<string>;
}

const initialState = (): IslandState => ({
  snapshot: null,
  error: null,
  pomodoro: null,
  stopwatch: null,
  rest: null,
  geometry: DEFAULT_GEOMETRY,
  expanded: false,
  peekOpen: false,
  clipboardOpen: false,
  feedbackShown: false,
  feedbackText: "Copied",
  toastShown: false,
  saved: null,
  pointerInside: false,
  menuBarYielding: false,
  selectedKind: "pomodoro",
  busy: false,
  action: null,
  lastAlertKey: null,
  lastTickStatus: null,
  deferredDue: new Set(),
});

export const ISLAND_TIMINGS = {
  hoverOpen: 150,
  hoverClose: 260,
  refreshTimeout: 4000,
  completionCollapse: 6000,
  actionFeedback: 2200,
  copied: 1100,
  externalCopy: 1200,
} as const;

const asObject = <T,>(value: unknown): T | null => (value && typeof value === "object" ? (value as T) : null);

function inTextField(): boolean {
  const active = document.activeElement;
  if (!(active instanceof HTMLElement)) return false;
  return active.tagName === "INPUT" || active.tagName === "TEXTAREA" || active.isContentEditable;
}

/** A one-shot timer slot: starting it again replaces the pending run. */
function useTimer() {
  const slot = useRef<number | undefined>(undefined);
  return useMemo(
    () => ({
      start(delay: number, run: () => void) {
        window.clearTimeout(slot.current);
        slot.current = window.setTimeout(() => {
          slot.current = undefined;
          run();
        }, delay);
      },
      cancel() {
        window.clearTimeout(slot.current);
        slot.current = undefined;
      },
    }),
    [],
  );
}

/** The Living Island's page: follows the application's state and sizes its own window. */
export function IslandView() {
  const [state, latestRef, update] = useViewState(initialState);
  // A tick that moves only the clock of a collapsed island is kept in the latest state without a render; the
  // clock's text follows it (liveMetric.tsx), and the next render of the view takes it from there.
  const keepTick = useCallback(
    (patch: Partial<IslandState>) => {
      latestRef.current = { ...latestRef.current, ...patch };
      // The view's latest state holds every input of the model under the model's own names.
      followClock(() => buildIslandModel(latestRef.current).runningSession?.metric ?? null);
    },
    [latestRef],
  );
  const alive = useRef(true);
  const sequence = useRef(0);
  const hoverTimer = useTimer();
  const collapseTimer = useTimer();
  const actionTimer = useTimer();
  const feedbackTimer = useTimer();
  const toastTimer = useTimer();
  const [thumbnails] = useState(() => new ThumbnailCache(10));

  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
      for (const timer of [hoverTimer, collapseTimer, actionTimer, feedbackTimer, toastTimer]) timer.cancel();
      thumbnails.clear();
    };
  }, [hoverTimer, collapseTimer, actionTimer, feedbackTimer, toastTimer, thumbnails]);

  const refresh = useCallback(() => {
    const seq = ++sequence.current;
    let timeout: number | undefined;
    const timer = new Promise<never>((_, reject) => {
      timeout = window.setTimeout(() => reject("refresh_timeout"), ISLAND_TIMINGS.refreshTimeout);
    });
    const reads = Promise.all([
      api.getBootstrap(7),
      api.restSpaceState().then(
        (rest) => rest,
        () => null,
      ),
    ]);
    Promise.race([reads, timer]).then(
      ([bootstrap, rest]) => {
        window.clearTimeout(timeout);
        if (!alive.current || seq !== sequence.current) return;
        const reply = asObject<BootstrapDto>(bootstrap);
        const snapshot = reply && islandSnapshot(reply);
        update({
          error: null,
          snapshot,
          pomodoro: asObject<PomodoroStateDto>(snapshot?.pomodoro),
          stopwatch: asObject<ActiveFocusDto>(snapshot?.activeFocus),
          rest: asObject<RestSpaceState>(rest),
        });
      },
      (error: unknown) => {
        window.clearTimeout(timeout);
        if (!alive.current || seq !== sequence.current) return;
        update({ error: describeError(error) });
      },
    );
  }, [update]);

  // ---- clipboard panel and copy feedback ----------------------------------------------------------------
  const restoreSaved = (s: IslandState) => ({
    expanded: s.saved ? s.saved.expanded : false,
    peekOpen: s.saved ? s.saved.peekOpen : s.peekOpen,
  });

  const closeClipboard = useCallback(() => {
    feedbackTimer.cancel();
    update((s) => ({ clipboardOpen: false, feedbackShown: false, ...restoreSaved(s) }));
  }, [feedbackTimer, update]);

  const endFeedback = useCallback(() => {
    feedbackTimer.cancel();
    update((s) => ({ feedbackShown: false, ...restoreSaved(s) }));
  }, [feedbackTimer, update]);

  const toggleClipboard = useCallback(() => {
    if (latestRef.current.clipboardOpen) return closeClipboard();
    feedbackTimer.cancel();
    update((s) => ({
      feedbackShown: false,
      saved: { expanded: s.expanded, peekOpen: s.peekOpen },
      clipboardOpen: true,
      expanded: true,
      peekOpen: false,
    }));
  }, [closeClipboard, feedbackTimer, latestRef, update]);

  const copied = useCallback(() => {
    feedbackTimer.cancel();
    update({ clipboardOpen: false, feedbackText: "Copied", feedbackShown: true });
    feedbackTimer.start(ISLAND_TIMINGS.copied, endFeedback);
  }, [endFeedback, feedbackTimer, update]);

  const onToggleEvent = useCallback(() => {
    const s = latestRef.current;
    if (s.feedbackShown) endFeedback();
    else toggleClipboard();
  }, [endFeedback, latestRef, toggleClipboard]);

  const onExternalCopy = useCallback(() => {
    if (latestRef.current.expanded) {
      // A copy while the toast shows only restarts its timer: copies in a row (a script, a password manager
      // filling a form) would otherwise draw the same island again once a copy.
      if (!latestRef.current.toastShown) update({ toastShown: true });
      toastTimer.start(ISLAND_TIMINGS.externalCopy, () => update({ toastShown: false }));
      return;
    }
    feedbackTimer.cancel();
    update((s) => ({
      saved: { expanded: s.expanded, peekOpen: s.peekOpen },
      feedbackText: "Clipboard Updated",
      feedbackShown: true,
      toastShown: false,
      expanded: true,
      peekOpen: false,
    }));
    feedbackTimer.start(ISLAND_TIMINGS.externalCopy, endFeedback);
  }, [endFeedback, feedbackTimer, latestRef, toastTimer, update]);

  // ---- events --------------------------------------------------------------------------------------------
  const onCompletionNotice = useCallback(
    (noticeId: unknown) => {
      const id = String(noticeId);
      update((s) => {
        const pomodoro = s.pomodoro;
        const counted = pomodoro && (pomodoro.status === "running" || pomodoro.status === "paused");
        return {
          snapshot: s.snapshot ? { ...s.snapshot, pendingCompletionNotice: id } : s.snapshot,
          pomodoro: pomodoro
            ? {
                ...pomodoro,
                phaseId: null,
                status: "awaiting_next",
                elapsedSec: pomodoro.targetSec,
                remainingSec: 0,
                lastCompletedPhase: "work",
                completedToday: pomodoro.completedToday + (counted ? 1 : 0),
              }
            : null,
        };
      });
      const s = latestRef.current;
      if (!s.expanded && !s.clipboardOpen && !s.pointerInside) {
        update({ selectedKind: "pomodoro", expanded: true, peekOpen: false });
        collapseTimer.start(ISLAND_TIMINGS.completionCollapse, () => {
          if (!latestRef.current.pointerInside) update({ expanded: false });
        });
      }
      refresh();
    },
    [collapseTimer, latestRef, refresh, update],
  );

  const onDismiss = useCallback(() => {
    const s = latestRef.current;
    if (s.feedbackShown) endFeedback();
    else if (s.clipboardOpen) closeClipboard();
    else update({ expanded: false, peekOpen: false });
  }, [closeClipboard, endFeedback, latestRef, update]);

  // Re-reading: on mount and whenever the expanded, clipboard-open or feedback flag changes. Every outside copy
  // turns the feedback on and off, so this runs twice a copy: it reads only what may have moved meanwhile.
  useEffect(() => {
    const set = new SubscriptionSet();
    api.islandGetGeometry().then(
      set.guard((geometry) => {
        const value = asObject<IslandGeometryDto>(geometry);
        if (value) update({ geometry: value });
      }),
      () => undefined,
    );
    refresh();
    return () => set.dispose();
  }, [state.expanded, state.clipboardOpen, state.feedbackShown, refresh, update]);

  // The application's events are followed for the life of the view. Renewing nine subscriptions at each
  // re-reading cost eighteen round trips to the shell a copy, whose replies the page kept until its next
  // collection; the handlers read the current state through latestRef, so they never go stale.
  useEffect(() => {
    const set = new SubscriptionSet();
    set.add(api.onCompletionNotice(set.guard(onCompletionNotice)));
    set.add(api.onStateChanged(set.guard(() => refresh())));
    set.add(
      api.onPomodoroTick(
        set.guard((tick) => {
          const pomodoro = asObject<PomodoroStateDto>(tick);
          const held = latestRef.current;
          const previous = held.lastTickStatus;
          if (
            clockFollowsAlone(held) &&
            previous === pomodoro?.status &&
            clockOnly(held.pomodoro, pomodoro, ["elapsedSec", "remainingSec"])
          ) {
            keepTick({ pomodoro });
            return;
          }
          update({ pomodoro, lastTickStatus: pomodoro?.status ?? null });
          if (previous === "running" && pomodoro?.status !== "running") refresh();
        }),
      ),
    );
    set.add(
      api.onTimerTick(
        set.guard((tick) => {
          const stopwatch = asObject<ActiveFocusDto>(tick);
          const held = latestRef.current;
          if (clockFollowsAlone(held) && clockOnly(held.stopwatch, stopwatch, ["elapsedSec"])) keepTick({ stopwatch });
          else update({ stopwatch });
        }),
      ),
    );
    set.add(api.onRestTick(set.guard((tick) => update({ rest: asObject<RestSpaceState>(tick) }))));
    set.add(
      api.onIslandGeometry(
        set.guard((geometry) => {
          const value = asObject<IslandGeometryDto>(geometry);
          if (value) update({ geometry: value });
        }),
      ),
    );
    set.add(
      api.onIslandPointer(
        set.guard((pointer) =>
          update({ pointerInside: pointer?.inside === true, menuBarYielding: pointer?.menuBarYielding === true }),
        ),
      ),
    );
    set.add(api.onIslandDismiss(set.guard(onDismiss)));
    return () => set.dispose();
  }, [latestRef, onCompletionNotice, onDismiss, refresh, update, keepTick]);

  // The clipboard toggle and outside copies are followed once, for the life of the view.
  useEffect(() => {
    const set = new SubscriptionSet();
    set.add(api.onToggleIslandClipboard(set.guard(() => onToggleEvent())));
    set.add(api.onExternalCopy(set.guard(() => onExternalCopy())));
    return () => set.dispose();
  }, [onExternalCopy, onToggleEvent]);

  // ---- model, mode and the reactions to them ---------------------------------------------------------------
  const model = useMemo(
    () =>
      buildIslandModel({
        snapshot: state.snapshot,
        pomodoro: state.pomodoro,
        stopwatch: state.stopwatch,
        rest: state.rest,
        deferredDue: state.deferredDue,
      }),
    [state.snapshot, state.pomodoro, state.stopwatch, state.rest, state.deferredDue],
  );
  const mode = chooseMode({
    expanded: state.expanded,
    menuBarYielding: state.menuBarYielding,
    peekOpen: state.peekOpen,
    hasSnapshot: state.snapshot !== null,
    dormant: model.isDormant,
  });
  const hoverPreview = state.snapshot?.islandHoverPreview !== false;

  // Alert-driven selection, evaluated only while the island is collapsed, not showing the clipboard and not hovered.
  useEffect(() => {
    const s = latestRef.current;
    if (s.expanded || s.clipboardOpen || s.pointerInside) return;
    const alert = model.activeAlert;
    if (model.alertKey !== null && model.alertKey !== s.lastAlertKey) {
      const leads = alert !== null && (alert.completionNoticeId !== undefined || alert.priority >= 92);
      update({ lastAlertKey: model.alertKey, ...(leads && alert ? { selectedKind: alert.kind } : {}) });
    } else if (model.alertKey === null && s.lastAlertKey !== null) {
      update({
        lastAlertKey: null,
        ...(model.runningSession ? { selectedKind: model.runningSession.kind } : {}),
      });
    }
  }, [model.alertKey, model.activeAlert, model.runningSession, state.expanded, state.clipboardOpen, latestRef, update]);

  // Hover peek: opens after a short rest of the pointer, closes a little after it leaves.
  useEffect(() => {
    hoverTimer.cancel();
    if (state.expanded || state.menuBarYielding || !hoverPreview) {
      if (latestRef.current.peekOpen) update({ peekOpen: false });
    } else if (state.pointerInside) {
      hoverTimer.start(ISLAND_TIMINGS.hoverOpen, () => update({ peekOpen: true }));
    } else if (state.peekOpen) {
      hoverTimer.start(ISLAND_TIMINGS.hoverClose, () => update({ peekOpen: false }));
    }
  }, [
    state.pointerInside,
    state.expanded,
    state.peekOpen,
    state.menuBarYielding,
    hoverPreview,
    hoverTimer,
    latestRef,
    update,
  ]);

  // The window's size follows the drawing; the native side clamps it and the reply is not read.
  const fusion = model.activeAlert !== null && model.runningSession !== null;
  const bounds = islandBounds({
    mode,
    geometry: state.geometry,
    fusion,
    selectedKind: state.selectedKind,
    alert: model.activeAlert !== null,
    clipboardOpen: state.clipboardOpen,
    feedbackShown: state.feedbackShown,
  });
  useEffect(() => {
    api.islandSetBounds(bounds.width, bounds.height, state.expanded).catch(() => undefined);
  }, [
    bounds.width,
    bounds.height,
    state.expanded,
    model.alertKey,
    model.runningSession?.id,
    mode,
    state.geometry,
    state.selectedKind,
    state.clipboardOpen,
    state.feedbackShown,
  ]);

  // ---- actions -------------------------------------------------------------------------------------------------
  const showFeedback = useCallback(
    (feedback: ActionFeedback, clears: boolean) => {
      actionTimer.cancel();
      update({ action: feedback });
      if (clears) actionTimer.start(ISLAND_TIMINGS.actionFeedback, () => update({ action: null }));
    },
    [actionTimer, update],
  );

  const run = useCallback(
    async (steps: readonly ActionStep[], collapse: boolean, success: string | null) => {
      actionTimer.cancel();
      update({ busy: true, action: null });
      try {
        for (const step of steps) await step();
      } catch (error) {
        if (!alive.current) return;
        update({ busy: false, action: { text: describeError(error), tone: "error" } });
        return;
      }
      if (!alive.current) return;
      if (success !== null) showFeedback({ text: success, tone: "ok" }, true);
      update({ busy: false, ...(collapse ? { expanded: false } : {}) });
      refresh();
    },
    [actionTimer, refresh, showFeedback, update],
  );

  const switchMaterial = useCallback(() => {
    const requested = latestRef.current.geometry.materialMode === "glass" ? "obsidian" : "glass";
    api.islandSetMaterial(requested).then(
      (reply) => {
        if (!alive.current) return;
        const materialMode = reply === "glass" ? "glass" : "obsidian";
        update((s) => ({ geometry: { ...s.geometry, materialMode } }));
        showFeedback(
          {
            text: translate(materialMode === "glass" ? "Switched to Native Glass" : "Switched to Obsidian Notch"),
            tone: "ok",
          },
          true,
        );
      },
      (error: unknown) => {
        if (alive.current) showFeedback({ text: describeError(error), tone: "error" }, false);
      },
    );
  }, [latestRef, showFeedback, update]);

  /** "Later" on a due reminder: the reminder is kept, only set aside until its revision changes. */
  const deferDueReminder = useCallback(
    (key: string) => {
      update((s) => ({ deferredDue: new Set([...s.deferredDue, key]), expanded: false }));
      showFeedback({ text: translate("Snoozed"), tone: "ok" }, true);
    },
    [showFeedback, update],
  );

  // Keys of the expanded island.
  useEffect(() => {
    if (!state.expanded) return;
    const onKey = (event: KeyboardEvent) => {
      const s = latestRef.current;
      if (s.feedbackShown) {
        if (event.key === "Escape") {
          event.preventDefault();
          endFeedback();
        }
        return;
      }
      if (s.clipboardOpen) {
        if (event.key === "Escape" && !inTextField()) {
          event.preventDefault();
          closeClipboard();
        }
        return;
      }
      const index = DOCK_KINDS.indexOf(s.selectedKind);
      if (event.key === "Escape") update({ expanded: false });
      else if (event.key === "ArrowRight") update({ selectedKind: DOCK_KINDS[(index + 1) % DOCK_KINDS.length]! });
      else if (event.key === "ArrowLeft")
        update({ selectedKind: DOCK_KINDS[(index + DOCK_KINDS.length - 1) % DOCK_KINDS.length]! });
      else if (/^[1-6]$/.test(event.key)) update({ selectedKind: DOCK_KINDS[Number(event.key) - 1]! });
      else return;
      event.preventDefault();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [state.expanded, closeClipboard, endFeedback, latestRef, update]);

  const toggleExpanded = useCallback(() => update((s) => ({ expanded: !s.expanded })), [update]);
  const selectKind = useCallback((kind: IslandKind) => update({ selectedKind: kind }), [update]);
  const openSettings = useCallback(() => {
    api.openMainWindow("settings:general").catch(() => undefined);
    closeClipboard();
  }, [closeClipboard]);

  // ---- drawing ---------------------------------------------------------------------------------------------
  if (state.snapshot && state.snapshot.islandEnabled === false) {
    return <div className="island-stage" data-view="island" aria-hidden="true" />;
  }
  if (state.snapshot) {
    return (
      <div className="island-stage" data-view="island">
        <IslandSurface
          state={state}
          mode={mode}
          thumbnails={thumbnails}
          onToggleExpanded={toggleExpanded}
          onSelectKind={selectKind}
          onRun={run}
          onDeferDue={deferDueReminder}
          onSwitchMaterial={switchMaterial}
          onToggleClipboard={toggleClipboard}
          onCloseClipboard={closeClipboard}
          onOpenSettings={openSettings}
          onCopied={copied}
        />
      </div>
    );
  }
  const placement = state.geometry.placement === "floating" ? "floating" : "notch";
  if (state.error !== null) {
    return (
      <div className="island-stage" data-view="island">
        <div className="island-anchor" data-placement={placement} data-material="obsidian" data-appearance="dark">
          <span className="island-ear is-left" aria-hidden="true" />
          <div className="island island-shell island-error" data-placement={placement} data-mode="peek">
            <div className="island-error-bar" role="alert">
              <span>{translate("Connection error: {error}", { error: state.error })}</span>
              <button type="button" className="island-button is-ghost" onClick={refresh}>
                {translate("Retry")}
              </button>
            </div>
          </div>
          <span className="island-ear is-right" aria-hidden="true" />
        </div>
      </div>
    );
  }
  return (
    <div className="island-stage" data-view="island">
      <div className="island-anchor" data-placement={placement} data-material="obsidian" data-appearance="dark">
        <span className="island-ear is-left" aria-hidden="true" />
        <div className="island island-shell island-loading" data-placement={placement} data-mode="dormant">
          <button type="button" className="island-dormant-bar" aria-label={translate("Living Island")}>
            <span className="island-dot" />
          </button>
        </div>
        <span className="island-ear is-right" aria-hidden="true" />
      </div>
    </div>
  );
}
