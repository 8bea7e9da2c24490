import { memo, useMemo, useState } from "react";
import type {
  FocusSessionDto,
  FootprintDto,
  FootprintRestDto,
  HeatmapCellDto,
  ScreenStatusDto,
  TaskDto,
} from "../../lib/types";
import { formatDuration } from "../../i18n/format";
import { currentLanguage, type InterfaceLanguage } from "../../i18n/language";
import { translate, translatePlural } from "../../i18n/translate";
import { Icon } from "../workspace/icons";
import {
  RANGE_CHOICES,
  chartBars,
  footprintTotals,
  heatCellTexts,
  isPomodoroSession,
  metricName,
  monthDay,
  recentlyCompleted,
  restKindLabel,
  sessionTitle,
  sessionsOfSource,
  trendDays,
  type SourceFilter,
  type TrendMetric,
} from "./footprintValues";
import "./Footprint.css";

export interface FootprintPageProps {
  footprint: FootprintDto;
  tasks: readonly TaskDto[];
  screen: ScreenStatusDto | null | undefined;
  rangeDays: number;
  onRangeChange: (days: number) => void;
  onRequestDeleteSession: (sessionId: string, label: string) => void;
  onOpenScreen?: () => void;
}

const METRICS: ReadonlyArray<[TrendMetric, string]> = [
  ["focus", "Focus"],
  ["tasks", "Tasks"],
  ["screen", "Screen"],
];
const SOURCES: ReadonlyArray<[SourceFilter, string]> = [
  ["all", "All"],
  ["pomodoro", "Pomodoro"],
  ["stopwatch", "Stopwatch"],
];
const HEAT_ROWS = ["M", "", "W", "", "F", "", "S"];

// The page draws again on every screen tick (today's screen card follows them) and on every reload; each part
// below is kept until what it shows changes. Reloads keep unchanged records (the heatmap, the tasks, sessions
// seen before) as the same objects, so a new range redraws only the parts that read the range. The language is
// a prop so that a change of language draws every part again.
type Drawn = { language: InterfaceLanguage };

const TrendChart = memo(function TrendChart({
  footprint,
  metric,
}: { footprint: FootprintDto; metric: TrendMetric } & Drawn) {
  const bars = chartBars(trendDays(footprint), metric);
  const name = metricName(metric);
  const hasData = bars.some((bar) => bar.className !== "chart-bar-zero");
  return (
    <div className="footprint-chart">
      {hasData ? (
        <svg
          className="trend-chart"
          viewBox="0 0 320 64"
          preserveAspectRatio="none"
          width="100%"
          height="64"
          role="img"
          aria-label={translate("Daily {metric} trend over {days} days", { metric: name, days: footprint.days })}
        >
          {bars.map((bar, i) => (
            <rect key={i} className={bar.className} x={bar.x} y={bar.y} width={bar.width} height={bar.height} rx={1.5}>
              <title>{bar.tooltip}</title>
            </rect>
          ))}
        </svg>
      ) : (
        <p className="empty-state footprint-chart-empty">
          {translate("No {metric} data in this range.", { metric: name })}
        </p>
      )}
      <div className="footprint-chart-dates">
        <span>{footprint.firstDate}</span>
        <span>{footprint.lastDate}</span>
      </div>
    </div>
  );
});

const SessionRow = memo(function SessionRow({
  session,
  onDelete,
}: {
  session: FocusSessionDto;
  onDelete: (sessionId: string, label: string) => void;
} & Drawn) {
  const title = sessionTitle(session);
  const whole = session.windowDurationSec === session.durationSec;
  return (
    <li className="footprint-session">
      <div className="footprint-session-main">
        <span className="footprint-session-title">
          {title}
          {isPomodoroSession(session) && <span className="status-pill work">{translate("Pomodoro")}</span>}
        </span>
        <small>{`${session.dateStr} · ${session.startTimeLocal}–${session.endTimeLocal}`}</small>
      </div>
      <span className="footprint-session-duration">
        {whole
          ? formatDuration(session.durationSec)
          : translate("Range {range} · Full {full}", {
              range: formatDuration(session.windowDurationSec),
              full: formatDuration(session.durationSec),
            })}
      </span>
      <button
        type="button"
        className="button ghost icon-button"
        aria-label={translate("Delete focus session for {title}", { title })}
        onClick={() =>
          onDelete(
            session.id,
            translate("{title} ({start}–{end}, {duration})", {
              title,
              start: session.startTimeLocal,
              end: session.endTimeLocal,
              duration: formatDuration(session.durationSec),
            }),
          )
        }
      >
        <Icon name="close" size="small" />
      </button>
    </li>
  );
});

function sumWindow(sessions: readonly FocusSessionDto[], source?: FocusSessionDto["source"]): number {
  return sessions.reduce(
    (sum, session) => (source === undefined || session.source === source ? sum + session.windowDurationSec : sum),
    0,
  );
}

