import { useCallback, useEffect, useRef, useState } from "react";
import { api } from "../../lib/api";
import { useLatest } from "../../lib/useLatest";
import type { Section } from "../../lib/types";
import type { MainPage } from "./MainChrome";

export type SettingsTab = "general" | "tools" | "menubar";

const MAIN_PAGES: ReadonlySet<string> = new Set(["tasks", "footprint", "screen", "settings:storage", "settings:about"]);

function initialPage(section: Section): MainPage {
  return MAIN_PAGES.has(section) ? (section as MainPage) : "tasks";
}

export interface ShellState {
  page: MainPage;
  choosePage: (page: MainPage) => void;
  sheetOpen: boolean;
  settingsTab: SettingsTab;
  settingsSubpage: "shortcuts" | null;
  openSettings: (tab: SettingsTab) => void;
  closeSettings: () => void;
  /** A tab chosen in the sheet; it also leaves the Shortcuts subpage. */
  chooseSettingsTab: (tab: SettingsTab) => void;
  setSettingsSubpage: (subpage: "shortcuts" | null) => void;
  moreOpen: boolean;
  setMoreOpen: (open: boolean | ((open: boolean) => boolean)) => void;
  /** Where the menu opens, taken from the button that opened it. */
  moreAt: { left: number; top: number };
  setMoreAt: (at: { left: number; top: number }) => void;
  moreAnchorRef: { current: HTMLButtonElement | null };
  searchOpen: boolean;
  setSearchOpen: (open: boolean) => void;
  /** The navigation request of "tesmo://navigate-main". */
  navigate: (section: string) => void;
  /** "tesmo://focus-task-capture": the search and the sheet close and the tasks page shows. */
  showCapture: () => void;
}

/** Which page shows and which of the shell's overlays are open: the sheet, the More menu and quick search. */
export function useShellState(section: Section): ShellState {
  const [page, setPage] = useState<MainPage>(() => initialPage(section));
  const [sheetOpen, setSheetOpen] = useState(
    section === "settings:general" || section === "settings:shortcuts" || section === "settings:pomodoro",
  );
  const [settingsTab, setSettingsTab] = useState<SettingsTab>(section === "settings:pomodoro" ? "tools" : "general");
  const [settingsSubpage, setSettingsSubpage] = useState<"shortcuts" | null>(
    section === "settings:shortcuts" ? "shortcuts" : null,
  );
  const [moreOpen, setMoreOpen] = useState(false);
  const [moreAt, setMoreAt] = useState({ left: 8, top: 6 });
  const [searchOpen, setSearchOpen] = useState(false);
  const moreAnchorRef = useRef<HTMLButtonElement | null>(null);

  const openSettings = useCallback((tab: SettingsTab) => {
    setSettingsTab(tab);
    setSheetOpen(true);
  }, []);
  const closeSettings = useCallback(() => setSheetOpen(false), []);
  const chooseSettingsTab = useCallback((tab: SettingsTab) => {
    setSettingsTab(tab);
    setSettingsSubpage(null);
  }, []);
  const choosePage = useCallback((next: MainPage) => {
    setPage(next);
    setMoreOpen(false);
  }, []);

  const navigate = useCallback((target: string) => {
    switch (target) {
      case "settings:general":
        setSettingsTab("general");
        break;
      case "settings:shortcuts":
        setSettingsTab("general");
        setSettingsSubpage("shortcuts");
        break;
      case "settings:pomodoro":
        setSettingsTab("tools");
        break;
      default:
        if (!MAIN_PAGES.has(target)) return;
        setSheetOpen(false);
        setPage(target as MainPage);
        setMoreOpen(false);
        return;
    }
    setSheetOpen(true);
    setMoreOpen(false);
  }, []);

  const showCapture = useCallback(() => {
    setSearchOpen(false);
    setSheetOpen(false);
    setPage("tasks");
  }, []);

  return {
    page,
    choosePage,
    sheetOpen,
    settingsTab,
    settingsSubpage,
    openSettings,
    closeSettings,
    chooseSettingsTab,
    setSettingsSubpage,
    moreOpen,
    setMoreOpen,
    moreAt,
    setMoreAt,
    moreAnchorRef,
    searchOpen,
    setSearchOpen,
    navigate,
    showCapture,
  };
}

/**
 * Escape, first match wins: the dialog, the settings sheet, the More menu, then (panel) hiding the panel. The
 * first three prevent the key's default action.
 */
export function useEscapeChain(
  mode: "main" | "panel",
  now: { dialogOpen: boolean; sheetOpen: boolean; moreOpen: boolean },
  close: { dialog: () => void; sheet: () => void; more: () => void },
): void {
  const latest = useLatest({ now, close });
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== "Escape") return;
      const { now: state, close: act } = latest.current;
      if (state.dialogOpen) {
        event.preventDefault();
        act.dialog();
      } else if (state.sheetOpen) {
        event.preventDefault();
        act.sheet();
      } else if (state.moreOpen) {
        event.preventDefault();
        act.more();
      } else if (mode === "panel") {
        api.hidePanelWindow().catch(() => undefined);
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [mode, latest]);
}
