import type { FootprintDto, ScreenStatusDto } from "../../lib/types";
import { formatDuration } from "../../i18n/format";
import { translate } from "../../i18n/translate";
import { Icon } from "../workspace/icons";
import { isPomodoroSession, sessionTitle } from "./footprintValues";
import "./Footprint.css";

export interface ReviewDigestProps {
  footprint: FootprintDto;
  screen: ScreenStatusDto | null | undefined;
  /** The snapshot's local date, YYYY-MM-DD. */
  today: string;
  busy: boolean;
  onToggleScreen: (enabled: boolean) => void;
  onOpenMainFootprint: () => void;
  onOpenMainScreen: () => void;
}

/**
 * The panel's "review" tab: today's completed tasks and focus, today's share of screen activity with the
 * tracking switch, and the recent focus sessions. It keeps no state; the workspace performs the callbacks.
 */
export function ReviewDigest({
  footprint,
  screen,
  today,
  busy,
  onToggleScreen,
  onOpenMainFootprint,
  onOpenMainScreen,
}: ReviewDigestProps) {
  const summary = footprint.summaries.find((day) => day.date === today);
  const active = screen?.todayActiveSec ?? 0;
  const shares = [
    ["focus", screen?.todayFocusSec ?? 0],
    ["neutral", screen?.todayNeutralSec ?? 0],
    ["distract", screen?.todayDistractSec ?? 0],
  ] as const;
  const base = Math.max(1, active);
  const enabled = screen?.enabled === true;
  // Focus, neutral and distraction side by side, each its share of the active time.
  const segments = shares.map(([kind, seconds], i) => ({
    kind,
    x: shares.slice(0, i).reduce((sum, [, before]) => sum + (before / base) * 100, 0),
    width: (seconds / base) * 100,
  }));

  return (
    <div id="page-review-digest" className="review-digest">
      <div className="review-tiles">
        <div className="metric-tile">
          <span className="metric-label">{translate("Tasks Completed Today")}</span>
          <span className="metric-value">{translate("{count} done", { count: summary?.tasksCompleted ?? 0 })}</span>
        </div>
        <div className="metric-tile">
          <span className="metric-label">{translate("Focus Completed Today")}</span>
          <span className="metric-value accent">{formatDuration(summary?.focusSec ?? 0)}</span>
        </div>
      </div>

      <section className="card review-screen">
        <header className="footprint-card-header">
          <h2>{translate("Screen Activity")}</h2>
          {enabled && screen?.currentAppName && (
            <span className="status-pill live">
              <span className="live-dot" aria-hidden="true" />
              {screen.currentAppName}
            </span>
          )}
          <button
            type="button"
            className="switch"
            role="switch"
            aria-checked={enabled}
            aria-label={translate("Toggle Screen Activity Tracking")}
            disabled={busy || screen?.platformSupported === false}
            onClick={() => onToggleScreen(!enabled)}
          />
        </header>
        {active > 0 ? (
          <>
            <svg
              className="share-bar"
              viewBox="0 0 100 10"
              preserveAspectRatio="none"
              width="100%"
              height="10"
              role="img"
              aria-label={translate("Today's Screen Activity Share")}
            >
              {segments.map(({ kind, x, width }) => (
                <rect key={kind} className={`share-${kind}`} x={x} y={0} width={width} height={10} />
              ))}
            </svg>
            <ul className="share-legend">
              <li>
                <span className="share-swatch share-focus" />
                {translate("Focus")} {formatDuration(shares[0][1])}
              </li>
              <li>
                <span className="share-swatch share-neutral" />
                {translate("Neutral")} {formatDuration(shares[1][1])}
              </li>
              <li>
                <span className="share-swatch share-distract" />
                {translate("Distracting")} {formatDuration(shares[2][1])}
              </li>
            </ul>
          </>
        ) : (
          <p className="footprint-note">
            {enabled
              ? translate("Tracking the frontmost app and idle state locally. Today's breakdown will appear shortly.")
              : translate("Off. Tesmo only tracks the frontmost app locally, never window titles or URLs.")}
          </p>
        )}
        <footer className="review-screen-foot">
          <span>{translate("{count} apps", { count: (screen?.apps ?? []).length })}</span>
          <button type="button" className="button ghost" onClick={onOpenMainScreen}>
            {translate("Manage categories in the main window")}
            <Icon name="arrow" size="small" />
          </button>
        </footer>
      </section>

      <section className="card review-sessions">
        <header className="footprint-card-header">
          <h2>{translate("Recent Focus Sessions")}</h2>
          <button type="button" className="button ghost" onClick={onOpenMainFootprint}>
            {translate("Full footprint and heatmap")}
            <Icon name="arrow" size="small" />
          </button>
        </header>
        {footprint.sessions.length === 0 ? (
          <p className="empty-state">{translate("No completed focus sessions today.")}</p>
        ) : (
          <ul className="footprint-session-list">
            {footprint.sessions.slice(0, 5).map((session) => (
              <li key={session.id} className="footprint-session">
                <div className="footprint-session-main">
                  <span className="footprint-session-title">
                    {sessionTitle(session)}
                    {isPomodoroSession(session) && <span className="status-pill work">{translate("Pomodoro")}</span>}
                  </span>
                  <small>{`${session.startTimeLocal}–${session.endTimeLocal}`}</small>
                </div>
                <span className="footprint-session-duration">
                  {session.windowDurationSec === session.durationSec
                    ? formatDuration(session.windowDurationSec)
                    : translate("In range {duration}", { duration: formatDuration(session.windowDurationSec) })}
                </span>
              </li>
            ))}
          </ul>
        )}
      </section>
    </div>
  );
}
