#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <tuple>
#include <vector>

#include "task_scan.hpp"
#include "task_store_fixture.hpp"

namespace tesmo_core::testing {
namespace {

using store::normalize_tags;

std::string repeat(std::string_view unit, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += unit;
  return out;
}

// ---- tag rules

TEST(NormalizeTags, KeepsFirstOccurrencesOfCleanedTags) {
  struct Case {
    std::vector<std::string> raw;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      // every leading hash sign goes, then blanks; repeats and empty entries are dropped
      {{"  ##work  ", "#work", "work", "", "   "}, {"work"}},
      // letter case makes a different tag
      {{"work", "Work", "WORK"}, {"work", "Work", "WORK"}},
      // only leading hash signs are stripped; blanks between them are trimmed again afterwards
      {{"# #x", "a#b", "c#"}, {"#x", "a#b", "c#"}},
      {{"###", "#", "\u3000#\u3000"}, {}},
      // Unicode white space on both sides, around the hash signs too
      {{"\u00A0#\u2003\u6DF1\u5EA6\u5DE5\u4F5C\u3000", "\u6DF1\u5EA6\u5DE5\u4F5C"}, {"\u6DF1\u5EA6\u5DE5\u4F5C"}},
      {{"b", "a", "b"}, {"b", "a"}},
      {{}, {}},
  };
  for (const auto& c : cases) {
    auto tags = normalize_tags(c.raw);
    ASSERT_TRUE(tags.has_value()) << tags.error();
    EXPECT_EQ(*tags, c.expected);
  }
}

TEST(NormalizeTags, LimitsLengthInScalarsAndRefusesNul) {
  struct Case {
    std::string tag;
    bool accepted;
  };
  const Case cases[] = {
      {repeat("a", 32), true},
      {repeat("a", 33), false},
      {repeat("\u4E2D", 32), true},  // 96 bytes, 32 scalars
      {repeat("\u4E2D", 33), false},
      {repeat("\U0001F600", 32), true},
      {"##" + repeat("a", 32) + "  ", true},  // measured after cleaning
      {std::string("a\0b", 3), false},
      {std::string("\0", 1), false},
      {"bad\xC3", false},  // cannot be measured in scalars
  };
  for (const auto& c : cases) {
    auto tags = normalize_tags({"ok", c.tag});
    EXPECT_EQ(tags.has_value(), c.accepted) << c.tag.size();
    if (!c.accepted && !tags) {
      EXPECT_EQ(tags.error(), Error::invalid("task tag"));
    }
  }
}

// ---- create, read, edit

class TasksTest : public TaskStoreTest {};

TEST_F(TasksTest, CreatesATrimmedPendingTaskWithSortedTags) {
  NewTask input;
  input.title = "\u3000 Write report \n";
  input.project_id = project_;
  input.notes = "  first line\nsecond  ";
  input.estimated_sec = 1500;
  input.sort_order = 7;
  input.created_at = at(10);
  input.due_date = at(3600);
  auto id = store().create_task_with_tags(input, {"zeta", "#alpha", "mid"});
  ASSERT_TRUE(id.has_value()) << id.error();

  const Task stored = task(*id);
  EXPECT_EQ(stored.id, *id);
  EXPECT_EQ(stored.project_id, project_);
  EXPECT_EQ(stored.title, "Write report");
  EXPECT_EQ(stored.notes, "first line\nsecond");
  EXPECT_EQ(stored.status, TaskStatus::Pending);
  EXPECT_EQ(stored.estimated_sec, 1500);
  EXPECT_EQ(stored.actual_sec, 0);
  EXPECT_EQ(stored.due_date, at(3600));
  EXPECT_EQ(stored.sort_order, 7);
  EXPECT_EQ(stored.completed_at, std::nullopt);
  EXPECT_EQ(stored.created_at, at(10));
  EXPECT_EQ(stored.updated_at, at(10));
  EXPECT_EQ(stored.tags, (std::vector<std::string>{"alpha", "mid", "zeta"}));
  EXPECT_EQ(revision(*id), 0);
  EXPECT_EQ(due_revision(*id), 0);
}

TEST_F(TasksTest, NotesKeepNulAndBlankNotesAreAbsent) {
  NewTask input;
  input.title = "t";
  input.project_id = project_;
  input.notes = std::string(" a\0b ", 5);
  auto with_nul = store().create_task_with_tags(input, {});
  ASSERT_TRUE(with_nul.has_value()) << with_nul.error();
  EXPECT_EQ(task(*with_nul).notes, std::string("a\0b", 3));

  input.notes = " \t\u3000 ";
  auto blank = store().create_task_with_tags(input, {});
  ASSERT_TRUE(blank.has_value()) << blank.error();
  EXPECT_EQ(task(*blank).notes, std::nullopt);
}

TEST_F(TasksTest, CreationFailuresLeaveNothingBehind) {
  const Uuid other_project = Uuid::generate_v4();
  exec("INSERT INTO projects (id, name, created_at) VALUES (?1, 'other', 0)", {other_project.text()});
  const Uuid parent_elsewhere = [&] {
    NewTask t;
    t.title = "parent";
    t.project_id = other_project;
    return *store().create_task_with_tags(t, {});
  }();
  const auto tasks_before = scalar("SELECT count(*) FROM tasks");

  struct Case {
    std::string name;
    NewTask input;
    std::vector<std::string> tags;
    std::optional<Error> expected;  // nothing: any database error
  };
  NewTask base;
  base.title = "valid";
  base.project_id = project_;
  std::vector<Case> cases;
  cases.push_back({"blank title", base, {}, Error::invalid("task title")});
  cases.back().input.title = " \u3000\t";
  cases.push_back({"NUL in title", base, {}, Error::invalid("task title")});
  cases.back().input.title = std::string("a\0b", 3);
  cases.push_back({"long tag", base, {"fine", repeat("x", 33)}, Error::invalid("task tag")});
  cases.push_back({"negative estimate", base, {"tag"}, std::nullopt});
  cases.back().input.estimated_sec = -1;
  cases.push_back({"missing project", base, {"tag"}, std::nullopt});
  cases.back().input.project_id = Uuid::generate_v4();
  cases.push_back({"parent in another project", base, {"tag"}, std::nullopt});
  cases.back().input.parent_id = parent_elsewhere;

  for (const auto& c : cases) {
    auto id = store().create_task_with_tags(c.input, c.tags);
    ASSERT_FALSE(id.has_value()) << c.name;
    if (c.expected) {
      EXPECT_EQ(id.error(), *c.expected) << c.name;
    } else {
      EXPECT_EQ(id.error().kind(), Error::Sqlite) << c.name << ": " << id.error();
    }
  }
  EXPECT_EQ(scalar("SELECT count(*) FROM tasks"), tasks_before);
  EXPECT_EQ(scalar("SELECT count(*) FROM task_tags"), 0);
}

TEST_F(TasksTest, GetOfAMissingTaskIsNotFound) {
  auto missing = store().get_task(Uuid::generate_v4());
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error(), Error::not_found("task"));
}

TEST_F(TasksTest, EditWritesEveryFieldAndReplacesTheTags) {
  const Uuid parent = create("parent");
  const Uuid id = create("old", 3, 0, {"keep", "drop"}, at(100), parent);
  TaskEdit edit;
  edit.title = "  new title ";
  edit.tags = {"#keep", "fresh", "keep"};
  edit.notes = " note ";
  edit.estimated_sec = 60;
  edit.due_date = std::nullopt;
  auto updated = store().update_task(id, edit, at(50));
  ASSERT_TRUE(updated.has_value()) << updated.error();
  EXPECT_EQ(updated->title, "new title");
  EXPECT_EQ(updated->notes, "note");
  EXPECT_EQ(updated->estimated_sec, 60);
  EXPECT_EQ(updated->due_date, std::nullopt);
  EXPECT_EQ(updated->updated_at, at(50));
  EXPECT_EQ(updated->tags, (std::vector<std::string>{"fresh", "keep"}));
  // status, project, parent and sort order stay
  EXPECT_EQ(updated->status, TaskStatus::Pending);
  EXPECT_EQ(updated->parent_id, parent);
  EXPECT_EQ(updated->sort_order, 3);
  EXPECT_EQ(*updated, task(id));
  EXPECT_EQ(revision(id), 1);
  EXPECT_EQ(due_revision(id), 1);
}

TEST_F(TasksTest, EditKeepsAFutureUpdatedAtAndCountsDueRevisionsOnlyForChanges) {
  const Uuid id = create("t", 0, 0, {}, at(100));
  exec("UPDATE tasks SET updated_at = updated_at + 1000 WHERE id = ?1", {id.text()});
  EXPECT_EQ(revision(id), 1);
  TaskEdit edit;
  edit.title = "t";
  edit.due_date = at(100);  // the value it already has
  auto updated = store().update_task(id, edit, at(5));
  ASSERT_TRUE(updated.has_value()) << updated.error();
  EXPECT_EQ(updated->updated_at, at(1000));
  EXPECT_EQ(revision(id), 2);
  EXPECT_EQ(due_revision(id), 0);
}

TEST_F(TasksTest, EditValidationComesBeforeTheLookup) {
  const Uuid missing = Uuid::generate_v4();
  TaskEdit edit;
  edit.title = "fine";
  struct Case {
    std::string title;
    std::vector<std::string> tags;
    std::int64_t estimate;
    Error expected;
  };
  const Case cases[] = {
      {"  ", {}, 0, Error::invalid("task title")},
      {"ok", {std::string("\0", 1)}, 0, Error::invalid("task tag")},
      {"ok", {"ok"}, -1, Error::invalid("task estimate")},
      {"ok", {"ok"}, 0, Error::not_found("task")},
  };
  for (const auto& c : cases) {
    edit.title = c.title;
    edit.tags = c.tags;
    edit.estimated_sec = c.estimate;
    auto updated = store().update_task(missing, edit, at(0));
    ASSERT_FALSE(updated.has_value());
    EXPECT_EQ(updated.error(), c.expected);
  }
}

TEST_F(TasksTest, AFailedEditChangesNothing) {
  const Uuid id = create("t", 0, 0, {"a", "b"}, at(100));
  // A database failure after the row and the old tags have been rewritten.
  exec("CREATE TEMP TRIGGER refuse_boom BEFORE INSERT ON task_tags WHEN NEW.tag = 'boom' "
       "BEGIN SELECT RAISE(ABORT, 'boom refused'); END");
  const Task before = task(id);
  TaskEdit edit;
  edit.title = "changed";
  edit.tags = {"c", "boom"};
  edit.due_date = at(200);
  auto refused = store().update_task(id, edit, at(50));
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().kind(), Error::Sqlite);
  EXPECT_EQ(refused.error().message(), "boom refused");
  EXPECT_EQ(task(id), before);
  EXPECT_EQ(revision(id), 0);
  EXPECT_EQ(due_revision(id), 0);
}

