import type { ReactNode } from "react";
import { formatClock } from "../../i18n/format";
import { translate } from "../../i18n/translate";
import { api } from "../../lib/api";
import { Icon, ProgressBar, WaterGlass } from "./icons";
import type { ActionStep, Derived, SurfaceProps } from "./IslandSurface";
import { dueKey, WATER_GOAL, type IslandKind } from "./model";

type Tone = "ghost" | "orange" | "green" | "cyan" | "sage";

function CardButton({
  tone,
  disabled,
  onClick,
  children,
}: {
  tone: Tone;
  disabled: boolean;
  onClick: () => void;
  children: ReactNode;
}) {
  return (
    <button type="button" className={`island-button is-${tone}`} disabled={disabled} onClick={onClick}>
      {children}
    </button>
  );
}

function RoundButton({
  label,
  icon,
  disabled,
  onClick,
}: {
  label: string;
  icon: "pause" | "play" | "finish" | "reset";
  disabled: boolean;
  onClick: () => void;
}) {
  const shapes = {
    pause: (
      <>
        <rect x={7} y={6} width={3.5} height={12} rx={1} fill="currentColor" />
        <rect x={13.5} y={6} width={3.5} height={12} rx={1} fill="currentColor" />
      </>
    ),
    play: <path d="M8 5.5v13l10.5-6.5Z" fill="currentColor" />,
    finish: <rect x={7} y={7} width={10} height={10} rx={2.5} fill="currentColor" />,
    reset: (
      <path
        d="M5.5 12a6.5 6.5 0 1 0 2-4.7M5.5 4.5v3.5H9"
        fill="none"
        stroke="currentColor"
        strokeWidth={1.8}
        strokeLinecap="round"
        strokeLinejoin="round"
      />
    ),
  };
  return (
    <button
      type="button"
      className={`island-round-button is-${icon}`}
      aria-label={label}
      title={label}
      disabled={disabled}
      onClick={onClick}
    >
      <svg width={18} height={18} viewBox="0 0 24 24" aria-hidden="true" focusable="false">
        {shapes[icon]}
      </svg>
    </button>
  );
}

interface CardProps {
  d: Derived;
  props: SurfaceProps;
}

function PomodoroCard({ d, props }: CardProps) {
  const { state, onRun } = props;
  const busy = state.busy;
  const dto = state.pomodoro ?? state.snapshot?.pomodoro ?? null;
  const completion = d.completion;
  if (completion) {
    const id = completion.completionNoticeId!;
    return (
      <div className="island-card is-pomodoro is-complete">
        <div className="island-card-badge">{translate("✓ Pomodoro complete")}</div>
        <div className="island-card-line">
          {translate("{count} rounds today · Focus saved", { count: dto ? dto.completedToday : 1 })}
        </div>
        <ProgressBar progress={1} />
        <div className="island-card-actions">
          <CardButton
            tone="ghost"
            disabled={busy}
            onClick={() => onRun([() => api.acknowledgeCompletionNotice(id)], true, translate("Confirmed"))}
          >
            {translate("Confirm")}
          </CardButton>
          <CardButton
            tone="orange"
            disabled={busy}
            onClick={() =>
              onRun(
                [() => api.acknowledgeCompletionNotice(id), () => api.pomodoroStart("short_break", null)],
                false,
                translate("Short break started"),
              )
            }
          >
            {translate("Start Rest")}
          </CardButton>
        </div>
      </div>
    );
  }
  const round = dto ? dto.roundIndex : 1;
  let line = d.pomodoro.idleLike
    ? translate("Get ready for round {round}", { round })
    : dto?.phase === "work"
      ? translate("Round {round}", { round })
      : translate("Break Time");
  if (dto?.attachedTaskTitle) line += ` · ${dto.attachedTaskTitle}`;
  const firstPending = d.model.pendingTasks[0] ?? null;
  return (
    <div className="island-card is-pomodoro">
      <div className={d.pomodoro.running ? "island-card-clock is-running" : "island-card-clock"}>
        {d.pomodoro.clock}
      </div>
      <div className="island-card-line">{line}</div>
      <ProgressBar progress={d.pomodoro.progress} />
      <div className="island-card-actions is-round">
        {d.pomodoro.running ? (
          <RoundButton
            label={translate("Pause")}
            icon="pause"
            disabled={busy}
            onClick={() => onRun([() => api.pomodoroPause()], false, translate("Focus is paused"))}
          />
        ) : d.pomodoro.paused ? (
          <RoundButton
            label={translate("Continue")}
            icon="play"
            disabled={busy}
            onClick={() => onRun([() => api.pomodoroResume()], false, translate("Focus resumed"))}
          />
        ) : (
          <RoundButton
            label={translate("Start Focusing")}
            icon="play"
            disabled={busy}
            onClick={() =>
              onRun([() => api.pomodoroStart("work", firstPending?.id ?? null)], false, translate("Pomodoro started"))
            }
          />
        )}
        <RoundButton
          label={translate("Finish")}
          icon="finish"
          disabled={busy || d.pomodoro.idleLike}
          onClick={() =>
            onRun(
              [() => (dto?.phaseId ? api.pomodoroFinish(dto.phaseId) : api.pomodoroReset())],
              true,
              translate("Focus finished and saved"),
            )
          }
        />
        <RoundButton
          label={translate("Reset")}
          icon="reset"
          disabled={busy || d.pomodoro.idleLike}
          onClick={() => onRun([() => api.pomodoroReset()], false, translate("Timer reset"))}
        />
      </div>
    </div>
  );
}

