#pragma once
// A command harness with the data storage commands, and the small file and database helpers their tests share.

#include <sqlite3.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "data/data_storage.hpp"
#include "fake/command_harness.hpp"
#include "runtime/app_core.hpp"
#include "tesmo_test/temp_dir.hpp"
#include "tesmo_core/store.hpp"

namespace tesmo::testing {

// The fake wall clock's start: 2025-06-15T15:06:40Z.
inline constexpr std::int64_t kStorageNow = 1'750'000'000;

class StorageHarness {
 public:
  StorageHarness() : h(dir.path(), [](CommandRegistry& r) { register_data_storage_commands(r); }) {}

  std::filesystem::path data() const { return dir.path(); }
  std::filesystem::path backups() const { return dir.path() / "backups"; }
  std::filesystem::path db() const { return dir.path() / "tesmo.sqlite3"; }

  nlohmann::ordered_json ok(std::string_view name, std::string_view args = "{}") {
    auto reply = h.call(name, args);
    if (!reply) throw std::runtime_error(std::string(name) + " failed: " + reply.error());
    return nlohmann::ordered_json::parse(*reply);
  }
  std::string error(std::string_view name, std::string_view args = "{}") {
    auto reply = h.call(name, args);
    return reply ? std::string("unexpected success: ") + *reply : reply.error();
  }
  tesmo_core::store::Store& store() {
    return *h.with_core([](AppCore& core) {
      auto opened = core.ensure_open();
      if (!opened) throw std::runtime_error("store: " + opened.error());
      return *opened;
    });
  }
  // Poisons the AppCore lock the way a failing holder does.
  void poison() {
    try {
      h.with_core([](AppCore&) -> int { throw std::runtime_error("holder failed"); });
    } catch (const std::runtime_error&) {
    }
  }

  tesmo_test::TempDir dir;
  fake::CommandHarness h;
};

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

inline unsigned mode_of(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return 0;
  return st.st_mode & 0777;
}

// Runs SQL on the file through a connection of its own (the store may have it open meanwhile: WAL allows it).
inline void run_sql(const std::filesystem::path& path, const std::string& sql) {
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) throw std::runtime_error("cannot open " + path.string());
  char* message = nullptr;
  const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message);
  std::string text = message != nullptr ? message : "";
  sqlite3_free(message);
  sqlite3_close(db);
  if (rc != SQLITE_OK) throw std::runtime_error("sql failed: " + text);
}

// The first column of the first row as an integer.
inline std::int64_t query_int(const std::filesystem::path& path, const std::string& sql) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    throw std::runtime_error("cannot open " + path.string());
  }
  sqlite3_stmt* stmt = nullptr;
  std::int64_t value = -1;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW) {
    value = sqlite3_column_int64(stmt, 0);
  }
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return value;
}

// A Tesmo database of its own at `path` (a backup made elsewhere), with a marker in its metadata.
inline void make_database(const std::filesystem::path& path, const std::string& marker,
                          const char* zone = "Asia/Shanghai") {
  auto store = tesmo_core::store::Store::open(path, *tesmo_core::time::ReportZone::find(zone));
  if (!store) throw std::runtime_error("cannot create " + path.string());
  if (!store->set_metadata("marker", marker)) throw std::runtime_error("cannot write marker");
  if (!store->checkpoint_wal()) throw std::runtime_error("cannot checkpoint");
}

// The file names in the folder that start with the prefix.
inline std::vector<std::string> names_with_prefix(const std::filesystem::path& folder, std::string_view prefix) {
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    std::string name = entry.path().filename().string();
    if (name.starts_with(prefix)) out.push_back(name);
  }
  return out;
}

}  // namespace tesmo::testing
