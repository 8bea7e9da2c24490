#pragma once
// Makes every metadata write of a database fail, the way a full disk fails them, until switched off. A trigger
// made on a connection of the test's own applies to the program's connection too.

#include <filesystem>
#include <stdexcept>
#include <string>

#include <sqlite3.h>

namespace tesmo::testing {

inline void fail_metadata_writes(const std::filesystem::path& database, bool on) {
  sqlite3* db = nullptr;
  if (sqlite3_open(database.c_str(), &db) != SQLITE_OK) throw std::runtime_error("cannot open " + database.string());
  const char* sql =
      on ? "CREATE TRIGGER fail_updates BEFORE UPDATE ON tesmo_metadata BEGIN SELECT RAISE(ABORT, 'disk full'); END;"
           "CREATE TRIGGER fail_inserts BEFORE INSERT ON tesmo_metadata BEGIN SELECT RAISE(ABORT, 'disk full'); END;"
         : "DROP TRIGGER fail_updates; DROP TRIGGER fail_inserts;";
  char* message = nullptr;
  const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &message);
  std::string error = message ? message : "";
  sqlite3_free(message);
  sqlite3_close(db);
  if (rc != SQLITE_OK) throw std::runtime_error("trigger: " + error);
}

}  // namespace tesmo::testing
