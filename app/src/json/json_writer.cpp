#include "json/json_writer.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

namespace tesmo {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// The escape of a character below U+0080 that cannot stand as it is inside a JSON string; empty for one that can.
struct Escape {
  std::array<char, 6> text{};
  std::uint8_t size = 0;
};

constexpr std::array<Escape, 128> make_escapes() {
  std::array<Escape, 128> table{};
  constexpr char kHex[] = "0123456789abcdef";
  for (unsigned c = 0; c < 0x20; ++c) {
    table[c].text = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
    table[c].size = 6;
  }
  auto named = [&table](unsigned c, char name) {
    table[c].text = {'\\', name};
    table[c].size = 2;
  };
  named('\b', 'b');
  named('\t', 't');
  named('\n', 'n');
  named('\f', 'f');
  named('\r', 'r');
  named('"', '"');
  named('\\', '\\');
  return table;
}

constexpr std::array<Escape, 128> kEscapes = make_escapes();

// The two lower-case hexadecimal digits of every byte.
constexpr std::array<std::array<char, 2>, 256> make_hex_pairs() {
  constexpr char kHex[] = "0123456789abcdef";
  std::array<std::array<char, 2>, 256> table{};
  for (unsigned b = 0; b < 256; ++b) table[b] = {kHex[b >> 4], kHex[b & 0xF]};
  return table;
}
constexpr std::array<std::array<char, 2>, 256> kHexPairs = make_hex_pairs();

// Whether the byte is one that nlohmann copies as it is without looking further: printable ASCII and DEL,
// less the quotation mark and the reverse solidus.
constexpr std::array<bool, 256> make_plain() {
  std::array<bool, 256> table{};
  for (unsigned c = 0x20; c < 0x80; ++c) table[c] = c != '"' && c != '\\';
  return table;
}
constexpr std::array<bool, 256> kPlain = make_plain();
constexpr bool plain(unsigned char c) { return kPlain[c]; }

// For a byte at or above 0x80 starting at p[0], with n bytes left (n >= 1): a positive length when a well-formed
// UTF-8 sequence starts there; otherwise the negative count of bytes that the replacement character stands for.
// That count follows nlohmann's decoder: a lead byte that starts no sequence is dropped alone; a sequence broken
// by a byte that cannot continue it is dropped up to that byte, which is then read again as a new start; a
// sequence cut off by the end of the text is dropped to the end.
std::ptrdiff_t utf8_sequence(const unsigned char* p, std::size_t n) {
  const unsigned char lead = p[0];
  std::size_t need = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 1;
  } else if (lead == 0xE0) {
    need = 2;
    low = 0xA0;  // no overlong three-byte forms
  } else if (lead >= 0xE1 && lead <= 0xEC) {
    need = 2;
  } else if (lead == 0xED) {
    need = 2;
    high = 0x9F;  // no surrogates
  } else if (lead >= 0xEE && lead <= 0xEF) {
    need = 2;
  } else if (lead == 0xF0) {
    need = 3;
    low = 0x90;  // no overlong four-byte forms
  } else if (lead >= 0xF1 && lead <= 0xF3) {
    need = 3;
  } else if (lead == 0xF4) {
    need = 3;
    high = 0x8F;  // nothing past U+10FFFF
  } else {
    return -1;
  }
  for (std::size_t k = 1; k <= need; ++k) {
    if (k >= n) return -static_cast<std::ptrdiff_t>(n);
    const unsigned char c = p[k];
    const unsigned char lo = k == 1 ? low : 0x80;
    const unsigned char hi = k == 1 ? high : 0xBF;
    if (c < lo || c > hi) return -static_cast<std::ptrdiff_t>(k);
  }
  return static_cast<std::ptrdiff_t>(need + 1);
}

// Whether one of the eight bytes of `word` is not plain: below 0x20, '"', '\\', or at or above 0x80. Most text
// is plain, and looking at eight bytes at once makes copying it cheap.
constexpr bool any_not_plain(std::uint64_t word) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
  // A byte below n (n <= 0x80) sets its high bit in (word - n) while it is clear in word itself.
  const auto below = [](std::uint64_t w, std::uint64_t n) { return (w - kOnes * n) & ~w & kHighs; };
  const std::uint64_t quote = below(word ^ (kOnes * '"'), 1);
  const std::uint64_t backslash = below(word ^ (kOnes * '\\'), 1);
  return (below(word, 0x20) | quote | backslash | (word & kHighs)) != 0;
}

