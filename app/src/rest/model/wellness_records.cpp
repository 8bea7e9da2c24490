#include "rest/model/wellness_records.hpp"

#include <algorithm>

#include "json/json_text.hpp"

namespace tesmo {

namespace {

// The fields a queued and a snoozed notice share, in their key order.
template <class Notice>
nlohmann::ordered_json notice_fields(const Notice& notice) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["id"] = notice.id;
  out["kind"] = notice.kind;
  out["title"] = notice.title;
  out["body"] = notice.body;
  return out;
}

}  // namespace

void to_json(nlohmann::ordered_json& out, const WellnessNotice& notice) { out = notice_fields(notice); }

void to_json(nlohmann::ordered_json& out, const SnoozedWellnessNotice& notice) {
  out = notice_fields(notice);
  out["deliverAt"] = notice.deliver_at;
}

void to_json(nlohmann::ordered_json& out, const WellnessConfigDto& config) {
  out = nlohmann::ordered_json::object();
  out["enabled"] = config.enabled;
  out["eyeRestMin"] = config.eye_rest_min;
  out["waterMin"] = config.water_min;
  out["breatheMin"] = config.breathe_min;
  out["todoRemind"] = config.todo_remind;
}

namespace {

// The fields a queued and a snoozed notice share, in the first four places of the record.
ReadResult<WellnessNotice> read_notice_fields(const RecordReader& fields) {
  auto id = fields.text(0);
  if (!id) return std::unexpected(std::move(id.error()));
  auto kind = fields.text(1);
  if (!kind) return std::unexpected(std::move(kind.error()));
  auto title = fields.text(2);
  if (!title) return std::unexpected(std::move(title.error()));
  auto body = fields.text(3);
  if (!body) return std::unexpected(std::move(body.error()));
  return WellnessNotice{std::move(*id), std::move(*kind), std::move(*title), std::move(*body)};
}

}  // namespace

ReadResult<WellnessNotice> read_wellness_notice(const nlohmann::json& value) {
  auto fields = RecordReader::open(value, {"id", "kind", "title", "body"});
  if (!fields) return std::unexpected(std::move(fields.error()));
  return read_notice_fields(*fields);
}

ReadResult<SnoozedWellnessNotice> read_snoozed_wellness_notice(const nlohmann::json& value) {
  auto fields = RecordReader::open(value, {"id", "kind", "title", "body", "deliverAt"});
  if (!fields) return std::unexpected(std::move(fields.error()));
  auto notice = read_notice_fields(*fields);
  if (!notice) return std::unexpected(std::move(notice.error()));
  auto deliver_at = fields->i64(4);
  if (!deliver_at) return std::unexpected(std::move(deliver_at.error()));
  return SnoozedWellnessNotice{std::move(notice->id), std::move(notice->kind), std::move(notice->title),
                               std::move(notice->body), *deliver_at};
}

ReadResult<WellnessConfigDto> read_wellness_config(const nlohmann::json& value) {
  auto fields = RecordReader::open(value, {"enabled", "eyeRestMin", "waterMin", "breatheMin", "todoRemind"});
  if (!fields) return std::unexpected(std::move(fields.error()));
  auto enabled = fields->boolean(0);
  if (!enabled) return std::unexpected(std::move(enabled.error()));
  auto eye = fields->u32(1);
  if (!eye) return std::unexpected(std::move(eye.error()));
  auto water = fields->u32(2);
  if (!water) return std::unexpected(std::move(water.error()));
  auto breathe = fields->u32(3);
  if (!breathe) return std::unexpected(std::move(breathe.error()));
  auto todo = fields->boolean(4);
  if (!todo) return std::unexpected(std::move(todo.error()));
  return WellnessConfigDto{*enabled, *eye, *water, *breathe, *todo};
}

ReadResult<std::vector<WellnessNotice>> read_wellness_notices(const nlohmann::json& value) {
  return read_record_list<WellnessNotice>(value, read_wellness_notice);
}

ReadResult<std::vector<SnoozedWellnessNotice>> read_snoozed_wellness_notices(const nlohmann::json& value) {
  return read_record_list<SnoozedWellnessNotice>(value, read_snoozed_wellness_notice);
}

namespace {

template <class T, class Read>
ReadResult<T> parse_with(std::string_view text, Read&& read) {
  auto value = parse_strict_json(text);
  if (!value) return std::unexpected(std::move(value.error()));
  return read(*value);
}

}  // namespace

ReadResult<WellnessConfigDto> parse_wellness_config(std::string_view text) {
  return parse_with<WellnessConfigDto>(text, read_wellness_config);
}

ReadResult<std::vector<WellnessNotice>> parse_wellness_notices(std::string_view text) {
  return parse_with<std::vector<WellnessNotice>>(text, read_wellness_notices);
}

ReadResult<std::vector<SnoozedWellnessNotice>> parse_snoozed_wellness_notices(std::string_view text) {
  return parse_with<std::vector<SnoozedWellnessNotice>>(text, read_snoozed_wellness_notices);
}

std::vector<WellnessNotice> wellness_notices_or_empty(const std::optional<std::string>& stored) {
  if (!stored) return {};
  auto notices = parse_wellness_notices(*stored);
  return notices ? std::move(*notices) : std::vector<WellnessNotice>{};
}

std::vector<SnoozedWellnessNotice> snoozed_wellness_notices_or_empty(const std::optional<std::string>& stored) {
  if (!stored) return {};
  auto notices = parse_snoozed_wellness_notices(*stored);
  return notices ? std::move(*notices) : std::vector<SnoozedWellnessNotice>{};
}

WellnessConfigDto wellness_config_or_default(const std::optional<std::string>& stored) {
  if (!stored) return WellnessConfigDto{};
  auto config = parse_wellness_config(*stored);
  return config ? *config : WellnessConfigDto{};
}

std::expected<std::string, std::string> encode_wellness_config(const WellnessConfigDto& config) {
  return encode_json(config);
}

std::expected<std::string, std::string> encode_wellness_notices(const std::vector<WellnessNotice>& notices) {
  return encode_json(notices);
}

std::expected<std::string, std::string> encode_snoozed_wellness_notices(
    const std::vector<SnoozedWellnessNotice>& notices) {
  return encode_json(notices);
}

void remove_notice_by_id(std::vector<WellnessNotice>& notices, std::string_view id) {
  std::erase_if(notices, [&](const WellnessNotice& notice) { return notice.id == id; });
}

void remove_snoozed_notice_by_id(std::vector<SnoozedWellnessNotice>& notices, std::string_view id) {
  std::erase_if(notices, [&](const SnoozedWellnessNotice& notice) { return notice.id == id; });
}

}  // namespace tesmo
