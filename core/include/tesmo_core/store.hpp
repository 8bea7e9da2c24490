#pragma once
// The store: the one open connection to the database file, with the report zone it was opened in and the slot
// that authorises deleting a focus session. Every persistent operation of the core is a method of `Store`.
//
// Conventions for every method (and for every file that adds methods here):
// - Nothing reads a clock: an operation that writes an instant takes `now`/`updated_at` from its caller.
// - Writes: validate the arguments first (no database needed), then
//   `sqlite::write_transaction(connection(), [&]() -> Result<T> { ... })`, which runs BEGIN IMMEDIATE, the body
//   and COMMIT, rolls back only while a transaction is still open, and returns the first failure.
//   A fact change refreshes every report day it touched inside that same transaction
//   (`summary::refresh_day` / `summary::refresh_interval_days` with `zone()`).
// - Reads run without a transaction.
// - SQL takes parameters only. Prefer `connection().prepare(sql)` (cached, persistent statements) for anything
//   that runs often; `prepare_uncached` for one-off statements.
// - A database failure is Error::Sqlite with the library's own text (trigger messages included); a query that
//   must find a row and finds none is Error::query_returned_no_rows() ("Query returned no rows").
// - One thread at a time uses a Store (the shell keeps it inside the AppCore lock).
// - Each concern declares its methods in its own section below and defines them in its own core/src file;
//   the private layer is core/src/sqlite.hpp; free functions there reach a store's connection through
//   core/src/store_internals.hpp.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tesmo_core/activity.hpp"
#include "tesmo_core/clipboard.hpp"
#include "tesmo_core/error.hpp"
#include "tesmo_core/records.hpp"
#include "tesmo_core/summary.hpp"
#include "tesmo_core/time.hpp"
#include "tesmo_core/timer.hpp"

struct sqlite3;

namespace tesmo_core::sqlite {
class Connection;
}

namespace tesmo_core::store {

// The schema version this build creates and upgrades to.
inline constexpr std::int64_t kSchemaVersion = 8;
// 'TESM' in the file header's application id.
inline constexpr std::int64_t kApplicationId = 0x5445534D;

// The id of the one focus session that may be deleted right now, shared with the SQL function
// tesmo_focus_delete_authorized (which compares under the mutex). Empty except while the focus-session
// deletion runs; written only by it.
struct FocusDeleteAuthorization {
  std::mutex mutex;
  std::optional<std::string> session_id;
};

// What Store::status reads.
struct StoreStatus {
  std::int64_t schema_version = 0;
  std::string report_zone;  // the stored zone text

  bool operator==(const StoreStatus&) const = default;
};

using MetadataEntry = std::pair<std::string, std::string>;

struct StoreInternals;
struct RowCounts;
class TaskTitles;

// The rows a kept read may depend on (Store::rows_stamp): by table, and within tesmo_metadata by key, since
// most metadata writes are settings that no kept read depends on. The screen intervals, the day summaries and
// the clipboard entries are in no set: the screen recorder and the clipboard capture write them every few
// seconds, and the reads kept by these stamps read none of them (which also lets the store empty those tables in
// one step: the purge, the summaries' rebuild, clearing the clipboard history). Metadata keys of neither metadata
// set (the settings) are in no set either.
enum class RowSet {
  // tesmo_metadata rows whose key starts with "completion_notice:" (what pending_completion_notice reads).
  CompletionNotices,
  // tesmo_metadata rows whose key starts with "rest" in any case of its letters: every key a metadata_with_prefix
  // of a prefix starting with those four letters can return (its LIKE folds ASCII case), such as the finished
  // rests' "rest_space_run:" keys.
  RestKeys,
  Records,  // every table but tesmo_metadata: tasks and their tags and revisions, projects, focus sessions, rules,
            // receipts...
};

// What an answer read from the database is kept by (Store::change_stamp): two equal stamps mean that no row
// changed in between.
struct ChangeStamp {
  std::uint64_t opening = 0;      // which opening of a database, unique within the process
  std::int64_t own_changes = 0;   // rows inserted, updated or deleted through this connection so far
  std::int64_t data_version = 0;  // moves whenever another connection commits to the file

