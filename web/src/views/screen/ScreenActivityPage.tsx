import { memo, useEffect, useMemo, useState, type ReactElement } from "react";

import { formatDuration } from "../../i18n/format";
import { translate, translatePlural } from "../../i18n/translate";
import { api } from "../../lib/api";
import type {
  ActivityCategory,
  ProductivityCategory,
  ScreenKnownAppDto,
  ScreenStatusDto,
  ScreenTimelineSegmentDto,
} from "../../lib/types";
import { WindowedList } from "../shared/WindowedList";
import { Icon } from "../workspace/icons";
import "./ScreenActivityPage.css";

export const ACTIVITY_CATEGORIES: readonly (readonly [ActivityCategory, string])[] = [
  ["work", "Work & Office"],
  ["development", "Development"],
  ["design", "Design & Creative"],
  ["learning", "Learning & Reading"],
  ["communication", "Communication & Social"],
  ["browsing", "Browsing & Information"],
  ["entertainment", "Entertainment"],
  ["system", "System Tools"],
  ["other", "Other / Uncategorized"],
];

export const PRODUCTIVITY_CATEGORIES: readonly (readonly [ProductivityCategory, string])[] = [
  ["focus", "Productive"],
  ["neutral", "Neutral"],
  ["distraction", "Distracting"],
];

const MAX_EXCLUSION_ROWS = 40;
const MAX_RANKED_APPS = 20;
const MAX_SEGMENTS = 60;

export function activityLabel(category: string | null | undefined): string {
  const found = ACTIVITY_CATEGORIES.find(([value]) => value === (category ?? "other"));
  return translate(found ? found[1] : "Other / Uncategorized");
}

/** The computer's local calendar date as YYYY-MM-DD. */
export function localToday(now: Date = new Date()): string {
  const pad = (n: number) => String(n).padStart(2, "0");
  return `${now.getFullYear()}-${pad(now.getMonth() + 1)}-${pad(now.getDate())}`;
}

export function isDayScope(scope: string): boolean {
  return scope === "today" || scope === "yesterday" || scope.startsWith("date:");
}

function rangeParts(scope: string): [string, string] {
  if (!scope.startsWith("range:")) return ["", ""];
  const [start = "", end = ""] = scope.slice("range:".length).split(":");
  return [start, end];
}

/** The scope a change of the range editor's From field raises, or null when it raises none. */
export function rangeFromChange(scope: string, value: string): string | null {
  const end = rangeParts(scope)[1] || value;
  return value !== "" && end >= value ? `range:${value}:${end}` : null;
}

/** The scope a change of the range editor's To field raises, or null when it raises none. */
export function rangeToChange(scope: string, value: string): string | null {
  const start = rangeParts(scope)[0] || value;
  return value !== "" && start !== "" && value >= start ? `range:${start}:${value}` : null;
}

interface Filterable {
  appId: string;
  appName: string;
  category: string;
  activityCategory: string | null;
}

export function passesFilter(entry: Filterable, productivity: string, activity: string, search: string): boolean {
  if (productivity !== "all" && entry.category !== productivity) return false;
  if (activity !== "all" && entry.activityCategory !== activity) return false;
  const needle = search.trim().toLowerCase();
  return needle === "" || entry.appName.toLowerCase().includes(needle) || entry.appId.toLowerCase().includes(needle);
}

// The icons of every application the page showed, kept as long as the web page: an image per app id, and the
// read made for it (kept also when it gave nothing, so a failed icon is not asked for again).
const iconImages = new Map<string, string>();
const iconReads = new Map<string, Promise<string | null>>();

function readIcon(appId: string): Promise<string | null> {
  const known = iconReads.get(appId);
  if (known) return known;
  const read = api.getScreenAppIcon(appId).then(
    (reply) => {
      if (!Array.isArray(reply) || reply.length === 0) return null;
      const bytes = new Uint8Array(reply as number[]);
      const url = URL.createObjectURL(new Blob([bytes], { type: "image/png" }));
      iconImages.set(appId, url);
      return url;
    },
    () => null,
  );
  iconReads.set(appId, read);
  return read;
}

/** Forgets every icon; for tests. */
export function resetAppIcons(): void {
  iconImages.clear();
  iconReads.clear();
}

