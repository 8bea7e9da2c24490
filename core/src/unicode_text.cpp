#include "unicode_text.hpp"

#include <cstdint>

namespace tesmo_core::text {

namespace {

// Decodes one scalar value starting at text[pos]; gives the value and its length, or nothing when the bytes
// there are not a valid UTF-8 sequence.
struct Decoded {
  char32_t value;
  std::size_t length;
};

std::optional<Decoded> decode_at(std::string_view text, std::size_t pos) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  const std::uint8_t lead = byte(pos);
  if (lead < 0x80) return Decoded{lead, 1};
  std::size_t length = 0;
  char32_t value = 0;
  char32_t min_value = 0;
  if ((lead & 0xE0) == 0xC0) {
    length = 2;
    value = lead & 0x1F;
    min_value = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    value = lead & 0x0F;
    min_value = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
    value = lead & 0x07;
    min_value = 0x10000;
  } else {
    return std::nullopt;
  }
  if (pos + length > text.size()) return std::nullopt;
  for (std::size_t i = 1; i < length; ++i) {
    const std::uint8_t next = byte(pos + i);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    value = (value << 6) | (next & 0x3F);
  }
  if (value < min_value || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
  return Decoded{value, length};
}

}  // namespace

bool is_white_space(char32_t c) {
  switch (c) {
    case 0x0009: case 0x000A: case 0x000B: case 0x000C: case 0x000D:
    case 0x0020: case 0x0085: case 0x00A0: case 0x1680:
    case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

std::string_view trim_white_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    auto decoded = decode_at(text, begin);
    if (!decoded || !is_white_space(decoded->value)) break;
    begin += decoded->length;
  }
  std::size_t end = text.size();
  while (end > begin) {
    // Step back to the lead byte of the last sequence (at most three continuation bytes).
    std::size_t lead = end - 1;
    while (lead > begin && end - lead < 4 && (static_cast<std::uint8_t>(text[lead]) & 0xC0) == 0x80) --lead;
    auto decoded = decode_at(text, lead);
    if (!decoded || lead + decoded->length != end || !is_white_space(decoded->value)) break;
    end = lead;
  }
  return text.substr(begin, end - begin);
}

std::optional<std::size_t> scalar_count(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t pos = 0; pos < text.size(); ++count) {
    auto decoded = decode_at(text, pos);
    if (!decoded) return std::nullopt;
    pos += decoded->length;
  }
  return count;
}

}  // namespace tesmo_core::text