  bool operator==(const ChangeStamp&) const = default;
};

class Store {
 public:
  // Opens or creates the database at `path` (which must be absolute) for the report zone: configures the
  // connection, recognises the file, takes a safety copy before an upgrade, creates or upgrades the schema to
  // version 8 in one transaction, and makes the database files owner-only.
  static Result<Store> open(const std::filesystem::path& path, const time::ReportZone& zone);
  Store(Store&&) noexcept;
  Store& operator=(Store&&) noexcept;
  ~Store();

  // The schema version and stored report zone; the database's "no rows" error when the version is outside
  // 1..8 or a core table is missing.
  Result<StoreStatus> status();
  // PRAGMA wal_checkpoint(PASSIVE); a busy answer is Invalid "checkpoint busy".
  Result<void> checkpoint_wal();
  // The stamp of the database as this store sees it now. Equal stamps of one store mean no row changed between
  // them, whether through this store (every row it inserted, updated or deleted counts, committed or rolled
  // back) or through another connection; stamps of different openings never compare equal. Read only outside a
  // transaction (Invalid "change stamp inside a transaction"): a rollback takes rows back unseen.
  Result<ChangeStamp> change_stamp();
  // The stamp of one set of rows (RowSet): change_stamp counting only the rows of that set inserted, updated or
  // deleted through this store (rolled back or not: SQLite reports each row before it changes it), with another
  // connection's commit and another opening as change_stamp has them. Equal stamps mean that no row of the set
  // changed in between, so what was read from those rows at one is still what the store holds at the other.
  // As change_stamp, only outside a transaction; MissingConnectionFeature "row change counting" when the
  // connection's rows may have changed uncounted (its pre-update hook was replaced or could not be set): the
  // counting starts again, and no later stamp equals an earlier one.
  Result<ChangeStamp> rows_stamp(RowSet rows);
  // Hands back the memory the connection holds between uses: the page cache's unused pages, and the pages of
  // the file mapped so far (mapped again as later reads need them). For a connection after large reads that it
  // will not soon repeat.
  void release_memory();

  // ---- metadata
  // The value of a key; nothing when the key has no row. The key is used as given.
  Result<std::optional<std::string>> get_metadata(std::string_view key);
  Result<void> set_metadata(std::string_view key, std::string_view value);
  // All pairs in one transaction, in order (update, else insert). "report_zone" or a key that is blank after
  // trimming white space is Invalid "metadata key" and nothing is written.
  Result<void> set_metadata_entries(const std::vector<MetadataEntry>& entries);
  // Rows whose key matches `prefix` followed by "%" under SQLite's LIKE (ASCII case-insensitive; "_" and "%"
  // in the prefix are wildcards), ordered by key. A blank prefix is Invalid "metadata prefix".
  Result<std::vector<MetadataEntry>> metadata_with_prefix(std::string_view prefix);
  // ---- end metadata

  // ---- daily summaries
  // Throws the cache away and recomputes it in one transaction.
  Result<void> rebuild_summaries(time::Timestamp updated_at);
  // Stored rows with from <= date <= to, in date order. Invalid "summary date range", "stored summary date".
  Result<std::vector<summary::DailySummary>> summaries(time::LocalDate from, time::LocalDate to);
  // The last `days` report days up to today (0 and 1 both mean today only; at most 366).
  Result<summary::SummaryWindow> summaries_window(time::Timestamp now, std::uint32_t days);
  // Twelve whole weeks, Monday to Sunday, the last containing today.
  Result<std::vector<summary::HeatmapCell>> heatmap_84_days(time::Timestamp now);
  // The report day of now as "%Y-%m-%d".
  Result<std::string> today_date_string(time::Timestamp now);
  // ---- end daily summaries