export function AppIcon({ appId, appName }: { appId: string; appName: string }) {
  const [loaded, setLoaded] = useState<{ appId: string; url: string | null } | null>(null);
  const [brokenId, setBrokenId] = useState<string | null>(null);
  useEffect(() => {
    if (iconImages.has(appId)) return;
    let live = true;
    void readIcon(appId).then((url) => live && setLoaded({ appId, url }));
    return () => {
      live = false;
    };
  }, [appId]);
  const url = iconImages.get(appId) ?? (loaded?.appId === appId ? loaded.url : null);
  if (url && brokenId !== appId) {
    return (
      <img className="screen-app-icon" src={url} alt="" width={24} height={24} onError={() => setBrokenId(appId)} />
    );
  }
  const letter = appName.trim().charAt(0).toUpperCase() || "?";
  return (
    <span className="screen-app-icon screen-app-badge" aria-hidden="true">
      {letter}
    </span>
  );
}

export interface ScreenActivityPageProps {
  screen: ScreenStatusDto | null | undefined;
  scope?: string;
  busy?: boolean;
  knownApps?: readonly ScreenKnownAppDto[];
  onScopeChange?: (scope: string) => void;
  onToggleTracking?: (enabled: boolean) => void;
  onPausePrivacy?: (minutes: 0 | 15 | 60) => void;
  onChangeAppCategory?: (appId: string, category: ProductivityCategory) => void;
  onChangeAppActivityCategory?: (
    appId: string,
    activityCategory: ActivityCategory,
    category: ProductivityCategory,
  ) => void;
  onBackfillSegment?: (startAt: number, endAt: number, appName: string) => void;
  onSetExclusions?: (appIds: string[]) => void;
  onDeleteSegment?: (id: string, label: string) => void;
  onExportData?: (format: "json" | "csv") => void;
}

const duration = (sec: number) => (sec > 0 ? formatDuration(sec) : "—");

/**
 * The page "screen": what the screen activity tracker recorded for the chosen period, and its switches. It
 * only draws and raises callbacks; the workspace performs the commands and keeps the scope.
 */
