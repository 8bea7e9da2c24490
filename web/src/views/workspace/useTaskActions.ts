import { useCallback, useMemo, useState } from "react";
import { useLatest } from "../../lib/useLatest";
import { api } from "../../lib/api";
import type { ActiveFocusDto, PomodoroStateDto, TaskDto, TaskFocusMode } from "../../lib/types";
import { formatDuration, parseTags } from "../../i18n/format";
import { translate } from "../../i18n/translate";
import type { TaskEditValues } from "../tasks/TaskDialogs";
import { EMPTY_DRAFT, type TaskDraft } from "../tasks/TasksPage";
import type { LiveStore } from "./liveStore";
import type { ActionRunner } from "./useActionRunner";

export interface TaskActions {
  captureText: string;
  captureError: string | null;
  draft: TaskDraft;
  changeCapture: (text: string) => void;
  applyDraft: (draft: TaskDraft) => void;
  clearDraft: () => void;
  addTask: () => void;
  toggleStatus: (task: TaskDto) => void;
  saveTask: (values: TaskEditValues) => void;
  deleteTask: (task: TaskDto) => void;
  reschedule: (ids: string[], date: string | null) => void;
  undoReschedule: () => void;
  focusOnTask: (task: TaskDto) => void;
  focusPause: () => void;
  focusResume: () => void;
  endFocus: () => void;
  pomodoroPause: () => void;
  pomodoroResume: () => void;
  finishPomodoro: () => void;
  ackCompletion: (id: string) => void;
  ackDue: (taskId: string, revision: string) => void;
}

/**
 * The tasks page's capture state and every task, focus and pomodoro action of both views, each through the
 * action pattern. The handlers read what they need when they run, so they keep their identity across renders.
 */