  // ---- tasks and tags
  // A new pending task with its normalised tags, in one transaction; the new id. Invalid "task tag",
  // "task title"; a missing project, a parent in another project or a negative estimate fail on the table's
  // rules as Error::Sqlite.
  Result<Uuid> create_task_with_tags(const NewTask& task, const std::vector<std::string>& raw_tags);
  // Writes title, notes, estimate, due date and tags; updated_at becomes the later of now and the stored value.
  // Invalid "task title", "task tag", "task estimate", "UTC timestamp"; NotFound "task".
  Result<Task> update_task(const Uuid& id, const TaskEdit& edit, time::Timestamp now);
  // Moves the status and the completion instant and refreshes the one report day a completion leaves or
  // enters. Invalid "task update chronology" when now is before updated_at (even without a change);
  // NotFound "task". The same status writes nothing.
  Result<void> set_task_status(const Uuid& id, TaskStatus status, time::Timestamp now);
  // Invalid "task delete chronology"; TaskInUse "active focus timer", "focus history", "child tasks", tested in
  // that order; NotFound "task". Tags, revision counters and receipts go with the task; a completed task's
  // completion day is refreshed.
  Result<void> delete_task(const Uuid& id, time::Timestamp now);
  // NotFound "task" when missing.
  Result<Task> get_task(const Uuid& id);
  // Every task with its tags, ordered by sort_order, then newest first, then id text.
  Result<std::vector<Task>> list_tasks();
  // ---- end tasks and tags

  // ---- projects
  // Every project by sort_order, then oldest first, then id text.
  Result<std::vector<Project>> list_projects();
  // The first project in list order that is not archived; when there is none, a new project "默认"
  // ("#80501d", "inbox", sort order 0, created now) inserted in the same transaction.
  Result<Project> ensure_default_project(time::Timestamp now);
  // ---- end projects

  // ---- batch reschedule
  // Gives every listed open task the due date (absent clears it) and one receipt, all or nothing; one snapshot
  // per distinct task in order of first occurrence. NotFound "task", Invalid "reschedule closed task",
  // "UTC timestamp".
  Result<std::vector<TaskRescheduleSnapshot>> batch_reschedule_tasks(const std::vector<Uuid>& task_ids,
                                                                     std::optional<time::Timestamp> due_date,
                                                                     time::Timestamp now);
  // Restores the previous due dates and consumes the receipts, all or nothing. Each task must still be open,
  // at `expected_due_date`, and unchanged since its batch (its receipt's revision); otherwise Invalid
  // "task changed since reschedule". NotFound "task", Invalid "UTC timestamp".
  Result<void> undo_batch_reschedule(const std::vector<TaskRescheduleSnapshot>& snapshots,
                                     std::optional<time::Timestamp> expected_due_date, time::Timestamp now);
  // ---- end batch reschedule

  // ---- due reminders
  // The open task due at or before now whose current due date and due revision have no receipt, earliest due
  // first, then by id text; nothing when none. Invalid "task id".
  Result<std::optional<DueReminder>> next_due_reminder(time::Timestamp now);
  // The earliest due date after now of an open task whose current due date has no receipt: until then
  // next_due_reminder, having found nothing at now, finds nothing later either unless a row changes. Nothing
  // when no such task.
  Result<std::optional<time::Timestamp>> next_reminder_due_after(time::Timestamp now);
  // Records the receipt when the task is open, due at or before now and still at `due_revision`; otherwise
  // writes nothing and still succeeds.
  Result<void> acknowledge_due_reminder(const Uuid& task_id, std::int64_t due_revision, time::Timestamp now);
  // ---- end due reminders