// ---- status changes

class TaskStatusTest : public TaskStoreTest {};

TEST_F(TaskStatusTest, TheChronologyGuardRunsEvenWithoutAChange) {
  const Uuid id = create("t", 0, 100);
  auto same = store().set_task_status(id, TaskStatus::Pending, at(99));
  ASSERT_FALSE(same.has_value());
  EXPECT_EQ(same.error(), Error::invalid("task update chronology"));

  ASSERT_TRUE(store().set_task_status(id, TaskStatus::Pending, at(500)).has_value());
  EXPECT_EQ(task(id).updated_at, at(100));  // nothing written
  EXPECT_EQ(revision(id), 0);

  auto missing = store().set_task_status(Uuid::generate_v4(), TaskStatus::Completed, at(500));
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error(), Error::not_found("task"));
}

TEST_F(TaskStatusTest, CompletionInstantAndSummaryDayFollowTheStatus) {
  const Uuid id = create("t");
  // 2024-03-05 08:00 local: completing counts on that day.
  ASSERT_TRUE(store().set_task_status(id, TaskStatus::Completed, at(0)).has_value());
  Task done = task(id);
  EXPECT_EQ(done.status, TaskStatus::Completed);
  EXPECT_EQ(done.completed_at, at(0));
  ASSERT_TRUE(stored_summary("2024-03-05").has_value());
  EXPECT_EQ(stored_summary("2024-03-05")->tasks_completed, 1);

  // Reopened a day later: the old completion day is refreshed and no longer counts it.
  ASSERT_TRUE(store().set_task_status(id, TaskStatus::Pending, at(86400)).has_value());
  Task reopened = task(id);
  EXPECT_EQ(reopened.completed_at, std::nullopt);
  EXPECT_EQ(reopened.updated_at, at(86400));
  EXPECT_EQ(stored_summary("2024-03-05"), std::nullopt);

  // Cancelling touches no day.
  ASSERT_TRUE(store().set_task_status(id, TaskStatus::Completed, at(86400)).has_value());
  exec("DELETE FROM daily_summaries");
  ASSERT_TRUE(store().set_task_status(id, TaskStatus::InProgress, at(86401)).has_value());
  EXPECT_EQ(scalar("SELECT count(*) FROM daily_summaries"), 0);  // the completion day now has no fact
  ASSERT_TRUE(store().set_task_status(id, TaskStatus::Cancelled, at(86402)).has_value());
  EXPECT_EQ(scalar("SELECT count(*) FROM daily_summaries"), 0);
  EXPECT_EQ(task(id).completed_at, std::nullopt);
}

