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

// The value of each byte as a hexadecimal digit of either case, 0xff for every other byte.
constexpr std::array<std::uint8_t, 256> kHexValues = [] {
  std::array<std::uint8_t, 256> values{};
  values.fill(0xff);
  for (int c = '0'; c <= '9'; ++c) values[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(c - '0');
  for (int c = 'a'; c <= 'f'; ++c) values[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(c - 'a' + 10);
  for (int c = 'A'; c <= 'F'; ++c) values[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(c - 'A' + 10);
  return values;
}();

// Where the high digit of each of the 16 bytes sits in the 8-4-4-4-12 text.
constexpr std::array<std::uint8_t, 16> kDigitAt = {0, 2, 4, 6, 9, 11, 14, 16, 19, 21, 24, 26, 28, 30, 32, 34};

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
  // Only the exact shape is accepted: 8-4-4-4-12 hexadecimal digits in either case. The digits are the 16
  // bytes in order, high half first, so they are decoded straight from the view.
  if (text.size() != 36 || text[8] != '-' || text[13] != '-' || text[18] != '-' || text[23] != '-') {
    return std::unexpected(Error::invalid(noun));
  }
  std::array<std::uint8_t, 16> bytes;
  unsigned refused = 0;
#pragma GCC unroll 16
  for (std::size_t b = 0; b < bytes.size(); ++b) {
    const std::uint8_t high = kHexValues[static_cast<unsigned char>(text[kDigitAt[b]])];
    const std::uint8_t low = kHexValues[static_cast<unsigned char>(text[kDigitAt[b] + 1])];
    refused |= high | low;
    bytes[b] = static_cast<std::uint8_t>(high << 4 | low);
  }
  if (refused > 0x0f) return std::unexpected(Error::invalid(noun));
  return Uuid(bytes);
}

std::string Uuid::text() const {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out(36, '-');
  for (std::size_t b = 0; b < bytes_.size(); ++b) {
    out[kDigitAt[b]] = kDigits[bytes_[b] >> 4];
    out[kDigitAt[b] + 1] = kDigits[bytes_[b] & 0x0f];
  }
  return out;
}

std::string new_id_text() { return Uuid::generate_v4().text(); }

}  // namespace tesmo_core