  // ---- active focus
  // The one focus in progress with its closed segments; nothing when there is none. Reads outside a transaction.
  Result<std::optional<records::ActiveFocus>> get_active_focus();
  // Starts a running focus at `now` (moved to the end of a finished session that ends 1 or 2 s later), bound to
  // the task and its current project; `target_sec` makes it a countdown (1..7200). ActiveFocusExists while one
  // exists; NotFound "task"; Overlap "focus session" when `now` lies 3 s or more inside a finished session or
  // before one (the wall clock was set back).
  Result<records::ActiveFocus> start_active_focus_with_target(const std::optional<Uuid>& task_id,
                                                              time::Timestamp now,
                                                              std::optional<std::int64_t> target_sec);
  // Closes the running segment after `running_sec` seconds (limited to what is left of the target, never before
  // the last checkpoint) and pauses with the reason and flag. A paused focus is returned unchanged.
  Result<records::ActiveFocus> pause_active_focus(const Uuid& logical_id, std::int64_t running_sec,
                                                  PauseReason reason, bool needs_recovery_ack, time::Timestamp at);
  // Opens a new running segment at `at`; clears the reason and the acknowledgement. Invalid "active focus not
  // paused"; Invalid "clock rollback before prior segment" when `at` lies more than 2 s before the last segment's
  // end (up to 2 s is absorbed).
  Result<records::ActiveFocus> resume_active_focus(const Uuid& logical_id, time::Timestamp at);
  // Records that the running segment lasted at least `running_sec`; the checkpoint never moves back.
  Result<records::ActiveFocus> checkpoint_active_focus(const Uuid& logical_id, std::int64_t running_sec,
                                                       time::Timestamp at);
  // Removes the focus and its segments without recording anything. NotFound "active focus".
  Result<void> discard_active_focus(const Uuid& logical_id);
  // Start-up: a focus left running is closed at its last checkpoint and paused "crash_recovery"; a focus paused
  // for any reason but "user" is flagged for acknowledgement. Returns the record, if any.
  Result<std::optional<records::ActiveFocus>> recover_active_focus_on_startup(time::Timestamp now);
  // Clears needs_recovery_ack (whatever it was); updated_at stays.
  Result<records::ActiveFocus> acknowledge_active_focus_recovery(const Uuid& logical_id);
  // ---- end active focus

  // ---- focus settlement and completion notices
  // Turns the active focus into focus sessions (one per closed segment plus the running part after
  // `running_sec`), a receipt, refreshed days and, for a countdown with `with_notice`, a pending completion
  // notice, and removes it. Settling an id that already has a receipt returns that receipt unchanged.
  Result<timer::FocusSettlement> settle_focus(const Uuid& logical_id, std::int64_t running_sec, time::Timestamp now,
                                              bool with_notice);
  // Countdowns settled today at their full target whose sessions still exist and still add up to it.
  Result<std::uint32_t> completed_countdowns_today(time::Timestamp now);
  // The pending completion notice whose key sorts first (the smallest id text, not the oldest).
  Result<std::optional<Uuid>> pending_completion_notice();
  // Marks a pending notice presented; false when there was none pending under that id.
  Result<bool> acknowledge_completion_notice(const Uuid& logical_id);
  // ---- end focus settlement and completion notices

  // ---- focus session history
  // Writes one finished session over [start, end) and returns its id. Checked in this order: `now` before the
  // end (Invalid "focus recording chronology", before any transaction); overlap with the focus in progress
  // (Overlap "pending active focus"); overlap with a stored session (Overlap "focus session"); for a backfill,
  // screen activity proving the time focused (BackfillGap); an unknown task (NotFound "task"). The note is
  // trimmed and a blank one is stored as none; source "backfill" when `backfill`, else "timer".
  Result<Uuid> save_focus(std::optional<Uuid> task_id, time::Interval interval,
                          std::optional<std::string_view> note, time::Timestamp now, bool backfill);
  // save_focus without a note, as a backfill: the only writer of "backfill" sessions.
  Result<Uuid> backfill(std::optional<Uuid> task_id, time::Interval interval, time::Timestamp now);
  // Sessions overlapping [start of `from`, end of `to`), newest first (start descending, then id descending).
  // Invalid "focus date range" when `to` is before `from`; Invalid "focus session id", "task id" or
  // "project id" for a stored id that is not a UUID.
  // With `titles` (a task list this store has just read), each session's task title is taken from it instead of
  // being looked up in the tasks table row by row; the list is the same.
  Result<std::vector<FocusSession>> list_focus_sessions(time::LocalDate from, time::LocalDate to,
                                                        const TaskTitles* titles = nullptr);
  // The UTC bounds of the window of `days` report days ending today (0 and 1 mean today; at most 366).
  Result<time::Interval> focus_window_bounds(time::Timestamp now, std::uint32_t days);
  // list_focus_sessions over the same window of days.
  Result<std::vector<FocusSession>> focus_sessions_window(time::Timestamp now, std::uint32_t days,
                                                          const TaskTitles* titles = nullptr);
  // Deletes one session under the deletion authorization. NotFound "focus session"; Invalid "focus deletion
  // chronology" when the session ends after `now`.
  Result<void> delete_focus_session(const Uuid& id, time::Timestamp now);
  // Deletes every session that ended at or before the cutoff, recomputes every task's actual_sec and refreshes
  // the touched days; returns the number of sessions deleted.
  // `before_commit` runs last inside the transaction; its failure rolls the purge back.
  Result<std::uint64_t> purge_focus_sessions_before(time::Timestamp cutoff, time::Timestamp now,
                                                    const std::function<Result<void>()>& before_commit = {});
  // ---- end focus session history

