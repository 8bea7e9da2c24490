#pragma once
// The thin RAII layer over the SQLite C API that every store file uses. Private to the core.
//
// - `Connection` owns one sqlite3 handle and a cache of persistent prepared statements keyed by their SQL text.
// - `Statement` is a prepared statement in use: binding records the first failure and `step` reports it, so
//   `stmt.bind(1, a).bind(2, b)` needs one check. Text and blobs are bound with their explicit length (a NUL
//   inside text is kept) and read back with sqlite3_column_bytes. A cached statement is reset and its bindings
//   cleared when the `Statement` goes away; an uncached one is finalized.
// - `write_transaction` runs the write convention: BEGIN IMMEDIATE, the body, COMMIT; on any failure ROLLBACK
//   only while a transaction is still open, and the first failure is returned.

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "tesmo_core/error.hpp"
#include "tesmo_core/time.hpp"

namespace tesmo_core::sqlite {

// The connection's current error as a core error (extended result code and the library's own message).
Error error_of(sqlite3* db, int rc);

class Statement {
 public:
  Statement() = default;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&& other) noexcept;
  ~Statement();

  // Parameters are numbered from 1, as in "?1".
  Statement& bind(int index, std::int64_t value);
  Statement& bind(int index, int value) { return bind(index, static_cast<std::int64_t>(value)); }
  Statement& bind(int index, bool value) { return bind(index, static_cast<std::int64_t>(value ? 1 : 0)); }
  Statement& bind(int index, double value);
  Statement& bind(int index, std::string_view text);  // explicit length; "" binds empty text, never NULL
  Statement& bind(int index, const char* text) { return bind(index, std::string_view(text)); }
  Statement& bind(int index, const std::string& text) { return bind(index, std::string_view(text)); }
  Statement& bind(int index, time::Timestamp at) { return bind(index, at.seconds()); }
  Statement& bind(int index, std::nullopt_t) { return bind_null(index); }
  Statement& bind_null(int index);
  Statement& bind_blob(int index, std::span<const std::uint8_t> bytes);  // empty binds a zero-length blob
  // The same without SQLite's own copy of the bytes, for large ones: they must stay alive and unchanged until
  // the statement is reset or goes away.
  Statement& bind_blob_unowned(int index, std::span<const std::uint8_t> bytes);
  template <class T>
  Statement& bind(int index, const std::optional<T>& value) {
    return value ? bind(index, *value) : bind_null(index);
  }

  // Advances one row: true when a row is available, false when the statement is done.
  Result<bool> step();
  // Steps to the end, ignoring any rows.
  Result<void> run();
  // Steps once and requires a row: no row is the database's "Query returned no rows" error.
  Result<void> step_row();
  // Makes the statement ready to run again: reset, bindings cleared, the recorded bind failure forgotten.
  void reset();

  int column_type(int column) const;  // SQLITE_INTEGER, SQLITE_TEXT, SQLITE_NULL, ...
  bool is_null(int column) const;
  std::int64_t column_int64(int column) const;
  std::string column_text(int column) const;  // NULL reads as empty text
  // The text in the statement's own buffer, valid until the next step or reset; NULL reads as empty.
  std::string_view column_view(int column) const;
  std::optional<std::string> column_optional_text(int column) const;
  std::optional<std::int64_t> column_optional_int64(int column) const;
  std::vector<std::uint8_t> column_blob(int column) const;

  sqlite3_stmt* handle() const { return stmt_; }
  // Rows changed by the last completed INSERT, UPDATE or DELETE on this connection.
  std::int64_t changes() const;

 private:
  friend class Connection;
  struct CacheSlot {
    sqlite3_stmt* stmt = nullptr;
    bool in_use = false;
  };
  Statement(sqlite3* db, sqlite3_stmt* stmt, CacheSlot* slot) : db_(db), stmt_(stmt), slot_(slot) {}
  void record(int rc);
  void release();

  sqlite3* db_ = nullptr;
  sqlite3_stmt* stmt_ = nullptr;
  CacheSlot* slot_ = nullptr;  // set for a cached statement
  std::optional<Error> bind_error_;
};

class Connection {
 public:
  // Opens with the given sqlite3_open_v2 flags through SQLite's default file layer. The path goes to SQLite as it
  // is.
  static Result<Connection> open(const std::string& path, int flags);

  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  Connection(Connection&& other) noexcept;
  Connection& operator=(Connection&& other) noexcept;
  ~Connection();  // finalizes the cached statements and closes; no Statement may outlive it

  sqlite3* handle() const { return db_; }

  // A statement from the connection's cache (prepared once, persistent). When the cached statement of this
  // text is already in use further up the stack, an uncached copy is handed out instead.
  Result<Statement> prepare(std::string_view sql);
  // A statement prepared for one use and finalized afterwards.
  Result<Statement> prepare_uncached(std::string_view sql);
  // Runs one or more statements without parameters (schema scripts, BEGIN, PRAGMA ...).
  Result<void> exec(std::string_view sql);

  // True while no transaction is open.
  bool autocommit() const;
  Error last_error(int rc) const { return error_of(db_, rc); }

 private:
  explicit Connection(sqlite3* db) : db_(db) {}
  void close();

  struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
  };
  sqlite3* db_ = nullptr;
  std::unordered_map<std::string, std::unique_ptr<Statement::CacheSlot>, TextHash, std::equal_to<>> cache_;
};

// Runs `body` (returning some Result<T>) inside BEGIN IMMEDIATE … COMMIT. On a failure of the body or of COMMIT
// the transaction is rolled back when one is still open (the rollback's own failure is ignored) and the first
// failure is returned.
template <class Body>
auto write_transaction(Connection& connection, Body&& body) -> std::invoke_result_t<Body&> {
  using R = std::invoke_result_t<Body&>;
  if (auto begun = connection.exec("BEGIN IMMEDIATE"); !begun) return R(std::unexpect, begun.error());
  R result = body();
  if (result) {
    auto committed = connection.exec("COMMIT");
    if (committed) return result;
    result = R(std::unexpect, committed.error());
  }
  if (!connection.autocommit()) (void)connection.exec("ROLLBACK");
  return result;
}

}  // namespace tesmo_core::sqlite