TEST_F(TaskStatusTest, CompletingAfterLocalMidnightCountsOnTheNextDay) {
  const Uuid id = create("t");
  // 2024-03-05T16:00:00Z is 00:00 on 2024-03-06 in Asia/Shanghai.
  ASSERT_TRUE(store().set_task_status(id, TaskStatus::Completed, at(16 * 3600)).has_value());
  EXPECT_EQ(stored_summary("2024-03-05"), std::nullopt);
  ASSERT_TRUE(stored_summary("2024-03-06").has_value());
  EXPECT_EQ(stored_summary("2024-03-06")->tasks_completed, 1);
}

// ---- deletion

class TaskDeleteTest : public TaskStoreTest {};

TEST_F(TaskDeleteTest, ReferencesAreCheckedInFixedOrder) {
  struct Case {
    std::string name;
    bool active_focus;
    bool history;
    bool child;
    Error expected;
  };
  const Case cases[] = {
      {"all three", true, true, true, Error::task_in_use("active focus timer")},
      {"history and child", false, true, true, Error::task_in_use("focus history")},
      {"active focus and child", true, false, true, Error::task_in_use("active focus timer")},
      {"child only", false, false, true, Error::task_in_use("child tasks")},
      {"history only", false, true, false, Error::task_in_use("focus history")},
  };
  std::int64_t session_start = 0;
  for (const auto& c : cases) {
    const Uuid id = create(c.name);
    if (c.history) {
      add_focus_session(id, session_start, session_start + 60);
      session_start += 120;
    }
    if (c.child) create("child", 0, 0, {}, std::nullopt, id);
    if (c.active_focus) add_active_focus(id);

    auto refused = store().delete_task(id, at(100000));
    ASSERT_FALSE(refused.has_value()) << c.name;
    EXPECT_EQ(refused.error(), c.expected) << c.name;
    EXPECT_TRUE(store().get_task(id).has_value()) << c.name;
    exec("DELETE FROM active_focus");
  }
}