  // ---- screen activity rows
  // Records one sample: Invalid "activity recording chronology" when it ends after `now`; Invalid
  // "app identity" / "app name" for a blank id or name or one holding NUL (both are stored trimmed); Overlap
  // "screen activity" when it starts before the end of the latest row starting before its end. The sample is
  // cut per report day; each piece extends, moves back or fuses the matching rows it touches, or becomes a new
  // row, and its day's summary is refreshed.
  Result<void> record_activity(const activity::ActivitySample& sample, time::Timestamp now);
  // Rows overlapping [start of `from`, end of `to`), oldest first (start, then id). Invalid "screen activity
  // date range" when `to` is before `from`; Invalid "screen activity id" or "activity category" for bad rows.
  Result<std::vector<ScreenActivityRecord>> list_screen_activities_range(time::LocalDate from, time::LocalDate to);
  // The same rows in the same order, each handed to `visit` as it is read (the record is reused between calls);
  // for reports of long periods, which need no list of their own. On a failure some rows may have been visited.
  // `expect`, when given, first hears how many rows there will be at most (one more at worst), so the caller
  // can make room for them.
  Result<void> visit_screen_activities_range(time::LocalDate from, time::LocalDate to,
                                             const std::function<void(const ScreenActivityRecord&)>& visit,
                                             const std::function<void(std::size_t)>& expect = {});
  // The sums a report takes of the same rows, computed in the database.
  Result<activity::ScreenActivityTotals> screen_activity_totals(time::LocalDate from, time::LocalDate to);
  // The rows of the window of `days` report days ending today (0 and 1 mean today; at most 90).
  Result<activity::ScreenActivityWindow> list_screen_activities_window(time::Timestamp now, std::uint32_t days);
  // The rows of the report day holding the instant.
  Result<std::vector<ScreenActivityRecord>> list_screen_activities_for_day(time::Timestamp instant);
  // NotFound "screen activity"; Invalid "stored activity date" when the row's day does not parse.
  Result<void> delete_screen_activity(const Uuid& id, time::Timestamp now);
  // Deletes every row that ended at or before the cutoff and refreshes their days; returns the count.
  // `before_commit` runs last inside the transaction; its failure rolls the purge back.
  Result<std::uint64_t> purge_screen_activities_before(time::Timestamp cutoff, time::Timestamp now,
                                                       const std::function<Result<void>()>& before_commit = {});
  // ---- end screen activity rows

