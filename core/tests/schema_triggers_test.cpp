// The invariants the database keeps by itself, written as raw SQL the way a maintenance tool would.

#include <gtest/gtest.h>

#include <string>

#include "sqlite.hpp"
#include "store_internals.hpp"
#include "support/test_store.hpp"

namespace tesmo_core::store {
namespace {

using tesmo_test::TestStore;

// Two projects, an open task without sessions (with a tag and receipts), a task with one 60-second session,
// one screen activity, one rule, one summary row and a running active focus.
constexpr std::string_view kSeed = R"sql(
INSERT INTO projects (id, name, created_at) VALUES ('p', 'P', 10), ('q', 'Q', 10);
INSERT INTO tasks (id, project_id, title, created_at, updated_at) VALUES ('t1', 'p', 'Free', 10, 10);
INSERT INTO tasks (id, project_id, title, created_at, updated_at) VALUES ('t2', 'p', 'Busy', 10, 10);
INSERT INTO task_tags (task_id, project_id, tag) VALUES ('t1', 'p', 'home');
INSERT INTO reschedule_receipts (token, task_id, revision) VALUES ('k', 't1', 0);
INSERT INTO reminder_receipts (task_id, due_date, revision) VALUES ('t1', 500, 0);
INSERT INTO focus_sessions (id, task_id, project_id, start_at, end_at, date_str, source, created_at)
  VALUES ('f1', 't2', 'p', 100, 160, '1970-01-01', 'timer', 160);
INSERT INTO screen_activities (id, date_str, start_at, end_at, continuity_id, app_id, app_name, category, is_afk)
  VALUES ('a1', '1970-01-01', 1000, 2000, 'c', 'app', 'App', 0, 0);
INSERT INTO classification_rules (id, match_type, pattern, category, priority, is_builtin, updated_at)
  VALUES ('r1', 'app_id', 'app', 1, 0, 0, 10);
INSERT INTO daily_summaries (date_str, focus_sec, tasks_completed, screen_active_sec, screen_focus_sec,
  screen_distract_sec, heatmap_level, updated_at) VALUES ('1970-01-01', 60, 0, 1000, 0, 0, 0, 10);
INSERT INTO active_focus (singleton, logical_session_id, status, started_at, segment_start_at,
  checkpoint_end_at, updated_at) VALUES (1, 'l1', 'running', 3000, 3000, 3005, 3005);
INSERT INTO clipboard_items (id, kind, content, content_hash, preview, byte_size, created_at)
  VALUES ('c1', 'text', 'hello', 'h1', 'hello', 5, 10);
)sql";

struct Case {
  const char* name;
  const char* sql;
  const char* message;  // "" when the statement must succeed
};

class Trigger : public ::testing::TestWithParam<Case> {};

TEST_P(Trigger, AbortsWithItsMessage) {
  TestStore t;
  ASSERT_EQ(t.exec(kSeed), "");
  EXPECT_EQ(t.exec(GetParam().sql), GetParam().message);
  EXPECT_TRUE(store::connection_of(t.store).autocommit());
}

constexpr Case kCases[] = {
    {"MetadataDuplicateKey", "INSERT INTO tesmo_metadata (key, value) VALUES ('report_zone', 'x')",
     "metadata key already exists"},
    {"MetadataReplaceIsRefusedToo", "INSERT OR REPLACE INTO tesmo_metadata (key, value) VALUES ('report_zone', 'x')",
     "metadata key already exists"},
    {"ProjectOwnParent", "UPDATE projects SET parent_id = 'p' WHERE id = 'p'", "CHECK constraint failed: parent_id IS NULL OR parent_id <> id"},
    {"ProjectOwnGrandparent",
     "UPDATE projects SET parent_id = 'q' WHERE id = 'p'; UPDATE projects SET parent_id = 'p' WHERE id = 'q'",
     "cyclic project hierarchy"},
    {"ProjectTimestamp", "INSERT INTO projects (id, name, created_at) VALUES ('x', 'X', 253402300800)",
     "project timestamp is outside the supported range"},
    {"ProjectMarker", "UPDATE projects SET r1_time_domain_guard = 1 WHERE id = 'p'",
     "project timestamp is outside the supported range"},
    {"ProjectDuplicateId", "INSERT OR REPLACE INTO projects (id, name, created_at) VALUES ('p', 'X', 1)",
     "project id already exists"},
    {"ProjectIdImmutable", "UPDATE projects SET id = 'x' WHERE id = 'q'", "project id is immutable"},
    {"TaskCycle",
     "INSERT INTO tasks (id, project_id, parent_id, title, created_at, updated_at) "
     "VALUES ('t3', 'p', 't1', 'Child', 10, 10); UPDATE tasks SET parent_id = 't3' WHERE id = 't1'",
     "cyclic task hierarchy"},
    {"TaskProjectImmutable", "UPDATE tasks SET project_id = 'q' WHERE id = 't1'", "task project is immutable"},
    {"TaskTimestamp", "UPDATE tasks SET due_date = -1 WHERE id = 't1'",
     "task timestamp or duration is outside the supported range"},
    {"TaskUpdatedBeforeCreated", "UPDATE tasks SET updated_at = 5 WHERE id = 't1'",
     "task timestamp or duration is outside the supported range"},
    {"TaskActualSecStartsAtZero",
     "INSERT INTO tasks (id, project_id, title, actual_sec, created_at, updated_at) VALUES ('t5', 'p', 'T', 5, 1, 1)",
     "task actual_sec must start at zero"},
    {"TaskActualSecFollowsSessions", "UPDATE tasks SET actual_sec = 61 WHERE id = 't2'",
     "task actual_sec must equal focus duration"},
    {"TaskWithSessionsCannotBeDeleted", "DELETE FROM tasks WHERE id = 't2'",
     "task actual_sec must equal focus duration"},
    {"TaskWithoutSessionsIsDeleted", "DELETE FROM tasks WHERE id = 't1'", ""},
    {"TaskDuplicateId",
     "INSERT OR REPLACE INTO tasks (id, project_id, title, created_at, updated_at) VALUES ('t1', 'p', 'X', 1, 1)",
     "task id already exists"},
    {"TaskIdImmutable", "UPDATE tasks SET id = 'x' WHERE id = 't1'", "task id is immutable"},
    {"FocusTouchingIsAccepted",
     "INSERT INTO focus_sessions (id, start_at, end_at, date_str, source, created_at) "
     "VALUES ('f2', 160, 200, '1970-01-01', 'timer', 200)",
     ""},
    {"FocusOverlap",
     "INSERT INTO focus_sessions (id, start_at, end_at, date_str, source, created_at) "
     "VALUES ('f2', 150, 250, '1970-01-01', 'timer', 250)",
     "overlapping focus session"},
    {"FocusCovering",
     "INSERT INTO focus_sessions (id, start_at, end_at, date_str, source, created_at) "
     "VALUES ('f2', 50, 250, '1970-01-01', 'timer', 250)",
     "overlapping focus session"},
    {"FocusTimestamp",
     "INSERT INTO focus_sessions (id, start_at, end_at, date_str, source, created_at) "
     "VALUES ('f2', 300, 400, '1970-01-01', 'timer', 253402300800)",
     "focus timestamp is outside the supported range"},
    {"FocusCanonicalTaskId",
     "INSERT INTO focus_sessions (id, task_id, project_id, start_at, end_at, date_str, source, created_at) "
     "VALUES ('f2', 'T1', 'p', 300, 400, '1970-01-01', 'timer', 400)",
     "focus task id must be canonical"},
    {"FocusDuplicateId",
     "INSERT OR REPLACE INTO focus_sessions (id, start_at, end_at, date_str, source, created_at) "
     "VALUES ('f1', 300, 400, '1970-01-01', 'timer', 400)",
     "focus session id already exists"},
    {"FocusNoteCanChange", "UPDATE focus_sessions SET session_note = 'n', created_at = 170 WHERE id = 'f1'", ""},
    {"FocusEndIsImmutable", "UPDATE focus_sessions SET end_at = 170 WHERE id = 'f1'",
     "finalized focus identity and facts are immutable"},
    {"FocusCreatedBeforeEnd", "UPDATE focus_sessions SET created_at = 150 WHERE id = 'f1'",
     "focus timestamp is outside the supported range"},
    {"FocusDeleteNeedsAuthorization", "DELETE FROM focus_sessions WHERE id = 'f1'",
     "focus session deletion requires Store authorization"},
    {"AuthorizationFunctionWantsText", "SELECT tesmo_focus_delete_authorized(1)",
     "tesmo_focus_delete_authorized expects a text id"},
    {"AuthorizationFunctionWantsUtf8", "SELECT tesmo_focus_delete_authorized(CAST(x'ff' AS TEXT))",
     "tesmo_focus_delete_authorized expects valid UTF-8"},
    {"AuthorizationFunctionRefusesOtherIds", "SELECT 1 WHERE tesmo_focus_delete_authorized('f1') = 0", ""},
    {"ActivityOverlapInsert",
     "INSERT INTO screen_activities (id, date_str, start_at, end_at, continuity_id, app_id, app_name, category, "
     "is_afk) VALUES ('a2', '1970-01-01', 1999, 2100, 'c', 'app', 'App', 0, 0)",
     "overlapping screen activity"},
    {"ActivityOverlapUpdate",
     "INSERT INTO screen_activities (id, date_str, start_at, end_at, continuity_id, app_id, app_name, category, "
     "is_afk) VALUES ('a2', '1970-01-01', 2000, 2100, 'c', 'app', 'App', 0, 0); "
     "UPDATE screen_activities SET end_at = 2001 WHERE id = 'a1'",
     "overlapping screen activity"},
    {"ActivityExtendsItself", "UPDATE screen_activities SET end_at = 2500 WHERE id = 'a1'", ""},
    {"ActivityTimestamp", "UPDATE screen_activities SET end_at = 253402300800 WHERE id = 'a1'",
     "activity timestamp is outside the supported range"},
    {"ActivityDuplicateId",
     "INSERT OR REPLACE INTO screen_activities (id, date_str, start_at, end_at, continuity_id, app_id, app_name, "
     "category, is_afk) VALUES ('a1', '1970-01-01', 5000, 5100, 'c', 'app', 'App', 0, 0)",
     "screen activity id already exists"},
    {"ActivityIdImmutable", "UPDATE screen_activities SET id = 'x'", "screen activity id is immutable"},
    {"RuleTimestamp", "UPDATE classification_rules SET updated_at = -5", "rule timestamp is outside the supported range"},
    {"RuleDuplicateId",
     "INSERT OR REPLACE INTO classification_rules (id, match_type, pattern, category, priority, is_builtin, "
     "updated_at) VALUES ('r1', 'app_id', 'x', 1, 0, 0, 10)",
     "classification rule id already exists"},
    {"RuleIdImmutable", "UPDATE classification_rules SET id = 'x'", "classification rule id is immutable"},
    {"SummaryTimestamp", "UPDATE daily_summaries SET updated_at = 253402300800",
     "summary timestamp is outside the supported range"},
    {"SummaryDuplicateDate",
     "INSERT OR REPLACE INTO daily_summaries (date_str, focus_sec, tasks_completed, screen_active_sec, "
     "screen_focus_sec, screen_distract_sec, heatmap_level, updated_at) VALUES ('1970-01-01', 0, 0, 0, 0, 0, 0, 1)",
     "daily summary date already exists"},
    {"SecondActiveFocus",
     "INSERT INTO active_focus (singleton, logical_session_id, status, started_at, updated_at) "
     "VALUES (2, 'l2', 'paused', 1, 1)",
     "CHECK constraint failed: singleton = 1"},
};

INSTANTIATE_TEST_SUITE_P(Schema, Trigger, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(Schema, SessionsKeepTaskTotalsAndDeletionCascades) {
  TestStore t;
  ASSERT_EQ(t.exec(kSeed), "");
  EXPECT_EQ(t.query_int("SELECT actual_sec FROM tasks WHERE id = 't2'"), 60);

  ASSERT_EQ(t.exec("DELETE FROM tasks WHERE id = 't1'"), "");
  EXPECT_EQ(t.query_int("SELECT (SELECT count(*) FROM task_tags) + (SELECT count(*) FROM task_revisions "
                        "WHERE task_id = 't1') + (SELECT count(*) FROM reschedule_receipts) + "
                        "(SELECT count(*) FROM reminder_receipts)"),
            0);

  t.store.focus_delete_authorization().session_id = "f1";
  ASSERT_EQ(t.exec("DELETE FROM focus_sessions WHERE id = 'f1'"), "");
  t.store.focus_delete_authorization().session_id.reset();
  EXPECT_EQ(t.query_int("SELECT actual_sec FROM tasks WHERE id = 't2'"), 0);
  // The summary row is the store's to refresh; the database leaves it alone.
  EXPECT_EQ(t.query_int("SELECT count(*) FROM daily_summaries"), 1);
  ASSERT_EQ(t.exec("DELETE FROM tasks WHERE id = 't2'"), "");
}

using Revisions = std::pair<std::int64_t, std::int64_t>;

TEST(Schema, RevisionsCountEveryChangeAndDueChangesSeparately) {
  TestStore t;
  ASSERT_EQ(t.exec(kSeed), "");
  auto revisions = [&] {
    return std::pair(t.query_int("SELECT revision FROM task_revisions WHERE task_id = 't1'"),
                     t.query_int("SELECT due_revision FROM task_revisions WHERE task_id = 't1'"));
  };
  EXPECT_EQ(revisions(), (Revisions{0, 0}));
  ASSERT_EQ(t.exec("UPDATE tasks SET due_date = 900 WHERE id = 't1'"), "");
  EXPECT_EQ(revisions(), (Revisions{1, 1}));
  ASSERT_EQ(t.exec("UPDATE tasks SET title = 'Renamed' WHERE id = 't1'"), "");
  EXPECT_EQ(revisions(), (Revisions{2, 1}));
  ASSERT_EQ(t.exec("UPDATE tasks SET due_date = NULL WHERE id = 't1'"), "");
  EXPECT_EQ(revisions(), (Revisions{3, 2}));
}

TEST(Schema, FullFileIsIntact) {
  TestStore t;
  ASSERT_EQ(t.exec(kSeed), "");
  EXPECT_EQ(t.query_text("PRAGMA integrity_check"), "ok");
  EXPECT_EQ(t.query_int("SELECT count(*) FROM pragma_foreign_key_check"), 0);
}

}  // namespace
}  // namespace tesmo_core::store
