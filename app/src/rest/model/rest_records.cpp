#include "rest/model/rest_records.hpp"

#include <algorithm>
#include <array>
#include <limits>

#include "json/json_text.hpp"
#include "json/uuid_text.hpp"

namespace tesmo::rest {
namespace {

constexpr std::array<std::string_view, 3> kKindTexts = {"eye", "breathe", "short"};
constexpr std::array<std::string_view, 3> kSceneTexts = {"companion", "landscape", "minimal"};
constexpr std::array<std::string_view, 12> kEndTexts = {
    "completed", "exited", "shortcut", "held",  "click",       "escape",
    "session_inactive", "display_changed", "sleep", "quit", "interrupted", "window_error"};
constexpr std::array<std::string_view, 12> kEndTraceNames = {
    "Completed",      "Exited", "Shortcut", "Held",        "Click",      "Escape", "SessionInactive",
    "DisplayChanged", "Sleep",  "Quit",     "Interrupted", "WindowError"};

template <class E, std::size_t N>
std::optional<E> parse_text(const std::array<std::string_view, N>& texts, std::string_view text) {
  for (std::size_t i = 0; i < N; ++i) {
    if (texts[i] == text) return static_cast<E>(i);
  }
  return std::nullopt;
}

// Reads the one form that encode_state writes, without building a document: the nine keys in their order,
// no white space, strings of printable ASCII without escapes, integers in plain decimal. Each of the footprint's
// stored breaks is in this form, and a document per break is most of the cost of reading them. Every text this
// accepts reads to the same State through the strict reader; for anything else it answers nothing and the
// caller reads the text with the strict reader, so the same texts are accepted and refused, with the same
// errors.
class StoredFormReader {
 public:
  explicit StoredFormReader(std::string_view text) : text_(text) {}

  std::optional<State> read() {
    State state;
    const bool members =
        member(R"({"id":)", state.id, [&] { return parsed_string(parse_uuid_forms); }) &&
        member(R"(,"kind":)", state.kind, [&] { return parsed_string(parse_kind); }) &&
        member(R"(,"scene":)", state.scene, [&] { return parsed_string(parse_scene); }) &&
        member(R"(,"automatic":)", state.automatic, [&] { return boolean(); }) &&
        member(R"(,"holdToExit":)", state.hold_to_exit, [&] { return boolean(); }) &&
        member(R"(,"plannedSec":)", state.planned_sec, [&] { return seconds(); }) &&
        member(R"(,"elapsedSec":)", state.elapsed_sec, [&] { return seconds(); }) &&
        member(R"(,"startedAt":)", state.started_at, [&] { return signed_integer(); }) && literal(R"(,"end":)");
    if (!members) return std::nullopt;
    if (!literal("null")) {
      auto end = parsed_string(parse_end);
      if (!end) return std::nullopt;
      state.end = *end;
    }
    if (!literal("}") || at_ != text_.size()) return std::nullopt;
    return state;
  }

 private:
  // The key text (with what precedes it), then a value taken by `read` into `target`.
  template <class T, class Read>
  bool member(std::string_view key, T& target, Read read) {
    if (!literal(key)) return false;
    auto value = read();
    if (!value) return false;
    target = *value;
    return true;
  }

  // A string turned into its value by `parse`, which answers nothing for a text it refuses.
  template <class Parse>
  auto parsed_string(Parse parse) -> decltype(parse(std::string_view{})) {
    auto text = string();
    if (!text) return std::nullopt;
    return parse(*text);
  }

  // A count of seconds: a magnitude within 32 bits.
  std::optional<std::uint32_t> seconds() {
    auto value = magnitude();
    if (!value || *value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    return static_cast<std::uint32_t>(*value);
  }

  bool literal(std::string_view expected) {
    if (text_.substr(at_, expected.size()) != expected) return false;
    at_ += expected.size();
    return true;
  }

  // A string of printable ASCII other than '"' and '\\'.
  std::optional<std::string_view> string() {
    if (!literal("\"")) return std::nullopt;
    const std::size_t start = at_;
    while (at_ < text_.size()) {
      const char c = text_[at_];
      if (c == '"') {
        const std::string_view value = text_.substr(start, at_ - start);
        ++at_;
        return value;
      }
      if (c < 0x20 || c > 0x7E || c == '\\') return std::nullopt;
      ++at_;
    }
    return std::nullopt;
  }

  std::optional<bool> boolean() {
    if (literal("true")) return true;
    if (literal("false")) return false;
    return std::nullopt;
  }

  // "0" or a digit 1 to 9 followed by digits, within 64 bits. What follows is left to the next literal, so a
  // fraction, an exponent or a leading zero before more digits is never taken.
  std::optional<std::uint64_t> magnitude() {
    if (at_ >= text_.size() || text_[at_] < '0' || text_[at_] > '9') return std::nullopt;
    if (text_[at_] == '0') {
      ++at_;
      return 0;
    }
    std::uint64_t value = 0;
    while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') {
      const auto digit = static_cast<std::uint64_t>(text_[at_] - '0');
      if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
      value = value * 10 + digit;
      ++at_;
    }
    return value;
  }

  std::optional<std::int64_t> signed_integer() {
    constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    const bool negative = literal("-");
    auto value = magnitude();
    if (!value) return std::nullopt;
    if (!negative) {
      if (*value > kMax) return std::nullopt;
      return static_cast<std::int64_t>(*value);
    }
    if (*value > kMax + 1) return std::nullopt;
    if (*value == kMax + 1) return std::numeric_limits<std::int64_t>::min();
    return -static_cast<std::int64_t>(*value);
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

}  // namespace

std::string_view text(Kind kind) { return kKindTexts[static_cast<std::size_t>(kind)]; }
std::string_view text(Scene scene) { return kSceneTexts[static_cast<std::size_t>(scene)]; }
std::string_view text(End end) { return kEndTexts[static_cast<std::size_t>(end)]; }
std::string_view trace_name(End end) { return kEndTraceNames[static_cast<std::size_t>(end)]; }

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
  if (auto state = StoredFormReader(stored).read()) return *state;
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