  // ---- application classification rules
  // The application id is trimmed; blank or holding NUL is Invalid "app identity". Only the top rule of the
  // application decides (priority descending, a user rule before a built-in one, then id); a stored value out
  // of range is Invalid "activity category".
  Result<std::optional<Category>> app_category(std::string_view app_id);
  // Absent as well when the top rule names no activity category (a lower rule is not consulted).
  Result<std::optional<ActivityCategory>> app_activity_category(std::string_view app_id);
  // Writes the person's rule for the application (priority 100, not built-in): updates their existing rule or
  // inserts one. Without an activity category the stored one stays. With `reclassify_history` every stored
  // screen row of the application takes the new categories and the summaries of their days are refreshed.
  Result<void> save_user_app_rule(std::string_view app_id, Category category,
                                  std::optional<ActivityCategory> activity_category, time::Timestamp now,
                                  bool reclassify_history);
  // save_user_app_rule with no activity category, reclassifying history.
  Result<void> upsert_user_app_rule(std::string_view app_id, Category category, time::Timestamp now);
  // save_user_app_rule with no activity category, leaving history as it is.
  Result<void> set_app_category_for_future(std::string_view app_id, Category category, time::Timestamp now);
  // save_user_app_rule with the caller's activity category and choice.
  Result<void> upsert_user_app_classification(std::string_view app_id, Category category,
                                              std::optional<ActivityCategory> activity_category,
                                              time::Timestamp now, bool reclassify_history);
  // ---- end application classification rules

  // ---- clipboard items
  // Stores one capture: true for a new entry, false when an entry with the same content hash existed and only
  // its time moved to now. Invalid "clipboard kind" (not exactly "text", "link" or "image"), "clipboard
  // metadata" (hash or preview blank), "clipboard size" (above 10 MiB); a kind/content mismatch fails the
  // table's check as a database error.
  Result<bool> capture_clipboard(const clipboard::ClipboardCapture& capture, time::Timestamp now);
  // Pinned first, newest first, then by id; whole entries but for the image bytes, which are never read here
  // (has_image tells whether there are any; clipboard_item reads them). The limit is clamped to
  // 1..500; a kind other than "text", "link" or "image" does not filter; the trimmed query, when not blank,
  // matches content, preview or source application name by LIKE ("%" and "_" act as wildcards). Invalid
  // "clipboard id" when a stored id is not a UUID.
  Result<std::vector<clipboard::ClipboardItem>> clipboard_items(std::optional<std::string_view> query,
                                                                std::optional<std::string_view> kind,
                                                                bool pinned_only, std::uint32_t limit);
  // The entry with that id wherever it ranks; NotFound "clipboard item".
  Result<clipboard::ClipboardItem> clipboard_item(const Uuid& id);
  // Flips the pin and moves the entry's time forward to now (never back); NotFound "clipboard item".
  Result<void> toggle_clipboard_pin(const Uuid& id, time::Timestamp now);
  // NotFound "clipboard item".
  Result<void> delete_clipboard(const Uuid& id);
  // Deletes the unpinned entries (or all of them); the number deleted.
  Result<std::uint64_t> clear_clipboard(bool keep_pinned);
  // Deletes unpinned entries older than the retention (1..3650 days, 0 meaning 1), then every unpinned entry
  // beyond the newest max_items (1..5000, 0 meaning 1); pinned entries are never pruned. The number deleted.
  Result<std::uint64_t> prune_clipboard(time::Timestamp now, std::uint32_t retention_days, std::uint32_t max_items);
  // ---- end clipboard items

  // ---- backups
  // Copies the open database into a new owner-only file at the path, flushed with its folder. Invalid "backup
  // destination already exists" (anything at the path, a link included; nothing is written), "backup
  // destination path" (not UTF-8), "backup permissions", "backup file", "backup sync"; a failed copy is a
  // database error and may leave a partial file.
  Result<void> backup_to(const std::filesystem::path& path);
  // A copy made by start_backup_to whose flush is still to come. finish() makes the file and its folder entry
  // durable (Invalid "backup sync"); calling it again answers the first call's outcome.
  class PendingBackup {
   public:
    PendingBackup(int fd, std::filesystem::path folder) : fd_(fd), folder_(std::move(folder)) {}
    PendingBackup(PendingBackup&& other) noexcept;
    PendingBackup& operator=(PendingBackup&&) = delete;
    PendingBackup(const PendingBackup&) = delete;
    PendingBackup& operator=(const PendingBackup&) = delete;
    ~PendingBackup();
    Result<void> finish();

