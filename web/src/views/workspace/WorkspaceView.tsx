import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { api } from "../../lib/api";
import { DEFAULT_APPEARANCE, useThemeApplier } from "../../lib/theme";
import type { DataStorageDto, ProductReadinessDto, Section, TaskDto } from "../../lib/types";
import { applyLanguage } from "../../i18n/language";
import { ActiveDock, NoticeStrips } from "../tasks/ActiveDock";
import { INITIAL_FOLDS, TasksPage, type FoldedGroups, type TaskGroupName, type TaskView } from "../tasks/TasksPage";
import { QuickSearch, type QuickSearchProps } from "../search/QuickSearch";
import { DataStoragePage, dataStorageActions } from "../storage/DataStoragePage";
import { FootprintPage, type FootprintPageProps } from "../footprint/FootprintPage";
import { SettingsSheet } from "../settings/SettingsSheet";
import { useSettingsActions } from "../settings/useSettingsActions";
import { ScreenActivityPage } from "../screen/ScreenActivityPage";
import { useScreenActions, type ScreenActions } from "../screen/useScreenActions";
import { useFocusContainment } from "./behaviour";
import { LiveStoreContext, useLive } from "./liveStore";
import { MainChrome, MoreMenu } from "./MainChrome";
import { useActionRunner } from "./useActionRunner";
import { useBootstrap } from "./useBootstrap";
import { useShellActions } from "./useShellActions";
import { useEscapeChain, useShellState } from "./useShellState";
import { useTaskActions } from "./useTaskActions";
import { useViewStart } from "./useViewStart";
import { WorkspaceDialogs } from "./WorkspaceDialogs";
import { FeedbackStrip, LoadScreen } from "./WorkspaceStrips";
import { PanelView, type PanelTab } from "../panel/PanelView";
import { usePanelActions } from "../panel/usePanelActions";
import { ReviewDigest, type ReviewDigestProps } from "../footprint/ReviewDigest";
import { AboutPage } from "../about/AboutPage";
import { OnboardingGuide, clampGuideStep } from "../about/OnboardingGuide";
import { VersionCapsule } from "../about/VersionCapsule";

export type { DialogSlot, Feedback } from "./useActionRunner";

export interface WorkspaceViewProps {
  mode: "main" | "panel";
  section: Section;
}

/** Quick search over the snapshot, with today's screen timeline as the screen ticks keep it. */
function LiveQuickSearch(props: Omit<QuickSearchProps, "timeline">) {
  const timeline = useLive((state) => state.screen?.timeline);
  return <QuickSearch {...props} timeline={timeline ?? []} />;
}

/** The panel's review tab, with today's screen status as the screen ticks keep it. */
function LiveReviewDigest(props: Omit<ReviewDigestProps, "screen">) {
  const screen = useLive((state) => state.screen);
  return <ReviewDigest {...props} screen={screen} />;
}

/** The footprint page with today's screen activity as the screen ticks keep it. */
function LiveFootprintPage(props: FootprintPageProps) {
  const screen = useLive((state) => state.screen);
  return <FootprintPage {...props} screen={screen ?? props.screen} />;
}

/** The screen activity page: today's status as the screen ticks keep it, any other scope's as last read. */
function LiveScreenActivityPage({ actions, busy }: { actions: ScreenActions; busy: boolean }) {
  const today = useLive((state) => state.screen);
  const { scope, scoped } = actions;
  return (
    <ScreenActivityPage
      screen={scope === "today" ? today : (scoped ?? today)}
      scope={scope}
      busy={busy}
      knownApps={actions.knownApps}
      onScopeChange={actions.onScopeChange}
      onToggleTracking={actions.onToggleTracking}
      onPausePrivacy={actions.onPausePrivacy}
      onChangeAppCategory={actions.onChangeAppCategory}
      onChangeAppActivityCategory={actions.onChangeAppActivityCategory}
      onBackfillSegment={actions.onBackfillSegment}
      onSetExclusions={actions.onSetExclusions}
      onDeleteSegment={actions.onDeleteSegment}
      onExportData={actions.onExportData}
    />
  );
}

/**
 * The main window and the tray panel: one bootstrap snapshot kept current from native events, one busy flag and
 * one feedback strip for every action, and at most one open dialog. The ticks go to the live store, which only
 * the components that show the time follow.
 */
