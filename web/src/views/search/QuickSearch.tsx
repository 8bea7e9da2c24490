import { useEffect, useMemo, useRef, useState, type KeyboardEvent } from "react";
import { api } from "../../lib/api";
import type { ClipboardItemDto, FocusSessionDto, ScreenTimelineSegmentDto, TaskDto } from "../../lib/types";
import { describeError } from "../../i18n/errors";
import { clipboardPreviewLabel, formatTimeOfDay, searchKindLabels } from "../../i18n/format";
import { translate, translatePlural } from "../../i18n/translate";

export type SearchKind = keyof typeof searchKindLabels;

export interface SearchResult {
  key: string;
  kind: SearchKind;
  title: string;
  subtitle: string;
  run: () => void | Promise<void>;
}

export interface QuickSearchProps {
  tasks: readonly TaskDto[];
  sessions: readonly FocusSessionDto[];
  timeline: readonly ScreenTimelineSegmentDto[];
  onOpenTask: (task: TaskDto) => void;
  onOpenFootprint: () => void;
  onOpenScreen: () => void;
  onClose: () => void;
}

const TASK_CAP = 8;
const SESSION_CAP = 16;
const SCREEN_CAP = 24;
const CLIPBOARD_CAP = 8;

const text = (value: unknown) => (typeof value === "string" ? value : "").toLowerCase();

export function buildResults(
  query: string,
  props: Pick<QuickSearchProps, "tasks" | "sessions" | "timeline" | "onOpenTask" | "onOpenFootprint" | "onOpenScreen">,
  clipboardHits: readonly ClipboardItemDto[],
  copy: (item: ClipboardItemDto) => Promise<void>,
): SearchResult[] {
  const q = query.trim().toLowerCase();
  if (q === "") return [];
  const results: SearchResult[] = [];
  for (const task of props.tasks) {
    if (results.length >= TASK_CAP) break;
    if (![task.title, task.notes, ...(task.tags ?? [])].some((field) => text(field).includes(q))) continue;
    const done = task.status === "completed" ? ` ${translate("· Done")}` : "";
    results.push({
      key: `task:${task.id}`,
      kind: "task",
      title: task.title,
      subtitle: translate("Task · {date}{done}", { date: task.dueDateLocal || translate("No date"), done }),
      run: () => props.onOpenTask(task),
    });
  }
  for (const session of props.sessions) {
    if (results.length >= SESSION_CAP) break;
    if (![session.taskTitle, session.projectName, session.sessionNote].some((field) => text(field).includes(q)))
      continue;
    results.push({
      key: `focus:${session.id}`,
      kind: "focus",
      title: session.taskTitle || translate("Focus without a task"),
      subtitle: translate("Focus · {date} {time}", { date: session.dateStr, time: session.startTimeLocal }),
      run: () => props.onOpenFootprint(),
    });
  }
  for (const segment of props.timeline) {
    if (results.length >= SCREEN_CAP) break;
    if (![segment.appName, segment.appId].some((field) => text(field).includes(q))) continue;
    results.push({
      key: `screen:${segment.id}`,
      kind: "screen",
      title: segment.appName,
      subtitle: translate("Today's Screen Activity · {start}–{end}", {
        start: segment.startTimeLocal,
        end: segment.endTimeLocal,
      }),
      run: () => props.onOpenScreen(),
    });
  }
  for (const item of clipboardHits) {
    results.push({
      key: `clipboard:${item.id}`,
      kind: "clipboard",
      title: clipboardPreviewLabel(item),
      subtitle: translate("Clipboard · {app} · {time}", {
        app: item.sourceAppName || translate("Local"),
        time: formatTimeOfDay(item.createdAt),
      }),
      run: () => copy(item),
    });
  }
  return results;
}