export function ScreenActivityPage({
  screen,
  scope = "today",
  busy = false,
  knownApps = [],
  ...on
}: ScreenActivityPageProps) {
  const [appSearch, setAppSearch] = useState("");
  const [exclusionSearch, setExclusionSearch] = useState("");
  const [productivity, setProductivity] = useState("all");
  const [activity, setActivity] = useState("all");
  const [rangeOpen, setRangeOpen] = useState(() => scope.startsWith("range:"));

  const enabled = screen?.enabled === true;
  const platformSupported = screen?.platformSupported ?? true;
  const stage = screen?.stage ?? "";
  const privacyPaused = stage === "privacy_paused";
  const excludedStage = stage === "excluded";
  const timeline = useMemo(() => screen?.timeline ?? [], [screen?.timeline]);
  const apps = useMemo(() => screen?.apps ?? [], [screen?.apps]);
  const categories = screen?.categories ?? [];
  const activeSec = screen?.todayActiveSec ?? 0;
  const focusSec = screen?.todayFocusSec ?? 0;
  const neutralSec = screen?.todayNeutralSec ?? 0;
  const distractSec = screen?.todayDistractSec ?? 0;
  const afkSec = screen?.todayAfkSec ?? 0;
  const unrecordedSec = screen?.unrecordedSec ?? 0;
  const dayScope = isDayScope(scope);

  const filteredApps = useMemo(
    () => apps.filter((app) => passesFilter(app, productivity, activity, appSearch)),
    [apps, productivity, activity, appSearch],
  );
  const filteredSegments = useMemo(
    () =>
      timeline
        .filter((segment) => passesFilter(segment, productivity, activity, appSearch))
        .slice()
        .reverse()
        .slice(0, MAX_SEGMENTS),
    [timeline, productivity, activity, appSearch],
  );
  const excludedIds = useMemo(() => knownApps.filter((app) => app.excluded).map((app) => app.appId), [knownApps]);
  const exclusionRows = useMemo(() => {
    const needle = exclusionSearch.trim().toLowerCase();
    return knownApps
      .filter(
        (app) =>
          needle === "" || app.appName.toLowerCase().includes(needle) || app.appId.toLowerCase().includes(needle),
      )
      .slice(0, MAX_EXCLUSION_ROWS);
  }, [knownApps, exclusionSearch]);

  const pill = privacyPaused
    ? translate("Privacy Paused")
    : excludedStage
      ? translate("Current app is excluded")
      : enabled && screen?.isAfk
        ? translate("Idle now")
        : enabled && screen?.currentAppName
          ? screen.currentAppName
          : enabled
            ? translate("Tracking")
            : translate("Off");
  const pillClass = `status-pill${privacyPaused || excludedStage ? " warn" : enabled ? " live" : ""}`;

  const change = screen?.comparison?.activeChangePct;
  const showComparison = !privacyPaused && !excludedStage && change !== null && change !== undefined;
  const shareTotal = Math.max(1, activeSec + afkSec);
  const share = (sec: number) => (sec / shareTotal) * 100;
  const [rangeStart, rangeEnd] = rangeParts(scope);
  const isRange = scope.startsWith("range:");
  const chooseScope = (next: string) => {
    setRangeOpen(false);
    on.onScopeChange?.(next);
  };
  const currentExcluded = screen?.currentAppId ? excludedIds.includes(screen.currentAppId) : false;

  return (
    <div className="screen-page">
      <section className="card screen-status-card">
        <header className="screen-status-header">
          <div>
            <h3>{translate("Screen Activity Tracking")}</h3>
            <span className={pillClass}>
              <span className="status-dot" aria-hidden="true" />
              {pill}
            </span>
            <p className="screen-message">{screen?.message ?? ""}</p>
          </div>
          <button
            type="button"
            role="switch"
            className="switch"
            aria-label={translate("Toggle Screen Activity Tracking")}
            aria-checked={enabled}
            disabled={busy || !platformSupported || !on.onToggleTracking}
            onClick={() => on.onToggleTracking?.(!enabled)}
          />
        </header>
        <div className="screen-controls">
          {on.onScopeChange && (
            <div className="screen-scope">
              <div className="segmented" role="group" aria-label={translate("Screen Activity Date Range")}>
                {(
                  [
                    ["today", "Today"],
                    ["yesterday", "Yesterday"],
                    ["7d", "Last 7 Days"],
                  ] as const
                ).map(([value, label]) => (
                  <button
                    key={value}
                    type="button"
                    className="button soft"
                    aria-pressed={scope === value}
                    onClick={() => chooseScope(value)}
                  >
                    {translate(label)}
                  </button>
                ))}
              </div>
              {scope !== "today" && screen?.dateLabel && <span className="screen-date-label">{screen.dateLabel}</span>}
              <label className="screen-date-field">
                {translate("Day")}
                <input
                  type="date"
                  aria-label={translate("Select screen activity date")}
                  value={scope.startsWith("date:") ? scope.slice("date:".length) : ""}
                  onChange={(event) => {
                    if (event.target.value !== "") chooseScope(`date:${event.target.value}`);
                  }}
                />
              </label>
              {!rangeOpen && !isRange ? (
                <button type="button" className="button soft" onClick={() => setRangeOpen(true)}>
                  {translate("Range")}
                </button>
              ) : (
                <div className="screen-range">
                  <label>
                    {translate("From")}
                    <input
                      type="date"
                      aria-label={translate("Range Start Date")}
                      value={rangeStart}
                      onChange={(event) => {
                        const next = rangeFromChange(scope, event.target.value);
                        if (next) on.onScopeChange?.(next);
                      }}
                    />
                  </label>
                  <label>
                    {translate("To")}
                    <input
                      type="date"
                      aria-label={translate("Range End Date")}
                      value={rangeEnd}
                      onChange={(event) => {
                        const next = rangeToChange(scope, event.target.value);
                        if (next) on.onScopeChange?.(next);
                      }}
                    />
                  </label>
                  <button
                    type="button"
                    className="button soft"
                    aria-pressed={scope.startsWith("week:")}
                    onClick={() => chooseScope(`week:${localToday()}`)}
                  >
                    {translate("This Week")}
                  </button>
                  <button
                    type="button"
                    className="button soft"
                    aria-pressed={scope.startsWith("month:")}
                    onClick={() => chooseScope(`month:${localToday().slice(0, 7)}`)}
                  >
                    {translate("This Month")}
                  </button>
                </div>
              )}
            </div>
          )}
          <div className="screen-actions">
            {enabled &&
              on.onPausePrivacy &&
              (privacyPaused ? (
                <button type="button" className="button soft" disabled={busy} onClick={() => on.onPausePrivacy?.(0)}>
                  {translate("Resume Tracking")}
                </button>
              ) : (
                <>
                  <button type="button" className="button soft" disabled={busy} onClick={() => on.onPausePrivacy?.(15)}>
                    {translate("Privacy pause 15m")}
                  </button>
                  <button type="button" className="button soft" disabled={busy} onClick={() => on.onPausePrivacy?.(60)}>
                    1h
                  </button>
                </>
              ))}
            {on.onExportData && (
              <>
                <button type="button" className="button soft" disabled={busy} onClick={() => on.onExportData?.("json")}>
                  {translate("Export JSON")}
                </button>
                <button type="button" className="button soft" disabled={busy} onClick={() => on.onExportData?.("csv")}>
                  CSV
                </button>
              </>
            )}
          </div>
        </div>
      </section>

      <section className="card screen-totals-card">
        <div className="screen-tiles">
          <div className="screen-tile">
            <span>{translate("Active Time")}</span>
            <strong>{duration(activeSec)}</strong>
          </div>
          <div className="screen-tile">
            <span>{translate("Productive App")}</span>
            <strong>{duration(focusSec)}</strong>
          </div>
          <div className="screen-tile">
            <span>{translate("Idle / AFK")}</span>
            <strong>{duration(afkSec)}</strong>
          </div>
        </div>
        {showComparison && (
          <p className="screen-comparison">
            {translate("{pct}% (previous period {duration})", {
              pct: change >= 0 ? `+${change}` : String(change),
              duration: formatDuration(screen?.comparison?.activeSec ?? 0),
            })}
          </p>
        )}
        {dayScope && <DayTimeline timeline={timeline} />}
        <svg
          className="screen-share"
          viewBox="0 0 100 10"
          preserveAspectRatio="none"
          role="img"
          aria-label={translate("Screen activity category share")}
        >
          {
            [
              ["screen-seg-focus", focusSec],
              ["screen-seg-neutral", neutralSec],
              ["screen-seg-distraction", distractSec],
              ["screen-seg-afk", afkSec],
            ].reduce<{ x: number; bars: ReactElement[] }>(
              (acc, [className, sec]) => {
                const width = share(sec as number);
                acc.bars.push(
                  <rect
                    key={className as string}
                    className={className as string}
                    x={acc.x}
                    y={0}
                    width={width}
                    height={10}
                  />,
                );
                acc.x += width;
                return acc;
              },
              { x: 0, bars: [] },
            ).bars
          }
        </svg>
        <ul className="screen-legend">
          <li>
            <span className="legend-dot screen-seg-focus" />
            {translate("Focus")} {formatDuration(focusSec)}
          </li>
          <li>
            <span className="legend-dot screen-seg-neutral" />
            {translate("Neutral")} {formatDuration(neutralSec)}
          </li>
          <li>
            <span className="legend-dot screen-seg-distraction" />
            {translate("Distracting")} {formatDuration(distractSec)}
          </li>
          <li>
            <span className="legend-dot screen-seg-afk" />
            {translate("Idle")} {formatDuration(afkSec)}
          </li>
          {dayScope && unrecordedSec > 0 && (
            <li>
              <span className="legend-dot screen-seg-unrecorded" />
              {translate("Unrecorded")}
              {privacyPaused && ` ${translate("(incl. pauses)")}`} {formatDuration(unrecordedSec)}
            </li>
          )}
        </ul>
        {categories.length > 0 && (
          <div className="screen-categories" role="group" aria-label={translate("Activity Category Share")}>
            {categories.map((entry) => (
              <div className="screen-category-row" key={entry.category}>
                <span>{activityLabel(entry.category)}</span>
                <svg
                  viewBox="0 0 100 6"
                  preserveAspectRatio="none"
                  className="screen-category-track"
                  aria-hidden="true"
                >
                  <rect x={0} y={0} width={Math.min(100, entry.sharePct)} height={6} />
                </svg>
                <span>
                  {formatDuration(entry.totalSec)} · {entry.sharePct}%
                </span>
              </div>
            ))}
          </div>
        )}
      </section>

      <details className="card screen-privacy-card">
        <summary>
          {translate("Privacy & Excluded Apps")}{" "}
          <span className="screen-muted">
            {excludedIds.length > 0
              ? translate("{count} excluded", { count: excludedIds.length })
              : translate("No apps excluded")}
          </span>
        </summary>
        <p>
          {translate(
            "Excluded apps never appear in new screen activity records or the current app status. History is kept and exclusions can be removed here at any time.",
          )}
        </p>
        <input
          type="search"
          placeholder={translate("Search app name or app ID")}
          aria-label={translate("Search apps to exclude")}
          value={exclusionSearch}
          onChange={(event) => setExclusionSearch(event.target.value)}
        />
        {on.onSetExclusions && screen?.currentAppId && (
          <button
            type="button"
            className="button soft"
            disabled={busy || currentExcluded}
            onClick={() => on.onSetExclusions?.([...excludedIds, screen.currentAppId as string])}
          >
            {translate("Exclude Current App")}
          </button>
        )}
        {on.onSetExclusions && knownApps.length > 0 ? (
          <ul className="screen-exclusions">
            {exclusionRows.map((app) => (
              <li key={app.appId}>
                <label>
                  <input
                    type="checkbox"
                    checked={app.excluded}
                    disabled={busy}
                    onChange={(event) =>
                      on.onSetExclusions?.(
                        event.target.checked
                          ? [...excludedIds, app.appId]
                          : excludedIds.filter((id) => id !== app.appId),
                      )
                    }
                  />
                  <AppIcon appId={app.appId} appName={app.appName} />
                  <span className="screen-app-name">{app.appName}</span>
                  <span className="screen-muted">{app.appId}</span>
                </label>
              </li>
            ))}
          </ul>
        ) : (
          <p className="screen-muted">
            {translate("No apps to manage yet. Turn on tracking and use some apps first.")}
          </p>
        )}
      </details>

      <section className="card screen-ranking-card">
        <h3>{translate("App Ranking & Category Rules")}</h3>
        <div className="screen-filters">
          <input
            type="search"
            placeholder={translate("Search apps or segments")}
            aria-label={translate("Search apps or segments")}
            value={appSearch}
            onChange={(event) => setAppSearch(event.target.value)}
          />
          <select
            aria-label={translate("Filter Activity Category")}
            value={activity}
            onChange={(event) => setActivity(event.target.value)}
          >
            <option value="all">{translate("All Activity Categories")}</option>
            {ACTIVITY_CATEGORIES.map(([value, label]) => (
              <option key={value} value={value}>
                {translate(label)}
              </option>
            ))}
          </select>
          <select
            aria-label={translate("Filter Productivity")}
            value={productivity}
            onChange={(event) => setProductivity(event.target.value)}
          >
            <option value="all">{translate("All Productivity")}</option>
            {PRODUCTIVITY_CATEGORIES.map(([value, label]) => (
              <option key={value} value={value}>
                {translate(label)}
              </option>
            ))}
          </select>
          <span className="screen-muted">
            {translatePlural("1 app", "{count} apps", filteredApps.length, { count: filteredApps.length })}
          </span>
        </div>
        {filteredApps.length === 0 ? (
          <p className="empty-state">{translate("No screen activity in this range, or no matches.")}</p>
        ) : (
          <ol className="screen-apps">
            {filteredApps.slice(0, MAX_RANKED_APPS).map((app) => (
              <li key={app.appId} className="screen-app-row">
                <AppIcon appId={app.appId} appName={app.appName} />
                <div className="screen-app-text">
                  <button
                    type="button"
                    className="screen-app-name screen-app-link"
                    title={translate("Filter activity details for {app}", { app: app.appName })}
                    onClick={() => setAppSearch(app.appName)}
                  >
                    {app.appName}
                  </button>
                  <span className="screen-muted">
                    {app.appId}
                    {app.sessionCount > 0 && ` ${translate("· {count} segments", { count: app.sessionCount })}`}
                  </span>
                </div>
                <span className="screen-app-time">
                  {formatDuration(app.totalSec)} ({app.sharePct}%)
                </span>
                {on.onChangeAppActivityCategory && (
                  <select
                    aria-label={translate("Change activity category for {app}", { app: app.appName })}
                    value={app.activityCategory ?? "other"}
                    disabled={busy}
                    onChange={(event) =>
                      on.onChangeAppActivityCategory?.(app.appId, event.target.value as ActivityCategory, app.category)
                    }
                  >
                    {ACTIVITY_CATEGORIES.map(([value, label]) => (
                      <option key={value} value={value}>
                        {translate(label)}
                      </option>
                    ))}
                  </select>
                )}
                {on.onChangeAppCategory && (
                  <select
                    aria-label={translate("Change productivity for {app}", { app: app.appName })}
                    value={app.category}
                    disabled={busy}
                    onChange={(event) =>
                      on.onChangeAppCategory?.(app.appId, event.target.value as ProductivityCategory)
                    }
                  >
                    {PRODUCTIVITY_CATEGORIES.map(([value, label]) => (
                      <option key={value} value={value}>
                        {translate(label)}
                      </option>
                    ))}
                  </select>
                )}
              </li>
            ))}
          </ol>
        )}
      </section>

      {filteredSegments.length > 0 && (
        <details className="card screen-segments-card" open={scope === "today" || scope.startsWith("date:")}>
          <summary>{translate("Segments and focus backfill ({count})", { count: filteredSegments.length })}</summary>
          <WindowedList
            items={filteredSegments}
            itemKey={(segment) => segment.id}
            estimateSize={44}
            scroll="frame"
            className="screen-segments"
            renderItem={(segment) => (
              <SegmentRow
                segment={segment}
                busy={busy}
                onBackfillSegment={on.onBackfillSegment}
                onDeleteSegment={on.onDeleteSegment}
              />
            )}
          />
        </details>
      )}
    </div>
  );
}