export function WorkspaceView({ mode, section }: WorkspaceViewProps) {
  const shell = useShellState(section);
  const boot = useBootstrap(shell.navigate);
  const { load, live, reload } = boot;
  const runner = useActionRunner(reload, boot.alive);
  const tasks = useTaskActions(runner, live, boot.timerMode, boot.showCreatedTask);
  const captureRef = useRef<HTMLInputElement>(null);
  const { setSearchOpen } = shell;
  const openSearch = useCallback(() => setSearchOpen(true), [setSearchOpen]);
  const [panelTab, setPanelTab] = useState<PanelTab>("todo");
  const showTodo = useCallback(() => setPanelTab("todo"), []);
  const start = useViewStart(mode, captureRef, {
    openSettings: shell.openSettings,
    openSearch,
    showCapture: shell.showCapture,
    showTodo,
  });
  const snapshot = load.kind === "ready" ? load.snapshot : null;
  const actions = useShellActions(mode, snapshot?.navLayout ?? null, shell, runner, boot, live);
  const panel = usePanelActions(runner, live, boot.patchSnapshot);
  const [versionOpen, setVersionOpen] = useState(false);
  const toggleVersion = useCallback(() => setVersionOpen((open) => !open), []);
  const closeVersion = useCallback(() => setVersionOpen(false), []);
  const { closeSettings, choosePage } = shell;
  const showAbout = useCallback(() => {
    setVersionOpen(false);
    closeSettings();
    choosePage("settings:about");
  }, [closeSettings, choosePage]);
  const { setReadiness, setGuideShown } = start;
  const finishGuide = useCallback(
    (readiness: ProductReadinessDto) => {
      setReadiness(readiness);
      setGuideShown(false);
    },
    [setReadiness, setGuideShown],
  );

  const [taskSearch, setTaskSearch] = useState("");
  const [tagFilter, setTagFilter] = useState<string | null>(null);
  const [folded, setFolded] = useState<FoldedGroups>(INITIAL_FOLDS);
  const [taskView, setTaskView] = useState<TaskView>("quadrant");
  const toggleFold = useCallback(
    (group: TaskGroupName) => setFolded((current) => ({ ...current, [group]: !current[group] })),
    [],
  );

  // The storage page's record, read whenever that page comes into view; a failure leaves what was there.
  const [storage, setStorage] = useState<DataStorageDto | null>(null);
  const { alive } = boot;
  useEffect(() => {
    if (mode === "main" && shell.page === "settings:storage")
      api.getDataStorage().then(
        (reply) => alive.current && setStorage(reply),
        () => undefined,
      );
  }, [mode, shell.page, alive]);
  const storageActions = useMemo(() => dataStorageActions(runner.run, setStorage), [runner.run]);
  const screenActions = useScreenActions(
    mode === "main" && shell.page === "screen" && snapshot !== null,
    snapshot?.screen?.enabled === true,
    runner,
    boot,
    live,
  );

  // The footprint range: kept at once, and the snapshot is read again for it (later reloads keep it).
  const [rangeDays, setRangeDays] = useState(7);
  const changeRange = useCallback(
    (days: number) => {
      setRangeDays(days);
      reload(days);
    },
    [reload],
  );
  // The main window turns to its own page; the panel asks the native side to bring the main window there.
  const openScreenPage = useCallback(() => {
    if (mode === "main") choosePage("screen");
    else void api.openMainWindow("screen").catch(() => undefined);
  }, [mode, choosePage]);
  // "Show Guide" has reset the onboarding record already; the guide opens afresh from its first step.
  const showWelcomeGuide = useCallback(() => setGuideShown(true), [setGuideShown]);
  const settingsActions = useSettingsActions({
    run: runner.run,
    patchSnapshot: boot.patchSnapshot,
    live,
    setReadiness: start.setReadiness,
    closeSettings,
    openScreenPage,
    showWelcomeGuide,
  });

  const { openDialog, closeDialog, dialog } = runner;
  const openDraft = useCallback(() => openDialog({ kind: "draftProps" }), [openDialog]);
  const editTask = useCallback((task: TaskDto) => openDialog({ kind: "editTask", task }), [openDialog]);
  const requestDeleteSession = useCallback(
    (sessionId: string, label: string) => openDialog({ kind: "confirmDeleteSession", sessionId, label }),
    [openDialog],
  );
  const openReschedule = useCallback(
    (overdue: TaskDto[]) => openDialog({ kind: "batchReschedule", tasks: overdue }),
    [openDialog],
  );
  const { setFeedback } = runner;
  const dismissFeedback = useCallback(() => setFeedback(null), [setFeedback]);
  const startDrag = useCallback(() => void api.startMainWindowDrag().catch(() => undefined), []);
  const toggleMaximize = useCallback(() => void api.toggleMainWindowMaximize().catch(() => undefined), []);

  applyLanguage(start.language);
  useThemeApplier(
    snapshot?.themeMode ?? DEFAULT_APPEARANCE.themeMode,
    snapshot?.accentColor ?? DEFAULT_APPEARANCE.accentColor,
    snapshot?.windowOpacity ?? DEFAULT_APPEARANCE.windowOpacity,
  );
  useEscapeChain(
    mode,
    { dialogOpen: dialog !== null, sheetOpen: shell.sheetOpen, moreOpen: shell.moreOpen },
    { dialog: closeDialog, sheet: shell.closeSettings, more: () => actions.dismissMore(true) },
  );
  const guideOpen = mode === "main" && start.guideShown && start.readiness !== null && load.kind === "ready";
  useFocusContainment(dialog !== null || shell.sheetOpen || guideOpen);
  usePanelModalReport(mode, dialog !== null);
  useFirstSnapshotMark(load.kind === "ready");

  if (load.kind !== "ready") {
    return (
      <LoadScreen
        mode={mode}
        page={shell.page}
        message={load.kind === "error" ? load.message : null}
        onRetry={() => reload()}
      />
    );
  }

  const data = load.snapshot;
  const tasksPage = (
    <TasksPage
      tasks={data.tasks}
      today={data.today}
      language={start.language}
      mode={mode}
      busy={runner.busy}
      captureText={tasks.captureText}
      captureError={tasks.captureError}
      draft={tasks.draft}
      search={taskSearch}
      tagFilter={tagFilter}
      folded={folded}
      taskView={taskView}
      captureRef={captureRef}
      onCaptureChange={tasks.changeCapture}
      onAdd={tasks.addTask}
      onOpenDraft={openDraft}
      onClearDraft={tasks.clearDraft}
      onSearchChange={setTaskSearch}
      onTagFilter={setTagFilter}
      onToggleFold={toggleFold}
      onTaskView={setTaskView}
      onToggleStatus={tasks.toggleStatus}
      onEdit={editTask}
      onFocus={tasks.focusOnTask}
      onReschedule={openReschedule}
    />
  );

  const strips = (
    <>
      <NoticeStrips
        notice={data.pendingCompletionNotice}
        due={data.pendingDueReminder}
        onAckCompletion={tasks.ackCompletion}
        onAckDue={tasks.ackDue}
      />
      {runner.feedback && (
        <FeedbackStrip
          feedback={runner.feedback}
          busy={runner.busy}
          onUndo={tasks.undoReschedule}
          onDismiss={dismissFeedback}
        />
      )}
      <ActiveDock
        busy={runner.busy}
        onOpenSettings={actions.openPomodoroSettings}
        onPomodoroPause={tasks.pomodoroPause}
        onPomodoroResume={tasks.pomodoroResume}
        onPomodoroFinish={tasks.finishPomodoro}
        onFocusPause={tasks.focusPause}
        onFocusResume={tasks.focusResume}
        onFocusEnd={tasks.endFocus}
      />
    </>
  );

  const dialogs = dialog && (
    <WorkspaceDialogs
      dialog={dialog}
      error={runner.dialogError}
      busy={runner.busy}
      today={data.today}
      tasks={tasks}
      onClose={closeDialog}
      onConfirmDeleteSession={actions.confirmDeleteSession}
      onConfirmDeleteScreenActivity={screenActions.confirmDelete}
    />
  );

  if (mode === "panel") {
    return (
      <LiveStoreContext.Provider value={live}>
        <PanelView
          today={data.today}
          notice={data.wellnessNotices?.[0] ?? null}
          busy={runner.busy}
          dialogOpen={dialog !== null}
          tab={panelTab}
          onTab={setPanelTab}
          onAckNotice={panel.ackNotice}
          onStartWork={panel.startWork}
          onStartRest={panel.startRest}
          onSkipBreak={panel.skipBreak}
          todo={tasksPage}
          review={
            <LiveReviewDigest
              footprint={data.footprint}
              today={data.today}
              busy={runner.busy}
              onToggleScreen={panel.toggleScreen}
              onOpenMainFootprint={panel.openFootprint}
              onOpenMainScreen={panel.openScreen}
            />
          }
          strips={strips}
          dialogs={dialogs}
        />
      </LiveStoreContext.Provider>
    );
  }

  return (
    <LiveStoreContext.Provider value={live}>
      <MainChrome
        navLayout={data.navLayout}
        page={shell.page}
        moreOpen={shell.moreOpen}
        versionCapsule={
          <VersionCapsule
            release={start.release}
            open={versionOpen}
            onToggle={toggleVersion}
            onClose={closeVersion}
            onShowAbout={showAbout}
          />
        }
        layoutButtonRef={actions.layoutButtonRef}
        expandButtonRef={actions.expandButtonRef}
        onChoosePage={shell.choosePage}
        onToggleMore={actions.toggleMore}
        onOpenSettings={() => shell.openSettings("general")}
        onSwitchLayout={actions.switchLayout}
        onStartDrag={startDrag}
        onToggleMaximize={toggleMaximize}
      >
        {strips}
        <div className="page main-page" data-page={shell.page} data-scroll-frame="">
          {shell.page === "tasks" && <section className="card tasks-card">{tasksPage}</section>}
          {shell.page === "footprint" && (
            <LiveFootprintPage
              footprint={data.footprint}
              tasks={data.tasks}
              screen={data.screen}
              rangeDays={rangeDays}
              onRangeChange={changeRange}
              onRequestDeleteSession={requestDeleteSession}
              onOpenScreen={openScreenPage}
            />
          )}
          {shell.page === "screen" && <LiveScreenActivityPage actions={screenActions} busy={runner.busy} />}
          {shell.page === "settings:storage" && (
            <DataStoragePage status={data.status} data={storage} busy={runner.busy} {...storageActions} />
          )}
          {shell.page === "settings:about" && <AboutPage dbPath={data.status?.dbPath} />}
        </div>
      </MainChrome>
      {shell.moreOpen && (
        <MoreMenu position={shell.moreAt} onChoose={actions.chooseMore} onDismiss={actions.dismissMore} />
      )}
      {shell.sheetOpen && (
        <SettingsSheet
          data={data}
          readiness={start.readiness}
          busy={runner.busy}
          tab={shell.settingsTab}
          subpage={shell.settingsSubpage}
          actions={settingsActions}
          onChooseTab={shell.chooseSettingsTab}
          onOpenShortcuts={() => shell.setSettingsSubpage("shortcuts")}
          onLeaveShortcuts={() => shell.setSettingsSubpage(null)}
          onClose={shell.closeSettings}
        />
      )}
      {shell.searchOpen && (
        <LiveQuickSearch
          tasks={data.tasks}
          sessions={data.footprint?.sessions ?? []}
          onOpenTask={(task) => {
            setSearchOpen(false);
            editTask(task);
          }}
          onOpenFootprint={() => {
            setSearchOpen(false);
            shell.choosePage("footprint");
          }}
          onOpenScreen={() => {
            setSearchOpen(false);
            shell.choosePage("screen");
          }}
          onClose={() => setSearchOpen(false)}
        />
      )}
      {dialogs}
      {guideOpen && start.readiness && (
        <OnboardingGuide
          initialStep={clampGuideStep(start.readiness.onboardingStep)}
          initialLanguage={start.readiness.language}
          screenEnabled={data.screen?.enabled === true}
          clipboardEnabled={start.clipboardEnabled}
          wellnessEnabled={data.wellness?.enabled === true}
          launchAtLogin={start.readiness.launchAtLogin === true}
          onFinished={finishGuide}
        />
      )}
    </LiveStoreContext.Provider>
  );
}

/**
 * Marks, once, when the first snapshot has been drawn ("tesmo-snapshot-shown" in the page's performance
 * timeline), so that start-up can be measured in the real program without reloading the page.
 */
function useFirstSnapshotMark(ready: boolean): void {
  const marked = useRef(false);
  useEffect(() => {
    if (!ready || marked.current || typeof performance?.mark !== "function") return;
    marked.current = true;
    performance.mark("tesmo-snapshot-shown");
  }, [ready]);
}

/**
 * The panel hides when it loses the focus unless it shows a dialog. The shell keeps that flag, so it hears of
 * every change, and of "no dialog" when the page starts (a reloaded page has none).
 */
function usePanelModalReport(mode: "main" | "panel", dialogOpen: boolean): void {
  useEffect(() => {
    if (mode === "panel") api.setPanelModalOpen(dialogOpen).catch(() => undefined);
  }, [mode, dialogOpen]);
}
