#include "tesmo_core/records.hpp"

#include <uuid/uuid.h>

#include <cstring>

namespace tesmo_core {

namespace {

// Finds the index of text in a table of stored texts; exact, whole-text comparison.
template <std::size_t N>
std::optional<std::size_t> index_of(const std::array<std::string_view, N>& texts, std::string_view text) {
  for (std::size_t i = 0; i < N; ++i) {
    if (texts[i] == text) return i;
  }
  return std::nullopt;
}

constexpr std::array<std::string_view, 4> kTaskStatusTexts = {"pending", "in_progress", "completed", "cancelled"};
constexpr std::array<std::string_view, 5> kPauseReasonTexts = {"user", "sleep", "clock_anomaly", "crash_recovery",
                                                                "app_quit"};
constexpr std::array<std::string_view, 5> kPauseReasonNames = {"User", "Sleep", "ClockAnomaly", "CrashRecovery",
                                                                "AppQuit"};
constexpr std::array<std::string_view, 2> kActiveFocusStatusTexts = {"running", "paused"};
constexpr std::array<std::string_view, 9> kActivityCategoryTexts = {
    "work", "development", "design", "learning", "communication", "browsing", "entertainment", "system", "other"};

constexpr std::string_view kCategoryNoun = "activity category";

}  // namespace

Result<TaskStatus> TaskStatus::parse(std::string_view text) {
  if (auto i = index_of(kTaskStatusTexts, text)) return TaskStatus(static_cast<Value>(*i));
  return std::unexpected(Error::invalid("task status"));
}
std::string_view TaskStatus::text() const { return kTaskStatusTexts[value_]; }

Result<PauseReason> PauseReason::parse(std::string_view text) {
  if (auto i = index_of(kPauseReasonTexts, text)) return PauseReason(static_cast<Value>(*i));
  return std::unexpected(Error::invalid("pause reason"));
}
std::string_view PauseReason::text() const { return kPauseReasonTexts[value_]; }
std::string_view PauseReason::name() const { return kPauseReasonNames[value_]; }

Result<ActiveFocusStatus> ActiveFocusStatus::parse(std::string_view text) {
  if (auto i = index_of(kActiveFocusStatusTexts, text)) return ActiveFocusStatus(static_cast<Value>(*i));
  return std::unexpected(Error::invalid("active focus status"));
}
std::string_view ActiveFocusStatus::text() const { return kActiveFocusStatusTexts[value_]; }

Result<Category> Category::parse(std::string_view text) {
  if (text == "focus") return Category(Focus);
  if (text == "neutral") return Category(Neutral);
  if (text == "distraction") return Category(Distraction);
  return std::unexpected(Error::invalid(kCategoryNoun));
}

Result<Category> Category::from_stored(std::int64_t stored) {
  if (stored >= -1 && stored <= 1) return Category(static_cast<Value>(stored));
  return std::unexpected(Error::invalid(kCategoryNoun));
}

std::string_view Category::text() const {
  switch (value_) {
    case Focus:
      return "focus";
    case Neutral:
      return "neutral";
    case Distraction:
      return "distraction";
  }
  return "neutral";
}

Result<ActivityCategory> ActivityCategory::parse(std::string_view text) {
  if (auto i = index_of(kActivityCategoryTexts, text)) return ActivityCategory(static_cast<Value>(*i));
  return std::unexpected(Error::invalid(kCategoryNoun));
}

Result<ActivityCategory> ActivityCategory::from_stored(std::int64_t stored) {
  if (stored >= 0 && stored <= 8) return ActivityCategory(static_cast<Value>(stored));
  return std::unexpected(Error::invalid(kCategoryNoun));
}

std::string_view ActivityCategory::text() const { return kActivityCategoryTexts[value_]; }

Uuid Uuid::generate_v4() {
  uuid_t raw;
  uuid_generate_random(raw);
  std::array<std::uint8_t, 16> bytes;
  std::memcpy(bytes.data(), raw, bytes.size());
  return Uuid(bytes);
}

Result<Uuid> Uuid::parse(std::string_view text, std::string_view noun) {
  // Checked here rather than left to uuid_parse: it needs a NUL-terminated string and would read past a
  // view, and the exact shape is part of what a stored id must be.
  if (text.size() != 36) return std::unexpected(Error::invalid(noun));
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool hyphen_slot = i == 8 || i == 13 || i == 18 || i == 23;
    const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (hyphen_slot ? c != '-' : !hex) return std::unexpected(Error::invalid(noun));
  }
  char buffer[37];
  std::memcpy(buffer, text.data(), 36);
  buffer[36] = '\0';
  uuid_t raw;
  if (uuid_parse(buffer, raw) != 0) return std::unexpected(Error::invalid(noun));
  std::array<std::uint8_t, 16> bytes;
  std::memcpy(bytes.data(), raw, bytes.size());
  return Uuid(bytes);
}

std::string Uuid::text() const {
  uuid_t raw;
  std::memcpy(raw, bytes_.data(), bytes_.size());
  char buffer[37];
  uuid_unparse_lower(raw, buffer);
  return std::string(buffer, 36);
}

std::string new_id_text() { return Uuid::generate_v4().text(); }

}  // namespace tesmo_core
