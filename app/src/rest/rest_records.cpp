#include "rest/rest_records.hpp"

#include <algorithm>
#include <array>

#include "data/json_text.hpp"
#include "data/uuid_text.hpp"

namespace tesmo::rest {
namespace {

constexpr std::array<std::string_view, 3> kKindTexts = {"eye", "breathe", "short"};
constexpr std::array<std::string_view, 3> kSceneTexts = {"companion", "landscape", "minimal"};
constexpr std::array<std::string_view, 12> kEndTexts = {
    "completed", "exited", "shortcut", "held",  "click",       "escape",
    "session_inactive", "display_changed", "sleep", "quit", "interrupted", "window_error"};

template <class E, std::size_t N>
std::optional<E> parse_text(const std::array<std::string_view, N>& texts, std::string_view text) {
  for (std::size_t i = 0; i < N; ++i) {
    if (texts[i] == text) return static_cast<E>(i);
  }
  return std::nullopt;
}

}  // namespace

std::string_view text(Kind kind) { return kKindTexts[static_cast<std::size_t>(kind)]; }
std::string_view text(Scene scene) { return kSceneTexts[static_cast<std::size_t>(scene)]; }
std::string_view text(End end) { return kEndTexts[static_cast<std::size_t>(end)]; }

std::optional<Kind> parse_kind(std::string_view text) { return parse_text<Kind>(kKindTexts, text); }
std::optional<Scene> parse_scene(std::string_view text) { return parse_text<Scene>(kSceneTexts, text); }
std::optional<End> parse_end(std::string_view text) { return parse_text<End>(kEndTexts, text); }

void to_json(nlohmann::ordered_json& out, const State& state) {
  out = nlohmann::ordered_json::object();
  out["id"] = state.id.text();
  out["kind"] = text(state.kind);
  out["scene"] = text(state.scene);
  out["automatic"] = state.automatic;
  out["holdToExit"] = state.hold_to_exit;
  out["plannedSec"] = state.planned_sec;
  out["elapsedSec"] = state.elapsed_sec;
  out["startedAt"] = state.started_at;
  out["end"] = state.end ? nlohmann::ordered_json(text(*state.end)) : nlohmann::ordered_json(nullptr);
}

void to_json(nlohmann::ordered_json& out, const Preferences& preferences) {
  out = nlohmann::ordered_json::object();
  out["idleMinutes"] = preferences.idle_minutes;
  out["scene"] = text(preferences.scene);
  out["holdToExit"] = preferences.hold_to_exit;
}

ReadResult<State> read_state(const nlohmann::json& value) {
  auto fields = RecordReader::open(
      value, {"id", "kind", "scene", "automatic", "holdToExit", "plannedSec", "elapsedSec", "startedAt", "end"});
  if (!fields) return std::unexpected(std::move(fields.error()));
  if (value.is_array() && value.size() != 9) {
    return std::unexpected(ReadError("invalid length, expected 9 elements"));
  }
  State state;
  auto id = fields->text(0);
  if (!id) return std::unexpected(std::move(id.error()));
  auto parsed_id = parse_uuid_forms(*id);
  if (!parsed_id) return std::unexpected(ReadError("invalid value for field `id`: expected a UUID"));
  state.id = *parsed_id;
  auto kind = fields->text(1);
  if (!kind) return std::unexpected(std::move(kind.error()));
  auto parsed_kind = parse_kind(*kind);
  if (!parsed_kind) return std::unexpected(ReadError("unknown variant for field `kind`"));
  state.kind = *parsed_kind;
  auto scene = fields->text(2);
  if (!scene) return std::unexpected(std::move(scene.error()));
  auto parsed_scene = parse_scene(*scene);
  if (!parsed_scene) return std::unexpected(ReadError("unknown variant for field `scene`"));
  state.scene = *parsed_scene;
  auto automatic = fields->boolean(3);
  if (!automatic) return std::unexpected(std::move(automatic.error()));
  state.automatic = *automatic;
  auto hold = fields->boolean(4);
  if (!hold) return std::unexpected(std::move(hold.error()));
  state.hold_to_exit = *hold;
  auto planned = fields->u32(5);
  if (!planned) return std::unexpected(std::move(planned.error()));
  state.planned_sec = *planned;
  auto elapsed = fields->u32(6);
  if (!elapsed) return std::unexpected(std::move(elapsed.error()));
  state.elapsed_sec = *elapsed;
  auto started = fields->i64(7);
  if (!started) return std::unexpected(std::move(started.error()));
  state.started_at = *started;
  auto end = fields->nullable_text(8);
  if (!end) return std::unexpected(std::move(end.error()));
  if (*end) {
    auto parsed_end = parse_end(**end);
    if (!parsed_end) return std::unexpected(ReadError("unknown variant for field `end`"));
    state.end = *parsed_end;
  }
  return state;
}

ReadResult<Preferences> read_preferences(const nlohmann::json& value) {
  auto fields = RecordReader::open(value, {"idleMinutes", "scene", "holdToExit"});
  if (!fields) return std::unexpected(std::move(fields.error()));
  Preferences preferences;
  auto idle = fields->u32_or(0, preferences.idle_minutes);
  if (!idle) return std::unexpected(std::move(idle.error()));
  preferences.idle_minutes = *idle;
  auto scene = fields->text_or(1, text(preferences.scene));
  if (!scene) return std::unexpected(std::move(scene.error()));
  auto parsed_scene = parse_scene(*scene);
  if (!parsed_scene) return std::unexpected(ReadError("unknown variant for field `scene`"));
  preferences.scene = *parsed_scene;
  auto hold = fields->boolean_or(2, preferences.hold_to_exit);
  if (!hold) return std::unexpected(std::move(hold.error()));
  preferences.hold_to_exit = *hold;
  return preferences;
}

ReadResult<State> parse_state(std::string_view stored) {
  auto value = parse_strict_json(stored);
  if (!value) return std::unexpected(std::move(value.error()));
  return read_state(*value);
}

ReadResult<Preferences> parse_preferences(std::string_view stored) {
  auto value = parse_strict_json(stored);
  if (!value) return std::unexpected(std::move(value.error()));
  return read_preferences(*value);
}

Preferences preferences_or_default(const std::optional<std::string>& stored) {
  Preferences preferences;
  if (stored) {
    if (auto read = parse_preferences(*stored)) preferences = *read;
  }
  preferences.idle_minutes = std::min(preferences.idle_minutes, kMaxIdleMinutes);
  return preferences;
}

std::expected<std::string, std::string> encode_state(const State& state) { return encode_json(state); }

std::expected<std::string, std::string> encode_preferences(const Preferences& preferences) {
  return encode_json(preferences);
}

}  // namespace tesmo::rest