export function useTaskActions(
  runner: ActionRunner,
  live: LiveStore,
  timerMode: TaskFocusMode,
  showCreatedTask: (task: TaskDto) => void,
): TaskActions {
  const [captureText, setCaptureText] = useState("");
  const [captureError, setCaptureError] = useState<string | null>(null);
  const [draft, setDraft] = useState<TaskDraft>(EMPTY_DRAFT);
  const { run, closeDialog, isBusy } = runner;
  const latest = useLatest({ captureText, draft, timerMode, feedback: runner.feedback });

  const changeCapture = useCallback((text: string) => {
    setCaptureText(text);
    setCaptureError(null);
  }, []);
  const applyDraft = useCallback(
    (value: TaskDraft) => {
      setDraft(value);
      closeDialog();
    },
    [closeDialog],
  );
  const clearDraft = useCallback(() => setDraft(EMPTY_DRAFT), []);

  const addTask = useCallback(() => {
    if (isBusy()) return;
    const { captureText: text, draft: details } = latest.current;
    const title = text.trim();
    if (title === "") {
      setCaptureError(translate("Enter a task."));
      return;
    }
    setCaptureError(null);
    const input = {
      title,
      dueDateYmd: details.dueDateYmd || undefined,
      dueTimeHm: details.dueTimeHm || undefined,
      notes: details.notes || undefined,
      tags: parseTags(details.tagsText),
    };
    void run(() => api.createTask(input), {
      // The reply is the new task: it is shown at once, and the reload after it replaces it with the stored list.
      done: (created) => {
        showCreatedTask(created);
        setCaptureText("");
        setDraft(EMPTY_DRAFT);
        return translate("Added “{title}”", { title });
      },
      reload: true,
      onFailure: setCaptureError,
    });
  }, [isBusy, run, latest, showCreatedTask]);

  const toggleStatus = useCallback(
    (task: TaskDto) => {
      const completed = task.status === "completed";
      void run(() => api.setTaskStatus(task.id, completed ? "pending" : "completed"), {
        done: () => translate(completed ? "Reopened “{title}”" : "Completed “{title}”", { title: task.title }),
        reload: true,
      });
    },
    [run],
  );

  const saveTask = useCallback(
    (values: TaskEditValues) =>
      void run(() => api.updateTask(values), {
        done: () => {
          closeDialog();
          return translate("Saved “{title}”", { title: values.title });
        },
        reload: true,
        dialog: true,
      }),
    [run, closeDialog],
  );

  const deleteTask = useCallback(
    (task: TaskDto) =>
      void run(() => api.deleteTask(task.id), {
        done: () => {
          closeDialog();
          return translate("Deleted “{title}”", { title: task.title });
        },
        reload: true,
        dialog: true,
      }),
    [run, closeDialog],
  );

  const reschedule = useCallback(
    (ids: string[], date: string | null) =>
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
      }),
    [run, closeDialog],
  );

  const undoReschedule = useCallback(() => {
    const undo = latest.current.feedback?.undo;
    if (!undo) return;
    void run(() => api.undoBatchReschedule(undo.snapshots, undo.date), {
      done: () => translate("Reschedule undone"),
      reload: true,
    });
  }, [run, latest]);

  const takeFocus = useCallback(
    (focus: ActiveFocusDto | null) => live.set({ activeFocus: focus ?? null, liveSeconds: focus?.elapsedSec ?? 0 }),
    [live],
  );

  const focusOnTask = useCallback(
    (task: TaskDto) => {
      const now = live.get();
      if (!now.ready) return;
      if (latest.current.timerMode === "pomodoro" && !now.activeFocus) {
        const startsPhase = now.pomodoro.status === "idle" || now.pomodoro.status === "awaiting_next";
        void run(
          async () => {
            await api.pomodoroAttachTask(task.id);
            return startsPhase ? api.pomodoroStart("work", task.id) : api.pomodoroAttachTask(task.id);
          },
          {
            done: (pomodoro) => {
              live.set({ pomodoro });
              return translate("Started focus on “{title}”", { title: task.title });
            },
            reload: true,
          },
        );
        return;
      }
      void run(() => api.focusStart(task.id), {
        done: (focus) => {
          takeFocus(focus);
          return focus?.taskTitle
            ? translate("Focus started on “{title}”", { title: focus.taskTitle })
            : translate("Stopwatch started");
        },
        reload: true,
      });
    },
    [live, run, takeFocus, latest],
  );

  const focusStep = useCallback(
    (work: () => Promise<ActiveFocusDto>) => void run(work, { done: takeFocus, reload: true }),
    [run, takeFocus],
  );
  const focusPause = useCallback(() => focusStep(() => api.focusPause()), [focusStep]);
  const focusResume = useCallback(() => focusStep(() => api.focusResume()), [focusStep]);

  const endFocus = useCallback(() => {
    const id = live.get().activeFocus?.logicalSessionId;
    void run(() => api.focusFinish(id), {
      done: (settlement) => {
        live.set({ liveSeconds: 0 });
        return translate("Saved {duration} to Footprint", {
          duration: formatDuration(settlement?.totalDurationSec ?? 0),
        });
      },
      reload: true,
    });
  }, [live, run]);

  const pomodoroStep = useCallback(
    (work: () => Promise<PomodoroStateDto>) =>
      void run(work, { done: (pomodoro) => live.set({ pomodoro }), reload: true }),
    [live, run],
  );
  const pomodoroPause = useCallback(() => pomodoroStep(() => api.pomodoroPause()), [pomodoroStep]);
  const pomodoroResume = useCallback(() => pomodoroStep(() => api.pomodoroResume()), [pomodoroStep]);
  const finishPomodoro = useCallback(() => {
    const phaseId = live.get().pomodoro.phaseId;
    if (phaseId) pomodoroStep(() => api.pomodoroFinish(phaseId));
  }, [live, pomodoroStep]);

  const ackCompletion = useCallback(
    (id: string) => void run(() => api.acknowledgeCompletionNotice(id), { busy: false, reload: true }),
    [run],
  );
  const ackDue = useCallback(
    (taskId: string, revision: string) =>
      void run(() => api.acknowledgeDueReminder(taskId, revision), { busy: false, reload: true }),
    [run],
  );

  return useMemo(
    () => ({
      captureText,
      captureError,
      draft,
      changeCapture,
      applyDraft,
      clearDraft,
      addTask,
      toggleStatus,
      saveTask,
      deleteTask,
      reschedule,
      undoReschedule,
      focusOnTask,
      focusPause,
      focusResume,
      endFocus,
      pomodoroPause,
      pomodoroResume,
      finishPomodoro,
      ackCompletion,
      ackDue,
    }),
    [
      captureText,
      captureError,
      draft,
      changeCapture,
      applyDraft,
      clearDraft,
      addTask,
      toggleStatus,
      saveTask,
      deleteTask,
      reschedule,
      undoReschedule,
      focusOnTask,
      focusPause,
      focusResume,
      endFocus,
      pomodoroPause,
      pomodoroResume,
      finishPomodoro,
      ackCompletion,
      ackDue,
    ],
  );
}
