import { memo } from "react";
import type { PomodoroStateDto } from "../../lib/types";
import { formatClock } from "../../i18n/format";
import { translate } from "../../i18n/translate";
import { Icon } from "../workspace/icons";
import { useLive } from "../workspace/liveStore";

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

export function pomodoroActive(pomodoro: PomodoroStateDto | null | undefined): boolean {
  return pomodoro?.status === "running" || pomodoro?.status === "paused";
}

/** The running stopwatch or pomodoro. It follows the live state itself, so a tick draws the dock and nothing else. */
export const ActiveDock = memo(function ActiveDock(props: ActiveDockProps) {
  const activeFocus = useLive((state) => state.activeFocus);
  const pomodoro = useLive((state) => state.pomodoro);
  const liveSeconds = useLive((state) => state.liveSeconds);
  const { busy } = props;
  if (pomodoroActive(pomodoro)) {
    const work = pomodoro.phase === "work";
    const running = pomodoro.status === "running";
    return (
      <section className="active-dock" aria-label={translate("Active pomodoro timer")}>
        <button type="button" className="active-dock-info" onClick={props.onOpenSettings}>
          <span className={work ? "status-pill work" : "status-pill live"}>
            {work ? translate("Pomodoro #{round}", { round: pomodoro.roundIndex }) : translate("Rest")}
          </span>
          <span className="active-dock-clock">{formatClock(pomodoro.remainingSec)}</span>
          <span className="active-dock-task">{pomodoro.attachedTaskTitle || translate("No task attached")}</span>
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
  if (!activeFocus) return null;
  const running = activeFocus.status === "running";
  const needsReview = activeFocus.status === "paused" && activeFocus.needsRecoveryAck === true;
  const pill = needsReview ? "Needs Review" : running ? "Stopwatch" : "Paused";
  return (
    <section
      className={needsReview ? "active-dock recovery" : "active-dock"}
      aria-label={translate("Active stopwatch")}
    >
      <button type="button" className="active-dock-info" onClick={props.onOpenSettings}>
        <span className={needsReview ? "status-pill warn" : "status-pill live"}>{translate(pill)}</span>
        <span className="active-dock-clock">{formatClock(liveSeconds)}</span>
        <span className="active-dock-task">{activeFocus.taskTitle || translate("Free Focus")}</span>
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
        disabled={busy || liveSeconds < 1}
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
