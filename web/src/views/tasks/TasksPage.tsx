import { memo, useCallback, useMemo, type FormEvent, type KeyboardEvent, type RefObject } from "react";
import type { TaskDto } from "../../lib/types";
import type { InterfaceLanguage } from "../../i18n/language";
import { groupTasksForDay, parseTags } from "../../i18n/format";
import { translate, translatePlural } from "../../i18n/translate";
import { Icon } from "../workspace/icons";
import { WindowedList } from "../shared/WindowedList";
import { TaskRow } from "./TaskRow";

export interface TaskDraft {
  dueDateYmd: string;
  dueTimeHm: string;
  tagsText: string;
  notes: string;
}

export const EMPTY_DRAFT: TaskDraft = { dueDateYmd: "", dueTimeHm: "", tagsText: "", notes: "" };

export type TaskGroupName = "overdue" | "today" | "planned" | "completed";
export type FoldedGroups = Record<TaskGroupName, boolean>;
export const INITIAL_FOLDS: FoldedGroups = { overdue: false, today: false, planned: false, completed: true };
export type TaskView = "quadrant" | "list";

// The lower-cased text a task is searched in, kept per record: records keep their identity across reloads, so
// a reload or an added task does not build the text of every task again.
const searchTexts = new WeakMap<TaskDto, string>();

function searchText(task: TaskDto): string {
  let text = searchTexts.get(task);
  if (text === undefined) {
    text = [task.title, task.notes ?? "", ...(task.tags ?? [])].join(" ").toLowerCase();
    searchTexts.set(task, text);
  }
  return text;
}

/** The tasks whose title, notes and tags (joined by blanks) contain the trimmed, lower-cased search text. */
export function searchTasks(tasks: readonly TaskDto[], search: string): TaskDto[] {
  const query = search.trim().toLowerCase();
  if (query === "") return [...tasks];
  return tasks.filter((task) => searchText(task).includes(query));
}

/** "MM-DD · #tag · #tag" for a draft with a date or tags; empty otherwise (a time or notes alone show nothing). */
export function draftSummary(draft: TaskDraft): string {
  const tags = parseTags(draft.tagsText);
  if (!draft.dueDateYmd && tags.length === 0) return "";
  const parts: string[] = [];
  if (draft.dueDateYmd) parts.push(draft.dueDateYmd.slice(5, 10));
  for (const tag of tags) parts.push(`#${tag}`);
  return parts.join(" · ");
}

/** True while an input method is composing: Return then confirms the composition, it must not add a task. */
export function isComposing(event: KeyboardEvent<HTMLInputElement>): boolean {
  return event.nativeEvent.isComposing || event.keyCode === 229;
}

export interface TasksPageProps {
  tasks: readonly TaskDto[];
  today: string;
  /** The interface language: the page and its rows draw again when it changes. */
  language: InterfaceLanguage;
  mode: "main" | "panel";
  busy: boolean;
  captureText: string;
  captureError: string | null;
  draft: TaskDraft;
  search: string;
  tagFilter: string | null;
  folded: FoldedGroups;
  taskView: TaskView;
  captureRef: RefObject<HTMLInputElement | null>;
  onCaptureChange: (text: string) => void;
  onAdd: () => void;
  onOpenDraft: () => void;
  onClearDraft: () => void;
  onSearchChange: (text: string) => void;
  onTagFilter: (tag: string | null) => void;
  onToggleFold: (group: TaskGroupName) => void;
  onTaskView: (view: TaskView) => void;
  onToggleStatus: (task: TaskDto) => void;
  onEdit: (task: TaskDto) => void;
  onFocus: (task: TaskDto) => void;
  onReschedule: (overdue: TaskDto[]) => void;
}

const GROUP_TITLES: Record<TaskGroupName, string> = {
  overdue: "Overdue",
  today: "Today",
  planned: "Planned",
  completed: "Done",
};

const QUADRANTS: ReadonlyArray<[TaskGroupName, string, string]> = [
  ["overdue", "Urgent / Overdue", "No overdue backlog"],
  ["today", "Today's Focus", "All tasks for today are done. Add one above."],
  ["planned", "Planned", "Nothing scheduled ahead"],
  ["completed", "Done", "Click the circle to complete a task"],
];