   private:
    int fd_;
    std::filesystem::path folder_;
    std::optional<Result<void>> outcome_;
  };
  // backup_to up to its flush, which the kernel is asked to begin: a caller with other work to do before it
  // needs the copy on the disk overlaps the two. The errors of backup_to, "backup sync" aside.
  Result<PendingBackup> start_backup_to(const std::filesystem::path& path);
  // start_backup_to on a connection of its own to the database file at `database`, so that another thread can
  // make the copy while this store writes: until this store commits, the copy holds what it had committed last.
  static Result<PendingBackup> start_backup_of_file(const std::filesystem::path& database,
                                                    const std::filesystem::path& path);
  // Examines a file without changing it: the stored report-zone text and the schema version (5..8).
  // UnrecognizedDatabase (damaged, foreign, other version, core table missing), Invalid "backup foreign keys",
  // "backup report zone"; a file that cannot be opened or read at all is a database error.
  static Result<std::pair<std::string, std::int64_t>> inspect_backup(const std::filesystem::path& path);
  // Deletes every clipboard entry (pinned too) from the database file at the path and compacts it, so no
  // deleted content stays in free pages. Any failure is a database error.
  static Result<void> strip_clipboard_from_backup(const std::filesystem::path& path);
  // ---- end backups

  // ---- internals for the store's own method files (core/src); not for callers outside the core
  const time::ReportZone& zone() const { return zone_; }
  FocusDeleteAuthorization& focus_delete_authorization() { return *delete_authorization_; }
  const std::filesystem::path& path() const { return path_; }

 private:
  // The connection is reached through core/src/store_internals.hpp by what works underneath the store.
  friend struct StoreInternals;
  sqlite::Connection& connection() { return *connection_; }
  static Result<PendingBackup> copy_into(sqlite::Connection& source, const std::filesystem::path& path);

  Store(std::unique_ptr<sqlite::Connection> connection, std::shared_ptr<FocusDeleteAuthorization> slot,
        time::ReportZone zone, std::filesystem::path path);

  // Rows changed through the connection so far, per RowSet (core/src/row_changes.hpp). SQLite's pre-update
  // hook holds their address, so they live apart from the store, which moves, and outlive the connection.
  std::unique_ptr<RowCounts> row_counts_;
  std::unique_ptr<sqlite::Connection> connection_;
  std::uint64_t opening_ = 0;
  std::shared_ptr<FocusDeleteAuthorization> delete_authorization_;
  time::ReportZone zone_;
  std::filesystem::path path_;
};

// The titles of the tasks of a task list read, found by a focus session's task id as the session list's join on
// the tasks table finds them: the task stored under exactly that id text. It refers to the read's tasks and holds
// while those are neither read again nor taken.
class TaskTitles {
 public:
  explicit TaskTitles(std::span<const Task> tasks) : tasks_(tasks) {}
  // The title, or nothing when no task is stored under `id_text`.
  std::optional<std::string> find(std::string_view id_text) const;

 private:
  std::span<const Task> tasks_;  // in id order
};

// The task list read once, answering exactly what list_tasks answers, with the titles of its tasks for a session
// list read after it on the same store (which then needs no search of the tasks table per session).
class TaskListRead {
 public:
  TaskListRead();
  TaskListRead(TaskListRead&&) noexcept;
  TaskListRead& operator=(TaskListRead&&) noexcept;
  ~TaskListRead();

  // Reads the list on the store, replacing what an earlier read left.
  void read(Store& store);
  // The list or its error, as list_tasks answers it (unread: Invalid "task list"); the read is used up.
  Result<std::vector<Task>> take();
  // The titles of the tasks read, once the list has been read without a malformed row; nothing otherwise, or
  // when an id is stored in a form other than lower case (the join compares the texts, a parsed id would not).
  std::optional<TaskTitles> titles() const;

