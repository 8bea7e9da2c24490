import { translate } from "./translate";

function rawText(error: unknown): string | null {
  if (typeof error === "string") return error;
  if (error instanceof Error) return error.message;
  if (error !== null && typeof error === "object" && typeof (error as { message?: unknown }).message === "string") {
    return (error as { message: string }).message;
  }
  return null;
}

type Test = (raw: string) => boolean;
const begins =
  (prefix: string): Test =>
  (raw) =>
    raw.startsWith(prefix);
const equals =
  (code: string): Test =>
  (raw) =>
    raw === code;
const contains =
  (part: string): Test =>
  (raw) =>
    raw.includes(part);

// Ordered: the first test that holds decides. Matching is on exact characters.
const ERROR_MESSAGES: ReadonlyArray<[Test, string]> = [
  [begins("task_in_use:active focus timer"), "This task has a running stopwatch. End or discard it before deleting."],
  [begins("task_in_use:focus history"), "This task has focus history. It cannot be deleted to protect your footprint."],
  [begins("task_in_use:child tasks"), "This task still has subtasks and cannot be deleted."],
  [
    equals("active_focus_exists"),
    "A stopwatch is already running or paused. End or discard it before starting another.",
  ],
  [equals("pomodoro_active"), "A pomodoro is in progress. Finish or reset it before starting a free stopwatch."],
  [
    contains("focus duration under 1 second"),
    "The session is under 1 second and cannot be saved. Keep timing or discard it.",
  ],
  [contains("pending active focus"), "This range overlaps an unsaved timer. Save it before backfilling another range."],
  [equals("rest_space_already_running"), "Rest Space is active. End the rest before starting a timer."],
  [equals("rest_space_busy"), "The current desktop state is not suitable for automatic full-screen rest."],
  [
    contains("task binding is fixed for this round"),
    "This pomodoro is already bound to a task. Switch before the next round.",
  ],
  [contains("overlap:focus session"), "This range overlaps an existing focus session and was rejected."],
  [
    contains("task changed since reschedule"),
    "Some tasks changed after rescheduling. Undo was cancelled to avoid overwriting newer edits.",
  ],
  [contains("invalid:task title"), "Task title cannot be empty."],
  [contains("invalid:due"), "The date or time is invalid. Check it and try again."],
  [contains("clock rollback"), "The system clock moved backwards. Correct the time and try again."],
  [equals("storage_unavailable"), "The local database is unavailable. Try again."],
  [equals("storage_error"), "Could not write to local storage. Check the database and try again."],
];

/** The sentence shown for a failed command; an unrecognised code is shown in full inside the fallback. */
export function describeError(error: unknown): string {
  const raw = rawText(error) ?? translate("Something went wrong");
  for (const [test, message] of ERROR_MESSAGES) if (test(raw)) return translate(message);
  return translate("Action failed ({raw})", { raw });
}

const CONFLICT = "shortcut_conflict:";

export function describeShortcutError(error: unknown): string {
  const raw = rawText(error) ?? String(error);
  if (raw.startsWith(CONFLICT)) {
    return translate("Conflicts with “{other}”. Change or clear that shortcut first.", {
      other: translate(raw.slice(CONFLICT.length)),
    });
  }
  if (raw.startsWith("shortcut_unavailable")) {
    return translate(
      "The system refused this shortcut, possibly because another app is using it. Try another combination.",
    );
  }
  if (raw.includes("shortcut_requires_modifier")) {
    return translate("Global shortcuts need at least one of Ctrl, Alt, or Super (function keys excepted).");
  }
  if (raw.includes("invalid_shortcut") || raw.includes("invalid:shortcut")) {
    return translate("This shortcut is not recognized. Record it again.");
  }
  if (raw.includes("shortcut_save_failed")) {
    return translate("The shortcut was registered but could not be saved. Try again.");
  }
  return translate("The shortcut could not be saved. Try again later.");
}
