#pragma once
// The pomodoro's configuration: phase lengths in minutes, rounds per long break and the two auto-start flags.
// Stored as compact JSON under "pomodoro_config"; the same strict reader serves the stored text and the
// argument of pomodoro_update_config. Values out of range are clamped, never refused.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "json/record_reader.hpp"

namespace tesmo::pomodoro {

inline constexpr std::string_view kConfigKey = "pomodoro_config";

struct PomodoroConfigDto {
  std::uint32_t work_minutes = 25;
  std::uint32_t short_break_minutes = 5;
  std::uint32_t long_break_minutes = 15;
  std::uint32_t rounds_per_long_break = 4;
  bool auto_start_break = false;
  bool auto_start_work = false;

  bool operator==(const PomodoroConfigDto&) const = default;
};

// Work 1..120 (0 becomes 1), short break 1..30, long break 5..60, rounds 2..8; the flags as they are.
PomodoroConfigDto clamp_config(PomodoroConfigDto config);

// Keys in this order: workMinutes, shortBreakMinutes, longBreakMinutes, roundsPerLongBreak, autoStartBreak,
// autoStartWork.
void to_json(nlohmann::ordered_json& out, const PomodoroConfigDto& config);

// Reads a parsed value: all six fields required, other keys ignored; a repeated field, a number that is
// negative, fractional or wider than 32 bits, or a flag that is not a boolean refuses the whole record. The
// result is not clamped.
ReadResult<PomodoroConfigDto> read_pomodoro_config(const nlohmann::json& value);
// The same for stored text (exactly one JSON value).
ReadResult<PomodoroConfigDto> parse_pomodoro_config(std::string_view text);

// The text to store; the writer's message when it cannot be written.
std::expected<std::string, std::string> encode_pomodoro_config(const PomodoroConfigDto& config);

}  // namespace tesmo::pomodoro