function DayTimeline({ timeline }: { timeline: readonly ScreenTimelineSegmentDto[] }) {
  return (
    <div className="screen-timeline">
      <div className="screen-timeline-heading">
        <strong>{translate("24-hour activity timeline")}</strong>
        <span className="screen-muted">{translate("Hover a segment to see the app and time")}</span>
      </div>
      <svg
        viewBox="0 0 100 10"
        preserveAspectRatio="none"
        className="screen-timeline-bar"
        role="img"
        aria-label={translate("24-hour screen activity timeline")}
      >
        {timeline.map((segment) => (
          <rect
            key={segment.id}
            className={
              segment.isAfk
                ? "screen-seg-afk"
                : segment.category === "focus"
                  ? "screen-seg-focus"
                  : segment.category === "distraction"
                    ? "screen-seg-distraction"
                    : "screen-seg-neutral"
            }
            x={segment.startPct ?? 0}
            y={0}
            width={Math.max(0.35, segment.widthPct ?? 0)}
            height={10}
          >
            <title>
              {`${segment.startTimeLocal}–${segment.endTimeLocal} · ${segment.appName}${segment.isAfk ? translate("(Idle)") : ""} · ${activityLabel(segment.activityCategory)} · ${formatDuration(segment.durationSec)}`}
            </title>
          </rect>
        ))}
      </svg>
      <div className="screen-timeline-ticks" aria-hidden="true">
        {["00:00", "06:00", "12:00", "18:00", "24:00"].map((tick) => (
          <span key={tick}>{tick}</span>
        ))}
      </div>
    </div>
  );
}

