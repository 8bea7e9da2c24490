import { memo, useContext, useLayoutEffect, useRef } from "react";
import type { PomodoroStateDto } from "../../lib/types";
import { formatClock } from "../../i18n/format";
import { translate } from "../../i18n/translate";
import { Icon } from "../workspace/icons";
import { LiveStoreContext, useLive, type LiveState } from "../workspace/liveStore";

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

export function pomodoroActive(status: PomodoroStateDto["status"] | undefined): boolean {
  return status === "running" || status === "paused";
}

const stopwatchSeconds = (state: LiveState) => state.liveSeconds;
const pomodoroSeconds = (state: LiveState) => state.pomodoro?.remainingSec ?? 0;

/**
 * The clock's digits. They follow the live state by writing their one text node themselves: a tick then runs no
 * component, and so leaves React no effect pass to queue (each queued pass is one more task, and one more
 * message between the engine's processes, a second).
 */
function LiveClock({ seconds }: { seconds: (state: LiveState) => number }) {
  const store = useContext(LiveStoreContext);
  const box = useRef<HTMLSpanElement>(null);
  useLayoutEffect(() => {
    const text = document.createTextNode("");
    box.current?.replaceChildren(text);
    const draw = () => {
      const shown = formatClock(seconds(store.get()));
      if (text.data !== shown) text.data = shown;
    };
    draw();
    return store.subscribe(draw);
  }, [store, seconds]);
  return <span className="active-dock-clock" ref={box} />;
}

/**
 * The running stopwatch or pomodoro. It reads only what a tick leaves as it was (status, phase, round, title), so
 * a tick draws no component here; the digits follow the ticks in LiveClock.
 */
export const ActiveDock = memo(function ActiveDock(props: ActiveDockProps) {
  const pomodoroStatus = useLive((state) => state.pomodoro?.status);
  const phase = useLive((state) => state.pomodoro?.phase);
  const round = useLive((state) => state.pomodoro?.roundIndex);
  const attachedTitle = useLive((state) => state.pomodoro?.attachedTaskTitle);
  const focusStatus = useLive((state) => state.activeFocus?.status ?? null);
  const needsAck = useLive((state) => state.activeFocus?.needsRecoveryAck === true);
  const focusTitle = useLive((state) => state.activeFocus?.taskTitle);
  const underASecond = useLive((state) => state.liveSeconds < 1);
  const { busy } = props;
  if (pomodoroActive(pomodoroStatus)) {
    const work = phase === "work";
    const running = pomodoroStatus === "running";
    return (
      <section className="active-dock" aria-label={translate("Active pomodoro timer")}>
        <button type="button" className="active-dock-info" onClick={props.onOpenSettings}>
          <span className={work ? "status-pill work" : "status-pill live"}>
            {work ? translate("Pomodoro #{round}", { round }) : translate("Rest")}
          </span>
          <LiveClock seconds={pomodoroSeconds} />
          <span className="active-dock-task">{attachedTitle || translate("No task attached")}</span>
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
  const needsReview = focusStatus === "paused" && needsAck;
  const pill = needsReview ? "Needs Review" : running ? "Stopwatch" : "Paused";
  return (
    <section
      className={needsReview ? "active-dock recovery" : "active-dock"}
      aria-label={translate("Active stopwatch")}
    >
      <button type="button" className="active-dock-info" onClick={props.onOpenSettings}>
        <span className={needsReview ? "status-pill warn" : "status-pill live"}>{translate(pill)}</span>
        <LiveClock seconds={stopwatchSeconds} />
        <span className="active-dock-task">{focusTitle || translate("Free Focus")}</span>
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
