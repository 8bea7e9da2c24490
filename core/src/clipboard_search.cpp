#include "clipboard_search.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

namespace tesmo_core::store {

namespace {

constexpr unsigned char fold(unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c; }

// One query, prepared once per statement run and kept by SQLite beside the bound parameter.
struct Query {
  // The query with ASCII letters in lower case; used when it holds no wildcard.
  std::string folded;
  // "%query%" for sqlite3_strlike when it does.
  std::string pattern;
  bool wildcards = false;

  explicit Query(std::string_view text) {
    wildcards = text.find_first_of(std::string_view("%_\0", 3)) != std::string_view::npos;
    if (wildcards) {
      pattern.reserve(text.size() + 2);
      pattern.push_back('%');
      pattern.append(text);
      pattern.push_back('%');
    } else {
      folded.resize(text.size());
      std::transform(text.begin(), text.end(), folded.begin(),
                     [](char c) { return static_cast<char>(fold(static_cast<unsigned char>(c))); });
    }
  }
};

// Whether `needle` (folded, not empty) occurs in the bytes with ASCII letters folded. Candidates are found with
// memchr for the needle's first byte (and its upper-case form), each kept until passed.
bool contains_folded(const unsigned char* text, std::size_t size, std::string_view needle) {
  const std::size_t length = needle.size();
  if (length == 0) return true;
  if (size < length) return false;
  const std::size_t end = size - length + 1;  // candidate starts lie before this
  const auto first = static_cast<unsigned char>(needle[0]);
  const bool letter = first >= 'a' && first <= 'z';
  constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  auto next = [&](unsigned char c, std::size_t from) -> std::size_t {
    if (from >= end) return kNone;
    const void* found = std::memchr(text + from, c, end - from);
    return found == nullptr ? kNone : static_cast<std::size_t>(static_cast<const unsigned char*>(found) - text);
  };
  std::size_t lower = next(first, 0);
  std::size_t upper = letter ? next(static_cast<unsigned char>(first - 32), 0) : kNone;
  for (;;) {
    const std::size_t at = std::min(lower, upper);
    if (at == kNone) return false;
    std::size_t i = 1;
    while (i < length && fold(text[at + i]) == static_cast<unsigned char>(needle[i])) ++i;
    if (i == length) return true;
    if (at == lower) {
      lower = next(first, at + 1);
    } else {
      upper = next(static_cast<unsigned char>(first - 32), at + 1);
    }
  }
}

void destroy_query(void* query) { delete static_cast<Query*>(query); }

void clipboard_contains(sqlite3_context* context, int, sqlite3_value** args) {
  if (sqlite3_value_type(args[0]) == SQLITE_NULL || sqlite3_value_type(args[1]) == SQLITE_NULL) {
    sqlite3_result_null(context);
    return;
  }
  auto* query = static_cast<Query*>(sqlite3_get_auxdata(context, 1));
  if (query == nullptr) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(args[1]));
    if (text == nullptr) {
      sqlite3_result_error_nomem(context);
      return;
    }
    try {
      query = new Query(std::string_view(text, static_cast<std::size_t>(sqlite3_value_bytes(args[1]))));
    } catch (...) {
      sqlite3_result_error_nomem(context);
      return;
    }
    // SQLite owns it from here; it frees it at once when it cannot keep it.
    sqlite3_set_auxdata(context, 1, query, destroy_query);
    query = static_cast<Query*>(sqlite3_get_auxdata(context, 1));
    if (query == nullptr) {
      sqlite3_result_error_nomem(context);
      return;
    }
  }

  if (query->wildcards) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(args[0]));
    if (text == nullptr) {
      sqlite3_result_error_nomem(context);
      return;
    }
    sqlite3_result_int(context, sqlite3_strlike(query->pattern.c_str(), text, 0) == 0 ? 1 : 0);
    return;
  }
  // The bytes where they lie: asking for them as a blob neither converts nor copies them to add a terminator.
  const auto* bytes = static_cast<const unsigned char*>(sqlite3_value_blob(args[0]));
  std::size_t size = static_cast<std::size_t>(sqlite3_value_bytes(args[0]));
  if (bytes == nullptr) size = 0;
  if (const void* nul = size == 0 ? nullptr : std::memchr(bytes, 0, size)) {
    size = static_cast<std::size_t>(static_cast<const unsigned char*>(nul) - bytes);
  }
  sqlite3_result_int(context, contains_folded(bytes, size, query->folded) ? 1 : 0);
}

}  // namespace

Result<void> register_clipboard_search(sqlite::Connection& connection) {
  const int rc = sqlite3_create_function_v2(connection.handle(), "clipboard_contains", 2,
                                            SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_DIRECTONLY, nullptr,
                                            clipboard_contains, nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) return std::unexpected(connection.last_error(rc));
  return {};
}

}  // namespace tesmo_core::store
