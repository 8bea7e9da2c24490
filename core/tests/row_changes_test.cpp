// The pre-update hook is declared only with this switch; it is set before anything includes sqlite3.h.
#define SQLITE_ENABLE_PREUPDATE_HOOK 1
#include <sqlite3.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "sqlite.hpp"
#include "store_internals.hpp"
#include "support/test_store.hpp"

namespace tesmo_core::store {
namespace {

using tesmo_test::TestStore;

constexpr std::int64_t kDay = 86400;
constexpr std::int64_t kFirstNoon = 1'700'006'400 + kDay / 2;  // noon UTC
constexpr int kDays = 100;

activity::ActivitySample screen_sample(std::int64_t end) {
  return activity::ActivitySample{.interval = tesmo_test::iv(end - 600, end),
                                  .continuity_id = Uuid::generate_v4(),
                                  .app_id = "org.example.Editor",
                                  .app_name = "Editor",
                                  .category = Category::Focus,
                                  .activity_category = ActivityCategory::Development};
}

// The virtual machine steps of every finished statement of the connection whose text is `sql`, summed: a table
// cleared in one step takes a few, a table whose rows are visited one by one several per row.
class StepsOf {
 public:
  StepsOf(sqlite3* db, std::string sql) : db_(db), sql_(std::move(sql)) {
    sqlite3_trace_v2(db_, SQLITE_TRACE_PROFILE, &StepsOf::finished, this);
  }
  ~StepsOf() { sqlite3_trace_v2(db_, 0, nullptr, nullptr); }
  StepsOf(const StepsOf&) = delete;
  StepsOf& operator=(const StepsOf&) = delete;

  int runs = 0;
  int steps = 0;