export function QuickSearch(props: QuickSearchProps) {
  const [query, setQuery] = useState("");
  const [includeClipboard, setIncludeClipboard] = useState(false);
  // The clipboard hits with the question they answer; shown only while that is still the question asked.
  // Every change of the query or the checkbox is a new question (counted in `asked`).
  const [asked, setAsked] = useState(0);
  const [answer, setAnswer] = useState<{ asked: number; hits: ClipboardItemDto[] }>({ asked: -1, hits: [] });
  const [active, setActive] = useState(0);
  const [error, setError] = useState<string | null>(null);
  const inputRef = useRef<HTMLInputElement>(null);
  const lookup = useRef(0);
  const alive = useRef(true);
  const { onClose } = props;

  useEffect(() => {
    alive.current = true;
    inputRef.current?.focus();
    return () => {
      alive.current = false;
    };
  }, []);

  // Every query or checkbox change asks again; only the reply to the latest question is shown.
  const trimmed = query.trim();
  const question = includeClipboard && trimmed !== "" ? trimmed : "";
  const hits = useMemo(() => (question !== "" && answer.asked === asked ? answer.hits : []), [answer, asked, question]);
  useEffect(() => {
    lookup.current = asked;
    if (question === "") return;
    api.listClipboardItems(question, null, false).then(
      (items) => {
        if (alive.current && asked === lookup.current)
          setAnswer({ asked, hits: (Array.isArray(items) ? items : []).slice(0, CLIPBOARD_CAP) });
      },
      (failure) => {
        if (alive.current && asked === lookup.current) setError(describeError(failure));
      },
    );
  }, [asked, question]);

  const results = useMemo(
    () =>
      buildResults(query, props, hits, async (item) => {
        await api.copyClipboardItem(item.id, false);
        onClose();
      }),
    [query, props, hits, onClose],
  );

  const runResult = (result: SearchResult | undefined) => {
    if (!result) return;
    Promise.resolve()
      .then(() => result.run())
      .catch((failure) => {
        if (alive.current) setError(describeError(failure));
      });
  };

  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === "Escape") {
      event.preventDefault();
      // Only the search closes; the window's own Escape chain must not also act on this press.
      event.stopPropagation();
      event.nativeEvent.stopImmediatePropagation();
      onClose();
    } else if (event.key === "ArrowDown") {
      event.preventDefault();
      setActive((index) => Math.max(0, Math.min(results.length - 1, index + 1)));
    } else if (event.key === "ArrowUp") {
      event.preventDefault();
      setActive((index) => Math.max(0, index - 1));
    } else if (event.key === "Enter") {
      event.preventDefault();
      if (!event.nativeEvent.isComposing && event.keyCode !== 229) runResult(results[active]);
    }
  };

  const blank = query.trim() === "";
  return (
    <div
      className="quick-search-backdrop"
      onMouseDown={(event) => {
        if (event.target === event.currentTarget) onClose();
      }}
    >
      <div className="quick-search-card" role="dialog" aria-modal="true" aria-label={translate("Quick Search")}>
        <div className="quick-search-input">
          <span aria-hidden="true">⌕</span>
          <input
            ref={inputRef}
            type="search"
            aria-label={translate("Quick Search")}
            placeholder={translate("Search tasks, focus, screen activity…")}
            value={query}
            onChange={(event) => {
              setQuery(event.target.value);
              setAsked((n) => n + 1);
              setActive(0);
            }}
            onKeyDown={onKeyDown}
          />
          <button type="button" className="button ghost" onClick={onClose}>
            Esc
          </button>
        </div>
        <div className="quick-search-options meta">
          <span>
            {blank ? translate("Type to search") : translatePlural("1 result", "{count} results", results.length)}
          </span>
          <label>
            <input
              type="checkbox"
              checked={includeClipboard}
              onChange={(event) => {
                setIncludeClipboard(event.target.checked);
                setAsked((n) => n + 1);
                setActive(0);
              }}
            />
            {translate("Include Clipboard")}
          </label>
        </div>
        {includeClipboard && (
          <p className="meta">
            {translate("Clipboard results appear only in this search when enabled, never in default global results.")}
          </p>
        )}
        {error && (
          <p className="error-text" role="alert">
            {error}
          </p>
        )}
        {!blank && results.length === 0 ? (
          <p className="empty-state">{translate("No results.")}</p>
        ) : (
          <div className="quick-search-results">
            {results.map((result, index) => (
              <div key={result.key} className="quick-search-entry">
                {(index === 0 || results[index - 1]!.kind !== result.kind) && (
                  <h3 className="quick-search-group">{translate(searchKindLabels[result.kind])}</h3>
                )}
                <button
                  type="button"
                  className={index === active ? "quick-search-result active" : "quick-search-result"}
                  onMouseEnter={() => setActive(index)}
                  onClick={() => runResult(result)}
                >
                  <span className={`quick-search-kind kind-${result.kind}`}>
                    {translate(searchKindLabels[result.kind])}
                  </span>
                  <strong>{result.title}</strong>
                  <span className="meta">{result.subtitle}</span>
                  {index === active && <span aria-hidden="true">↵</span>}
                </button>
              </div>
            ))}
          </div>
        )}
      </div>
    </div>
  );
}