TEST_F(TaskDeleteTest, ChronologyAndExistenceComeFirst) {
  const Uuid id = create("t", 0, 100);
  add_active_focus(id);
  auto early = store().delete_task(id, at(99));
  ASSERT_FALSE(early.has_value());
  EXPECT_EQ(early.error(), Error::invalid("task delete chronology"));

  auto missing = store().delete_task(Uuid::generate_v4(), at(100));
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error(), Error::not_found("task"));
}

TEST_F(TaskDeleteTest, DeletionTakesTagsRevisionsAndReceiptsAlong) {
  const Uuid id = create("t", 0, 0, {"a", "b"}, at(10));
  ASSERT_TRUE(store().batch_reschedule_tasks({id}, at(20), at(30)).has_value());
  ASSERT_TRUE(store().acknowledge_due_reminder(id, 1, at(40)).has_value());
  ASSERT_EQ(scalar("SELECT count(*) FROM reminder_receipts"), 1);

  ASSERT_TRUE(store().delete_task(id, at(50)).has_value());
  EXPECT_EQ(store().get_task(id).error(), Error::not_found("task"));
  for (const char* table : {"task_tags", "task_revisions", "reschedule_receipts", "reminder_receipts"}) {
    EXPECT_EQ(scalar(std::string("SELECT count(*) FROM ") + table), 0) << table;
  }
  auto again = store().delete_task(id, at(50));
  ASSERT_FALSE(again.has_value());
  EXPECT_EQ(again.error(), Error::not_found("task"));
}

