import { memo } from "react";
import type { TaskDto } from "../../lib/types";
import type { InterfaceLanguage } from "../../i18n/language";
import { formatDueDay, formatDuration } from "../../i18n/format";
import { translate } from "../../i18n/translate";
import { Icon } from "../workspace/icons";
import { focusedTaskId, useLive } from "../workspace/liveStore";

/** "23:59" is how a day without a time is stored; it is never shown. */
export function shownDueTime(time: string | null | undefined): string {
  return time && time !== "23:59" ? time : "";
}

export function taskMetaText(task: TaskDto, today: string): string {
  if (task.dueDateLocal) {
    const time = shownDueTime(task.dueTimeLocal);
    const day = formatDueDay(task.dueDateLocal, today);
    return time ? `${day} ${time}` : day;
  }
  return task.actualSec > 0 ? formatDuration(task.actualSec) : "";
}

export interface TaskRowProps {
  task: TaskDto;
  today: string;
  /** The interface language: the row draws again when it changes. */
  language: InterfaceLanguage;
  overdue: boolean;
  busy: boolean;
  onToggle: (task: TaskDto) => void;
  onEdit: (task: TaskDto) => void;
  onFocus: (task: TaskDto) => void;
}

/**
 * One task. Memoised on what it shows: a reload that keeps the task's record, or a tick, does not draw it
 * again; the focus marker alone follows the live state, and only in the rows whose marker changes.
 */
export const TaskRow = memo(function TaskRow({ task, today, overdue, busy, onToggle, onEdit, onFocus }: TaskRowProps) {
  const inFocus = useLive((state) => focusedTaskId(state) === task.id);
  const completed = task.status === "completed";
  const meta = taskMetaText(task, today);
  return (
    <div className="task-row" data-task-id={task.id}>
      <button
        type="button"
        className="task-check"
        aria-pressed={completed}
        aria-label={translate(completed ? "Reopen task {title}" : "Complete task {title}", { title: task.title })}
        disabled={busy}
        onClick={() => onToggle(task)}
      >
        <span className="task-check-circle">{completed ? "✓" : ""}</span>
      </button>
      <button type="button" className="task-title-button" title={translate("Edit task")} onClick={() => onEdit(task)}>
        <span className={completed ? "task-title completed" : "task-title"}>{task.title}</span>
      </button>
      {meta !== "" && <span className={overdue ? "task-meta-tag late" : "task-meta-tag"}>{meta}</span>}
      <button
        type="button"
        className={inFocus ? "task-focus-button active" : "task-focus-button"}
        aria-label={translate("Start focus on {title}", { title: task.title })}
        title={translate("Start focus (Pomodoro / Stopwatch)")}
        disabled={busy}
        onClick={() => onFocus(task)}
      >
        <Icon name="play" size="small" />
      </button>
    </div>
  );
});
