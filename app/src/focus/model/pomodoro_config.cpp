#include "focus/model/pomodoro_config.hpp"

#include <algorithm>
#include <array>

#include "json/json_text.hpp"

namespace tesmo::pomodoro {

namespace {

constexpr std::array<std::string_view, 6> kFieldNames = {"workMinutes",        "shortBreakMinutes",
                                                         "longBreakMinutes",   "roundsPerLongBreak",
                                                         "autoStartBreak",     "autoStartWork"};

}  // namespace

PomodoroConfigDto clamp_config(PomodoroConfigDto config) {
  config.work_minutes = std::clamp<std::uint32_t>(config.work_minutes, 1, 120);
  config.short_break_minutes = std::clamp<std::uint32_t>(config.short_break_minutes, 1, 30);
  config.long_break_minutes = std::clamp<std::uint32_t>(config.long_break_minutes, 5, 60);
  config.rounds_per_long_break = std::clamp<std::uint32_t>(config.rounds_per_long_break, 2, 8);
  return config;
}

void to_json(nlohmann::ordered_json& out, const PomodoroConfigDto& config) {
  out = nlohmann::ordered_json::object();
  out[kFieldNames[0]] = config.work_minutes;
  out[kFieldNames[1]] = config.short_break_minutes;
  out[kFieldNames[2]] = config.long_break_minutes;
  out[kFieldNames[3]] = config.rounds_per_long_break;
  out[kFieldNames[4]] = config.auto_start_break;
  out[kFieldNames[5]] = config.auto_start_work;
}

ReadResult<PomodoroConfigDto> read_pomodoro_config(const nlohmann::json& value) {
  auto fields = RecordReader::open(value, {kFieldNames[0], kFieldNames[1], kFieldNames[2], kFieldNames[3],
                                           kFieldNames[4], kFieldNames[5]});
  if (!fields) return std::unexpected(std::move(fields.error()));
  PomodoroConfigDto config;
  std::uint32_t* numbers[] = {&config.work_minutes, &config.short_break_minutes, &config.long_break_minutes,
                              &config.rounds_per_long_break};
  for (std::size_t i = 0; i < 4; ++i) {
    auto number = fields->u32(i);
    if (!number) return std::unexpected(std::move(number.error()));
    *numbers[i] = *number;
  }
  auto auto_break = fields->boolean(4);
  if (!auto_break) return std::unexpected(std::move(auto_break.error()));
  auto auto_work = fields->boolean(5);
  if (!auto_work) return std::unexpected(std::move(auto_work.error()));
  config.auto_start_break = *auto_break;
  config.auto_start_work = *auto_work;
  return config;
}

ReadResult<PomodoroConfigDto> parse_pomodoro_config(std::string_view text) {
  auto parsed = parse_strict_json(text);
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  return read_pomodoro_config(*parsed);
}

std::expected<std::string, std::string> encode_pomodoro_config(const PomodoroConfigDto& config) {
  return encode_json(config);
}

}  // namespace tesmo::pomodoro
