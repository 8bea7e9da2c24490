import { memo } from "react";
import type { PomodoroStateDto } from "../../lib/types";
import { formatClock } from "../../i18n/format";
import { translate } from "../../i18n/translate";
import { Icon } from "../workspace/icons";
import { type LiveState, useLive } from "../workspace/liveStore";

export interface ActiveDockProps {
  busy: boolean;
  onOpenSettings: () => void;
  onPomodoroPause: () => void;
  onPomodoroResume: () => void;
  onPomodoroFinish: () => void;
  onFocusPause: () => void;
  onFocusResume: () => void;
  onFocusEnd: () => void;
}

export function pomodoroActive(status: PomodoroStateDto["status"] | null | undefined): boolean {
  return status === "running" || status === "paused";
}

const pomodoroSeconds = (state: LiveState) => state.pomodoro?.remainingSec ?? 0;
const focusSeconds = (state: LiveState) => state.liveSeconds;

/**
 * The clock's digits, the one part of the dock that changes with every tick: they follow the live seconds on
 * their own, so a tick runs this component alone and the dock around it stays as it was drawn.
 */
const DockClock = memo(function DockClock({ seconds }: { seconds: (state: LiveState) => number }) {
  return <span className="active-dock-clock">{formatClock(useLive(seconds))}</span>;
});

/**
 * The running stopwatch or pomodoro. It follows the live state itself, reading only what a tick leaves as it
 * was (status, phase, titles), so a tick draws the clock's digits and nothing else.
 */
export const ActiveDock = memo(function ActiveDock(props: ActiveDockProps) {
  const pomodoroStatus = useLive((state) => state.pomodoro?.status);
  const phase = useLive((state) => state.pomodoro?.phase);
  const roundIndex = useLive((state) => state.pomodoro?.roundIndex);
  const attachedTaskTitle = useLive((state) => state.pomodoro?.attachedTaskTitle);
  const focusStatus = useLive((state) => state.activeFocus?.status ?? null);
  const recoveryAck = useLive((state) => state.activeFocus?.needsRecoveryAck === true);
  const taskTitle = useLive((state) => state.activeFocus?.taskTitle ?? null);
  const underASecond = useLive((state) => state.liveSeconds < 1);
  const { busy } = props;
  if (pomodoroActive(pomodoroStatus)) {
    const work = phase === "work";
    const running = pomodoroStatus === "running";
    return (
      <section className="active-dock" aria-label={translate("Active pomodoro timer")}>
        <button type="button" className="active-dock-info" onClick={props.onOpenSettings}>
          <span className={work ? "status-pill work" : "status-pill live"}>
            {work ? translate("Pomodoro #{round}", { round: roundIndex }) : translate("Rest")}
          </span>
          <DockClock seconds={pomodoroSeconds} />
          <span className="active-dock-task">{attachedTaskTitle || translate("No task attached")}</span>
        </button>
        <button
          type="button"
          className="button"
          aria-label={translate(running ? "Pause Pomodoro" : "Resume Pomodoro")}
          disabled={busy}
          onClick={running ? props.onPomodoroPause : props.onPomodoroResume}
        >
          <Icon name={running ? "pause" : "play"} />
        </button>
        <button
          type="button"
          className="button"
          aria-label={translate(work ? "Finish Pomodoro" : "Skip Rest")}
          disabled={busy}
          onClick={props.onPomodoroFinish}
        >
          <Icon name="stop" />
        </button>
      </section>
    );
  }
  if (focusStatus === null) return null;
  const running = focusStatus === "running";
  const needsReview = focusStatus === "paused" && recoveryAck;
  const pill = needsReview ? "Needs Review" : running ? "Stopwatch" : "Paused";
  return (
    <section
      className={needsReview ? "active-dock recovery" : "active-dock"}
      aria-label={translate("Active stopwatch")}
    >
      <button type="button" className="active-dock-info" onClick={props.onOpenSettings}>
        <span className={needsReview ? "status-pill warn" : "status-pill live"}>{translate(pill)}</span>
        <DockClock seconds={focusSeconds} />
        <span className="active-dock-task">{taskTitle || translate("Free Focus")}</span>
      </button>
      <button
        type="button"
        className="button"
        aria-label={translate(running ? "Pause Stopwatch" : "Resume Stopwatch")}
        disabled={busy}
        onClick={running ? props.onFocusPause : props.onFocusResume}
      >
        <Icon name={running ? "pause" : "play"} />
      </button>
      <button
        type="button"
        className="button"
        aria-label={translate("End and Save Stopwatch")}
        disabled={busy || underASecond}
        onClick={props.onFocusEnd}
      >
        <Icon name="stop" />
      </button>
    </section>
  );
});

export const NoticeStrips = memo(function NoticeStrips({
  notice,
  due,
  onAckCompletion,
  onAckDue,
}: {
  notice: string | null | undefined;
  due: [string, string, string] | null | undefined;
  onAckCompletion: (id: string) => void;
  onAckDue: (taskId: string, revision: string) => void;
}) {
  return (
    <>
      {notice && (
        <div className="feedback" role="status">
          <span>{translate("Pomodoro complete. Focus time saved.")}</span>
          <button type="button" className="button ghost" onClick={() => onAckCompletion(notice)}>
            {translate("Got it")}
          </button>
        </div>
      )}
      {due && (
        <div className="feedback" role="status">
          <span>{translate("Task due · {title}", { title: due[1] })}</span>
          <button type="button" className="button ghost" onClick={() => onAckDue(due[0], due[2])}>
            {translate("Got it")}
          </button>
        </div>
      )}
    </>
  );
});