function StopwatchCard({ d, props }: CardProps) {
  const { state, onRun } = props;
  const busy = state.busy;
  const dto = state.stopwatch ?? state.snapshot?.activeFocus ?? null;
  const recovery = dto?.needsRecoveryAck === true;
  const firstPending = d.model.pendingTasks[0] ?? null;
  const line = !dto
    ? translate("Track a flow session with no preset duration")
    : recovery
      ? translate("Previous progress found. Confirm to continue.")
      : dto.taskTitle || translate(d.stopwatch.running ? "Flow stopwatch running" : "Stopwatch paused");
  return (
    <div className="island-card is-stopwatch">
      <div className="island-card-clock-row">
        {d.stopwatch.running ? <span className="island-live-dot" aria-hidden="true" /> : null}
        <span className={d.stopwatch.running ? "island-card-clock is-running" : "island-card-clock"}>
          {d.stopwatch.clock}
        </span>
        {d.stopwatch.running ? (
          <span className="island-wave" aria-hidden="true">
            {[0, 1, 2, 3, 4].map((bar) => (
              <span key={bar} />
            ))}
          </span>
        ) : null}
      </div>
      <div className="island-card-line">{line}</div>
      <ProgressBar progress={d.stopwatch.progress} />
      <div className="island-card-actions">
        {dto && recovery ? (
          <CardButton
            tone="green"
            disabled={busy}
            onClick={() =>
              onRun([() => api.focusAcknowledgeRecovery(), () => api.focusResume()], false, translate("Timer resumed"))
            }
          >
            {translate("Confirm Resume")}
          </CardButton>
        ) : null}
        {dto && !recovery ? (
          <>
            <CardButton
              tone="ghost"
              disabled={busy || Number(dto.elapsedSec) < 1}
              onClick={() => onRun([() => api.focusFinish(dto.logicalSessionId)], true, translate("Stopwatch saved"))}
            >
              {translate("End and Save")}
            </CardButton>
            {dto.status === "running" ? (
              <CardButton
                tone="green"
                disabled={busy}
                onClick={() => onRun([() => api.focusPause()], false, translate("Stopwatch is paused"))}
              >
                {translate("Pause Timer")}
              </CardButton>
            ) : (
              <CardButton
                tone="green"
                disabled={busy}
                onClick={() => onRun([() => api.focusResume()], false, translate("Stopwatch resumed"))}
              >
                {translate("Resume Timer")}
              </CardButton>
            )}
          </>
        ) : null}
        {!dto ? (
          <CardButton
            tone="green"
            disabled={busy}
            onClick={() =>
              onRun([() => api.focusStart(firstPending?.id ?? null)], false, translate("Free stopwatch started"))
            }
          >
            {translate("Start Stopwatch")}
          </CardButton>
        ) : null}
      </div>
    </div>
  );
}

