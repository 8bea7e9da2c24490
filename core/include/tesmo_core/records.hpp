#pragma once
// Stored enumerations, record ids and the record types of the store.
// Enumerations parse their stored/command text exactly: no trimming, no case folding.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tesmo_core/error.hpp"
#include "tesmo_core/time.hpp"

namespace tesmo_core {

// ---- Stored enumerations

// Stored as text in `tasks.status`.
class TaskStatus {
 public:
  enum Value : std::uint8_t { Pending = 0, InProgress = 1, Completed = 2, Cancelled = 3 };

  constexpr TaskStatus(Value value) : value_(value) {}  // NOLINT: implicit on purpose, like an enum
  // "pending", "in_progress", "completed", "cancelled"; anything else is Invalid "task status".
  static Result<TaskStatus> parse(std::string_view text);

  constexpr Value value() const { return value_; }
  constexpr operator Value() const { return value_; }  // NOLINT: lets a switch work on the enum
  std::string_view text() const;

 private:
  Value value_;
};

// Stored as text in `active_focus.pause_reason` (null while running).
class PauseReason {
 public:
  enum Value : std::uint8_t { User = 0, Sleep = 1, ClockAnomaly = 2, CrashRecovery = 3, AppQuit = 4 };

  constexpr PauseReason(Value value) : value_(value) {}  // NOLINT
  // "user", "sleep", "clock_anomaly", "crash_recovery", "app_quit"; else Invalid "pause reason".
  static Result<PauseReason> parse(std::string_view text);

  constexpr Value value() const { return value_; }
  constexpr operator Value() const { return value_; }  // NOLINT
  std::string_view text() const;
  // The variant's own name for diagnostic output: "User", "Sleep", "ClockAnomaly", "CrashRecovery", "AppQuit".
  std::string_view name() const;

 private:
  Value value_;
};

// Stored as text in `active_focus.status`.
class ActiveFocusStatus {
 public:
  enum Value : std::uint8_t { Running = 0, Paused = 1 };

  constexpr ActiveFocusStatus(Value value) : value_(value) {}  // NOLINT
  // "running", "paused"; else Invalid "active focus status".
  static Result<ActiveFocusStatus> parse(std::string_view text);

  constexpr Value value() const { return value_; }
  constexpr operator Value() const { return value_; }  // NOLINT
  std::string_view text() const;

 private:
  Value value_;
};

// Productivity verdict on an application. Stored as the integer (1, 0, -1) in the `category` columns;
// the text form is what commands send and receive.
class Category {
 public:
  enum Value : std::int8_t { Focus = 1, Neutral = 0, Distraction = -1 };

  constexpr Category(Value value) : value_(value) {}  // NOLINT
  // "focus", "neutral", "distraction"; else Invalid "activity category".
  static Result<Category> parse(std::string_view text);
  // 1, 0, -1; any other stored integer is Invalid "activity category".
  static Result<Category> from_stored(std::int64_t stored);

  constexpr Value value() const { return value_; }
  constexpr operator Value() const { return value_; }  // NOLINT
  constexpr std::int64_t stored() const { return value_; }
  std::string_view text() const;

 private:
  Value value_;
};

// What kind of activity an application is. Stored as the integer 0..8 in the `activity_category` columns
// (8 "other" is the column default); the text form is what commands send and receive.
class ActivityCategory {
 public:
  enum Value : std::uint8_t {
    Work = 0,
    Development = 1,
    Design = 2,
    Learning = 3,
    Communication = 4,
    Browsing = 5,
    Entertainment = 6,
    System = 7,
    Other = 8,
  };

  constexpr ActivityCategory(Value value) : value_(value) {}  // NOLINT
  // "work", "development", "design", "learning", "communication", "browsing", "entertainment", "system",
  // "other"; else Invalid "activity category".
  static Result<ActivityCategory> parse(std::string_view text);
  // 0..8; any other stored integer is Invalid "activity category".
  static Result<ActivityCategory> from_stored(std::int64_t stored);

