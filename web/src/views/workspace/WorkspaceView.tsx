import { useCallback, useEffect, useRef, useState } from "react";
import { api } from "../../lib/api";
import { SubscriptionSet } from "../../lib/subscriptions";
import { DEFAULT_APPEARANCE, useThemeApplier } from "../../lib/theme";
import type {
  ActiveFocusDto,
  BootstrapDto,
  DataStorageDto,
  LanguageSetting,
  ProductReadinessDto,
  ReleaseInfoDto,
  RescheduleSnapshotDto,
  ScreenKnownAppDto,
  Section,
  TaskDto,
} from "../../lib/types";
import { describeError } from "../../i18n/errors";
import { formatDuration, parseTags } from "../../i18n/format";
import { applyLanguage, resolveLanguage, systemLanguage } from "../../i18n/language";
import { translate } from "../../i18n/translate";
import { ActiveDock, NoticeStrips } from "../tasks/ActiveDock";
import {
  BatchRescheduleDialog,
  ConfirmDialog,
  TaskDraftDialog,
  TaskEditDialog,
  type TaskEditValues,
} from "../tasks/TaskDialogs";
import {
  EMPTY_DRAFT,
  INITIAL_FOLDS,
  TasksPage,
  type FoldedGroups,
  type TaskDraft,
  type TaskView,
} from "../tasks/TasksPage";
import { QuickSearch } from "../search/QuickSearch";
import { useFocusContainment } from "./behaviour";
import { Icon } from "./icons";
import { MainChrome, MoreMenu, type MainPage, type MoreItem } from "./MainChrome";
import { withFallbacks } from "./snapshot";
import { DataStoragePage, dataStorageActions } from "../storage/DataStoragePage";

type LoadState =
  | { kind: "loading" }
  | { kind: "ready"; snapshot: BootstrapDto }
  | { kind: "error"; message: string };

export interface Feedback {
  text: string;
  undo?: { snapshots: RescheduleSnapshotDto[]; date: string | null };
}

export type DialogSlot =
  | { kind: "draftProps" }
  | { kind: "editTask"; task: TaskDto }
  | { kind: "batchReschedule"; tasks: TaskDto[] }
  | { kind: "confirmDeleteSession"; sessionId: string; label: string }
  | { kind: "confirmDeleteScreenActivity"; id: string; label: string };

type SettingsTab = "general" | "tools" | "menubar";

const MAIN_PAGES: ReadonlySet<string> = new Set(["tasks", "footprint", "screen", "settings:storage", "settings:about"]);

function initialPage(section: Section): MainPage {
  return MAIN_PAGES.has(section) ? (section as MainPage) : "tasks";
}

interface ActionOptions<T> {
  /** Runs with the reply; returns the feedback text, if any. */
  done?: (reply: T) => string | Feedback | void;
  reload?: boolean;
  /** Failures go to the open dialog (which stays open) instead of the feedback strip. */
  dialog?: boolean;
  /** Where a failure goes instead of the feedback strip. */
  onFailure?: (message: string) => void;
  busy?: boolean;
}

export interface WorkspaceViewProps {
  mode: "main" | "panel";
  section: Section;
}

/**
 * The main window and the tray panel: one bootstrap snapshot kept current from native events, one busy flag and
 * one feedback strip for every action, and at most one open dialog.
 */