/** "Remind Me Later" / "Close" for a notice, else "Back to Main Activity" or "Later". */
function NoticeButtons({
  d,
  props,
  noticeId,
  closeCollapses,
  laterDisabledWhileBusy,
}: CardProps & { noticeId: string | undefined; closeCollapses: boolean; laterDisabledWhileBusy: boolean }) {
  const { state, onRun } = props;
  const busy = state.busy;
  if (noticeId !== undefined) {
    return (
      <>
        <CardButton
          tone="ghost"
          disabled={busy}
          onClick={() =>
            onRun([() => api.snoozeWellnessNotice(noticeId, 10)], true, translate("Remind me again in 10 minutes"))
          }
        >
          {translate("Remind Me Later")}
        </CardButton>
        <CardButton
          tone="ghost"
          disabled={busy}
          onClick={() =>
            onRun([() => api.acknowledgeWellnessNotice(noticeId)], closeCollapses, translate("Reminder dismissed"))
          }
        >
          {translate("Close")}
        </CardButton>
      </>
    );
  }
  const running = d.model.runningSession;
  if (running) {
    return (
      <CardButton tone="ghost" disabled={false} onClick={() => props.onSelectKind(running.kind)}>
        {translate("Back to Main Activity")}
      </CardButton>
    );
  }
  return (
    <CardButton tone="ghost" disabled={laterDisabledWhileBusy && busy} onClick={props.onToggleExpanded}>
      {translate("Later")}
    </CardButton>
  );
}

/** The step that acknowledges the card's wellness notice, when it has one. */
function acknowledging(noticeId: string | undefined): ActionStep[] {
  return noticeId !== undefined ? [() => api.acknowledgeWellnessNotice(noticeId)] : [];
}

/** Acknowledges the card's wellness notice (when there is one), then starts a rest of this kind and collapses. */
function StartRestButton({
  kind,
  tone,
  label,
  doneText,
  noticeId,
  props,
}: {
  kind: "eye" | "breathe";
  tone: Tone;
  label: string;
  doneText: string;
  noticeId: string | undefined;
  props: SurfaceProps;
}) {
  return (
    <CardButton
      tone={tone}
      disabled={props.state.busy}
      onClick={() => props.onRun([...acknowledging(noticeId), () => api.startRestSpace(kind)], true, doneText)}
    >
      {label}
    </CardButton>
  );
}

function EyeCard({ d, props }: CardProps) {
  const notice = d.model.activities.find((a) => a.kind === "eye" && a.noticeId !== undefined);
  const noticeId = notice?.noticeId;
  return (
    <div className="island-card is-eye">
      <div className="island-card-headline is-large">{translate("20 sec")}</div>
      <div className="island-card-line">{translate("Look into the distance")}</div>
      <div className={notice ? "island-eye-rings is-pulsing" : "island-eye-rings"} aria-hidden="true">
        <Icon name="eye" size={22} />
      </div>
      <div className="island-card-actions">
        <NoticeButtons d={d} props={props} noticeId={noticeId} closeCollapses laterDisabledWhileBusy={false} />
        <StartRestButton
          kind="eye"
          tone="green"
          label={translate("Start Eye Rest")}
          doneText={translate("Eye rest started")}
          noticeId={noticeId}
          props={props}
        />
      </div>
    </div>
  );
}

function WaterCard({ d, props }: CardProps) {
  const { state, onRun } = props;
  const notice = d.model.activities.find((a) => a.kind === "water" && a.noticeId !== undefined);
  const noticeId = notice?.noticeId;
  const count = d.water.count;
  const headline = notice
    ? translate("Time to Hydrate")
    : d.water.goalMet
      ? translate("Hydration goal reached")
      : translate("Hydrate");
  return (
    <div className="island-card is-water">
      <div className="island-card-row">
        <WaterGlass progress={d.water.progress} />
        <div>
          <div className="island-card-headline">{headline}</div>
          <div className="island-card-line">
            {translate("{count} of {goal} glasses today", { count, goal: WATER_GOAL })}
          </div>
        </div>
      </div>
      <ProgressBar progress={d.water.progress} />
      <div className="island-card-actions">
        <NoticeButtons d={d} props={props} noticeId={noticeId} closeCollapses={false} laterDisabledWhileBusy />
        <CardButton
          tone="cyan"
          disabled={state.busy}
          onClick={() =>
            onRun(
              [() => api.incrementWaterCount(), ...acknowledging(noticeId)],
              false,
              translate("Water logged ({count} of {goal} today)", { count: count + 1, goal: WATER_GOAL }),
            )
          }
        >
          {translate(notice ? "Glass logged" : "Log a Glass")}
        </CardButton>
      </div>
    </div>
  );
}