TEST_F(TaskDeleteTest, DeletingACompletedTaskRefreshesItsCompletionDay) {
  const Uuid id = create("t");
  const Uuid other = create("other");
  ASSERT_TRUE(store().set_task_status(id, TaskStatus::Completed, at(10)).has_value());
  ASSERT_TRUE(store().set_task_status(other, TaskStatus::Completed, at(20)).has_value());
  ASSERT_EQ(stored_summary("2024-03-05")->tasks_completed, 2);

  ASSERT_TRUE(store().delete_task(id, at(86400 * 3)).has_value());
  ASSERT_TRUE(stored_summary("2024-03-05").has_value());
  EXPECT_EQ(stored_summary("2024-03-05")->tasks_completed, 1);
  ASSERT_TRUE(store().delete_task(other, at(86400 * 3)).has_value());
  EXPECT_EQ(stored_summary("2024-03-05"), std::nullopt);
}

// ---- listing

class TaskListTest : public TaskStoreTest {
 protected:
  // Rows written directly, as no store operation would make them: ties on both numbers, tasks without tags, tags
  // on tasks in several projects, stored ids in upper or mixed case (two differ only in case, and "C" sorts
  // before "a").
  void insert_mixed_rows() {
    const std::string second = "11111111-2222-4333-8444-555555555555";
    const std::string third = "EEEEEEEE-2222-4333-8444-555555555555";
    for (const auto& project : {second, third}) {
      exec("INSERT INTO projects (id, name, sort_order, created_at) VALUES (?1, 'other', 1, 0)", {project});
    }
    struct Row {
      std::string id;
      std::string project;
      int sort_order;
      int created;
      std::vector<std::string> tags;
    };
    const std::string first = project_.text();
    const std::vector<Row> rows = {
        {"aaaaaaaa-0000-4000-8000-000000000000", first, 0, 5, {"b", "a"}},
        {"AAAAAAAA-0000-4000-8000-000000000000", first, 0, 5, {"a"}},
        {"AaAaAaAa-0000-4000-8000-000000000000", second, 0, 5, {}},
        {"00000000-0000-4000-8000-000000000000", third, 0, 5, {"z", "Z", "\u00e9"}},
        {"FFFFFFFF-ffff-4fff-bfff-ffffffffffff", second, 0, 5, {"x"}},
        {"ffffffff-ffff-4fff-bfff-ffffffffffff", third, 0, 7, {}},
        {"12345678-9abc-4def-8123-456789abcdef", first, -3, 5, {"x", "y"}},
        {"12345678-9ABC-4DEF-8123-456789ABCDEF", second, -3, 5, {}},
        {"9abcdef0-1234-4567-89ab-cdef01234567", third, 2, 0, {"solo"}},
        {"9ABCDEF0-1234-4567-89AB-CDEF01234567", first, 2, 1, {"x"}},
        {"3fffffff-ffff-4fff-bfff-ffffffffffff", first, 0, 5, {"edge"}},
        {"40000000-0000-4000-8000-000000000000", second, 0, 5, {}},
        {"7fffffff-ffff-4fff-bfff-ffffffffffff", third, 0, 5, {"edge"}},
        {"80000000-0000-4000-8000-000000000000", first, 0, 5, {"edge", "b"}},
        {"c0000000-0000-4000-8000-000000000000", first, 0, 5, {}},
        {"CCCCCCCC-0000-4000-8000-000000000000", second, 0, 5, {"upper"}},
        {"cccccccc-0000-4000-8000-000000000000", third, 0, 5, {"lower"}},
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const Row& row = rows[i];
      exec(
          "INSERT INTO tasks (id, project_id, title, sort_order, created_at, updated_at) "
          "VALUES (?1, ?2, ?3, CAST(?4 AS INTEGER), CAST(?5 AS INTEGER), CAST(?5 AS INTEGER))",
          {row.id, row.project, "row " + std::to_string(i), std::to_string(row.sort_order),
           std::to_string(kBase + row.created)});
      for (const auto& tag : row.tags) {
        exec("INSERT INTO task_tags (task_id, project_id, tag) VALUES (?1, ?2, ?3)", {row.id, row.project, tag});
      }
    }
    create("made by the store", 0, 5, {"made"});
    create("made later", 0, 6);
    create("made earlier", 1, 4, {"c", "b"});
  }
};

