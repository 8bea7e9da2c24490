import { useCallback, useEffect, useLayoutEffect, useRef, type KeyboardEvent, type ReactNode } from "react";
import { api } from "../../lib/api";
import type { WellnessNotice } from "../../lib/types";
import { formatDateHeading } from "../../i18n/format";
import { translate } from "../../i18n/translate";
import { useLive } from "../workspace/liveStore";
import "./PanelView.css";

export type PanelTab = "todo" | "review";

const TABS: ReadonlyArray<[PanelTab, string]> = [
  ["todo", "Tasks"],
  ["review", "Review"],
];

/** How long the pointer may be away from the panel before it hides. */
export const PANEL_LEAVE_MS = 420;

/**
 * Hides the panel when the pointer leaves it and stays away for a moment; coming back in time keeps it. Leaving
 * while a dialog is open starts nothing, so the dialog is never hidden with the panel.
 */
export function usePanelLeaveHide(dialogOpen: boolean) {
  const timer = useRef<number | null>(null);
  const cancel = useCallback(() => {
    if (timer.current !== null) window.clearTimeout(timer.current);
    timer.current = null;
  }, []);
  useEffect(() => cancel, [cancel]);
  const onPointerLeave = useCallback(() => {
    if (dialogOpen) return;
    cancel();
    timer.current = window.setTimeout(() => {
      timer.current = null;
      api.hidePanelWindow().catch(() => undefined);
    }, PANEL_LEAVE_MS);
  }, [dialogOpen, cancel]);
  return { onPointerEnter: cancel, onPointerLeave };
}

/** The large "open in the main window" drawing of the panel header, on its 20-unit grid. */
function OpenLarge() {
  return (
    <svg
      width={20}
      height={20}
      viewBox="0 0 20 20"
      fill="none"
      stroke="currentColor"
      strokeWidth="1.6"
      strokeLinecap="round"
      strokeLinejoin="round"
      aria-hidden="true"
      focusable="false"
    >
      <path d="M11.5 3.5h5v5M16.5 3.5 9.5 10.5M14 11.5v5h-10.5v-10.5h5" />
    </svg>
  );
}

function PanelHeader({ today }: { today: string }) {
  const [monthDay, weekday] = formatDateHeading(today);
  return (
    <header className="panel-header">
      <h1 className="panel-date">
        <strong>{monthDay}</strong> <span className="panel-weekday">{weekday}</span>
      </h1>
      <button
        type="button"
        className="button ghost icon-button panel-open"
        title={translate("Open Tesmo")}
        aria-label={translate("Open Tesmo")}
        onClick={() => void api.openMainWindow("tasks").catch(() => undefined)}
      >
        <OpenLarge />
      </button>
    </header>
  );
}

function PanelTabs({ tab, onTab }: { tab: PanelTab; onTab: (tab: PanelTab) => void }) {
  const refs = useRef<Partial<Record<PanelTab, HTMLButtonElement | null>>>({});
  const onKeyDown = (event: KeyboardEvent<HTMLButtonElement>, at: number) => {
    if (event.key !== "ArrowRight" && event.key !== "ArrowLeft") return;
    event.preventDefault();
    const step = event.key === "ArrowRight" ? 1 : -1;
    const [next] = TABS[(at + step + TABS.length) % TABS.length]!;
    onTab(next);
    refs.current[next]?.focus();
  };
  return (
    <div className="panel-tabs" role="tablist" aria-label={translate("Tray Page")}>
      {TABS.map(([name, label], index) => (
        <button
          key={name}
          ref={(element) => {
            refs.current[name] = element;
          }}
          type="button"
          role="tab"
          id={`panel-tab-${name}`}
          aria-controls="panel-tabpanel"
          aria-selected={tab === name}
          tabIndex={tab === name ? 0 : -1}
          className="panel-tab"
          onClick={() => onTab(name)}
          onKeyDown={(event) => onKeyDown(event, index)}
        >
          {translate(label)}
        </button>
      ))}
    </div>
  );
}