 private:
  static int finished(unsigned, void* context, void* statement, void*) {
    auto& self = *static_cast<StepsOf*>(context);
    auto* stmt = static_cast<sqlite3_stmt*>(statement);
    if (self.sql_ == sqlite3_sql(stmt)) {
      ++self.runs;
      self.steps += sqlite3_stmt_status(stmt, SQLITE_STMTSTATUS_VM_STEP, 0);
    }
    return 0;
  }
  sqlite3* db_;
  std::string sql_;
};

ChangeStamp stamp_of(Store& store, RowSet rows) {
  auto read = store.rows_stamp(rows);
  EXPECT_TRUE(read.has_value()) << read.error().message();
  return read.value_or(ChangeStamp{});
}

// The store's whole-table deletes (the summaries rebuilt, the screen history purged down to a few rows, the
// clipboard history cleared) clear their table in one step, although the counting hook is set on the connection,
// and the hook counts again after each: a task written next moves the records' stamp.
TEST(RowChanges, TheStoresWholeTableDeletesClearInOneStepAndCountingGoesOn) {
  TestStore t;
  auto& c = connection_of(t.store);
  const auto now = tesmo_test::at(kFirstNoon + kDays * kDay);
  ASSERT_TRUE(t.store.ensure_default_project(now).has_value());
  for (int day = 0; day < kDays; ++day) {
    ASSERT_TRUE(t.store.record_activity(screen_sample(kFirstNoon + day * kDay), now).has_value());
    clipboard::ClipboardCapture capture;
    capture.kind = "text";
    capture.content = "copied " + std::to_string(day);
    capture.content_hash = "hash " + std::to_string(day);
    capture.preview = *capture.content;
    capture.byte_size = static_cast<std::int64_t>(capture.content->size());
    ASSERT_TRUE(t.store.capture_clipboard(capture, now).has_value());
  }
  ASSERT_EQ(t.query_int("SELECT count(*) FROM daily_summaries"), kDays);

  struct Clear {
    const char* what;
    const char* table;
    std::function<void()> run;
    std::int64_t rows_left;
  };
  const Clear clears[] = {
      {"the summaries rebuilt", "daily_summaries",
       [&] { ASSERT_TRUE(t.store.rebuild_summaries(now).has_value()); }, kDays},
      {"the screen history purged but for its last five days", "screen_activities",
       [&] {
         auto purged = t.store.purge_screen_activities_before(tesmo_test::at(kFirstNoon + (kDays - 6) * kDay), now);
         ASSERT_TRUE(purged.has_value()) << purged.error().message();
         EXPECT_EQ(*purged, static_cast<std::uint64_t>(kDays - 5));
       },
       5},
      {"the clipboard history cleared, pinned entries too", "clipboard_items",
       [&] { EXPECT_EQ(t.store.clear_clipboard(false).value_or(0), static_cast<std::uint64_t>(kDays)); }, 0},
  };
  for (const Clear& clear : clears) {
    const std::string sql = std::string("DELETE FROM main.") + clear.table;
    {
      const StepsOf clearing(c.handle(), sql);
      clear.run();
      EXPECT_EQ(clearing.runs, 1) << clear.what;
      EXPECT_LT(clearing.steps, kDays / 4) << clear.what << ": the table's rows were visited one by one";
    }
    EXPECT_EQ(t.query_int(std::string("SELECT count(*) FROM ") + clear.table), clear.rows_left) << clear.what;
    const ChangeStamp records = stamp_of(t.store, RowSet::Records);
    ASSERT_EQ(t.exec("UPDATE projects SET name = name || '.'"), "");
    EXPECT_NE(stamp_of(t.store, RowSet::Records), records) << clear.what << ": a project renamed after it";
  }
}

int foreign_rows = 0;
void foreign_hook(void*, sqlite3*, int, const char*, const char*, sqlite3_int64, sqlite3_int64) { ++foreign_rows; }

// A stamp is only given where every row changed since the stamps before it was seen. Inside a transaction it is
// refused (a rollback would take back rows unseen); when rows could have changed without the counting hook (it
// was replaced or cleared, found replaced by a whole-table clear), the stamp that finds out is refused, the hook
// is the connection's again, and the next stamp differs from every earlier one and moves with writes again.
TEST(RowChanges, AStampIsRefusedWhereRowsCouldHaveChangedUnseen) {
  TestStore t;
  auto& c = connection_of(t.store);
  sqlite3* db = c.handle();
  const auto now = tesmo_test::at(kFirstNoon);
  ASSERT_TRUE(t.store.ensure_default_project(now).has_value());
  auto rename = [&] { ASSERT_EQ(t.exec("UPDATE projects SET name = name || '.'"), ""); };

  {
    const ChangeStamp before = stamp_of(t.store, RowSet::Records);
    const std::string name = t.query_text("SELECT name FROM projects");
    auto body = sqlite::write_transaction(c, [&]() -> Result<void> {
      rename();
      auto all = t.store.change_stamp();
      auto records = t.store.rows_stamp(RowSet::Records);
      EXPECT_FALSE(all.has_value());
      EXPECT_FALSE(records.has_value());
      if (!records) {
        EXPECT_EQ(records.error().message(), "invalid change stamp inside a transaction");
      }
      return std::unexpected(Error::invalid("rolled back"));
    });
    ASSERT_FALSE(body.has_value());
    EXPECT_EQ(t.query_text("SELECT name FROM projects"), name) << "the rename is rolled back";
    EXPECT_NE(stamp_of(t.store, RowSet::Records), before) << "a rolled back write";
  }

  struct Loss {
    const char* what;
    std::function<void()> lose;
  };
  const Loss losses[] = {
      {"another pre-update hook set", [&] { sqlite3_preupdate_hook(db, &foreign_hook, nullptr); }},
      {"the hook cleared", [&] { sqlite3_preupdate_hook(db, nullptr, nullptr); }},
      {"another hook set, then lifted by a whole-table clear",
       [&] {
         sqlite3_preupdate_hook(db, &foreign_hook, nullptr);
         ASSERT_TRUE(t.store.clear_clipboard(false).has_value());
       }},
  };
  for (const Loss& loss : losses) {
    const ChangeStamp before = stamp_of(t.store, RowSet::Records);
    const ChangeStamp notices = stamp_of(t.store, RowSet::CompletionNotices);
    loss.lose();
    rename();
    auto refused = t.store.rows_stamp(RowSet::Records);
    ASSERT_FALSE(refused.has_value()) << loss.what;
    EXPECT_EQ(refused.error().kind(), Error::MissingConnectionFeature) << loss.what;
    const ChangeStamp again = stamp_of(t.store, RowSet::Records);
    EXPECT_NE(again, before) << loss.what;
    EXPECT_NE(stamp_of(t.store, RowSet::CompletionNotices), notices) << loss.what << ": every set moves";
    foreign_rows = 0;
    rename();
    EXPECT_NE(stamp_of(t.store, RowSet::Records), again) << loss.what << ": counted again";
    EXPECT_EQ(foreign_rows, 0) << loss.what;
  }
}

}  // namespace
}  // namespace tesmo_core::store