interface SegmentRowProps {
  segment: ScreenTimelineSegmentDto;
  busy: boolean;
  onBackfillSegment?: (startAt: number, endAt: number, appName: string) => void;
  onDeleteSegment?: (id: string, label: string) => void;
}

const SegmentRow = memo(function SegmentRow({ segment, busy, onBackfillSegment, onDeleteSegment }: SegmentRowProps) {
  const times = `${segment.startTimeLocal}–${segment.endTimeLocal}`;
  return (
    <div className="screen-segment-row">
      <span className="screen-segment-text">
        {times} · {segment.appName}
        {segment.activityCategory && ` · ${activityLabel(segment.activityCategory)}`}
        {segment.isAfk && ` ${translate("(Idle)")}`}
      </span>
      <span className="screen-muted">{formatDuration(segment.durationSec)}</span>
      {segment.backfillEligible && onBackfillSegment && (
        <button
          type="button"
          className="button soft"
          disabled={busy}
          onClick={() => onBackfillSegment(segment.startAt, segment.endAt, segment.appName)}
        >
          {translate("Backfill Focus")}
        </button>
      )}
      {onDeleteSegment && (
        <button
          type="button"
          className="button ghost icon-button"
          aria-label={translate("Delete screen activity for {app} at {time}", {
            app: segment.appName,
            time: segment.startTimeLocal,
          })}
          title={translate("Delete Screen Activity Segment")}
          disabled={busy}
          onClick={() => onDeleteSegment(segment.id, `${times} ${segment.appName}`)}
        >
          <Icon name="close" size="small" />
        </button>
      )}
    </div>
  );
});