export function WorkspaceView({ mode, section }: WorkspaceViewProps) {
  const [load, setLoad] = useState<LoadState>({ kind: "loading" });
  const [page, setPage] = useState<MainPage>(() => initialPage(section));
  const [sheetOpen, setSheetOpen] = useState(
    section === "settings:general" || section === "settings:shortcuts" || section === "settings:pomodoro",
  );
  const [settingsTab, setSettingsTab] = useState<SettingsTab>(section === "settings:pomodoro" ? "tools" : "general");
  const [settingsSubpage, setSettingsSubpage] = useState<"shortcuts" | null>(
    section === "settings:shortcuts" ? "shortcuts" : null,
  );
  const [moreOpen, setMoreOpen] = useState(false);
  const [searchOpen, setSearchOpen] = useState(false);
  const [screenScope] = useState("today");
  const [storage, setStorage] = useState<DataStorageDto | null>(null);
  const [, setKnownApps] = useState<ScreenKnownAppDto[]>([]);
  const [taskSearch, setTaskSearch] = useState("");
  const [tagFilter, setTagFilter] = useState<string | null>(null);
  const [folded, setFolded] = useState<FoldedGroups>(INITIAL_FOLDS);
  const [taskView, setTaskView] = useState<TaskView>("quadrant");
  const [captureText, setCaptureText] = useState("");
  const [draft, setDraft] = useState<TaskDraft>(EMPTY_DRAFT);
  const [captureError, setCaptureError] = useState<string | null>(null);
  const [busy, setBusyState] = useState(false);
  const [feedback, setFeedback] = useState<Feedback | null>(null);
  const [dialog, setDialog] = useState<DialogSlot | null>(null);
  const [dialogError, setDialogError] = useState<string | null>(null);
  const [liveSeconds, setLiveSeconds] = useState(0);
  const [, setWaterCount] = useState(0);
  const [taskTimerMode, setTaskTimerMode] = useState<"pomodoro" | "stopwatch">("pomodoro");
  const [readiness, setReadiness] = useState<ProductReadinessDto | null>(null);
  const [release, setRelease] = useState<ReleaseInfoDto | null>(null);
  const [, setClipboardEnabled] = useState(false);
  const [, setIslandGeometry] = useState<unknown>(null);
  const [panelLanguage, setPanelLanguage] = useState<LanguageSetting | string>("system");
  const [systemTag, setSystemTag] = useState(() => systemLanguage());

  const alive = useRef(true);
  const busyRef = useRef(false);
  const daysRef = useRef(7);
  const reloadSeq = useRef(0);
  const captureRef = useRef<HTMLInputElement>(null);
  const moreAnchor = useRef<HTMLButtonElement | null>(null);
  const layoutButtonRef = useRef<HTMLButtonElement>(null);
  const expandButtonRef = useRef<HTMLButtonElement>(null);
  const focusAfterLayout = useRef(false);
  const latest = useRef({ dialog, sheetOpen, moreOpen });
  latest.current = { dialog, sheetOpen, moreOpen };

  const snapshot = load.kind === "ready" ? load.snapshot : null;

  // Language: the main window follows its readiness, the panel the language events.
  const language = resolveLanguage(mode === "main" ? (readiness?.language ?? "system") : panelLanguage, systemTag);
  applyLanguage(language);
  useThemeApplier(
    snapshot?.themeMode ?? DEFAULT_APPEARANCE.themeMode,
    snapshot?.accentColor ?? DEFAULT_APPEARANCE.accentColor,
    snapshot?.windowOpacity ?? DEFAULT_APPEARANCE.windowOpacity,
  );

  const setBusy = (value: boolean) => {
    busyRef.current = value;
    setBusyState(value);
  };

  const patchSnapshot = useCallback((patch: Partial<BootstrapDto>) => {
    setLoad((state) => (state.kind === "ready" ? { kind: "ready", snapshot: { ...state.snapshot, ...patch } } : state));
  }, []);

  // Replies can overtake each other; only the reply to the latest request may replace the snapshot.
  const reload = useCallback((days?: number) => {
    const seq = ++reloadSeq.current;
    api.getBootstrap(days ?? daysRef.current).then(
      (reply) => {
        if (!alive.current || seq !== reloadSeq.current) return;
        const next = withFallbacks(reply);
        setLoad({ kind: "ready", snapshot: next });
        setLiveSeconds(next.activeFocus?.elapsedSec ?? 0);
        if (typeof next.waterCountToday === "number") setWaterCount(next.waterCountToday);
        if (next.taskFocusMode === "pomodoro" || next.taskFocusMode === "stopwatch") setTaskTimerMode(next.taskFocusMode);
      },
      (failure) => {
        if (!alive.current || seq !== reloadSeq.current) return;
        setLoad({ kind: "error", message: describeError(failure) });
      },
    );
  }, []);

  /** The action pattern: busy on, the command, the reply into the view, feedback, reload; busy off in every case. */
  const run = useCallback(
    async <T,>(work: () => Promise<T>, options: ActionOptions<T> = {}): Promise<boolean> => {
      const setsBusy = options.busy !== false;
      if (setsBusy) setBusy(true);
      try {
        const reply = await work();
        if (!alive.current) return false;
        const shown = options.done?.(reply);
        if (typeof shown === "string") setFeedback({ text: shown });
        else if (shown) setFeedback(shown);
        if (options.reload) reload();
        return true;
      } catch (failure) {
        if (!alive.current) return false;
        const message = describeError(failure);
        if (options.onFailure) options.onFailure(message);
        else if (options.dialog) setDialogError(message);
        else setFeedback({ text: message });
        return false;
      } finally {
        if (setsBusy && alive.current) setBusy(false);
      }
    },
    [reload],
  );

  const openDialog = useCallback((slot: DialogSlot) => {
    setDialogError(null);
    setDialog(slot);
  }, []);
  const closeDialog = useCallback(() => {
    setDialog(null);
    setDialogError(null);
  }, []);

  const openSettings = useCallback((tab: SettingsTab) => {
    setSettingsTab(tab);
    setSheetOpen(true);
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

  // Start: the first snapshot and the events of both views.
  useEffect(() => {
    alive.current = true;
    const set = new SubscriptionSet();
    reload();
    set.add(api.onStateChanged(set.guard(() => reload())));
    set.add(api.onNavigateMain(set.guard((target) => navigate(String(target)))));
    set.add(
      api.onTimerTick(
        set.guard((focus: ActiveFocusDto | null) => {
          setLiveSeconds(focus?.elapsedSec ?? 0);
          patchSnapshot({ activeFocus: focus ?? null });
        }),
      ),
    );
    set.add(api.onPomodoroTick(set.guard((pomodoro) => patchSnapshot({ pomodoro }))));
    set.add(api.onScreenTick(set.guard((screen) => patchSnapshot({ screen }))));
    const onBrowserLanguage = () => setSystemTag(systemLanguage());
    window.addEventListener("languagechange", onBrowserLanguage);

    const timers: number[] = [];
    const focusCaptureLater = (ms: number) => {
      timers.push(window.setTimeout(() => captureRef.current?.focus(), ms));
    };
    let onSettingsKey: ((event: KeyboardEvent) => void) | null = null;
    if (mode === "main") {
      onSettingsKey = (event) => {
        if (event.key === "," && (event.metaKey || event.ctrlKey)) {
          event.preventDefault();
          openSettings("general");
        }
      };
      window.addEventListener("keydown", onSettingsKey);
      api.getReleaseInfo().then(set.guard(setRelease), () => undefined);
      api.getProductReadiness().then(
        set.guard((reply) => {
          setReadiness(reply);
          if (reply && reply.onboardingCompleted === false) api.openMainWindow("tasks").catch(() => undefined);
        }),
        () => undefined,
      );
      api.getClipboardSettings().then(
        set.guard((reply) => setClipboardEnabled(reply?.enabled === true)),
        () => undefined,
      );
      set.add(api.onOpenQuickSearch(set.guard(() => setSearchOpen(true))));
      set.add(
        api.onFocusTaskCapture(
          set.guard(() => {
            setSearchOpen(false);
            setSheetOpen(false);
            setPage("tasks");
            focusCaptureLater(80);
          }),
        ),
      );
    } else {
      api.getProductReadiness().then(
        set.guard((reply) => {
          if (reply && typeof reply.language === "string") setPanelLanguage(reply.language);
        }),
        () => undefined,
      );
      set.add(api.onLanguageChanged(set.guard((value) => setPanelLanguage(String(value)))));
      set.add(api.onFocusNewTodo(set.guard(() => focusCaptureLater(40))));
    }
    return () => {
      alive.current = false;
      set.dispose();
      window.removeEventListener("languagechange", onBrowserLanguage);
      if (onSettingsKey) window.removeEventListener("keydown", onSettingsKey);
      for (const timer of timers) window.clearTimeout(timer);
    };
  }, [mode, reload, navigate, patchSnapshot, openSettings]);

  // Escape, first match wins: the dialog, the settings sheet, the More menu, then (panel) hiding the panel.
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== "Escape") return;
      const now = latest.current;
      if (now.dialog) {
        event.preventDefault();
        setDialog(null);
        setDialogError(null);
      } else if (now.sheetOpen) {
        event.preventDefault();
        setSheetOpen(false);
      } else if (now.moreOpen) {
        event.preventDefault();
        setMoreOpen(false);
        moreAnchor.current?.focus();
      } else if (mode === "panel") {
        api.hidePanelWindow().catch(() => undefined);
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [mode]);

  useFocusContainment(dialog !== null || sheetOpen);

  // The panel hides when it loses the focus unless it shows a dialog. The shell keeps that flag, so it hears of
  // every change, and of "no dialog" when the page starts (a reloaded page has none).
  const dialogOpen = dialog !== null;
  useEffect(() => {
    if (mode === "panel") api.setPanelModalOpen(dialogOpen).catch(() => undefined);
  }, [mode, dialogOpen]);

  // Reads the pages need whenever they come into view; failures leave what was there.
  useEffect(() => {
    if (mode === "main" && page === "settings:storage") api.getDataStorage().then((r) => alive.current && setStorage(r), () => undefined);
  }, [mode, page]);
  const screenEnabled = snapshot?.screen?.enabled;
  useEffect(() => {
    if (mode === "main" && page === "screen")
      api.getScreenApps().then((r) => alive.current && setKnownApps(Array.isArray(r) ? r : []), () => undefined);
  }, [mode, page, screenScope, screenEnabled]);
  useEffect(() => {
    if (sheetOpen) api.islandGetGeometry().then((r) => alive.current && setIslandGeometry(r), () => undefined);
  }, [sheetOpen]);

  // After a layout switch made from the keyboard, focus follows to the new layout's button.
  useEffect(() => {
    if (!focusAfterLayout.current) return;
    focusAfterLayout.current = false;
    const target = snapshot?.navLayout === "rail" ? layoutButtonRef.current : expandButtonRef.current;
    target?.focus({ preventScroll: true });
  }, [snapshot?.navLayout]);

  // ---- Task actions ----
  const addTask = () => {
    if (busyRef.current) return;
    const title = captureText.trim();
    if (title === "") {
      setCaptureError(translate("Enter a task."));
      return;
    }
    setCaptureError(null);
    const input = {
      title,
      dueDateYmd: draft.dueDateYmd || undefined,
      dueTimeHm: draft.dueTimeHm || undefined,
      notes: draft.notes || undefined,
      tags: parseTags(draft.tagsText),
    };
    void run(() => api.createTask(input), {
      done: () => {
        setCaptureText("");
        setDraft(EMPTY_DRAFT);
        return translate("Added “{title}”", { title });
      },
      reload: true,
      onFailure: setCaptureError,
    });
  };

  const toggleStatus = (task: TaskDto) => {
    const completed = task.status === "completed";
    void run(() => api.setTaskStatus(task.id, completed ? "pending" : "completed"), {
      done: () => translate(completed ? "Reopened “{title}”" : "Completed “{title}”", { title: task.title }),
      reload: true,
    });
  };

  const saveTask = (values: TaskEditValues) =>
    void run(() => api.updateTask(values), {
      done: () => {
        closeDialog();
        return translate("Saved “{title}”", { title: values.title });
      },
      reload: true,
      dialog: true,
    });

  const deleteTask = (task: TaskDto) =>
    void run(() => api.deleteTask(task.id), {
      done: () => {
        closeDialog();
        return translate("Deleted “{title}”", { title: task.title });
      },
      reload: true,
      dialog: true,
    });

  const reschedule = (ids: string[], date: string | null) =>
    void run(() => api.batchReschedule(ids, date), {
      done: (snapshots) => {
        closeDialog();
        const list = Array.isArray(snapshots) ? snapshots : [];
        return {
          text: translate("Rescheduled {count} overdue tasks to {date}", {
            count: list.length,
            date: date ?? translate("No date"),
          }),
          undo: { snapshots: list, date },
        };
      },
      reload: true,
      dialog: true,
    });

  const undoReschedule = () => {
    const undo = feedback?.undo;
    if (!undo) return;
    void run(() => api.undoBatchReschedule(undo.snapshots, undo.date), {
      done: () => translate("Reschedule undone"),
      reload: true,
    });
  };

  const focusOnTask = (task: TaskDto) => {
    if (!snapshot) return;
    if (taskTimerMode === "pomodoro" && !snapshot.activeFocus) {
      const startsPhase = snapshot.pomodoro.status === "idle" || snapshot.pomodoro.status === "awaiting_next";
      void run(
        async () => {
          await api.pomodoroAttachTask(task.id);
          return startsPhase ? api.pomodoroStart("work", task.id) : api.pomodoroAttachTask(task.id);
        },
        {
          done: (pomodoro) => {
            patchSnapshot({ pomodoro });
            return translate("Started focus on “{title}”", { title: task.title });
          },
          reload: true,
        },
      );
      return;
    }
    void run(() => api.focusStart(task.id), {
      done: (focus) => {
        setLiveSeconds(focus?.elapsedSec ?? 0);
        patchSnapshot({ activeFocus: focus });
        return focus?.taskTitle
          ? translate("Focus started on “{title}”", { title: focus.taskTitle })
          : translate("Stopwatch started");
      },
      reload: true,
    });
  };

  const focusStep = (work: () => Promise<ActiveFocusDto>) =>
    void run(work, {
      done: (focus) => {
        setLiveSeconds(focus?.elapsedSec ?? 0);
        patchSnapshot({ activeFocus: focus });
      },
      reload: true,
    });

  const endFocus = () => {
    const id = snapshot?.activeFocus?.logicalSessionId;
    void run(() => api.focusFinish(id), {
      done: (settlement) => {
        setLiveSeconds(0);
        return translate("Saved {duration} to Footprint", { duration: formatDuration(settlement?.totalDurationSec ?? 0) });
      },
      reload: true,
    });
  };

  const pomodoroStep = (work: () => Promise<BootstrapDto["pomodoro"]>) =>
    void run(work, { done: (pomodoro) => patchSnapshot({ pomodoro }), reload: true });

  const finishPomodoro = () => {
    const phaseId = snapshot?.pomodoro.phaseId;
    if (!phaseId) return;
    pomodoroStep(() => api.pomodoroFinish(phaseId));
  };

  const openPomodoroSettings = () => {
    if (mode === "main") openSettings("tools");
    else api.openMainWindow("settings:pomodoro").catch(() => undefined);
  };

  // ---- Shell actions ----
  const switchLayout = (fromKeyboard: boolean) => {
    if (!snapshot) return;
    setMoreOpen(false);
    const next = snapshot.navLayout === "rail" ? "top" : "rail";
    void run(() => api.setNavLayout(next), {
      done: (layout) => {
        focusAfterLayout.current = fromKeyboard;
        patchSnapshot({ navLayout: layout === "rail" || layout === "top" ? layout : next });
      },
    });
  };

  const chooseMore = (item: MoreItem) => {
    setMoreOpen(false);
    if (item === "settings") openSettings("general");
    else {
      setSheetOpen(false);
      setPage(item === "diagnostics" ? "settings:storage" : "settings:about");
    }
  };
  const dismissMore = useCallback((returnFocus: boolean) => {
    setMoreOpen(false);
    if (returnFocus) moreAnchor.current?.focus();
  }, []);

  const confirmDeleteSession = (sessionId: string) =>
    void run(() => api.deleteFocusSession(sessionId), {
      done: () => {
        closeDialog();
        return translate("Focus session deleted. Summaries recalculated.");
      },
      reload: true,
      dialog: true,
    });

  const confirmDeleteScreenActivity = (id: string) => {
    setDialogError(null);
    void run(
      async () => {
        const screen = await api.deleteScreenActivity(id);
        const scoped = screenScope !== "today" ? await api.getScreenStatus(screenScope) : null;
        return { screen, scoped };
      },
      {
        done: ({ screen }) => {
          patchSnapshot({ screen });
          closeDialog();
          api.getScreenApps().then((r) => alive.current && setKnownApps(Array.isArray(r) ? r : []), () => undefined);
          return translate("Screen activity segment deleted. Daily summaries recalculated.");
        },
        reload: true,
        dialog: true,
      },
    );
  };

  // ---- Drawing ----
  if (load.kind !== "ready") {
    const body = (
      <main className="panel-shell" data-view={mode} data-section={mode === "main" ? page : undefined}>
        {load.kind === "loading" ? (
          <p className="empty-state" role="status">
            {translate("Loading local database…")}
          </p>
        ) : (
          <div className="card load-failure">
            <h2>{translate("Local Database Unavailable")}</h2>
            <p role="alert">{load.message}</p>
            <button type="button" className="button primary" onClick={() => reload()}>
              {translate("Retry")}
            </button>
          </div>
        )}
      </main>
    );
    return mode === "panel" ? <div className="panel-frame">{body}</div> : body;
  }

  const data = load.snapshot;
  const tasksPage = (
    <TasksPage
      snapshot={data}
      mode={mode}
      busy={busy}
      captureText={captureText}
      captureError={captureError}
      draft={draft}
      search={taskSearch}
      tagFilter={tagFilter}
      folded={folded}
      taskView={taskView}
      captureRef={captureRef}
      onCaptureChange={(text) => {
        setCaptureText(text);
        setCaptureError(null);
      }}
      onAdd={addTask}
      onOpenDraft={() => openDialog({ kind: "draftProps" })}
      onClearDraft={() => setDraft(EMPTY_DRAFT)}
      onSearchChange={setTaskSearch}
      onTagFilter={setTagFilter}
      onToggleFold={(group) => setFolded((current) => ({ ...current, [group]: !current[group] }))}
      onTaskView={setTaskView}
      onToggleStatus={toggleStatus}
      onEdit={(task) => openDialog({ kind: "editTask", task })}
      onFocus={focusOnTask}
      onReschedule={(tasks) => openDialog({ kind: "batchReschedule", tasks })}
    />
  );

  const strips = (
    <>
      <NoticeStrips
        snapshot={data}
        onAckCompletion={(id) => void run(() => api.acknowledgeCompletionNotice(id), { busy: false, reload: true })}
        onAckDue={(taskId, revision) =>
          void run(() => api.acknowledgeDueReminder(taskId, revision), { busy: false, reload: true })
        }
      />
      {feedback && (
        <div className="feedback" role="status">
          <span>{feedback.text}</span>
          {feedback.undo && (
            <button type="button" className="button soft" disabled={busy} onClick={undoReschedule}>
              {translate("Undo")}
            </button>
          )}
          <button
            type="button"
            className="button ghost icon-button"
            aria-label={translate("Dismiss feedback")}
            onClick={() => setFeedback(null)}
          >
            <Icon name="close" size="small" />
          </button>
        </div>
      )}
      <ActiveDock
        activeFocus={data.activeFocus}
        pomodoro={data.pomodoro}
        liveSeconds={liveSeconds}
        busy={busy}
        onOpenSettings={openPomodoroSettings}
        onPomodoroPause={() => pomodoroStep(() => api.pomodoroPause())}
        onPomodoroResume={() => pomodoroStep(() => api.pomodoroResume())}
        onPomodoroFinish={finishPomodoro}
        onFocusPause={() => focusStep(() => api.focusPause())}
        onFocusResume={() => focusStep(() => api.focusResume())}
        onFocusEnd={endFocus}
      />
    </>
  );

  const dialogs = dialog && (
    <>
      {dialog.kind === "draftProps" && (
        <TaskDraftDialog
          draft={draft}
          onApply={(value) => {
            setDraft(value);
            closeDialog();
          }}
          onCancel={closeDialog}
        />
      )}
      {dialog.kind === "editTask" && (
        <TaskEditDialog
          task={dialog.task}
          busy={busy}
          error={dialogError}
          onSave={saveTask}
          onDelete={deleteTask}
          onCancel={closeDialog}
        />
      )}
      {dialog.kind === "batchReschedule" && (
        <BatchRescheduleDialog
          tasks={dialog.tasks}
          today={data.today}
          busy={busy}
          error={dialogError}
          onConfirm={reschedule}
          onCancel={closeDialog}
        />
      )}
      {dialog.kind === "confirmDeleteSession" && (
        <ConfirmDialog
          heading={translate("Delete Focus Session")}
          text={translate("Delete this completed session? Task time and daily summaries will be recalculated.")}
          label={dialog.label}
          busy={busy}
          error={dialogError}
          onConfirm={() => confirmDeleteSession(dialog.sessionId)}
          onCancel={closeDialog}
        />
      )}
      {dialog.kind === "confirmDeleteScreenActivity" && (
        <ConfirmDialog
          heading={translate("Delete Screen Activity")}
          text={translate(
            "Delete this screen activity segment? Daily summaries and app rankings will be recalculated. This cannot be undone.",
          )}
          label={dialog.label}
          busy={busy}
          error={dialogError}
          onConfirm={() => confirmDeleteScreenActivity(dialog.id)}
          onCancel={closeDialog}
        />
      )}
    </>
  );

  if (mode === "panel") {
    return (
      <div className="panel-frame" data-view="panel">
        <main className="panel-shell">
          {strips}
          <div className="panel-page">{tasksPage}</div>
        </main>
        {dialogs}
      </div>
    );
  }

  return (
    <>
      <MainChrome
        snapshot={data}
        page={page}
        moreOpen={moreOpen}
        versionLabel={release?.appVersion ? `v${release.appVersion}` : translate("Checking…")}
        layoutButtonRef={layoutButtonRef}
        expandButtonRef={expandButtonRef}
        onChoosePage={(next) => {
          setPage(next);
          setMoreOpen(false);
        }}
        onToggleMore={(button) => {
          moreAnchor.current = button;
          setMoreOpen((open) => !open);
        }}
        onOpenSettings={() => openSettings("general")}
        onSwitchLayout={switchLayout}
        onStartDrag={() => api.startMainWindowDrag().catch(() => undefined)}
        onToggleMaximize={() => api.toggleMainWindowMaximize().catch(() => undefined)}
      >
        {strips}
        <div className="page main-page" data-page={page}>
          {page === "tasks" && <section className="card tasks-card">{tasksPage}</section>}
          {page === "settings:storage" && (
            <DataStoragePage status={data.status} data={storage} busy={busy} {...dataStorageActions(run, setStorage)} />
          )}
        </div>
      </MainChrome>
      {moreOpen && <MoreMenu anchor={moreAnchor.current} onChoose={chooseMore} onDismiss={dismissMore} />}
      {sheetOpen && (
        <section className="settings-sheet" role="dialog" aria-modal="true" aria-label={translate("Settings")} data-tab={settingsTab} data-subpage={settingsSubpage ?? undefined}>
          <header className="settings-sheet-header">
            <h2>{translate("Settings")}</h2>
            <button type="button" className="button ghost icon-button" aria-label={translate("Close")} onClick={() => setSheetOpen(false)}>
              <Icon name="close" size="small" />
            </button>
          </header>
        </section>
      )}
      {searchOpen && (
        <QuickSearch
          tasks={data.tasks}
          sessions={data.footprint?.sessions ?? []}
          timeline={data.screen?.timeline ?? []}
          onOpenTask={(task) => {
            setSearchOpen(false);
            openDialog({ kind: "editTask", task });
          }}
          onOpenFootprint={() => {
            setSearchOpen(false);
            setPage("footprint");
          }}
          onOpenScreen={() => {
            setSearchOpen(false);
            setPage("screen");
          }}
          onClose={() => setSearchOpen(false)}
        />
      )}
      {dialogs}
    </>
  );
}

