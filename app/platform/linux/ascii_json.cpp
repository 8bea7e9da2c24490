#include "linux/ascii_json.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace tesmo::linux_platform {

namespace {

constexpr char kHex[] = "0123456789abcdef";

void append_escape(std::string& out, std::uint32_t unit) {
  const char escape[6] = {'\\', 'u', kHex[(unit >> 12) & 0xF], kHex[(unit >> 8) & 0xF], kHex[(unit >> 4) & 0xF],
                          kHex[unit & 0xF]};
  out.append(escape, sizeof escape);
}

// Decodes the sequence at `at`; returns its length, or 0 when it is not well-formed UTF-8.
std::size_t decode(const std::string& text, std::size_t at, std::uint32_t& code) {
  const auto lead = static_cast<unsigned char>(text[at]);
  std::size_t length = 0;
  std::uint32_t minimum = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, code = lead & 0x1F, minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, code = lead & 0x0F, minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, code = lead & 0x07, minimum = 0x10000;
  } else {
    return 0;
  }
  if (at + length > text.size()) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    const auto next = static_cast<unsigned char>(text[at + k]);
    if ((next & 0xC0) != 0x80) return 0;
    code = (code << 6) | (next & 0x3F);
  }
  if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

}  // namespace

std::string ascii_json(std::string json) {
  const auto first = std::find_if(json.begin(), json.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
  if (first == json.end()) return json;
  const auto start = static_cast<std::size_t>(first - json.begin());
  std::string out;
  out.reserve(json.size() + (json.size() - start) / 2);
  out.append(json, 0, start);
  for (std::size_t i = start; i < json.size();) {
    const auto c = static_cast<unsigned char>(json[i]);
    if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    std::uint32_t code = 0;
    const std::size_t length = decode(json, i, code);
    if (length == 0) {
      append_escape(out, 0xFFFD);
      ++i;
      continue;
    }
    if (code >= 0x10000) {
      code -= 0x10000;
      append_escape(out, 0xD800 + (code >> 10));
      append_escape(out, 0xDC00 + (code & 0x3FF));
    } else {
      append_escape(out, code);
    }
    i += length;
  }
  return out;
}

}  // namespace tesmo::linux_platform