  constexpr Value value() const { return value_; }
  constexpr operator Value() const { return value_; }  // NOLINT
  constexpr std::int64_t stored() const { return value_; }
  std::string_view text() const;

 private:
  Value value_;
};

// ---- Record ids

// Every record id is a random version-4 UUID, stored and passed as its 36-character lower-case hyphenated text.
class Uuid {
 public:
  constexpr Uuid() = default;  // the nil UUID
  explicit constexpr Uuid(const std::array<std::uint8_t, 16>& bytes) : bytes_(bytes) {}

  // A fresh random version-4 UUID.
  static Uuid generate_v4();
  // Accepts exactly the 36-character hyphenated form (8-4-4-4-12 hexadecimal digits, either case);
  // anything else is Invalid with the caller's noun (the column's, e.g. "project id").
  static Result<Uuid> parse(std::string_view text, std::string_view noun);

  // Lower-case hyphenated text, e.g. "0b4c9c84-5a44-4f5e-9d1e-3f2a6b7c8d9e".
  std::string text() const;
  constexpr const std::array<std::uint8_t, 16>& bytes() const { return bytes_; }

  auto operator<=>(const Uuid&) const = default;

 private:
  std::array<std::uint8_t, 16> bytes_{};
};

// A fresh random version-4 UUID as lower-case hyphenated text.
std::string new_id_text();

// ---- Task (tasks and tags)

// One task as the store returns it. A task is open while pending or in progress.
struct Task {
  Uuid id;
  Uuid project_id;                      // never changes after creation
  std::optional<Uuid> parent_id;        // lives in the same project
  std::string title;                    // trimmed, never empty, no NUL
  std::optional<std::string> notes;     // trimmed; absent when empty; may hold NUL
  TaskStatus status = TaskStatus::Pending;
  std::int64_t estimated_sec = 0;       // never negative
  std::int64_t actual_sec = 0;          // kept equal to the focused time by the database
  std::optional<time::Timestamp> due_date;
  std::int64_t sort_order = 0;
  std::optional<time::Timestamp> completed_at;  // present exactly while completed
  time::Timestamp created_at;
  time::Timestamp updated_at;           // never earlier than created_at, never moves back
  std::vector<std::string> tags;        // sorted by tag text

  bool is_open() const { return status == TaskStatus::Pending || status == TaskStatus::InProgress; }
  bool operator==(const Task&) const = default;
};

// What creating a task needs; the raw tags are passed beside it.
struct NewTask {
  std::optional<time::Timestamp> due_date;
  std::string title;
  Uuid project_id;
  std::optional<std::string> notes;
  std::int64_t estimated_sec = 0;
  std::int64_t sort_order = 0;
  time::Timestamp created_at;
  std::optional<Uuid> parent_id;
};

// A full edit: every field is written; absent notes or due date clear the stored value.
struct TaskEdit {
  std::optional<time::Timestamp> due_date;
  std::string title;
  std::vector<std::string> tags;  // raw, normalised by the store
  std::optional<std::string> notes;
  std::int64_t estimated_sec = 0;
};

// The next due reminder to show. The caller keeps the task id and the due revision and passes exactly these
// back when the user dismisses it.
struct DueReminder {
  Uuid task_id;
  std::string title;
  std::int64_t due_revision = 0;

  bool operator==(const DueReminder&) const = default;
};

// ---- end Task

// ---- Project (projects)

struct Project {
  Uuid id;
  std::optional<Uuid> parent_id;
  std::string name;
  std::string color;
  std::string icon;
  std::int64_t sort_order = 0;
  bool is_archived = false;  // any stored non-zero value reads as archived
  time::Timestamp created_at;

  bool operator==(const Project&) const = default;
};

// ---- end Project

// ---- TaskRescheduleSnapshot (batch reschedule)

// The undo record of one rescheduled task. The receipt in the database named by `token`, not this record,
// decides whether the undo is still allowed.
struct TaskRescheduleSnapshot {
  Uuid task_id;
  std::optional<time::Timestamp> previous_due_date;  // absent: the task had no due date
  time::Timestamp previous_updated_at;                // carried for the caller; the undo does not restore it
  std::string token;                                  // lower-case hyphenated UUID of the receipt

