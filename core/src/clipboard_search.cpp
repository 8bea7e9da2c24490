#include "clipboard_search.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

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

// Whether the text holds the query, as `text LIKE '%query%'` answers, the text ending at its first NUL.
bool matches(const Query& query, const unsigned char* bytes, std::size_t size) {
  if (bytes == nullptr) size = 0;
  if (const void* nul = size == 0 ? nullptr : std::memchr(bytes, 0, size)) {
    size = static_cast<std::size_t>(static_cast<const unsigned char*>(nul) - bytes);
  }
  if (query.wildcards) {
    const std::string text(reinterpret_cast<const char*>(bytes), size);
    return sqlite3_strlike(query.pattern.c_str(), text.c_str(), 0) == 0;
  }
  return contains_folded(bytes, size, query.folded);
}

// The same on a value's bytes where they lie: asking for them as a blob neither converts nor copies them.
bool matches(const Query& query, sqlite3_value* value) {
  const auto* bytes = static_cast<const unsigned char*>(sqlite3_value_blob(value));
  return matches(query, bytes, static_cast<std::size_t>(sqlite3_value_bytes(value)));
}

// The query of argument `arg`, made once per statement run and kept by SQLite beside the bound parameter. On
// failure the call's result is already set to the error.
const Query* query_of(sqlite3_context* context, sqlite3_value** args, int arg) {
  auto* query = static_cast<Query*>(sqlite3_get_auxdata(context, arg));
  if (query != nullptr) return query;
  const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(args[arg]));
  if (text == nullptr) {
    sqlite3_result_error_nomem(context);
    return nullptr;
  }
  try {
    query = new Query(std::string_view(text, static_cast<std::size_t>(sqlite3_value_bytes(args[arg]))));
  } catch (...) {
    sqlite3_result_error_nomem(context);
    return nullptr;
  }
  // SQLite owns it from here; it frees it at once when it cannot keep it.
  sqlite3_set_auxdata(context, arg, query, destroy_query);
  query = static_cast<Query*>(sqlite3_get_auxdata(context, arg));
  if (query == nullptr) sqlite3_result_error_nomem(context);
  return query;
}

void clipboard_contains(sqlite3_context* context, int, sqlite3_value** args) {
  if (sqlite3_value_type(args[0]) == SQLITE_NULL || sqlite3_value_type(args[1]) == SQLITE_NULL) {
    sqlite3_result_null(context);
    return;
  }
  const Query* query = query_of(context, args, 1);
  if (query == nullptr) return;
  sqlite3_result_int(context, matches(*query, args[0]) ? 1 : 0);
}

// The texts of one image entry, NULL ones absent.
struct ImageTexts {
  std::optional<std::string> preview;
  std::optional<std::string> source_app_name;
};

// Far above the history's length (its largest limit is a few hundred entries): only deleted entries reach it.
constexpr std::size_t kMaxImageTexts = 4096;

// The images' texts a connection has read, by id text. A connection is used by one thread at a time, and so is
// this.
using ImageTextMemory = std::unordered_map<std::string, ImageTexts>;

bool either_matches(const Query& query, const ImageTexts& texts) {
  auto one = [&](const std::optional<std::string>& text) {
    return text && matches(query, reinterpret_cast<const unsigned char*>(text->data()), text->size());
  };
  return one(texts.preview) || one(texts.source_app_name);
}

std::optional<std::string> optional_text(sqlite3_value* value) {
  if (sqlite3_value_type(value) == SQLITE_NULL) return std::nullopt;
  const auto* bytes = static_cast<const char*>(sqlite3_value_blob(value));
  const auto size = static_cast<std::size_t>(sqlite3_value_bytes(value));
  return bytes == nullptr ? std::string() : std::string(bytes, size);
}

void clipboard_image_contains(sqlite3_context* context, int, sqlite3_value** args) {
  auto& memory = **static_cast<std::shared_ptr<ImageTextMemory>*>(sqlite3_user_data(context));
  if (sqlite3_value_type(args[0]) == SQLITE_NULL || sqlite3_value_type(args[1]) == SQLITE_NULL) {
    sqlite3_result_null(context);
    return;
  }
  const auto* id = static_cast<const char*>(sqlite3_value_blob(args[0]));
  const std::string_view key(id == nullptr ? "" : id, static_cast<std::size_t>(sqlite3_value_bytes(args[0])));
  const auto found = memory.find(std::string(key));
  if (found == memory.end()) {
    sqlite3_result_null(context);
    return;
  }
  const Query* query = query_of(context, args, 1);
  if (query == nullptr) return;
  sqlite3_result_int(context, either_matches(*query, found->second) ? 1 : 0);
}

void clipboard_image_learn(sqlite3_context* context, int, sqlite3_value** args) {
  auto& memory = **static_cast<std::shared_ptr<ImageTextMemory>*>(sqlite3_user_data(context));
  if (sqlite3_value_type(args[3]) == SQLITE_NULL) {
    sqlite3_result_null(context);
    return;
  }
  const Query* query = query_of(context, args, 3);
  if (query == nullptr) return;
  ImageTexts texts{optional_text(args[1]), optional_text(args[2])};
  const bool hit = either_matches(*query, texts);
  if (sqlite3_value_type(args[0]) != SQLITE_NULL) {
    try {
      if (memory.size() >= kMaxImageTexts) memory.clear();
      memory.insert_or_assign(*optional_text(args[0]), std::move(texts));
    } catch (...) {
      // Not remembering costs only the next search's read of the row.
    }
  }
  sqlite3_result_int(context, hit ? 1 : 0);
}

void destroy_memory(void* memory) { delete static_cast<std::shared_ptr<ImageTextMemory>*>(memory); }

}  // namespace

Result<void> register_clipboard_search(sqlite::Connection& connection) {
  sqlite3* db = connection.handle();
  int rc = sqlite3_create_function_v2(db, "clipboard_contains", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_DIRECTONLY,
                                      nullptr, clipboard_contains, nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) return std::unexpected(connection.last_error(rc));
  // Both image functions share one memory; each holds it, and SQLite drops each holder with the connection (or at
  // once when registering fails).
  auto memory = std::make_shared<ImageTextMemory>();
  rc = sqlite3_create_function_v2(db, "clipboard_image_contains", 2, SQLITE_UTF8 | SQLITE_DIRECTONLY,
                                  new std::shared_ptr<ImageTextMemory>(memory), clipboard_image_contains, nullptr,
                                  nullptr, destroy_memory);
  if (rc != SQLITE_OK) return std::unexpected(connection.last_error(rc));
  rc = sqlite3_create_function_v2(db, "clipboard_image_learn", 4, SQLITE_UTF8 | SQLITE_DIRECTONLY,
                                  new std::shared_ptr<ImageTextMemory>(memory), clipboard_image_learn, nullptr,
                                  nullptr, destroy_memory);
  if (rc != SQLITE_OK) return std::unexpected(connection.last_error(rc));
  return {};
}

}  // namespace tesmo_core::store
