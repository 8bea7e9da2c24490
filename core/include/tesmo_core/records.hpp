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

// ---- end Task

// ---- Project (projects)

// ---- end Project

// ---- TaskRescheduleSnapshot (batch reschedule)

// ---- end TaskRescheduleSnapshot

// ---- ActiveFocus (active focus record)

// ---- end ActiveFocus

// ---- FocusSession (focus session history)

// ---- end FocusSession

// ---- ScreenActivityRecord (screen activity rows)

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