TEST_F(TaskListTest, OrdersBySortOrderThenNewestThenId) {
  // Same sort order and creation instant: the smaller id text first. Insert those two with chosen ids.
  const Uuid a = create("sort 1, created 0", 1, 0, {"x"});
  const Uuid b = create("sort 0, created 0", 0, 0);
  const Uuid c = create("sort 0, created 5", 0, 5, {"b", "a"});
  const Uuid d = create("sort -1, created 0", -1, 0);
  const std::string low = "00000000-0000-4000-8000-000000000001";
  const std::string high = "ffffffff-ffff-4fff-bfff-ffffffffffff";
  for (const auto& id : {high, low}) {
    exec(
        "INSERT INTO tasks (id, project_id, title, sort_order, created_at, updated_at) "
        "VALUES (?1, ?2, 'tie', 0, ?3, ?3)",
        {id, project_.text(), std::to_string(kBase + 5)});
  }
  auto tasks = store().list_tasks();
  ASSERT_TRUE(tasks.has_value()) << tasks.error();
  std::vector<std::string> order;
  for (const auto& t : *tasks) order.push_back(t.id.text());
  // d (sort -1); then sort 0 created 5: c, low, high by id text; then b (sort 0, older); then a (sort 1).
  std::vector<std::string> tie = {c.text(), low, high};
  std::sort(tie.begin(), tie.end());
  const std::vector<std::string> expected = {d.text(), tie[0], tie[1], tie[2], b.text(), a.text()};
  EXPECT_EQ(order, expected);
  for (const auto& t : *tasks) {
    if (t.id == c) {
      EXPECT_EQ(t.tags, (std::vector<std::string>{"a", "b"}));
    } else if (t.id == a) {
      EXPECT_EQ(t.tags, (std::vector<std::string>{"x"}));
    } else {
      EXPECT_TRUE(t.tags.empty());
    }
    EXPECT_EQ(t, task(t.id));
  }
}

