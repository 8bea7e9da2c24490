#include "clipboard/clipboard_text.hpp"

#include <cfenv>
#include <cmath>
#include <optional>
#include <utility>

#include <fmt/format.h>

namespace tesmo::clipboard {
namespace {

// One character at the front of `s`: its code point (absent for a byte that does not start valid UTF-8) and its
// length in bytes (1 for such a byte).
std::pair<std::optional<char32_t>, std::size_t> next_char(std::string_view s) {
  auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char c = b(0);
  if (c < 0x80) return {char32_t(c), 1};
  std::size_t len = 0;
  char32_t cp = 0;
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2;
    cp = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3;
    cp = c & 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4;
    cp = c & 0x07;
  } else {
    return {std::nullopt, 1};
  }
  if (s.size() < len) return {std::nullopt, 1};
  for (std::size_t i = 1; i < len; ++i) {
    if ((b(i) & 0xC0) != 0x80) return {std::nullopt, 1};
    cp = (cp << 6) | (b(i) & 0x3F);
  }
  if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF)) {
    return {std::nullopt, 1};
  }
  return {cp, len};
}

// The Unicode White_Space property.
bool is_space(std::optional<char32_t> c) {
  if (!c) return false;
  const char32_t cp = *c;
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F ||
         cp == 0x3000;
}

std::string_view trim(std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = 0;  // one past the last character that is not white space
  bool seen = false;
  for (std::size_t i = 0; i < text.size();) {
    auto [c, len] = next_char(text.substr(i));
    if (!is_space(c)) {
      if (!seen) begin = i;
      seen = true;
      end = i + len;
    }
    i += len;
  }
  return seen ? text.substr(begin, end - begin) : std::string_view{};
}

constexpr std::uint64_t kFnvOffset = 0xcbf29ce484222325ULL;
constexpr std::uint64_t kFnvPrime = 0x100000001b3ULL;

std::uint64_t fnv(std::uint64_t hash, const unsigned char* bytes, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) {
    hash ^= bytes[i];
    hash *= kFnvPrime;
  }
  return hash;
}

std::string hash_text(std::string_view kind, const unsigned char* bytes, std::size_t size) {
  std::uint64_t hash = fnv(kFnvOffset, reinterpret_cast<const unsigned char*>(kind.data()), kind.size());
  hash = fnv(hash, bytes, size);
  return fmt::format("{}:{:016x}:{}", kind, hash, size);
}

// n / unit in tenths, rounded to nearest with halves to even. n × 10 / unit is exact in a double for every size a
// capture can have, so the only rounding is the one asked for.
std::string tenths(std::uint64_t n, double unit, std::string_view suffix) {
  const double value = static_cast<double>(n) / unit * 10.0;
  const int previous = std::fegetround();
  std::fesetround(FE_TONEAREST);
  const auto rounded = static_cast<std::uint64_t>(std::nearbyint(value));
  std::fesetround(previous);
  return fmt::format("{}.{} {}", rounded / 10, rounded % 10, suffix);
}

}  // namespace

std::string preview_text(std::string_view text) {
  std::string out;
  std::size_t scalars = 0;
  bool pending_space = false;
  bool cut = false;
  for (std::size_t i = 0; i < text.size();) {
    auto [c, len] = next_char(text.substr(i));
    if (is_space(c)) {
      pending_space = !out.empty();
    } else {
      if (pending_space) {
        if (scalars == kPreviewScalars) {
          cut = true;
          break;
        }
        out.push_back(' ');
        ++scalars;
        pending_space = false;
      }
      if (scalars == kPreviewScalars) {
        cut = true;
        break;
      }
      out.append(text.substr(i, len));
      ++scalars;
    }
    i += len;
  }
  if (cut) out.append("…");
  if (out.empty()) return std::string(kBlankPreview);
  return out;
}

bool is_link(std::string_view text) {
  const std::string_view trimmed = trim(text);
  if (!trimmed.starts_with("http://") && !trimmed.starts_with("https://")) return false;
  for (std::size_t i = 0; i < trimmed.size();) {
    auto [c, len] = next_char(trimmed.substr(i));
    if (is_space(c)) return false;
    i += len;
  }
  return true;
}

std::string hash_bytes(std::string_view kind, std::span<const std::uint8_t> content) {
  return hash_text(kind, content.data(), content.size());
}

std::string hash_bytes(std::string_view kind, std::string_view content) {
  return hash_text(kind, reinterpret_cast<const unsigned char*>(content.data()), content.size());
}

std::string human_bytes(std::uint64_t n) {
  if (n < 1024) return fmt::format("{} B", n);
  if (n < 1048576) return tenths(n, 1024.0, "KB");
  return tenths(n, 1048576.0, "MB");
}

}  // namespace tesmo::clipboard