 private:
  struct Scan;
  std::unique_ptr<Scan> scan_;
};

// Folding the journal into the database outside the program's lock. A commit that grows the journal past the
// connection's automatic checkpoint folds it in at once, inside the committing call: after a 10 MiB clipboard
// image that reads and writes 10 MiB more and flushes the database file, about as long as the write itself.
// While a CheckpointDeferral lives, the store's commits leave that fold to checkpoint_database_file, which the
// caller runs once it has let go of the store. A journal grown past kDeferredCheckpointPages is still folded at
// once, so folds that keep failing cannot let it grow without bound. Commits are as durable as before: a
// checkpoint only moves pages that are already safe in the journal.
inline constexpr int kDeferredCheckpointPages = 8192;

class CheckpointDeferral {
 public:
  // `bound_pages`: the journal length from which a commit still folds it at once.
  explicit CheckpointDeferral(Store& store, int bound_pages = kDeferredCheckpointPages);
  ~CheckpointDeferral();  // the connection's automatic checkpoint as it was
  CheckpointDeferral(const CheckpointDeferral&) = delete;
  CheckpointDeferral& operator=(const CheckpointDeferral&) = delete;

  // Whether the last commit meanwhile left a journal that the automatic checkpoint would have folded.
  bool fold_due() const;

 private:
  static int on_commit(void* self, sqlite3* db, const char* schema, int pages);

  sqlite::Connection* connection_;
  int bound_pages_;
  int automatic_pages_ = 0;  // the connection's own threshold; 0 when it has none
  int pages_ = 0;            // the journal's length after the last commit
  bool folded_ = false;      // the last commit folded it itself
};

// A passive checkpoint of the database at the path through a connection of its own, which needs neither the
// store nor its owner's lock: SQLite's file locks keep it apart from the store's connection, whose commits go
// on meanwhile. Any failure is a database error, and leaves the journal for a later fold.
Result<void> checkpoint_database_file(const std::filesystem::path& path);

// ---- tasks and projects: functions over a connection, shared by the store's own files
// What a status change or a deletion decides on: the stored values, unparsed.
struct TaskState {
  std::string status;  // the stored status text
  std::int64_t updated_at = 0;
  std::optional<std::int64_t> completed_at;

  bool operator==(const TaskState&) const = default;
};
// Each raw tag trimmed of Unicode white space, stripped of every leading '#', trimmed again; empty results are
// dropped, repeats (byte for byte) too, in order of first occurrence. A tag with NUL, longer than 32 Unicode
// scalar values or not valid UTF-8 fails the whole call with Invalid "task tag".
Result<std::vector<std::string>> normalize_tags(const std::vector<std::string>& raw_tags);
// One task with its tags sorted by text; nothing when missing. Invalid "project id", "parent task id",
// "task status" for a malformed row.
Result<std::optional<Task>> query_task(sqlite::Connection& connection, const Uuid& id);
// NotFound "task" when missing.
Result<TaskState> task_state(sqlite::Connection& connection, const Uuid& id);
// The later of now and a stored updated_at, as a Timestamp (Invalid "UTC timestamp"): updated_at never
// moves backwards.
Result<time::Timestamp> later_updated_at(time::Timestamp now, std::int64_t stored_updated_at);
// Every project in list order. Invalid "project id", "parent project id".
Result<std::vector<Project>> query_projects(sqlite::Connection& connection);
// ---- end tasks and projects

// The lower-case hyphenated text of an optional id.
std::optional<std::string> id_text(const std::optional<Uuid>& id);

// ---- steps of Store::open, each usable alone
// The schema version of the connection's file: 0 for a new file; UnrecognizedDatabase, UnsupportedSchema, or
// the database error of a probe that does not compile.
Result<std::int64_t> validate_schema(sqlite::Connection& connection);
// Switches to WAL, retrying a busy database for about 5 seconds; MissingConnectionFeature "WAL".
Result<void> configure_wal(sqlite::Connection& connection);
// Invalid "database foreign key references" when any reference dangles.
Result<void> validate_foreign_keys(sqlite::Connection& connection);
// Task totals against their sessions (InconsistentCache "task duration"), then the daily-summary cache.
Result<void> validate_caches(sqlite::Connection& connection, const time::ReportZone& zone);
// chmod 0600; Invalid "private file permissions".
Result<void> private_file(const std::filesystem::path& path);


}  // namespace tesmo_core::store