const FocusDetails = memo(function FocusDetails({
  sessions: all,
  source,
  onSource,
  onDelete,
  language,
}: {
  sessions: readonly FocusSessionDto[];
  source: SourceFilter;
  onSource: (source: SourceFilter) => void;
  onDelete: (sessionId: string, label: string) => void;
} & Drawn) {
  const sessions = useMemo(() => sessionsOfSource(all, source), [all, source]);
  return (
    <section className="card footprint-sessions">
      <header className="footprint-card-header">
        <h2>{translate("Focus Footprint Details")}</h2>
        <div className="segmented" role="group" aria-label={translate("Filter Focus Source")}>
          {SOURCES.map(([value, label]) => (
            <button key={value} type="button" aria-pressed={source === value} onClick={() => onSource(value)}>
              {translate(label)}
            </button>
          ))}
        </div>
      </header>
      {sessions.length === 0 ? (
        <p className="empty-state">{translate("No completed focus sessions in this range.")}</p>
      ) : (
        <ul className="footprint-session-list">
          {sessions.slice(0, 16).map((session) => (
            <SessionRow key={session.id} session={session} onDelete={onDelete} language={language} />
          ))}
        </ul>
      )}
      <footer className="footprint-sessions-foot">
        <span>{translatePlural("1 session", "{count} sessions", sessions.length)}</span>
        <span>
          {translate("Timed {timer} · Backfilled {backfill}", {
            timer: formatDuration(sumWindow(sessions, "timer")),
            backfill: formatDuration(sumWindow(sessions, "backfill")),
          })}
        </span>
        <span>{translate("Total {duration}", { duration: formatDuration(sumWindow(sessions)) })}</span>
      </footer>
    </section>
  );
});

const CompletionHeatmap = memo(function CompletionHeatmap({ heatmap }: { heatmap: readonly HeatmapCellDto[] } & Drawn) {
  return (
    <section className="card footprint-heatmap">
      <h2>{translate("12-week completion heatmap")}</h2>
      <p className="footprint-note">
        {translate("Last 84 days · completed tasks, independent of the range filter above")}
      </p>
      <div className="heatmap-frame">
        <div className="heatmap-rows" aria-hidden="true">
          {HEAT_ROWS.map((label, i) => (
            <span key={i}>{label === "" ? "" : translate(label)}</span>
          ))}
        </div>
        <div className="heatmap-grid" role="img" aria-label={translate("84-day task completion heatmap")}>
          {heatmap.map((cell) => {
            const texts = heatCellTexts(cell);
            return (
              <span
                key={cell.date}
                className="heat-cell"
                data-level={cell.level}
                aria-label={texts.label}
                title={texts.tooltip}
              />
            );
          })}
        </div>
        <span aria-hidden="true" />
        {heatmap.length > 0 && (
          <div className="heatmap-dates">
            <span>{monthDay(heatmap[0]!.date)}</span>
            <span>{monthDay(heatmap[heatmap.length - 1]!.date)}</span>
          </div>
        )}
      </div>
      <div className="heatmap-legend">
        {["0", "1", "2", "3+"].map((label, level) => (
          <span key={label} className="heatmap-legend-item">
            <span className="heat-swatch" data-level={level} />
            {label}
          </span>
        ))}
      </div>
    </section>
  );
});

const RestSessions = memo(function RestSessions({ rests: all }: { rests: readonly FootprintRestDto[] } & Drawn) {
  const rests = all.slice(-6).reverse();
  return (
    <section className="card footprint-rests">
      <header className="footprint-card-header">
        <h2>{translate("Rest Sessions")}</h2>
        <span className="footprint-count">{translatePlural("1 rest", "{count} rests", all.length)}</span>
      </header>
      {rests.length === 0 ? (
        <p className="empty-state">{translate("No rest sessions in this range.")}</p>
      ) : (
        <ul className="footprint-list">
          {rests.map((rest, i) => (
            <li key={`${rest.startAt}-${i}`}>
              <span>{`${rest.date} · ${restKindLabel(rest.kind)}`}</span>
              <span>{formatDuration(rest.durationSec)}</span>
            </li>
          ))}
        </ul>
      )}
    </section>
  );
});

const RecentlyCompleted = memo(function RecentlyCompleted({ tasks }: { tasks: readonly TaskDto[] } & Drawn) {
  const completed = recentlyCompleted(tasks);
  return (
    <section className="card footprint-completed">
      <h2>{translate("Recently Completed")}</h2>
      {completed.length === 0 ? (
        <p className="empty-state">{translate("No completed tasks yet.")}</p>
      ) : (
        <ul className="footprint-list">
          {completed.map((task) => (
            <li key={task.id}>
              <span>{task.title}</span>
              <span>{task.completedDateLocal ? monthDay(task.completedDateLocal) : "—"}</span>
            </li>
          ))}
        </ul>
      )}
    </section>
  );
});