function WellbeingStrip({ notice, onAck }: { notice: WellnessNotice; onAck: (id: string) => void }) {
  return (
    <section className="panel-reminder wellbeing" aria-label={translate("Wellbeing Reminders")}>
      <p>
        {notice.title}
        {" · "}
        {notice.body}
      </p>
      <button type="button" className="button soft" onClick={() => onAck(notice.id)}>
        {translate("Got it")}
      </button>
    </section>
  );
}

export interface PomodoroReminderActions {
  onStartWork: () => void;
  onStartRest: () => void;
  onSkipBreak: () => void;
}

/**
 * The round that waits to start. It reads only the pomodoro's status and phase, which a tick of a running round
 * leaves as they were, so a tick draws nothing here.
 */
function PomodoroReminder({ busy, ...actions }: PomodoroReminderActions & { busy: boolean }) {
  const status = useLive((state) => state.pomodoro.status);
  const phase = useLive((state) => state.pomodoro.phase);
  const focusing = useLive((state) => state.activeFocus !== null);
  if (status !== "awaiting_next" || focusing) return null;
  const work = phase === "work";
  return (
    <section className="panel-reminder pomodoro" aria-label={translate("Pomodoro Reminders")}>
      <p>{translate(work ? "Prepare Next Round" : "Focus Complete")}</p>
      <button
        type="button"
        className="button primary"
        disabled={busy}
        onClick={work ? actions.onStartWork : actions.onStartRest}
      >
        {translate(work ? "Start" : "Start Rest")}
      </button>
      {!work && (
        <button type="button" className="button" disabled={busy} onClick={actions.onSkipBreak}>
          {translate("Skip")}
        </button>
      )}
    </section>
  );
}

export interface PanelViewProps extends PomodoroReminderActions {
  today: string;
  notice: WellnessNotice | null;
  busy: boolean;
  dialogOpen: boolean;
  tab: PanelTab;
  onTab: (tab: PanelTab) => void;
  onAckNotice: (id: string) => void;
  /** The content of each tab: the tasks list and the review digest. */
  todo: ReactNode;
  review: ReactNode;
  /** Under the tab panel: the notices, the feedback strip and the active dock. */
  strips: ReactNode;
  dialogs: ReactNode;
}

/**
 * The tray panel: the date, the two tabs, the reminders only the panel shows, and the tab's content, which keeps
 * each tab's scroll offset for when it is shown again.
 */
export function PanelView(props: PanelViewProps) {
  const { tab } = props;
  const hide = usePanelLeaveHide(props.dialogOpen);
  const frame = useRef<HTMLDivElement>(null);
  const offsets = useRef<Record<PanelTab, number>>({ todo: 0, review: 0 });

  useLayoutEffect(() => {
    if (frame.current) frame.current.scrollTop = offsets.current[tab];
  }, [tab]);

  return (
    <div className="panel-frame" data-view="panel" {...hide}>
      <main className="panel-shell" aria-label={translate("Tesmo Tray Panel")} data-tab={tab}>
        <PanelHeader today={props.today} />
        <PanelTabs tab={tab} onTab={props.onTab} />
        {props.notice && <WellbeingStrip notice={props.notice} onAck={props.onAckNotice} />}
        <PomodoroReminder
          busy={props.busy}
          onStartWork={props.onStartWork}
          onStartRest={props.onStartRest}
          onSkipBreak={props.onSkipBreak}
        />
        <div
          ref={frame}
          id="panel-tabpanel"
          className="panel-page"
          role="tabpanel"
          aria-labelledby={`panel-tab-${tab}`}
          data-scroll-frame=""
          onScroll={(event) => {
            offsets.current[tab] = event.currentTarget.scrollTop;
          }}
        >
          {tab === "todo" ? props.todo : props.review}
        </div>
        {props.strips}
      </main>
      {props.dialogs}
    </div>
  );
}