std::uint64_t load8(const unsigned char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

// How many bytes from `from` on are plain, eight at a time while it lasts.
std::size_t plain_run(const unsigned char* p, std::size_t from, std::size_t n) {
  std::size_t i = from;
  while (n - i >= 8) {
    if (any_not_plain(load8(p + i))) break;
    i += 8;
  }
  while (i < n && plain(p[i])) ++i;
  return i - from;
}

}  // namespace

void JsonWriter::grow(std::size_t n) {
  // Whatever is already reserved first, then doubling, so that a long reply is moved a few times at most.
  const std::size_t needed = size_ + n;
  const std::size_t wanted =
      needed <= out_.capacity() ? out_.capacity() : std::max({needed, 2 * out_.capacity(), std::size_t{256}});
  out_.resize(wanted);
}

void JsonWriter::write_string(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::size_t i = plain_run(p, 0, n);
  if (i == n) {
    // Most texts (every key, ids, dates, most titles) are plain: one scan, one copy.
    char* at = room(n + 2);
    at[0] = '"';
    std::memcpy(at + 1, p, n);
    at[n + 1] = '"';
    size_ += n + 2;
    return;
  }
  put('"');
  std::size_t run = 0;  // start of the bytes that are copied as they are, not yet written
  while (i < n) {
    i += plain_run(p, i, n);
    if (i == n) break;
    const unsigned char c = p[i];
    if (c < 0x80) {
      put(text.substr(run, i - run));
      const Escape& escape = kEscapes[c];
      put(std::string_view(escape.text.data(), escape.size));
      run = ++i;
      continue;
    }
    const std::ptrdiff_t length = utf8_sequence(p + i, n - i);
    if (length > 0) {
      i += static_cast<std::size_t>(length);
      continue;
    }
    put(text.substr(run, i - run));
    put(kReplacement);
    i += static_cast<std::size_t>(-length);
    run = i;
  }
  put(text.substr(run));
  put('"');
}

JsonWriter& JsonWriter::uuid(const tesmo_core::Uuid& id) {
  // The 8-4-4-4-12 lower-case form of the 16 bytes, as Uuid::text() writes it (no escaping can be needed):
  // "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx" with the quotes, the hyphens at 9, 14, 19 and 24.
  constexpr std::array<std::uint8_t, 16> kAt = {1, 3, 5, 7, 10, 12, 15, 17, 20, 22, 25, 27, 29, 31, 33, 35};
  separate();
  char* at = room(38);
  at[0] = '"';
  at[9] = at[14] = at[19] = at[24] = '-';
  at[37] = '"';
  const auto& bytes = id.bytes();
  for (std::size_t i = 0; i < bytes.size(); ++i) std::memcpy(at + kAt[i], kHexPairs[bytes[i]].data(), 2);
  size_ += 38;
  return written();
}

template <class Integer>
JsonWriter& JsonWriter::decimal(Integer value) {
  separate();
  char* at = room(20);  // the longest 64-bit decimal, sign included
  size_ = static_cast<std::size_t>(std::to_chars(at, at + 20, value).ptr - out_.data());
  return written();
}

JsonWriter& JsonWriter::number(double value) {
  if (!std::isfinite(value)) return null();
  separate();
  // nlohmann's own digit generation, so the text is its text; it needs at most 25 bytes.
  char* at = room(64);
  size_ = static_cast<std::size_t>(nlohmann::detail::to_chars(at, at + 64, value) - out_.data());
  return written();
}

JsonWriter& JsonWriter::integer(std::int64_t value) { return decimal(value); }

JsonWriter& JsonWriter::unsigned_integer(std::uint64_t value) { return decimal(value); }

JsonWriter& JsonWriter::value(const nlohmann::ordered_json& value) {
  separate();
  if (!pretty_) {
    put(value.dump(-1, ' ', /*ensure_ascii=*/false, nlohmann::ordered_json::error_handler_t::replace));
    return written();
  }
  // nlohmann indents from the left margin; its lines go one level deeper each (a string holds no raw line
  // break, so every line break is one of the layout's).
  const std::string text = value.dump(2, ' ', /*ensure_ascii=*/false, nlohmann::ordered_json::error_handler_t::replace);
  std::size_t from = 0;
  for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', from)) {
    put(std::string_view(text).substr(from, at - from));
    new_line();
    from = at + 1;
  }
  put(std::string_view(text).substr(from));
  return written();
}

void append_json_string(std::string& out, std::string_view text) {
  // The string's own growth, not the writer's: appending many short strings to one long text one call at a
  // time must not copy the text each time.
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  if (plain_run(p, 0, text.size()) == text.size()) {
    out += '"';
    out += text;
    out += '"';
    return;
  }
  std::string escaped;
  {
    JsonWriter writer(escaped);
    writer.string(text);
  }
  out += escaped;
}

}  // namespace tesmo
