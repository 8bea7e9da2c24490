#include "gathered_wal.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <vector>

#include "sqlite.hpp"
#include "tesmo_test/temp_dir.hpp"

namespace tesmo_core::sqlite {
namespace {

std::vector<std::uint8_t> pattern(std::size_t size, std::uint8_t seed) {
  std::vector<std::uint8_t> bytes(size);
  std::uint32_t x = seed * 2654435761u + 1;
  for (auto& b : bytes) {
    x = x * 1664525u + 1013904223u;
    b = static_cast<std::uint8_t>(x >> 24);
  }
  return bytes;
}

void exec(Connection& db, const std::string& sql) {
  auto done = db.exec(sql);
  ASSERT_TRUE(done.has_value()) << sql << ": " << done.error().message();
}

std::int64_t count_rows(Connection& db) {
  auto stmt = db.prepare_uncached("SELECT count(*) FROM t");
  EXPECT_TRUE(stmt.has_value() && stmt->step_row().has_value());
  return stmt->column_int64(0);
}

std::vector<std::uint8_t> blob_of(Connection& db, std::int64_t id) {
  auto stmt = db.prepare_uncached("SELECT data FROM t WHERE id = ?1");
  EXPECT_TRUE(stmt.has_value());
  stmt->bind(1, id);
  auto row = stmt->step();
  EXPECT_TRUE(row.has_value() && *row);
  return stmt->column_blob(0);
}

std::string integrity(Connection& db) {
  auto stmt = db.prepare_uncached("PRAGMA integrity_check");
  EXPECT_TRUE(stmt.has_value() && stmt->step_row().has_value());
  return stmt->column_text(0);
}

void insert(Connection& db, std::int64_t id, const std::vector<std::uint8_t>& data) {
  auto stmt = db.prepare_uncached("INSERT INTO t (id, note, data) VALUES (?1, 'new', ?2)");
  ASSERT_TRUE(stmt.has_value());
  stmt->bind(1, id).bind_blob(2, data);
  auto ran = stmt->run();
  ASSERT_TRUE(ran.has_value()) << ran.error().message();
}

// Another connection (SQLite's default layer, as the store's readers and its fold use) finds every commit whole
// in the journal, also without a flush at the commit (synchronous OFF), when the commit's pages spilled into the
// journal before it, were read back and rewritten there, and after a rolled-back transaction that wrote pages.
TEST(GatheredWalTest, EveryCommitIsWholeInTheJournalForOtherConnections) {
  ASSERT_NE(gathered_wal_vfs(), nullptr);
  for (const char* synchronous : {"FULL", "OFF"}) {
    SCOPED_TRACE(synchronous);
    tesmo_test::TempDir dir;
    const std::string path = dir.str("gathered.sqlite3");
    auto opened = Connection::open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, gathered_wal_vfs());
    ASSERT_TRUE(opened.has_value()) << opened.error().message();
    Connection& writer = *opened;
    // A page cache of 20 pages: a 3 MB value spills into the journal long before its commit.
    exec(writer, std::string("PRAGMA journal_mode = WAL; PRAGMA synchronous = ") + synchronous +
                     "; PRAGMA cache_size = 20; PRAGMA wal_autocheckpoint = 0; "
                     "CREATE TABLE t (id INTEGER PRIMARY KEY, note TEXT NOT NULL, data BLOB NOT NULL)");
    const auto first = pattern(3'000'000, 1);

    exec(writer, "BEGIN IMMEDIATE");
    insert(writer, 1, first);
    EXPECT_EQ(blob_of(writer, 1), first);
    exec(writer, "UPDATE t SET note = 'changed' WHERE id = 1");
    for (std::int64_t id = 2; id <= 201; ++id) insert(writer, id, pattern(300, static_cast<std::uint8_t>(id)));
    exec(writer, "COMMIT");

    auto reader_opened = Connection::open(path, SQLITE_OPEN_READWRITE);
    ASSERT_TRUE(reader_opened.has_value());
    Connection& reader = *reader_opened;
    EXPECT_EQ(count_rows(reader), 201);
    EXPECT_EQ(blob_of(reader, 1), first);
    EXPECT_EQ(blob_of(reader, 201), pattern(300, 201));
    EXPECT_EQ(integrity(reader), "ok");

    exec(writer, "BEGIN IMMEDIATE");
    insert(writer, 300, pattern(2'000'000, 3));
    exec(writer, "ROLLBACK");
    EXPECT_EQ(count_rows(reader), 201);
    exec(writer, "BEGIN IMMEDIATE");
    insert(writer, 400, pattern(1'000'000, 4));
    exec(writer, "DELETE FROM t WHERE id = 2");
    exec(writer, "COMMIT");
    EXPECT_EQ(count_rows(reader), 201);
    EXPECT_EQ(blob_of(reader, 400), pattern(1'000'000, 4));

    // Folded into the database by the other connection, the file holds the same.
    exec(reader, "PRAGMA wal_checkpoint(TRUNCATE)");
    EXPECT_EQ(integrity(reader), "ok");
    EXPECT_EQ(blob_of(writer, 1), first);
    EXPECT_EQ(count_rows(writer), 201);
  }
}

}  // namespace
}  // namespace tesmo_core::sqlite
