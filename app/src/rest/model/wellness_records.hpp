#pragma once
// Wellness reminders and settings: held in AppCore, stored as JSON text in the metadata table, sent to the web
// application in the same form and taken back by id.
//
// Stored under "wellness_notices" (array of WellnessNotice, queue order), "snoozed_wellness_notices" (array of
// SnoozedWellnessNotice) and "wellness_config" (one WellnessConfigDto). Writers always store the whole value.

#include <cstdint>
#include <optional>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "json/record_reader.hpp"

namespace tesmo {

inline constexpr std::string_view kWellnessNoticesKey = "wellness_notices";
inline constexpr std::string_view kSnoozedWellnessNoticesKey = "snoozed_wellness_notices";
inline constexpr std::string_view kWellnessConfigKey = "wellness_config";

// One reminder waiting for the user. kind: "eye", "water", "breathe", "todo", "flow_milestone",
// "phase_complete" or "phase_error".
struct WellnessNotice {
  std::string id;  // version-4 UUID, lower-case hyphenated, made when queued
  std::string kind;
  std::string title;
  std::string body;

  bool operator==(const WellnessNotice&) const = default;
};

// A reminder the user put off until deliver_at (UTC seconds).
struct SnoozedWellnessNotice {
  std::string id;
  std::string kind;
  std::string title;
  std::string body;
  std::int64_t deliver_at = 0;

  bool operator==(const SnoozedWellnessNotice&) const = default;
};

// The wellness settings. The defaults are what a missing or unreadable stored value stands for.
struct WellnessConfigDto {
  bool enabled = false;
  std::uint32_t eye_rest_min = 20;
  std::uint32_t water_min = 45;
  std::uint32_t breathe_min = 60;
  bool todo_remind = true;

  bool operator==(const WellnessConfigDto&) const = default;
};

// JSON forms: keys id, kind, title, body[, deliverAt]; enabled, eyeRestMin, waterMin, breatheMin, todoRemind.
void to_json(nlohmann::ordered_json& out, const WellnessNotice& notice);
void to_json(nlohmann::ordered_json& out, const SnoozedWellnessNotice& notice);
void to_json(nlohmann::ordered_json& out, const WellnessConfigDto& config);

// Readers of a parsed value (a stored value after parse_strict_json, or a command argument). Every field is
// required; object and array forms are accepted.
ReadResult<WellnessNotice> read_wellness_notice(const nlohmann::json& value);
ReadResult<SnoozedWellnessNotice> read_snoozed_wellness_notice(const nlohmann::json& value);
ReadResult<WellnessConfigDto> read_wellness_config(const nlohmann::json& value);
ReadResult<std::vector<WellnessNotice>> read_wellness_notices(const nlohmann::json& value);
ReadResult<std::vector<SnoozedWellnessNotice>> read_snoozed_wellness_notices(const nlohmann::json& value);

// Readers of stored text: exactly one JSON value, white space around it allowed.
ReadResult<WellnessConfigDto> parse_wellness_config(std::string_view text);
ReadResult<std::vector<WellnessNotice>> parse_wellness_notices(std::string_view text);
ReadResult<std::vector<SnoozedWellnessNotice>> parse_snoozed_wellness_notices(std::string_view text);

// What the store open keeps for each stored value (the stored text, or nothing when the key has no row or
// could not be read): the value read, or the fallback as a whole (an empty list; the default settings).
std::vector<WellnessNotice> wellness_notices_or_empty(const std::optional<std::string>& stored);
std::vector<SnoozedWellnessNotice> snoozed_wellness_notices_or_empty(const std::optional<std::string>& stored);
WellnessConfigDto wellness_config_or_default(const std::optional<std::string>& stored);

// The text to store (compact JSON in key order); the writer's message when it cannot be written.
std::expected<std::string, std::string> encode_wellness_config(const WellnessConfigDto& config);
std::expected<std::string, std::string> encode_wellness_notices(const std::vector<WellnessNotice>& notices);
std::expected<std::string, std::string> encode_snoozed_wellness_notices(
    const std::vector<SnoozedWellnessNotice>& notices);

// Removes, in place, every entry whose id equals `id` byte for byte; the others keep their order.
void remove_notice_by_id(std::vector<WellnessNotice>& notices, std::string_view id);
void remove_snoozed_notice_by_id(std::vector<SnoozedWellnessNotice>& notices, std::string_view id);

}  // namespace tesmo
