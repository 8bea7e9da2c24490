import { useCallback, useRef, useState } from "react";
import type { RescheduleSnapshotDto, TaskDto } from "../../lib/types";
import { describeError } from "../../i18n/errors";

export interface Feedback {
  text: string;
  undo?: { snapshots: RescheduleSnapshotDto[]; date: string | null };
}

export type DialogSlot =
  | { kind: "draftProps" }
  | { kind: "editTask"; task: TaskDto }
  | { kind: "batchReschedule"; tasks: TaskDto[] }
  | { kind: "confirmDeleteSession"; sessionId: string; label: string }
  | { kind: "confirmDeleteScreenActivity"; id: string; label: string };

export interface ActionOptions<T> {
  /** Runs with the reply; returns the feedback text, if any. */
  done?: (reply: T) => string | Feedback | void;
  reload?: boolean;
  /** Failures go to the open dialog (which stays open) instead of the feedback strip. */
  dialog?: boolean;
  /** Where a failure goes instead of the feedback strip. */
  onFailure?: (message: string) => void;
  busy?: boolean;
}

export type Run = <T>(work: () => Promise<T>, options?: ActionOptions<T>) => Promise<boolean>;

export interface ActionRunner {
  busy: boolean;
  /** Read at call time (a second add while one runs does nothing), unlike `busy`, which is for drawing. */
  isBusy: () => boolean;
  feedback: Feedback | null;
  setFeedback: (feedback: Feedback | null) => void;
  dialog: DialogSlot | null;
  dialogError: string | null;
  setDialogError: (error: string | null) => void;
  openDialog: (slot: DialogSlot) => void;
  closeDialog: () => void;
  run: Run;
}

/**
 * The action pattern of both views: busy on, the command, the reply into the view, feedback, reload; busy off
 * in every case. It also holds the one dialog slot, whose error is where a dialog's actions report failures.
 * Every function it hands out keeps its identity, so memoised rows and pages that take them do not render again.
 */
export function useActionRunner(reload: () => void, alive: { readonly current: boolean }): ActionRunner {
  const [busy, setBusyState] = useState(false);
  const [feedback, setFeedback] = useState<Feedback | null>(null);
  const [dialog, setDialog] = useState<DialogSlot | null>(null);
  const [dialogError, setDialogError] = useState<string | null>(null);
  const busyRef = useRef(false);

  const setBusy = useCallback((value: boolean) => {
    busyRef.current = value;
    setBusyState(value);
  }, []);
  const isBusy = useCallback(() => busyRef.current, []);

  const run = useCallback<Run>(
    async (work, options = {}) => {
      const setsBusy = options.busy !== false;
      if (setsBusy) setBusy(true);
      try {
        const reply = await work();
        if (!alive.current) return false;
        const shown = options.done?.(reply);
        if (typeof shown === "string") setFeedback({ text: shown });
        else if (shown) setFeedback(shown);
        if (options.reload) reload();
        return true;
      } catch (failure) {
        if (!alive.current) return false;
        const message = describeError(failure);
        if (options.onFailure) options.onFailure(message);
        else if (options.dialog) setDialogError(message);
        else setFeedback({ text: message });
        return false;
      } finally {
        if (setsBusy && alive.current) setBusy(false);
      }
    },
    [alive, reload, setBusy],
  );

  const openDialog = useCallback((slot: DialogSlot) => {
    setDialogError(null);
    setDialog(slot);
  }, []);
  const closeDialog = useCallback(() => {
    setDialog(null);
    setDialogError(null);
  }, []);

  return { busy, isBusy, feedback, setFeedback, dialog, dialogError, setDialogError, openDialog, closeDialog, run };
}
