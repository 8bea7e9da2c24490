import { useState, type FormEvent, type ReactNode } from "react";
import type { TaskDto } from "../../lib/types";
import { parseTags } from "../../i18n/format";
import { translate } from "../../i18n/translate";
import type { TaskDraft } from "./TasksPage";
import { shownDueTime } from "./TaskRow";

export function ModalCard({ label, children }: { label: string; children: ReactNode }) {
  return (
    <div className="modal-backdrop">
      <div className="modal-card" role="dialog" aria-modal="true" aria-label={label}>
        {children}
      </div>
    </div>
  );
}

function DialogError({ error }: { error: string | null }) {
  return error ? (
    <p className="error-text" role="alert">
      {error}
    </p>
  ) : null;
}

export function TaskDraftDialog({
  draft,
  onApply,
  onCancel,
}: {
  draft: TaskDraft;
  onApply: (draft: TaskDraft) => void;
  onCancel: () => void;
}) {
  const [value, setValue] = useState<TaskDraft>(draft);
  const set = (key: keyof TaskDraft) => (event: { target: { value: string } }) =>
    setValue((current) => ({ ...current, [key]: event.target.value }));
  const submit = (event: FormEvent) => {
    event.preventDefault();
    onApply(value);
  };
  return (
    <ModalCard label={translate("New Task Details")}>
      <form className="dialog-form" onSubmit={submit}>
        <h2>{translate("New Task Details")}</h2>
        <label>
          {translate("Due Date")}
          <input type="date" value={value.dueDateYmd} onChange={set("dueDateYmd")} />
        </label>
        <label>
          {translate("Time (optional)")}
          <input type="time" value={value.dueTimeHm} onChange={set("dueTimeHm")} />
        </label>
        <label>
          {translate("Tags (space or comma separated)")}
          <input
            type="text"
            placeholder={translate("For example: core writing")}
            value={value.tagsText}
            onChange={set("tagsText")}
          />
        </label>
        <label>
          {translate("Notes")}
          <textarea rows={2} value={value.notes} onChange={set("notes")} />
        </label>
        <div className="dialog-actions">
          <button type="button" className="button" onClick={onCancel}>
            {translate("Cancel")}
          </button>
          <button type="submit" className="button primary">
            {translate("Apply Draft")}
          </button>
        </div>
      </form>
    </ModalCard>
  );
}

export interface TaskEditValues {
  id: string;
  title: string;
  notes?: string;
  dueDateYmd?: string;
  dueTimeHm?: string;
  estimatedSec: number;
  tags: string[];
}

export function TaskEditDialog({
  task,
  busy,
  error,
  onSave,
  onDelete,
  onCancel,
}: {
  task: TaskDto;
  busy: boolean;
  error: string | null;
  onSave: (values: TaskEditValues) => void;
  onDelete: (task: TaskDto) => void;
  onCancel: () => void;
}) {
  // Filled once when the editor opens: a reload while it is open leaves what the person typed alone.
  const [title, setTitle] = useState(task.title);
  const [dueDate, setDueDate] = useState(task.dueDateLocal ?? "");
  const [dueTime, setDueTime] = useState(shownDueTime(task.dueTimeLocal));
  const [tagsText, setTagsText] = useState((task.tags ?? []).map((tag) => `#${tag}`).join(" "));
  const [notes, setNotes] = useState(task.notes ?? "");

  const submit = (event: FormEvent) => {
    event.preventDefault();
    if (busy) return;
    onSave({
      id: task.id,
      title,
      notes: notes !== "" ? notes : undefined,
      dueDateYmd: dueDate !== "" ? dueDate : undefined,
      dueTimeHm: dueTime !== "" ? dueTime : undefined,
      estimatedSec: task.estimatedSec,
      tags: parseTags(tagsText),
    });
  };
  return (
    <ModalCard label={translate("Edit Task")}>
      <form className="dialog-form" onSubmit={submit}>
        <h2>{translate("Edit Task")}</h2>
        <label>
          {translate("Title")}
          <input type="text" required maxLength={180} value={title} onChange={(e) => setTitle(e.target.value)} />
        </label>
        <label>
          {translate("Due Date")}
          <input type="date" value={dueDate} onChange={(e) => setDueDate(e.target.value)} />
        </label>
        <label>
          {translate("Time (optional)")}
          <input type="time" value={dueTime} onChange={(e) => setDueTime(e.target.value)} />
        </label>
        <label>
          {translate("Tags (space or comma separated)")}
          <input type="text" value={tagsText} onChange={(e) => setTagsText(e.target.value)} />
        </label>
        <label>
          {translate("Notes")}
          <textarea rows={3} value={notes} onChange={(e) => setNotes(e.target.value)} />
        </label>
        <DialogError error={error} />
        <div className="dialog-actions">
          <button type="button" className="button danger" disabled={busy} onClick={() => onDelete(task)}>
            {translate("Delete")}
          </button>
          <span className="dialog-spacer" />
          <button type="button" className="button" onClick={onCancel}>
            {translate("Cancel")}
          </button>
          <button type="submit" className="button primary" disabled={busy}>
            {translate("Save")}
          </button>
        </div>
      </form>
    </ModalCard>
  );
}

export function BatchRescheduleDialog({
  tasks,
  today,
  busy,
  error,
  onConfirm,
  onCancel,
}: {
  tasks: TaskDto[];
  today: string;
  busy: boolean;
  error: string | null;
  onConfirm: (ids: string[], dueDateYmd: string | null) => void;
  onCancel: () => void;
}) {
  const [date, setDate] = useState(today);
  const heading = translate("Reschedule ({count} overdue)", { count: tasks.length });
  const submit = (event: FormEvent) => {
    event.preventDefault();
    if (busy) return;
    onConfirm(
      tasks.map((task) => task.id),
      date !== "" ? date : null,
    );
  };
  return (
    <ModalCard label={heading}>
      <form className="dialog-form" onSubmit={submit}>
        <h2>{heading}</h2>
        <label>
          {translate("Move all to date (leave empty to clear due dates)")}
          <input type="date" value={date} onChange={(e) => setDate(e.target.value)} />
        </label>
        <DialogError error={error} />
        <div className="dialog-actions">
          <button type="button" className="button" onClick={onCancel}>
            {translate("Cancel")}
          </button>
          <button type="submit" className="button primary" disabled={busy}>
            {translate("Confirm Reschedule")}
          </button>
        </div>
      </form>
    </ModalCard>
  );
}

export function ConfirmDialog({
  heading,
  text,
  label,
  busy,
  error,
  onConfirm,
  onCancel,
}: {
  heading: string;
  text: string;
  label: string;
  busy: boolean;
  error: string | null;
  onConfirm: () => void;
  onCancel: () => void;
}) {
  return (
    <ModalCard label={heading}>
      <h2>{heading}</h2>
      <p>{text}</p>
      <div className="card subtle">{label}</div>
      <DialogError error={error} />
      <div className="dialog-actions">
        <button type="button" className="button" onClick={onCancel}>
          {translate("Cancel")}
        </button>
        <button type="button" className="button danger" disabled={busy} onClick={onConfirm}>
          {translate("Confirm Delete")}
        </button>
      </div>
    </ModalCard>
  );
}
