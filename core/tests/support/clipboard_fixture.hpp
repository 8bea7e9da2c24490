#pragma once
// Helpers for tests of the clipboard store and of backups: a store opened in UTC, raw SQL on a second
// connection (to build rows or damaged files the store itself would refuse to write), and byte searches in
// files.

#include <sqlite3.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "tesmo_core/records.hpp"
#include "tesmo_core/store.hpp"
#include "tesmo_core/time.hpp"
#include "tesmo_test/temp_dir.hpp"

namespace tesmo_core::clipboard_fixture {

using TempDir = tesmo_test::TempDir;

inline store::Store open_store(const std::filesystem::path& path) {
  auto zone = time::ReportZone::find("UTC");
  if (!zone) throw std::runtime_error("no UTC zone");
  auto opened = store::Store::open(path, *zone);
  if (!opened) throw std::runtime_error("store did not open: " + opened.error().message());
  return std::move(*opened);
}

// A raw connection for building fixtures; foreign keys stay off so that damaged files can be made.
class RawDb {
 public:
  explicit RawDb(const std::filesystem::path& path) {
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
      std::string message = db_ != nullptr ? sqlite3_errmsg(db_) : "out of memory";
      sqlite3_close(db_);
      throw std::runtime_error("raw open failed: " + message);
    }
    sqlite3_busy_timeout(db_, 5000);
  }
  ~RawDb() { sqlite3_close(db_); }
  RawDb(const RawDb&) = delete;
  RawDb& operator=(const RawDb&) = delete;

  void exec(const std::string& sql) {
    char* message = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
      std::string text = message != nullptr ? message : "";
      sqlite3_free(message);
      throw std::runtime_error("raw exec failed: " + text + " in " + sql);
    }
  }

  std::int64_t scalar(const std::string& sql) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
      throw std::runtime_error(std::string("raw prepare failed: ") + sqlite3_errmsg(db_));
    }
    std::int64_t value = -1;
    if (sqlite3_step(st) == SQLITE_ROW) value = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    return value;
  }

  sqlite3* get() { return db_; }

 private:
  sqlite3* db_ = nullptr;
};

inline void exec_sql(const std::filesystem::path& path, const std::string& sql) { RawDb(path).exec(sql); }

inline std::int64_t scalar_sql(const std::filesystem::path& path, const std::string& sql) {
  return RawDb(path).scalar(sql);
}

// Inserts `count` unpinned text rows in one transaction: content "row {i} text", hash "bulk-{i}", created at
// first_time + i.
inline void insert_text_rows(const std::filesystem::path& path, int count, std::int64_t first_time) {
  RawDb db(path);
  db.exec("BEGIN IMMEDIATE");
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db.get(),
                     "INSERT INTO clipboard_items (id, kind, content, content_hash, preview, byte_size, created_at) "
                     "VALUES (?1, 'text', ?2, ?3, ?2, length(?2), ?4)",
                     -1, &st, nullptr);
  for (int i = 0; i < count; ++i) {
    const std::string id = Uuid::generate_v4().text();
    const std::string content = "row " + std::to_string(i) + " text";
    const std::string hash = "bulk-" + std::to_string(i);
    sqlite3_bind_text(st, 1, id.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 2, content.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 3, hash.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(st, 4, first_time + i);
    if (sqlite3_step(st) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db.get()));
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  db.exec("COMMIT");
}

// Folds the write-ahead log back into the database file and empties it.
inline void checkpoint_truncate(const std::filesystem::path& path) {
  RawDb db(path);
  // A connection learns that the file is in WAL mode only when it first reads it.
  db.scalar("SELECT count(*) FROM sqlite_schema");
  int log = 0;
  int folded = 0;
  if (sqlite3_wal_checkpoint_v2(db.get(), nullptr, SQLITE_CHECKPOINT_TRUNCATE, &log, &folded) != SQLITE_OK) {
    throw std::runtime_error(std::string("checkpoint failed: ") + sqlite3_errmsg(db.get()));
  }
  if (log != folded) throw std::runtime_error("checkpoint incomplete");
}

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void write_file(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline bool file_contains(const std::filesystem::path& path, std::string_view needle) {
  return read_file(path).find(needle) != std::string::npos;
}

inline unsigned mode_of(const std::filesystem::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

}  // namespace tesmo_core::clipboard_fixture