  bool operator==(const TaskRescheduleSnapshot&) const = default;
};

// ---- end TaskRescheduleSnapshot

// ---- ActiveFocus (active focus record)

namespace records {

// One closed segment of the active focus: seq counts from 1, end after start.
struct ActiveFocusSegment {
  std::int64_t seq = 0;
  time::Timestamp start_at;
  time::Timestamp end_at;

  bool operator==(const ActiveFocusSegment&) const = default;
};

// The one focus in progress, as stored: identity, binding, status, the bounds of the running segment and the
// closed segments in seq order. segment_start_at and checkpoint_end_at are present exactly while running.
struct ActiveFocus {
  Uuid logical_session_id;
  std::optional<Uuid> task_id;
  std::optional<Uuid> project_id;
  ActiveFocusStatus status = ActiveFocusStatus::Running;
  time::Timestamp started_at;
  std::optional<time::Timestamp> segment_start_at;
  std::optional<time::Timestamp> checkpoint_end_at;
  time::Timestamp updated_at;
  std::optional<PauseReason> pause_reason;
  bool needs_recovery_ack = false;
  std::optional<std::int64_t> target_sec;  // countdown length; absent for an open-ended focus
  std::vector<ActiveFocusSegment> segments;

  // The confirmed time: the sum of the closed segments (0 without any).
  std::int64_t confirmed_segments_sec() const {
    std::int64_t total = 0;
    for (const ActiveFocusSegment& segment : segments) total += segment.end_at.seconds() - segment.start_at.seconds();
    return total;
  }

  bool operator==(const ActiveFocus&) const = default;
};

}  // namespace records

using records::ActiveFocus;
using records::ActiveFocusSegment;

// ---- end ActiveFocus

// ---- FocusSession (focus session history)

// One finished, immutable stretch of focused time as read back. Task title and project name are joined at read
// time, so they show the current names, not those at the time of writing.
struct FocusSession {
  Uuid id;
  std::optional<Uuid> task_id;               // absent for a session without a task
  std::optional<Uuid> project_id;            // present whenever task_id is
  std::optional<std::string> task_title;     // the task's current title
  std::optional<std::string> project_name;   // the project's current name
  std::int64_t start_at = 0;                 // UTC seconds, first second of the session
  std::int64_t end_at = 0;                   // exclusive, always after start_at
  std::int64_t duration_sec = 0;             // end_at - start_at
  std::string date_str;                      // report day of start_at, "%Y-%m-%d"
  std::string source;                        // "timer" or "backfill"
  std::optional<std::string> session_note;   // trimmed, never blank
  std::int64_t created_at = 0;               // never before end_at

  bool operator==(const FocusSession&) const = default;
};

// ---- end FocusSession

// ---- ScreenActivityRecord (screen activity rows)

// One stored screen segment: one application frontmost with one category and idle state over a stretch of
// seconds that lies inside a single report day.
struct ScreenActivityRecord {
  Uuid id;
  std::string date_str;         // the report day holding the whole row, "%Y-%m-%d"
  std::int64_t start_at = 0;    // UTC seconds
  std::int64_t end_at = 0;      // exclusive, after start_at
  std::int64_t duration_sec = 0;
  std::string continuity_id;    // the tracker's observation id, as stored (not parsed)
  std::string app_id;           // trimmed, never blank
  std::string app_name;         // trimmed, never blank
  Category category = Category::Neutral;
  ActivityCategory activity_category = ActivityCategory::Other;
  bool is_afk = false;

  bool operator==(const ScreenActivityRecord&) const = default;
};

// ---- end ScreenActivityRecord


}  // namespace tesmo_core

template <>
struct std::hash<tesmo_core::Uuid> {
  std::size_t operator()(const tesmo_core::Uuid& id) const noexcept {
    std::size_t h = 1469598103934665603ULL;
    for (std::uint8_t b : id.bytes()) h = (h ^ b) * 1099511628211ULL;
    return h;
  }
};