/** The height a task row is drawn at (the stylesheet's row height and its border), until it is measured. */
const ROW_ESTIMATE = 41;
const taskKey = (task: TaskDto) => task.id;

/**
 * The tasks page. It draws again only when what it shows changes (tasks, day, language, its own state), never
 * for a tick; the groups are windowed, so only the rows in view are in the document whatever the task count.
 */
export const TasksPage = memo(function TasksPage(props: TasksPageProps) {
  const { tasks, today, language, mode, busy, draft, search, tagFilter, folded } = props;
  const groups = useMemo(
    () => groupTasksForDay(searchTasks(tasks, search), today, tagFilter),
    // The tag list is sorted for the interface language.
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [tasks, search, today, tagFilter, language],
  );
  const openToday = groups.today.length;
  const summary = draftSummary(draft);
  const allEmpty = groups.overdue.length + groups.today.length + groups.planned.length + groups.completed.length === 0;
  const showQuadrants = mode === "main" && props.taskView === "quadrant";

  const onCaptureKey = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key !== "Enter") return;
    event.preventDefault();
    if (isComposing(event) || event.repeat) return;
    props.onAdd();
  };
  const onSubmit = (event: FormEvent) => {
    event.preventDefault();
    props.onAdd();
  };

  const { onToggleStatus, onEdit, onFocus } = props;
  const row = useCallback(
    (task: TaskDto, overdue: boolean) => (
      <TaskRow
        task={task}
        today={today}
        language={language}
        overdue={overdue}
        busy={busy}
        onToggle={onToggleStatus}
        onEdit={onEdit}
        onFocus={onFocus}
      />
    ),
    [today, language, busy, onToggleStatus, onEdit, onFocus],
  );
  const overdueRow = useCallback((task: TaskDto) => row(task, true), [row]);
  const plainRow = useCallback((task: TaskDto) => row(task, false), [row]);
  const rescheduleButton = groups.overdue.length > 0 && (
    <button type="button" className="button soft" disabled={busy} onClick={() => props.onReschedule(groups.overdue)}>
      {translate("Reschedule")}
    </button>
  );

  let emptyText: string | null = null;
  if (tasks.length > 0 && allEmpty) {
    if (search.trim() !== "") emptyText = translate("No tasks match “{query}”.", { query: search.trim() });
    else if (tagFilter) emptyText = translate("No tasks under #{tag}.", { tag: tagFilter });
    else emptyText = translate("Your list is empty. Type a task above and press Return.");
  }

  return (
    <div id="page-todo" className="tasks-page">
      <form className="capture-box" onSubmit={onSubmit}>
        <input
          ref={props.captureRef}
          type="text"
          aria-label={translate("Quick Add Task")}
          placeholder={translate("Add a task and press Return")}
          maxLength={180}
          autoComplete="off"
          disabled={busy}
          value={props.captureText}
          onChange={(event) => props.onCaptureChange(event.target.value)}
          onKeyDown={onCaptureKey}
        />
        <button
          type="button"
          className="button ghost icon-button"
          aria-label={translate("Set task date and tags")}
          title={translate("Date, Tags & Notes")}
          onClick={props.onOpenDraft}
        >
          <Icon name="sliders" />
        </button>
      </form>
      {summary !== "" && (
        <div className="draft-summary meta">
          <span>{translate("Draft details: {summary}", { summary })}</span>
          <button type="button" className="button ghost" onClick={props.onClearDraft}>
            {translate("Clear")}
          </button>
        </div>
      )}
      {props.captureError && (
        <p className="error-text" role="alert">
          {props.captureError}
        </p>
      )}
      <div className="task-search">
        <input
          type="search"
          aria-label={translate("Search tasks")}
          placeholder={translate("Search tasks")}
          value={search}
          onChange={(event) => props.onSearchChange(event.target.value)}
        />
        {search !== "" && (
          <button type="button" className="button ghost" onClick={() => props.onSearchChange("")}>
            {translate("Clear search")}
          </button>
        )}
      </div>
      <div className="progress-strip">
        <span>{translate("Done {count}", { count: groups.doneToday })}</span>
        <span>{translatePlural("1 task", "{count} tasks", openToday)}</span>
        {groups.overdue.length > 0 && (
          <span className="overdue">{translate("{count} overdue", { count: groups.overdue.length })}</span>
        )}
        <span>{`${groups.doneToday}/${groups.total}`}</span>
        {mode === "main" && (
          <div className="segmented" role="group" aria-label={translate("Task View")}>
            <button
              type="button"
              aria-pressed={props.taskView === "quadrant"}
              onClick={() => props.onTaskView("quadrant")}
            >
              {translate("Quadrants")}
            </button>
            <button type="button" aria-pressed={props.taskView === "list"} onClick={() => props.onTaskView("list")}>
              {translate("List")}
            </button>
          </div>
        )}
        <progress
          aria-label={translate("Today's Task Progress")}
          value={groups.doneToday}
          max={Math.max(1, groups.total)}
        />
      </div>
      {groups.allTags.length > 0 && (
        <div className="tag-chips" role="group" aria-label={translate("Filter by tag")}>
          <button
            type="button"
            className="tag-chip"
            aria-pressed={tagFilter === null}
            onClick={() => props.onTagFilter(null)}
          >
            {translate("All")}
          </button>
          {groups.allTags.map((tag) => (
            <button
              key={tag}
              type="button"
              className="tag-chip"
              aria-pressed={tagFilter === tag}
              onClick={() => props.onTagFilter(tagFilter === tag ? null : tag)}
            >
              #{tag}
            </button>
          ))}
        </div>
      )}
      {tasks.length === 0 ? (
        <section className="empty-state" aria-label={translate("Add a Task")}>
          <span className="empty-mark">○</span>
          <strong>{translate("Start with one small thing")}</strong>
          <span>{translate("Add a task above and press Return, or press Super+Shift+T to capture from any app.")}</span>
        </section>
      ) : (
        <>
          {emptyText !== null && <p className="empty-state">{emptyText}</p>}
          {showQuadrants ? (
            <div className="task-quadrants" role="group" aria-label={translate("Task Quadrants")}>
              {QUADRANTS.map(([name, title, empty]) => (
                <section key={name} className={`card quadrant quadrant-${name}`} aria-label={translate(title)}>
                  <header className="quadrant-header">
                    <h3>{translate(title)}</h3>
                    <span className="meta">{groups[name].length}</span>
                    {name === "overdue" && rescheduleButton}
                  </header>
                  {groups[name].length === 0 ? (
                    <p className="meta">{translate(empty)}</p>
                  ) : (
                    <WindowedList
                      scroll="own"
                      className="quadrant-list"
                      items={groups[name]}
                      itemKey={taskKey}
                      estimateSize={ROW_ESTIMATE}
                      renderItem={name === "overdue" ? overdueRow : plainRow}
                    />
                  )}
                </section>
              ))}
            </div>
          ) : (
            !allEmpty &&
            (Object.keys(GROUP_TITLES) as TaskGroupName[])
              .filter((name) => groups[name].length > 0)
              .map((name) => (
                <section key={name} className={`task-group task-group-${name}`}>
                  <header className={name === "overdue" ? "task-group-header late" : "task-group-header"}>
                    <button type="button" aria-expanded={!folded[name]} onClick={() => props.onToggleFold(name)}>
                      {`${folded[name] ? "▸" : "▾"} ${translate(GROUP_TITLES[name])} · ${groups[name].length}`}
                    </button>
                    {name === "overdue" && rescheduleButton}
                  </header>
                  {!folded[name] && (
                    <WindowedList
                      scroll="frame"
                      items={groups[name]}
                      itemKey={taskKey}
                      estimateSize={ROW_ESTIMATE}
                      renderItem={name === "overdue" ? overdueRow : plainRow}
                    />
                  )}
                </section>
              ))
          )}
        </>
      )}
    </div>
  );
});
