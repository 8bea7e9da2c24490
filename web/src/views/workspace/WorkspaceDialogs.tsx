import { translate } from "../../i18n/translate";
import { BatchRescheduleDialog, ConfirmDialog, TaskDraftDialog, TaskEditDialog } from "../tasks/TaskDialogs";
import type { DialogSlot } from "./useActionRunner";
import type { TaskActions } from "./useTaskActions";

export interface WorkspaceDialogsProps {
  dialog: DialogSlot;
  error: string | null;
  busy: boolean;
  today: string;
  tasks: TaskActions;
  onClose: () => void;
  onConfirmDeleteSession: (sessionId: string) => void;
  onConfirmDeleteScreenActivity: (id: string) => void;
}

/** The one open dialog of the workspace: the task dialogs and the shell's two confirmations. */
export function WorkspaceDialogs({ dialog, error, busy, today, tasks, onClose, ...confirm }: WorkspaceDialogsProps) {
  switch (dialog.kind) {
    case "draftProps":
      return <TaskDraftDialog draft={tasks.draft} onApply={tasks.applyDraft} onCancel={onClose} />;
    case "editTask":
      return (
        <TaskEditDialog
          task={dialog.task}
          busy={busy}
          error={error}
          onSave={tasks.saveTask}
          onDelete={tasks.deleteTask}
          onCancel={onClose}
        />
      );
    case "batchReschedule":
      return (
        <BatchRescheduleDialog
          tasks={dialog.tasks}
          today={today}
          busy={busy}
          error={error}
          onConfirm={tasks.reschedule}
          onCancel={onClose}
        />
      );
    case "confirmDeleteSession":
      return (
        <ConfirmDialog
          heading={translate("Delete Focus Session")}
          text={translate("Delete this completed session? Task time and daily summaries will be recalculated.")}
          label={dialog.label}
          busy={busy}
          error={error}
          onConfirm={() => confirm.onConfirmDeleteSession(dialog.sessionId)}
          onCancel={onClose}
        />
      );
    case "confirmDeleteScreenActivity":
      return (
        <ConfirmDialog
          heading={translate("Delete Screen Activity")}
          text={translate(
            "Delete this screen activity segment? Daily summaries and app rankings will be recalculated. This cannot be undone.",
          )}
          label={dialog.label}
          busy={busy}
          error={error}
          onConfirm={() => confirm.onConfirmDeleteScreenActivity(dialog.id)}
          onCancel={onClose}
        />
      );
  }
}
