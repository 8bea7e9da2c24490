import { useCallback, useEffect, useRef } from "react";
import { api } from "../../lib/api";
import { useLatest } from "../../lib/useLatest";
import type { NavLayout } from "../../lib/types";
import { translate } from "../../i18n/translate";
import type { LiveStore } from "./liveStore";
import { moreMenuAt, type MoreItem } from "./MainChrome";
import type { ActionRunner } from "./useActionRunner";
import type { Bootstrap } from "./useBootstrap";
import type { ShellState } from "./useShellState";

export interface ShellActions {
  switchLayout: (fromKeyboard: boolean) => void;
  chooseMore: (item: MoreItem) => void;
  dismissMore: (returnFocus: boolean) => void;
  toggleMore: (button: HTMLButtonElement) => void;
  openPomodoroSettings: () => void;
  confirmDeleteSession: (sessionId: string) => void;
  confirmDeleteScreenActivity: (id: string) => void;
  layoutButtonRef: { current: HTMLButtonElement | null };
  expandButtonRef: { current: HTMLButtonElement | null };
}

/** The shell's own actions: layout switch, the More menu's choices and the two confirmations it draws. */
export function useShellActions(
  mode: "main" | "panel",
  navLayout: NavLayout | null,
  shell: ShellState,
  runner: ActionRunner,
  boot: Pick<Bootstrap, "patchSnapshot">,
  live: LiveStore,
): ShellActions {
  const { run, closeDialog, setDialogError } = runner;
  const { patchSnapshot } = boot;
  const { openSettings, closeSettings, choosePage, setMoreOpen, setMoreAt, moreAnchorRef } = shell;
  const layoutButtonRef = useRef<HTMLButtonElement | null>(null);
  const expandButtonRef = useRef<HTMLButtonElement | null>(null);
  const focusAfterLayout = useRef(false);
  const layout = useLatest(navLayout);

  const switchLayout = useCallback(
    (fromKeyboard: boolean) => {
      if (layout.current === null) return;
      setMoreOpen(false);
      const next = layout.current === "rail" ? "top" : "rail";
      void run(() => api.setNavLayout(next), {
        done: (reply) => {
          focusAfterLayout.current = fromKeyboard;
          patchSnapshot({ navLayout: reply === "rail" || reply === "top" ? reply : next });
        },
      });
    },
    [run, patchSnapshot, setMoreOpen, layout],
  );

  // After a layout switch made from the keyboard, focus follows to the new layout's button.
  useEffect(() => {
    if (!focusAfterLayout.current) return;
    focusAfterLayout.current = false;
    const target = navLayout === "rail" ? layoutButtonRef.current : expandButtonRef.current;
    target?.focus({ preventScroll: true });
  }, [navLayout]);

  const chooseMore = useCallback(
    (item: MoreItem) => {
      setMoreOpen(false);
      if (item === "settings") openSettings("general");
      else {
        closeSettings();
        choosePage(item === "diagnostics" ? "settings:storage" : "settings:about");
      }
    },
    [openSettings, closeSettings, choosePage, setMoreOpen],
  );
  const dismissMore = useCallback(
    (returnFocus: boolean) => {
      setMoreOpen(false);
      if (returnFocus) moreAnchorRef.current?.focus();
    },
    [setMoreOpen, moreAnchorRef],
  );
  const toggleMore = useCallback(
    (button: HTMLButtonElement) => {
      moreAnchorRef.current = button;
      setMoreAt(moreMenuAt(button));
      setMoreOpen((open) => !open);
    },
    [setMoreOpen, setMoreAt, moreAnchorRef],
  );

  const openPomodoroSettings = useCallback(() => {
    if (mode === "main") openSettings("tools");
    else api.openMainWindow("settings:pomodoro").catch(() => undefined);
  }, [mode, openSettings]);

  const confirmDeleteSession = useCallback(
    (sessionId: string) =>
      void run(() => api.deleteFocusSession(sessionId), {
        done: () => {
          closeDialog();
          return translate("Focus session deleted. Summaries recalculated.");
        },
        reload: true,
        dialog: true,
      }),
    [run, closeDialog],
  );

  // The screen page (with its scope and known apps) reads the scoped status and the apps again itself.
  const confirmDeleteScreenActivity = useCallback(
    (id: string) => {
      setDialogError(null);
      void run(() => api.deleteScreenActivity(id), {
        done: (screen) => {
          live.set({ screen });
          patchSnapshot({ screen });
          closeDialog();
          return translate("Screen activity segment deleted. Daily summaries recalculated.");
        },
        reload: true,
        dialog: true,
      });
    },
    [run, closeDialog, setDialogError, live, patchSnapshot],
  );

  return {
    switchLayout,
    chooseMore,
    dismissMore,
    toggleMore,
    openPomodoroSettings,
    confirmDeleteSession,
    confirmDeleteScreenActivity,
    layoutButtonRef,
    expandButtonRef,
  };
}
