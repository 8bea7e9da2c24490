#include "json/uuid_text.hpp"

#include <array>
#include <cstdint>

#include "json/text.hpp"

namespace tesmo {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Exactly 32 hexadecimal digits.
std::optional<tesmo_core::Uuid> parse_simple(std::string_view digits) {
  if (digits.size() != 32) return std::nullopt;
  std::array<std::uint8_t, 16> bytes{};
  for (std::size_t i = 0; i < 16; ++i) {
    const int hi = hex_value(digits[2 * i]);
    const int lo = hex_value(digits[2 * i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    bytes[i] = static_cast<std::uint8_t>(hi * 16 + lo);
  }
  return tesmo_core::Uuid(bytes);
}

// The 36-character 8-4-4-4-12 form.
std::optional<tesmo_core::Uuid> parse_hyphenated(std::string_view text) {
  if (text.size() != 36) return std::nullopt;
  std::string digits;
  digits.reserve(32);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool hyphen_place = i == 8 || i == 13 || i == 18 || i == 23;
    if (hyphen_place != (text[i] == '-')) return std::nullopt;
    if (!hyphen_place) digits.push_back(text[i]);
  }
  return parse_simple(digits);
}

}  // namespace

std::optional<tesmo_core::Uuid> parse_uuid_forms(std::string_view text) {
  constexpr std::string_view kUrn = "urn:uuid:";
  if (text.size() == 32) return parse_simple(text);
  if (text.size() == 36) return parse_hyphenated(text);
  if (text.size() == 38 && text.front() == '{' && text.back() == '}') {
    return parse_hyphenated(text.substr(1, 36));
  }
  if (text.size() == kUrn.size() + 36 && text.starts_with(kUrn)) return parse_hyphenated(text.substr(kUrn.size()));
  return std::nullopt;
}

std::expected<tesmo_core::Uuid, std::string> parse_uuid(std::string_view text, std::string_view field) {
  std::optional<tesmo_core::Uuid> id = parse_uuid_forms(trim_unicode_space(text));
  if (!id) return std::unexpected("invalid:" + std::string(field));
  return *id;
}

}  // namespace tesmo
