#include "linux/ascii_json.hpp"

#include <cstddef>
#include <cstdint>
#include <cstring>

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

// The first byte at or above 0x80, or the size. A snapshot is megabytes of ASCII, read on the main thread on
// its way to the page, so it is tested eight bytes at a time (a byte-wise search does not vectorise).
std::size_t first_non_ascii(const std::string& text) {
  constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
  const char* data = text.data();
  const std::size_t size = text.size();
  std::size_t at = 0;
  for (; at + 8 <= size; at += 8) {
    std::uint64_t word;
    std::memcpy(&word, data + at, sizeof word);
    if ((word & kHighBits) != 0) break;
  }
  for (; at < size; ++at) {
    if (static_cast<unsigned char>(data[at]) >= 0x80) return at;
  }
  return size;
}

}  // namespace

std::string ascii_json(std::string json) {
  const std::size_t start = first_non_ascii(json);
  if (start == json.size()) return json;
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