/**
 * The "footprint" page: totals of the range, its daily trend, the focus sessions with their sources, the
 * 12-week heatmap, today's screen activity, the rests and the recently completed tasks. It only draws and raises
 * callbacks; the workspace re-reads the snapshot for another range and asks before a session is deleted.
 */
export function FootprintPage({
  footprint,
  tasks,
  screen,
  rangeDays,
  onRangeChange,
  onRequestDeleteSession,
  onOpenScreen,
}: FootprintPageProps) {
  const [metric, setMetric] = useState<TrendMetric>("focus");
  const [source, setSource] = useState<SourceFilter>("all");
  const language = currentLanguage();
  const totals = useMemo(() => footprintTotals(footprint), [footprint]);

  return (
    <div id="page-review" className="footprint-page">
      <div className="footprint-tiles">
        <div className="metric-tile">
          <span className="metric-label">{translate("Tasks Completed in Range")}</span>
          <span className="metric-value">{translate("{count} done", { count: totals.tasks })}</span>
        </div>
        <div className="metric-tile">
          <span className="metric-label">{translate("Total Focus Time")}</span>
          <span className="metric-value accent">{formatDuration(totals.focusSec)}</span>
        </div>
        <div className="metric-tile">
          <span className="metric-label">{translate("Screen Active Time")}</span>
          <span className="metric-value productive">
            {totals.screenSec > 0 ? formatDuration(totals.screenSec) : "—"}
          </span>
        </div>
      </div>
      <p className="footprint-note">
        {translate(
          "Active focus and passive screen activity are counted separately, never added together; rest in range {duration}.",
          { duration: formatDuration(totals.restSec) },
        )}
      </p>

      <section className="card footprint-trend">
        <div className="footprint-trend-controls">
          <div className="segmented" role="group" aria-label={translate("Footprint Range")}>
            {RANGE_CHOICES.map((days) => (
              <button key={days} type="button" aria-pressed={rangeDays === days} onClick={() => onRangeChange(days)}>
                {translatePlural("1 day", "{count} days", days)}
              </button>
            ))}
          </div>
          <div className="segmented" role="group" aria-label={translate("Trend Metric")}>
            {METRICS.map(([value, label]) => (
              <button key={value} type="button" aria-pressed={metric === value} onClick={() => setMetric(value)}>
                {translate(label)}
              </button>
            ))}
          </div>
        </div>
        <TrendChart footprint={footprint} metric={metric} language={language} />
      </section>

      <div className="page-grid footprint-columns">
        <div className="footprint-main">
          <FocusDetails
            sessions={footprint.sessions}
            source={source}
            onSource={setSource}
            onDelete={onRequestDeleteSession}
            language={language}
          />
        </div>

        <div className="footprint-side">
          <CompletionHeatmap heatmap={footprint.heatmap} language={language} />

          <section className="card footprint-screen">
            <header className="footprint-card-header">
              <h2>{translate("Today's Screen Activity")}</h2>
              {onOpenScreen && (
                <button type="button" className="button ghost" onClick={onOpenScreen}>
                  {translate("Open Screen Activity")}
                </button>
              )}
            </header>
            {screen?.enabled ? (
              <>
                <div className="footprint-screen-tiles">
                  <div className="metric-tile">
                    <span className="metric-label">{translate("Active")}</span>
                    <span className="metric-value">{formatDuration(screen.todayActiveSec ?? 0)}</span>
                  </div>
                  <div className="metric-tile">
                    <span className="metric-label">{translate("Productive App")}</span>
                    <span className="metric-value productive">{formatDuration(screen.todayFocusSec ?? 0)}</span>
                  </div>
                  <div className="metric-tile">
                    <span className="metric-label">{translate("Idle")}</span>
                    <span className="metric-value">{formatDuration(screen.todayAfkSec ?? 0)}</span>
                  </div>
                </div>
                {(screen.apps ?? []).length === 0 ? (
                  <p className="empty-state">{translate("No screen activity today.")}</p>
                ) : (
                  <ul className="footprint-list">
                    {(screen.apps ?? []).slice(0, 5).map((app) => (
                      <li key={app.appId}>
                        <span>{app.appName}</span>
                        <span>{formatDuration(app.totalSec)}</span>
                      </li>
                    ))}
                  </ul>
                )}
              </>
            ) : (
              <p className="empty-state">{translate("Screen activity tracking is off.")}</p>
            )}
          </section>

          <RestSessions rests={footprint.rests} language={language} />

          <RecentlyCompleted tasks={tasks} language={language} />
        </div>
      </div>
    </div>
  );
}