function RestCard({ d, props }: CardProps) {
  const { state, onRun } = props;
  const rest = state.rest;
  const notice = d.model.activities.find((a) => a.kind === "rest" && a.noticeId !== undefined);
  const noticeId = notice?.noticeId;
  const remaining = rest ? Math.max(0, Number(rest.plannedSec ?? 0) - Number(rest.elapsedSec ?? 0)) : 0;
  return (
    <div className="island-card is-rest">
      <div className={rest || notice ? "island-rest-halo is-breathing" : "island-rest-halo"} aria-hidden="true">
        <Icon name="rest" size={22} />
      </div>
      <div className="island-card-headline">{rest ? formatClock(remaining) : translate("Take a Deep Breath")}</div>
      <div className="island-card-line">
        {rest ? translate("Slow down. Return at your own pace.") : translate("Inhale 4s · Hold 2s · Exhale 6s")}
      </div>
      <div className="island-card-actions">
        {rest ? (
          <CardButton
            tone="sage"
            disabled={state.busy}
            onClick={() => onRun([() => api.stopRestSpace("click")], true, translate("Rest ended"))}
          >
            {translate("End Rest")}
          </CardButton>
        ) : (
          <>
            {noticeId !== undefined ? (
              <NoticeButtons d={d} props={props} noticeId={noticeId} closeCollapses laterDisabledWhileBusy />
            ) : (
              <CardButton tone="ghost" disabled={state.busy} onClick={props.onToggleExpanded}>
                {translate("Later")}
              </CardButton>
            )}
            <StartRestButton
              kind="breathe"
              tone="sage"
              label={translate("Start Breathing")}
              doneText={translate("Breathing started")}
              noticeId={noticeId}
              props={props}
            />
          </>
        )}
      </div>
    </div>
  );
}

function TaskCard({ d, props }: CardProps) {
  const { state, onRun } = props;
  const busy = state.busy;
  const dueActivity = d.model.activities.find((a) => a.dueReminder !== undefined);
  const due = dueActivity?.dueReminder;
  const first = d.model.pendingTasks[0] ?? null;
  const pending = d.model.pendingTasks.length;
  const headline = dueActivity?.detail ?? first?.title ?? translate("All tasks for today are done");
  const line = due
    ? translate("Task Due Alert")
    : pending > 0
      ? translate("{pending} left today · {done}/{total} done", {
          pending,
          done: d.model.todayDone,
          total: d.model.todayTotal,
        })
      : translate("Add a new focus task in the main window");
  return (
    <div className="island-card is-task">
      <div className="island-card-headline">{headline}</div>
      <div className="island-card-line">{line}</div>
      <div className="island-card-actions">
        {due ? (
          <>
            <CardButton tone="ghost" disabled={busy} onClick={() => props.onDeferDue(dueKey(due))}>
              {translate("Later")}
            </CardButton>
            <CardButton
              tone="orange"
              disabled={busy}
              onClick={() =>
                onRun(
                  [() => api.setTaskStatus(due[0], "completed"), () => api.acknowledgeDueReminder(due[0], due[2])],
                  true,
                  translate("Task marked complete"),
                )
              }
            >
              {translate("Mark Complete")}
            </CardButton>
          </>
        ) : first ? (
          <>
            <CardButton
              tone="ghost"
              disabled={busy}
              onClick={() =>
                onRun([() => api.setTaskStatus(first.id, "completed")], false, translate("Task completed"))
              }
            >
              {translate("Mark Complete")}
            </CardButton>
            <CardButton
              tone="orange"
              disabled={busy}
              onClick={() =>
                onRun([() => api.pomodoroStart("work", first.id)], false, translate("Task attached and focus started"))
              }
            >
              {translate("Start Pomodoro")}
            </CardButton>
          </>
        ) : (
          <CardButton tone="ghost" disabled={busy} onClick={() => onRun([() => api.islandOpenPanel()], true, null)}>
            {translate("Open Main Window")}
          </CardButton>
        )}
      </div>
    </div>
  );
}

const CARDS: Record<IslandKind, (props: CardProps) => ReactNode> = {
  pomodoro: PomodoroCard,
  stopwatch: StopwatchCard,
  eye: EyeCard,
  water: WaterCard,
  rest: RestCard,
  task: TaskCard,
};

/** The card of the selected kind, with the buttons its state allows. */
export function IslandCard({ d, props }: CardProps) {
  const Card = CARDS[props.state.selectedKind] ?? PomodoroCard;
  return <Card d={d} props={props} />;
}