// The list must come out exactly as the query "ORDER BY sort_order ASC, created_at DESC, id ASC" (id compared as
// stored text) would give it, with each task's tags sorted.
TEST_F(TaskListTest, MatchesTheOrderOfTheStoredTextQuery) {
  insert_mixed_rows();

  struct Listed {
    std::string id;  // as the task list reports it: lower case
    std::string title;
    std::string project;
    std::vector<std::string> tags;
    bool operator==(const Listed&) const = default;
  };
  std::vector<Listed> expected;
  {
    auto query = db().prepare_uncached(
        "SELECT id, title, project_id FROM tasks ORDER BY sort_order ASC, created_at DESC, id ASC");
    ASSERT_TRUE(query.has_value()) << query.error();
    while (*query->step()) {
      Listed listed{query->column_text(0), query->column_text(1), query->column_text(2), {}};
      auto tags = db().prepare_uncached("SELECT tag FROM task_tags WHERE task_id = ?1 ORDER BY tag");
      ASSERT_TRUE(tags.has_value()) << tags.error();
      tags->bind(1, listed.id);
      while (*tags->step()) listed.tags.push_back(tags->column_text(0));
      for (std::string* text : {&listed.id, &listed.project}) {
        for (char& c : *text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      }
      expected.push_back(std::move(listed));
    }
  }
  ASSERT_EQ(expected.size(), 20u);

  auto tasks = store().list_tasks();
  ASSERT_TRUE(tasks.has_value()) << tasks.error();
  std::vector<Listed> listed;
  for (const auto& t : *tasks) listed.push_back({t.id.text(), t.title, t.project_id.text(), t.tags});
  EXPECT_EQ(listed, expected);
}

// The read answers the very list list_tasks gives, and once taken, or never made, tells so; a malformed row is
// the list's own error.
TEST_F(TaskListTest, AReadAnswersTheListOnce) {
  insert_mixed_rows();
  auto whole = store().list_tasks();
  ASSERT_TRUE(whole.has_value()) << whole.error();
  store::TaskListRead read;
  EXPECT_EQ(read.take(), Result<std::vector<Task>>(std::unexpected(Error::invalid("task list"))));
  read.read(store());
  EXPECT_FALSE(read.titles().has_value()) << "ids stored in upper case";
  EXPECT_EQ(read.take(), Result<std::vector<Task>>(*whole));
  EXPECT_EQ(read.take(), Result<std::vector<Task>>(std::unexpected(Error::invalid("task list"))));

  exec("INSERT INTO tasks (id, project_id, title, created_at, updated_at) VALUES ('8', ?1, 'bad id', 0, 0)",
       {project_.text()});
  store::TaskListRead malformed;
  malformed.read(store());
  EXPECT_FALSE(malformed.titles().has_value());
  EXPECT_EQ(malformed.take(), Result<std::vector<Task>>(std::unexpected(Error::invalid("task id"))));
}

// Of several malformed rows, the one that comes first in the list decides the error, wherever it lies in the
// table.
TEST_F(TaskListTest, TheFirstMalformedRowInListOrderDecidesTheError) {
  exec("INSERT INTO projects (id, name, created_at) VALUES ('not-a-project-id', 'odd', 0)");
  // The bad project ("7f...") lies behind three sound rows by id text, the bad id ("8") right after them.
  exec(
      "INSERT INTO tasks (id, project_id, title, sort_order, created_at, updated_at) "
      "VALUES ('7fffffff-ffff-4fff-bfff-ffffffffffff', 'not-a-project-id', 'bad project', 0, 0, 0)");
  exec("INSERT INTO tasks (id, project_id, title, created_at, updated_at) VALUES ('8', ?1, 'bad id', 0, 0)",
       {project_.text()});
  for (const char* id : {"70000000-0000-4000-8000-000000000000", "71000000-0000-4000-8000-000000000000",
                         "72000000-0000-4000-8000-000000000000"}) {
    exec("INSERT INTO tasks (id, project_id, title, sort_order, created_at, updated_at) "
         "VALUES (?1, ?2, 'fine', -10, 0, 0)",
         {id, project_.text()});
  }
  exec("INSERT INTO task_tags (task_id, project_id, tag) VALUES ('8', ?1, 'on the boundary')", {project_.text()});
  const auto rows = static_cast<std::size_t>(*scalar("SELECT count(*) FROM tasks"));
  const auto tags = static_cast<std::size_t>(*scalar("SELECT count(*) FROM task_tags"));
  struct Case {
    int bad_project_order;
    int bad_project_created;
    int bad_id_order;
    int bad_id_created;  // the row's id is malformed, so only its stored column can tell this
    Error expected;
  };
  const Case cases[] = {
      {5, 0, 1, 0, Error::invalid("task id")},
      {1, 0, 5, 0, Error::invalid("project id")},
      {1, 0, 1, 9, Error::invalid("task id")},  // newest first
      {1, 9, 1, 0, Error::invalid("project id")},
      {1, 0, 1, 0, Error::invalid("project id")},  // a tie falls to the id text
  };
  for (const Case& c : cases) {
    for (const auto& [title, order, created] : {std::tuple{"bad project", c.bad_project_order, c.bad_project_created},
                                                std::tuple{"bad id", c.bad_id_order, c.bad_id_created}}) {
      exec("UPDATE tasks SET sort_order = CAST(?2 AS INTEGER), created_at = CAST(?3 AS INTEGER), "
           "updated_at = CAST(?3 AS INTEGER) WHERE title = ?1",
           {title, std::to_string(order), std::to_string(created)});
    }
    auto tasks = store().list_tasks();
    ASSERT_FALSE(tasks.has_value());
    EXPECT_EQ(tasks.error(), c.expected) << c.bad_project_order << " " << c.bad_id_order;
    // Every row and every tag walked once, those of the malformed rows too.
    auto scan = store::scan_tasks(store());
    ASSERT_TRUE(scan.has_value()) << scan.error();
    std::size_t scanned_tags = 0;
    for (const auto& task : scan->tasks) scanned_tags += task.tags.size();
    EXPECT_EQ(scan->tasks.size(), rows);
    EXPECT_EQ(scanned_tags, tags);
  }
}

TEST_F(TaskListTest, AMalformedStoredRowEndsTheListing) {
  create("fine");
  exec(
      "INSERT INTO tasks (id, project_id, title, created_at, updated_at) VALUES ('not-a-uuid', ?1, 'bad', 0, 0)",
      {project_.text()});
  auto tasks = store().list_tasks();
  ASSERT_FALSE(tasks.has_value());
  EXPECT_EQ(tasks.error(), Error::invalid("task id"));
}

}  // namespace
}  // namespace tesmo_core::testing
