import { translate } from "../../i18n/translate";
import { Icon } from "./icons";
import type { Feedback } from "./useActionRunner";

/** The feedback strip: the last message, an Undo while it carries an undo record, and its dismiss button. */
export function FeedbackStrip({
  feedback,
  busy,
  onUndo,
  onDismiss,
}: {
  feedback: Feedback;
  busy: boolean;
  onUndo: () => void;
  onDismiss: () => void;
}) {
  return (
    <div className="feedback" role="status">
      <span>{feedback.text}</span>
      {feedback.undo && (
        <button type="button" className="button soft" disabled={busy} onClick={onUndo}>
          {translate("Undo")}
        </button>
      )}
      <button
        type="button"
        className="button ghost icon-button"
        aria-label={translate("Dismiss feedback")}
        onClick={onDismiss}
      >
        <Icon name="close" size="small" />
      </button>
    </div>
  );
}

/** The loading and failure screens of both views (in the panel wrapped in its frame). */
export function LoadScreen({
  mode,
  page,
  message,
  onRetry,
}: {
  mode: "main" | "panel";
  page: string;
  message: string | null;
  onRetry: () => void;
}) {
  const body = (
    <main className="panel-shell" data-view={mode} data-section={mode === "main" ? page : undefined}>
      {message === null ? (
        <p className="empty-state" role="status">
          {translate("Loading local database…")}
        </p>
      ) : (
        <div className="card load-failure">
          <h2>{translate("Local Database Unavailable")}</h2>
          <p role="alert">{message}</p>
          <button type="button" className="button primary" onClick={onRetry}>
            {translate("Retry")}
          </button>
        </div>
      )}
    </main>
  );
  return mode === "panel" ? <div className="panel-frame">{body}</div> : body;
}
