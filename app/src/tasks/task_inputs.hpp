#pragma once
// The structured arguments of the task commands and of the batch rescheduling undo, with their strict
// readers, the undo record's JSON form, and the rule that turns a typed local due date into a stored instant.
//
// A record is a JSON object (keys exact and case-sensitive, unknown keys skipped, a key given twice refused) or
// an array of every field in declaration order (exactly that many elements). Integers must be JSON integers
// within the signed 64-bit range: no fraction, no exponent.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "json/record_reader.hpp"
#include "tesmo_core/records.hpp"
#include "tesmo_core/time.hpp"

namespace tesmo {

// Fields in declaration order: title, projectId, notes, dueDateYmd, dueTimeHm, estimatedSec, tags.
struct CreateTaskInput {
  std::string title;
  std::optional<std::string> project_id;
  std::optional<std::string> notes;
  std::optional<std::string> due_date_ymd;
  std::optional<std::string> due_time_hm;
  std::optional<std::int64_t> estimated_sec;
  std::optional<std::vector<std::string>> tags;

  bool operator==(const CreateTaskInput&) const = default;
};

// Fields in declaration order: id, title, notes, dueDateYmd, dueTimeHm, estimatedSec, tags. A full
// replacement: an absent optional field resets it.
struct UpdateTaskInput {
  std::string id;
  std::string title;
  std::optional<std::string> notes;
  std::optional<std::string> due_date_ymd;
  std::optional<std::string> due_time_hm;
  std::optional<std::int64_t> estimated_sec;
  std::optional<std::vector<std::string>> tags;

  bool operator==(const UpdateTaskInput&) const = default;
};

// The undo record of one rescheduled task, as sent to the page and taken back. Keys in order: taskId,
// previousDueDate, previousUpdatedAt, token.
struct RescheduleSnapshotDto {
  std::string task_id;
  std::optional<std::int64_t> previous_due_date;
  std::int64_t previous_updated_at = 0;
  std::string token;

  bool operator==(const RescheduleSnapshotDto&) const = default;
};

void to_json(nlohmann::ordered_json& out, const RescheduleSnapshotDto& snapshot);
RescheduleSnapshotDto reschedule_snapshot_to_dto(const tesmo_core::TaskRescheduleSnapshot& snapshot);

// Readers of a parsed argument value. The reason names the field; callers wrap it in the shell's text.
ReadResult<CreateTaskInput> read_create_task_input(const nlohmann::json& value);
ReadResult<UpdateTaskInput> read_update_task_input(const nlohmann::json& value);
ReadResult<RescheduleSnapshotDto> read_reschedule_snapshot(const nlohmann::json& value);

// The due instant of a typed local date and optional "H:M" time in the zone. No date (absent, null or blank
// after trimming) is no due date, and the time is then ignored; no time (absent, null or blank) is 23:59.
// Errors: "invalid:due date", "invalid:due time", "invalid:due date boundary", "invalid:UTC timestamp".
std::expected<std::optional<tesmo_core::time::Timestamp>, std::string> resolve_due_date(
    const tesmo_core::time::ReportZone& zone, const std::optional<std::string>& date_text,
    const std::optional<std::string>& time_text);

// A signed 64-bit decimal integer: an optional leading "+" or "-", then at least one digit, nothing else.
std::optional<std::int64_t> parse_signed_decimal_i64(std::string_view text);

}  // namespace tesmo
