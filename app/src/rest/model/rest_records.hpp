#pragma once
// The stored records of Rest Space: one break (State) and the user's preferences, with their JSON forms and
// strict readers. The running break lives under "rest_space_active", each finished break under
// "rest_space_run:" + its id, the preferences under "rest_space_preferences".

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "json/record_reader.hpp"
#include "tesmo_core/records.hpp"

namespace tesmo::rest {

inline constexpr std::string_view kActiveKey = "rest_space_active";
inline constexpr std::string_view kRunKeyPrefix = "rest_space_run:";
inline constexpr std::string_view kPreferencesKey = "rest_space_preferences";

enum class Kind : std::uint8_t { Eye = 0, Breathe = 1, Short = 2 };
enum class Scene : std::uint8_t { Companion = 0, Landscape = 1, Minimal = 2 };
enum class End : std::uint8_t {
  Completed = 0,
  Exited = 1,
  Shortcut = 2,
  Held = 3,
  Click = 4,
  Escape = 5,
  SessionInactive = 6,
  DisplayChanged = 7,
  Sleep = 8,
  Quit = 9,
  Interrupted = 10,
  WindowError = 11,
};

// Stored texts: "eye", "breathe", "short"; "companion", "landscape", "minimal"; "completed", "exited", …
std::string_view text(Kind kind);
std::string_view text(Scene scene);
std::string_view text(End end);
// How the trace log names an end: "Completed", "Exited", "SessionInactive", …
std::string_view trace_name(End end);
// Exact texts only (same case, no trimming).
std::optional<Kind> parse_kind(std::string_view text);
std::optional<Scene> parse_scene(std::string_view text);
std::optional<End> parse_end(std::string_view text);

// One break. end is absent while the break runs.
struct State {
  tesmo_core::Uuid id;
  Kind kind = Kind::Eye;
  Scene scene = Scene::Landscape;
  bool automatic = false;
  bool hold_to_exit = true;
  std::uint32_t planned_sec = 0;
  std::uint32_t elapsed_sec = 0;
  std::int64_t started_at = 0;  // UTC seconds
  std::optional<End> end;

  bool operator==(const State&) const = default;
};

struct Preferences {
  std::uint32_t idle_minutes = 10;  // 0: never start a break by inactivity
  Scene scene = Scene::Landscape;
  bool hold_to_exit = true;

  bool operator==(const Preferences&) const = default;
};

// JSON keys in order: id, kind, scene, automatic, holdToExit, plannedSec, elapsedSec, startedAt, end;
// idleMinutes, scene, holdToExit.
void to_json(nlohmann::ordered_json& out, const State& state);
void to_json(nlohmann::ordered_json& out, const Preferences& preferences);

// Every State field is required except end (missing or null: still running); the array form needs all nine
// elements. Every Preferences field is optional and takes its default.
ReadResult<State> read_state(const nlohmann::json& value);
ReadResult<Preferences> read_preferences(const nlohmann::json& value);

// Readers of stored text: exactly one JSON value, white space around it allowed.
ReadResult<State> parse_state(std::string_view text);
ReadResult<Preferences> parse_preferences(std::string_view text);

// The largest idle-minutes value kept; a larger one is replaced by it whenever preferences are loaded or saved.
inline constexpr std::uint32_t kMaxIdleMinutes = 120;

// The preferences as the store open keeps them: the stored text read (the defaults when there is none or it
// cannot be read), then idle minutes capped at kMaxIdleMinutes.
Preferences preferences_or_default(const std::optional<std::string>& stored);

// The text to store (compact JSON in key order); the writer's message when it cannot be written.
std::expected<std::string, std::string> encode_state(const State& state);
std::expected<std::string, std::string> encode_preferences(const Preferences& preferences);

}  // namespace tesmo::rest
