#include "tasks/task_inputs.hpp"

#include <limits>

#include <fmt/format.h>

#include "json/json_text.hpp"
#include "runtime/core_errors.hpp"
#include "json/text.hpp"

namespace tesmo {
namespace {

// The refusal names the record type, so the page can tell which argument it got wrong.
template <class T>
ReadResult<T> refuse(std::string_view reason, std::string_view type) {
  return std::unexpected(fmt::format("{}, expected struct {}", reason, type));
}

// Opens the record; an array must give every field, no fewer and no more.
ReadResult<RecordReader> open_record(const nlohmann::json& value, std::initializer_list<std::string_view> names,
                                     std::string_view type) {
  if (value.is_array() && value.size() != names.size()) {
    return std::unexpected(
        fmt::format("invalid length {}, expected struct {} with {} elements", value.size(), type, names.size()));
  }
  auto reader = RecordReader::open(value, names);
  if (!reader) return refuse<RecordReader>(reader.error(), type);
  return reader;
}

// Unwraps one field or leaves with the refusal.
#define TESMO_FIELD(target, expr, type)                          \
  do {                                                           \
    auto field_ = (expr);                                        \
    if (!field_) return refuse<decltype(out)>(field_.error(), type); \
    target = std::move(*field_);                                 \
  } while (false)

}  // namespace

void to_json(nlohmann::ordered_json& out, const RescheduleSnapshotDto& snapshot) {
  out = nlohmann::ordered_json::object();
  out["taskId"] = snapshot.task_id;
  out["previousDueDate"] = nullable(snapshot.previous_due_date);
  out["previousUpdatedAt"] = snapshot.previous_updated_at;
  out["token"] = snapshot.token;
}

RescheduleSnapshotDto reschedule_snapshot_to_dto(const tesmo_core::TaskRescheduleSnapshot& snapshot) {
  RescheduleSnapshotDto dto;
  dto.task_id = snapshot.task_id.text();
  if (snapshot.previous_due_date) dto.previous_due_date = snapshot.previous_due_date->seconds();
  dto.previous_updated_at = snapshot.previous_updated_at.seconds();
  dto.token = snapshot.token;
  return dto;
}

ReadResult<CreateTaskInput> read_create_task_input(const nlohmann::json& value) {
  constexpr std::string_view kType = "CreateTaskInput";
  auto reader = open_record(value, {"title", "projectId", "notes", "dueDateYmd", "dueTimeHm", "estimatedSec", "tags"},
                            kType);
  if (!reader) return std::unexpected(reader.error());
  CreateTaskInput out;
  TESMO_FIELD(out.title, reader->text(0), kType);
  TESMO_FIELD(out.project_id, reader->nullable_text(1), kType);
  TESMO_FIELD(out.notes, reader->nullable_text(2), kType);
  TESMO_FIELD(out.due_date_ymd, reader->nullable_text(3), kType);
  TESMO_FIELD(out.due_time_hm, reader->nullable_text(4), kType);
  TESMO_FIELD(out.estimated_sec, reader->nullable_i64(5), kType);
  TESMO_FIELD(out.tags, reader->nullable_text_list(6), kType);
  return out;
}

ReadResult<UpdateTaskInput> read_update_task_input(const nlohmann::json& value) {
  constexpr std::string_view kType = "UpdateTaskInput";
  auto reader =
      open_record(value, {"id", "title", "notes", "dueDateYmd", "dueTimeHm", "estimatedSec", "tags"}, kType);
  if (!reader) return std::unexpected(reader.error());
  UpdateTaskInput out;
  TESMO_FIELD(out.id, reader->text(0), kType);
  TESMO_FIELD(out.title, reader->text(1), kType);
  TESMO_FIELD(out.notes, reader->nullable_text(2), kType);
  TESMO_FIELD(out.due_date_ymd, reader->nullable_text(3), kType);
  TESMO_FIELD(out.due_time_hm, reader->nullable_text(4), kType);
  TESMO_FIELD(out.estimated_sec, reader->nullable_i64(5), kType);
  TESMO_FIELD(out.tags, reader->nullable_text_list(6), kType);
  return out;
}

ReadResult<RescheduleSnapshotDto> read_reschedule_snapshot(const nlohmann::json& value) {
  constexpr std::string_view kType = "RescheduleSnapshotDto";
  auto reader = open_record(value, {"taskId", "previousDueDate", "previousUpdatedAt", "token"}, kType);
  if (!reader) return std::unexpected(reader.error());
  RescheduleSnapshotDto out;
  TESMO_FIELD(out.task_id, reader->text(0), kType);
  TESMO_FIELD(out.previous_due_date, reader->nullable_i64(1), kType);
  TESMO_FIELD(out.previous_updated_at, reader->i64(2), kType);
  TESMO_FIELD(out.token, reader->text(3), kType);
  return out;
}

#undef TESMO_FIELD

std::expected<std::optional<tesmo_core::time::Timestamp>, std::string> resolve_due_date(
    const tesmo_core::time::ReportZone& zone, const std::optional<std::string>& date_text,
    const std::optional<std::string>& time_text) {
  using Due = std::optional<tesmo_core::time::Timestamp>;
  if (!date_text) return Due();
  std::string_view date = trim_unicode_space(*date_text);
  if (date.empty()) return Due();
  std::optional<std::string_view> time;
  if (time_text) time = std::string_view(*time_text);
  auto due = zone.parse_local_due(date, time);
  if (!due) return std::unexpected(map_core_err(due.error()));
  return Due(*due);
}

std::optional<std::int64_t> parse_signed_decimal_i64(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  // Accumulate as a negative number, whose range is one larger, so the smallest value parses too.
  std::int64_t value = 0;
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const int digit = c - '0';
    if (value < (kMin + digit) / 10) return std::nullopt;
    value = value * 10 - digit;
  }
  if (negative) return value;
  if (value == kMin) return std::nullopt;
  return -value;
}

}  // namespace tesmo
