#include <gtest/gtest.h>

#include <fmt/format.h>

#include <functional>
#include <stdexcept>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "focus_history.hpp"
#include "sqlite.hpp"
#include "store_internals.hpp"
#include "support/test_store.hpp"
#include "tesmo_core/activity.hpp"
#include "tesmo_core/store.hpp"

namespace tesmo_core::store {
namespace {

using tesmo_test::at;
using tesmo_test::iv;
using tesmo_test::ymd;
using time::Interval;
using time::LocalDate;

// 2024-03-05 00:00 in Asia/Shanghai (UTC+8).
constexpr std::int64_t kMar5 = 1709568000;
constexpr std::int64_t kDay = 86400;
constexpr std::string_view kProject = "11111111-1111-4111-8111-111111111111";
constexpr std::string_view kTask = "22222222-2222-4222-8222-222222222222";
constexpr std::string_view kOtherTask = "33333333-3333-4333-8333-333333333333";

// Local time of 2024-03-05.
constexpr std::int64_t hm(int hour, int minute) { return kMar5 + hour * 3600 + minute * 60; }

// The i-th of a day's sessions written straight into the table: five minutes every ten from 08:00 on 5 March,
// with the task and project id texts stored as given (NULL when absent), as no command would write them.
std::string raw_session_sql(std::size_t i, std::optional<std::string_view> task,
                            std::optional<std::string_view> project) {
  const std::int64_t start = hm(8, 0) + static_cast<std::int64_t>(i) * 600;
  auto text = [](std::optional<std::string_view> id) { return id ? fmt::format("'{}'", *id) : std::string("NULL"); };
  return fmt::format(
      "INSERT INTO focus_sessions (id, task_id, project_id, start_at, end_at, date_str, source, created_at) "
      "VALUES ('{}', {}, {}, {}, {}, '2024-03-05', 'timer', {})",
      Uuid::generate_v4().text(), text(task), text(project), start, start + 300, start + 300);
}

Uuid uuid(std::string_view text) {
  auto id = Uuid::parse(text, "test id");
  if (!id) throw std::runtime_error(id.error().message());
  return *id;
}

struct FocusHistoryTest : ::testing::Test {
  tesmo_test::TestStore t{"Asia/Shanghai"};
  Store& store = t.store;
  const Uuid continuity = Uuid::generate_v4();

  void add_task(std::string_view id = kTask, std::string_view title = "Write report") {
    if (t.query_int(fmt::format("SELECT count(*) FROM projects WHERE id = '{}'", kProject)) == 0) {
      ASSERT_EQ(t.exec(fmt::format("INSERT INTO projects (id, name, created_at) VALUES ('{}', 'Work', 0)", kProject)),
                "");
    }
    ASSERT_EQ(t.exec(fmt::format("INSERT INTO tasks (id, project_id, title, created_at, updated_at) "
                                 "VALUES ('{}', '{}', '{}', 0, 0)",
                                 id, kProject, title)),
              "");
  }

  // A focus in progress: running since `segment_start` with its last checkpoint, or paused when `running` is off.
  void add_active_focus(bool running, std::int64_t segment_start, std::int64_t checkpoint) {
    const std::string sql =
        running ? fmt::format("INSERT INTO active_focus (singleton, logical_session_id, status, started_at, "
                              "segment_start_at, checkpoint_end_at, updated_at) VALUES (1, '{}', 'running', {}, "
                              "{}, {}, {})",
                              Uuid::generate_v4().text(), segment_start, segment_start, checkpoint, checkpoint)
                : fmt::format("INSERT INTO active_focus (singleton, logical_session_id, status, started_at, "
                              "updated_at, pause_reason) VALUES (1, '{}', 'paused', {}, {}, 'user')",
                              Uuid::generate_v4().text(), segment_start, checkpoint);
    ASSERT_EQ(t.exec(sql), "");
  }
  void add_closed_segment(int seq, std::int64_t start, std::int64_t end) {
    ASSERT_EQ(t.exec(fmt::format("INSERT INTO active_focus_segments (logical_session_id, seq, start_at, end_at) "
                                 "SELECT logical_session_id, {}, {}, {} FROM active_focus",
                                 seq, start, end)),
              "");
  }

  void screen(std::int64_t start, std::int64_t end, Category category = Category::Focus, bool afk = false,
              std::optional<Uuid> observation = std::nullopt) {
    activity::ActivitySample sample{.interval = iv(start, end),
                                    .continuity_id = observation.value_or(continuity),
                                    .app_id = "org.example.Editor",
                                    .app_name = "Editor",
                                    .category = category,
                                    .activity_category = ActivityCategory::Development,
                                    .is_afk = afk};
    auto recorded = store.record_activity(sample, at(end));
    ASSERT_TRUE(recorded) << recorded.error();
  }

  Result<Uuid> timer(std::int64_t start, std::int64_t end, std::int64_t now) {
    return store.save_focus(std::nullopt, iv(start, end), std::nullopt, at(now), false);
  }

  std::int64_t summary_focus(std::string_view date) {
    return t.query_int(fmt::format(
        "SELECT COALESCE((SELECT focus_sec FROM daily_summaries WHERE date_str = '{}'), -1)", date));
  }
  std::int64_t sessions() { return t.query_int("SELECT count(*) FROM focus_sessions"); }
};

// ---- writing a session

TEST_F(FocusHistoryTest, ChronologyIsCheckedBeforeAnythingElse) {
  // A focus runs since 10:00 and would overlap [10:25, 10:40); at 10:30 the interval still lies in the future,
  // and that is what is reported.
  add_active_focus(true, hm(10, 0), hm(10, 20));
  auto early = store.backfill(std::nullopt, iv(hm(10, 25), hm(10, 40)), at(hm(10, 30)));
  ASSERT_FALSE(early);
  EXPECT_EQ(early.error(), Error::invalid("focus recording chronology"));

  auto one_second_late = timer(hm(9, 0), hm(9, 30), hm(9, 30) - 1);
  ASSERT_FALSE(one_second_late);
  EXPECT_EQ(one_second_late.error(), Error::invalid("focus recording chronology"));
  EXPECT_TRUE(timer(hm(9, 0), hm(9, 30), hm(9, 30))) << "a session may end exactly at now";
}

TEST_F(FocusHistoryTest, RunningFocusBlocksUpToTheLaterOfCheckpointAndNow) {
  add_active_focus(true, hm(10, 0), hm(10, 20));
  struct Case {
    std::int64_t start, end, now;
    bool refused;
  };
  const Case cases[] = {
      {hm(10, 25), hm(10, 40), hm(10, 45), true},   // after the checkpoint, before now
      {hm(10, 5), hm(10, 10), hm(10, 45), true},    // inside the checkpointed part
      {hm(9, 30), hm(10, 0), hm(10, 45), false},    // touches the segment's start
      {hm(10, 50), hm(10, 55), hm(10, 55), true},   // now counts: the segment has run until 10:55
  };
  for (const Case& c : cases) {
    auto saved = timer(c.start, c.end, c.now);
    if (c.refused) {
      ASSERT_FALSE(saved) << c.start;
      EXPECT_EQ(saved.error(), Error::overlap("pending active focus"));
    } else {
      EXPECT_TRUE(saved) << c.start << ": " << saved.error();
    }
  }
}

TEST_F(FocusHistoryTest, ClosedSegmentOfAPausedFocusBlocks) {
  add_active_focus(false, hm(9, 0), hm(9, 30));
  add_closed_segment(1, hm(9, 0), hm(9, 30));
  auto inside = timer(hm(9, 20), hm(9, 40), hm(11, 0));
  ASSERT_FALSE(inside);
  EXPECT_EQ(inside.error(), Error::overlap("pending active focus"));
  EXPECT_TRUE(timer(hm(9, 30), hm(9, 40), hm(11, 0)));
}

TEST_F(FocusHistoryTest, StoredSessionsOverlapButTouchingDoesNot) {
  ASSERT_TRUE(timer(hm(9, 0), hm(10, 0), hm(12, 0)));
  EXPECT_TRUE(timer(hm(10, 0), hm(11, 0), hm(12, 0)));
  for (auto [start, end] : {std::pair{hm(9, 59), hm(11, 30)}, {hm(8, 0), hm(11, 30)}, {hm(9, 10), hm(9, 20)}}) {
    auto saved = timer(start, end, hm(12, 0));
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error(), Error::overlap("focus session"));
  }
  EXPECT_EQ(sessions(), 2);
}

TEST_F(FocusHistoryTest, BackfillNeedsOneUnbrokenChainOfFocusedActivity) {
  const Uuid other_observation = Uuid::generate_v4();
  struct Case {
    const char* name;
    std::function<void(FocusHistoryTest&)> second_row;  // the row after [10:00, 10:30)
    std::int64_t end;
    bool covered;
  };
  const Case cases[] = {
      {"touching rows", [](FocusHistoryTest& f) { f.screen(hm(10, 30), hm(11, 0)); }, hm(10, 55), true},
      {"one second gap", [](FocusHistoryTest& f) { f.screen(hm(10, 30) + 1, hm(11, 0)); }, hm(10, 55), false},
      {"neutral row", [](FocusHistoryTest& f) { f.screen(hm(10, 30), hm(11, 0), Category::Neutral); }, hm(10, 55),
       false},
      {"idle row", [](FocusHistoryTest& f) { f.screen(hm(10, 30), hm(11, 0), Category::Focus, true); }, hm(10, 55),
       false},
      {"second observation",
       [&](FocusHistoryTest& f) { f.screen(hm(10, 30), hm(11, 0), Category::Focus, false, other_observation); },
       hm(10, 55), false},
      {"past the last row", [](FocusHistoryTest& f) { f.screen(hm(10, 30), hm(11, 0)); }, hm(11, 1), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(t.exec("DELETE FROM screen_activities; DELETE FROM daily_summaries"), "");
    screen(hm(10, 0), hm(10, 30));
    c.second_row(*this);
    auto saved = store.backfill(std::nullopt, iv(hm(10, 5), c.end), at(hm(12, 0)));
    if (c.covered) {
      ASSERT_TRUE(saved) << saved.error();
      // Keep the history empty for the next case; deleting goes through the store.
      ASSERT_TRUE(store.delete_focus_session(*saved, at(hm(12, 0))));
    } else {
      ASSERT_FALSE(saved);
      EXPECT_EQ(saved.error(), Error::backfill_gap());
    }
  }
}

TEST_F(FocusHistoryTest, BackfillWithoutAnyScreenActivityIsAGap) {
  auto saved = store.backfill(std::nullopt, iv(hm(10, 0), hm(10, 30)), at(hm(12, 0)));
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(), Error::backfill_gap());
  EXPECT_EQ(sessions(), 0);
}

TEST_F(FocusHistoryTest, TaskBindingNoteAndSourceAreStored) {
  add_task();
  auto unknown = store.save_focus(uuid(kOtherTask), iv(hm(9, 0), hm(9, 30)), std::nullopt, at(hm(12, 0)), false);
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error(), Error::not_found("task"));

  auto noted = store.save_focus(uuid(kTask), iv(hm(9, 0), hm(9, 30)), "\u3000 drafted intro \n", at(hm(12, 0)), false);
  ASSERT_TRUE(noted) << noted.error();
  auto blank = store.save_focus(uuid(kTask), iv(hm(10, 0), hm(10, 10)), "   ", at(hm(12, 0)), false);
  ASSERT_TRUE(blank) << blank.error();

  auto listed = store.list_focus_sessions(ymd(2024, 3, 5), ymd(2024, 3, 5));
  ASSERT_TRUE(listed) << listed.error();
  ASSERT_EQ(listed->size(), 2u);
  const FocusSession& first = listed->at(1);
  EXPECT_EQ(first.id, *noted);
  EXPECT_EQ(first.task_id, uuid(kTask));
  EXPECT_EQ(first.project_id, uuid(kProject));
  EXPECT_EQ(first.task_title, "Write report");
  EXPECT_EQ(first.project_name, "Work");
  EXPECT_EQ(first.duration_sec, 1800);
  EXPECT_EQ(first.date_str, "2024-03-05");
  EXPECT_EQ(first.source, "timer");
  EXPECT_EQ(first.session_note, "drafted intro");
  EXPECT_EQ(first.created_at, hm(12, 0));
  EXPECT_EQ(listed->at(0).session_note, std::nullopt);
  EXPECT_EQ(t.query_int(fmt::format("SELECT actual_sec FROM tasks WHERE id = '{}'", kTask)), 2400);
}

// Each session's project name is the one whose stored id matches its project id exactly, as a join would
// find it: ids that differ only in case, a project that no session uses, and sessions without a project.
TEST_F(FocusHistoryTest, ProjectNamesMatchTheStoredProjectIdExactly) {
  add_task();
  const std::vector<std::pair<std::string, std::string>> projects = {
      {"aaaaaaaa-0000-4000-8000-000000000000", "lower"},
      {"AAAAAAAA-0000-4000-8000-000000000000", "upper"},
      {"00000000-0000-4000-8000-000000000000", "\u5b66\u4e60"},
      {"zz-unused", "unused"},
  };
  for (const auto& [id, name] : projects) {
    ASSERT_EQ(t.exec(fmt::format("INSERT INTO projects (id, name, created_at) VALUES ('{}', '{}', 0)", id, name)), "");
  }
  const std::vector<std::optional<std::string>> session_projects = {
      projects[0].first, projects[1].first, std::nullopt, projects[2].first, projects[1].first};
  for (std::size_t i = 0; i < session_projects.size(); ++i) {
    ASSERT_EQ(t.exec(raw_session_sql(i, std::nullopt, session_projects[i])), "");
  }
  auto task_session = store.save_focus(uuid(kTask), iv(hm(11, 0), hm(11, 30)), std::nullopt, at(hm(12, 0)), false);
  ASSERT_TRUE(task_session) << task_session.error();

  std::vector<std::optional<std::string>> expected;
  {
    auto joined = store::connection_of(t.store).prepare_uncached(
        "SELECT p.name FROM focus_sessions AS f LEFT JOIN projects AS p ON p.id = f.project_id "
        "ORDER BY f.start_at DESC, f.id DESC");
    ASSERT_TRUE(joined) << joined.error();
    while (*joined->step()) expected.push_back(joined->column_optional_text(0));
  }
  auto listed = store.list_focus_sessions(ymd(2024, 3, 5), ymd(2024, 3, 5));
  ASSERT_TRUE(listed) << listed.error();
  std::vector<std::optional<std::string>> names;
  for (const FocusSession& session : *listed) names.push_back(session.project_name);
  EXPECT_EQ(names, expected);
  EXPECT_EQ(names, (std::vector<std::optional<std::string>>{"Work", "upper", "\u5b66\u4e60", std::nullopt, "upper",
                                                             "lower"}));
}

// A list that takes its task titles from the task list just read answers what the join on the tasks table
// answers: a session's task found by its exact id text, none for a session without a task or whose task is not
// stored, and the join itself wherever a task's id is stored in another case (the texts differ, the ids would not).
TEST(FocusHistory, TitlesFromTheTaskListAreTheJoinsTitles) {
  constexpr std::string_view kMissingTask = "44444444-4444-4444-8444-444444444444";
  constexpr std::string_view kUpperTask = "AAAAAAAA-5555-4555-8555-555555555555";
  constexpr std::string_view kLowerOfUpper = "aaaaaaaa-5555-4555-8555-555555555555";
  struct Case {
    const char* name;
    bool upper_task;
    bool titles_read;  // whether the task list can answer for the join
  };
  for (const Case& c : {Case{"ids in lower case", false, true}, Case{"one id in upper case", true, false}}) {
    SCOPED_TRACE(c.name);
    tesmo_test::TestStore t{"Asia/Shanghai"};
    ASSERT_EQ(t.exec(fmt::format("INSERT INTO projects (id, name, created_at) VALUES ('{}', 'Work', 0)", kProject)),
              "");
    std::vector<std::pair<std::string_view, std::string_view>> tasks = {
        {kTask, "Write report"}, {kOtherTask, "\u5b66\u4e60 notes"}, {"bbbbbbbb-6666-4666-8666-666666666666", "Idle"}};
    if (c.upper_task) tasks.emplace_back(kUpperTask, "Upper");
    for (const auto& [id, title] : tasks) {
      ASSERT_EQ(t.exec(fmt::format("INSERT INTO tasks (id, project_id, title, created_at, updated_at) "
                                   "VALUES ('{}', '{}', '{}', 0, 0)",
                                   id, kProject, title)),
                "");
    }
    // Sessions of a task that is not stored (or stored under another text) only come in with foreign keys off.
    ASSERT_EQ(t.exec("PRAGMA foreign_keys = OFF"), "");
    const std::vector<std::optional<std::string_view>> session_tasks = {kTask,        std::nullopt,  kOtherTask,
                                                                        kMissingTask, kLowerOfUpper, kTask};
    for (std::size_t i = 0; i < session_tasks.size(); ++i) {
      ASSERT_EQ(t.exec(raw_session_sql(i, session_tasks[i], kProject)), "");
    }
    ASSERT_EQ(t.exec("PRAGMA foreign_keys = ON"), "");

    auto joined = t.store.list_focus_sessions(ymd(2024, 3, 5), ymd(2024, 3, 5));
    ASSERT_TRUE(joined) << joined.error();
    TaskListRead read;
    read.read(t.store);
    auto titles = read.titles();
    EXPECT_EQ(titles.has_value(), c.titles_read);
    auto listed = t.store.list_focus_sessions(ymd(2024, 3, 5), ymd(2024, 3, 5), titles ? &*titles : nullptr);
    ASSERT_TRUE(listed) << listed.error();
    EXPECT_EQ(*listed, *joined);
    std::vector<std::optional<std::string>> names;
    for (const FocusSession& session : *listed) names.push_back(session.task_title);
    EXPECT_EQ(names, (std::vector<std::optional<std::string>>{"Write report", std::nullopt, std::nullopt,
                                                               "\u5b66\u4e60 notes", std::nullopt, "Write report"}));
  }
  // A task list that is not wholly read has no titles to give.
  TaskListRead unread;
  EXPECT_FALSE(unread.titles().has_value());
}

// Stored sessions never share a start, but a file whose sessions do (the overlap check dropped) still lists
// them by id text, highest first, and not in the index's own order of the ends.
TEST_F(FocusHistoryTest, SessionsThatShareAStartAreListedByIdText) {
  ASSERT_EQ(t.exec("DROP TRIGGER focus_no_overlap"), "");
  struct Row {
    std::string id;
    std::int64_t start;
    std::int64_t end;
  };
  const std::vector<Row> rows = {
      {"aaaaaaaa-0000-4000-8000-000000000000", hm(9, 0), hm(9, 30)},
      {"ffffffff-0000-4000-8000-000000000000", hm(9, 0), hm(9, 10)},
      {"BBBBBBBB-0000-4000-8000-000000000000", hm(9, 0), hm(9, 20)},
      {"cccccccc-0000-4000-8000-000000000000", hm(10, 0), hm(10, 5)},
      {"dddddddd-0000-4000-8000-000000000000", hm(8, 0), hm(8, 5)},
  };
  for (const Row& row : rows) {
    ASSERT_EQ(t.exec(fmt::format("INSERT INTO focus_sessions (id, start_at, end_at, date_str, source, created_at) "
                                 "VALUES ('{}', {}, {}, '2024-03-05', 'timer', {})",
                                 row.id, row.start, row.end, row.end)),
              "");
  }
  auto listed = store.list_focus_sessions(ymd(2024, 3, 5), ymd(2024, 3, 5));
  ASSERT_TRUE(listed) << listed.error();
  std::vector<std::int64_t> ends;
  for (const FocusSession& session : *listed) ends.push_back(session.end_at);
  EXPECT_EQ(ends, (std::vector<std::int64_t>{hm(10, 5), hm(9, 10), hm(9, 30), hm(9, 20), hm(8, 5)}));
}

TEST_F(FocusHistoryTest, BackfillAcrossMidnightIsFiledUnderItsStartDayAndRefreshesBoth) {
  screen(hm(23, 0), hm(24, 40));  // cut at midnight into two rows of one observation
  ASSERT_EQ(t.query_int("SELECT count(*) FROM screen_activities"), 2);
  auto saved = store.backfill(std::nullopt, iv(hm(23, 30), hm(24, 30)), at(hm(25, 0)));
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_EQ(t.query_text("SELECT date_str || ' ' || source FROM focus_sessions"), "2024-03-05 backfill");
  EXPECT_EQ(summary_focus("2024-03-05"), 1800);
  EXPECT_EQ(summary_focus("2024-03-06"), 1800);
}

TEST_F(FocusHistoryTest, FailedWriteLeavesNoSummaryBehind) {
  // The insert passes every check of the store but the schema refuses it: the refreshed summaries go as well.
  ASSERT_EQ(t.exec("CREATE TEMP TRIGGER refuse_focus AFTER INSERT ON focus_sessions "
                   "BEGIN SELECT RAISE(ABORT, 'refused for the test'); END"),
            "");
  auto saved = timer(hm(9, 0), hm(9, 30), hm(12, 0));
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().kind(), Error::Sqlite);
  EXPECT_EQ(saved.error().database().message, "refused for the test");
  EXPECT_EQ(t.query_int("SELECT count(*) FROM daily_summaries"), 0);
}

// ---- the connection-level pieces settlement shares

TEST_F(FocusHistoryTest, OverlapTestReadsOneCandidate) {
  ASSERT_TRUE(timer(hm(9, 0), hm(10, 0), hm(12, 0)));
  ASSERT_TRUE(timer(hm(11, 0), hm(11, 30), hm(12, 0)));
  auto& c = tesmo_core::store::connection_of(store);
  struct Case {
    std::int64_t start, end;
    bool overlaps;
  };
  const Case cases[] = {
      {hm(10, 0), hm(11, 0), false},  // fills the gap exactly
      {hm(8, 0), hm(9, 0), false},    // touches the first from before
      {hm(10, 30), hm(11, 1), true},  // reaches into the second
      {hm(8, 0), hm(12, 0), true},    // covers both
      {hm(9, 59), hm(10, 1), true},   // tail of the first
      {hm(11, 30), hm(12, 0), false}, // after the last
  };
  for (const Case& k : cases) {
    auto found = focus::overlaps_focus(c, at(k.start), at(k.end));
    ASSERT_TRUE(found);
    EXPECT_EQ(*found, k.overlaps) << k.start << ".." << k.end;
  }
}

TEST_F(FocusHistoryTest, InsertSessionFilesTheRowAndLeavesSummariesToTheCaller) {
  auto& c = tesmo_core::store::connection_of(store);
  auto id = sqlite::write_transaction(c, [&] {
    return focus::insert_session(c, store.zone(),
                                 {.task_id = std::nullopt,
                                  .project_id = std::nullopt,
                                  .interval = iv(hm(23, 50), hm(24, 20)),
                                  .source = "timer",
                                  .note = "pomodoro:x",
                                  .created_at = at(hm(24, 20))});
  });
  ASSERT_TRUE(id) << id.error();
  EXPECT_EQ(t.query_text(fmt::format("SELECT date_str || '|' || session_note FROM focus_sessions WHERE id = '{}'",
                                     id->text())),
            "2024-03-05|pomodoro:x");
  EXPECT_EQ(t.query_int("SELECT count(*) FROM daily_summaries"), 0);
}

// ---- reading

TEST_F(FocusHistoryTest, ListingCoversWholeDaysNewestFirst) {
  auto reversed = store.list_focus_sessions(ymd(2024, 3, 6), ymd(2024, 3, 5));
  ASSERT_FALSE(reversed);
  EXPECT_EQ(reversed.error(), Error::invalid("focus date range"));

  auto before = timer(hm(-2, 0), hm(-1, 0), hm(12, 0));         // ends the evening before: not listed
  auto evening = timer(hm(-1, 0) + 600, hm(0, 30), hm(12, 0));  // starts the evening before, ends inside
  auto morning = timer(hm(9, 0), hm(9, 30), hm(12, 0));
  auto next_day = timer(hm(24, 0), hm(24, 30), hm(25, 0));       // the following day: not listed
  ASSERT_TRUE(before && evening && morning && next_day);
  auto listed = store.list_focus_sessions(ymd(2024, 3, 5), ymd(2024, 3, 5));
  ASSERT_TRUE(listed) << listed.error();
  ASSERT_EQ(listed->size(), 2u);
  EXPECT_EQ(listed->at(0).id, *morning);
  EXPECT_EQ(listed->at(1).id, *evening);
  EXPECT_EQ(listed->at(1).date_str, "2024-03-04");
}

TEST_F(FocusHistoryTest, StoredIdThatIsNoUuidFailsTheList) {
  ASSERT_EQ(t.exec(fmt::format("INSERT INTO focus_sessions (id, start_at, end_at, date_str, source, created_at) "
                               "VALUES ('not-a-uuid', {}, {}, '2024-03-05', 'timer', {})",
                               hm(9, 0), hm(9, 30), hm(9, 30))),
            "");
  auto listed = store.list_focus_sessions(ymd(2024, 3, 5), ymd(2024, 3, 5));
  ASSERT_FALSE(listed);
  EXPECT_EQ(listed.error(), Error::invalid("focus session id"));
}

TEST_F(FocusHistoryTest, WindowCoversTodayOnlyForZeroAndOneDaysAndAtMost366) {
  const std::int64_t now = hm(12, 0);
  for (std::uint32_t days : {0u, 1u}) {
    auto bounds = store.focus_window_bounds(at(now), days);
    ASSERT_TRUE(bounds);
    EXPECT_EQ(bounds->start().seconds(), kMar5);
    EXPECT_EQ(bounds->end().seconds(), kMar5 + kDay);
  }
  auto widest = store.focus_window_bounds(at(now), 1000);
  ASSERT_TRUE(widest);
  EXPECT_EQ(widest->start().seconds(), kMar5 - 365 * kDay);
  EXPECT_EQ(widest->end().seconds(), kMar5 + kDay);

  auto oldest_in = timer(kMar5 - 365 * kDay + 60, kMar5 - 365 * kDay + 120, now);
  auto just_out = timer(kMar5 - 366 * kDay + 60, kMar5 - 366 * kDay + 120, now);
  auto today = timer(hm(9, 0), hm(9, 30), now);
  ASSERT_TRUE(oldest_in && just_out && today);
  auto today_only = store.focus_sessions_window(at(now), 0);
  ASSERT_TRUE(today_only);
  ASSERT_EQ(today_only->size(), 1u);
  auto year = store.focus_sessions_window(at(now), 1000);
  ASSERT_TRUE(year);
  ASSERT_EQ(year->size(), 2u);
  EXPECT_EQ(year->back().id, *oldest_in);
}

// ---- deleting

TEST_F(FocusHistoryTest, DeleteChecksChronologyAndUpdatesTotals) {
  add_task();
  auto id = store.save_focus(uuid(kTask), iv(hm(23, 50), hm(24, 20)), std::nullopt, at(hm(24, 20)), false);
  ASSERT_TRUE(id) << id.error();
  ASSERT_EQ(summary_focus("2024-03-06"), 1200);

  auto early = store.delete_focus_session(*id, at(hm(24, 20) - 1));
  ASSERT_FALSE(early);
  EXPECT_EQ(early.error(), Error::invalid("focus deletion chronology"));
  EXPECT_EQ(sessions(), 1);

  auto unknown = store.delete_focus_session(Uuid::generate_v4(), at(hm(25, 0)));
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error(), Error::not_found("focus session"));

  ASSERT_TRUE(store.delete_focus_session(*id, at(hm(24, 20))));
  EXPECT_EQ(sessions(), 0);
  EXPECT_EQ(t.query_int(fmt::format("SELECT actual_sec FROM tasks WHERE id = '{}'", kTask)), 0);
  EXPECT_EQ(summary_focus("2024-03-05"), -1);
  EXPECT_EQ(summary_focus("2024-03-06"), -1);
  EXPECT_EQ(store.focus_delete_authorization().session_id, std::nullopt);
}

TEST_F(FocusHistoryTest, DeletingOutsideTheStoreIsRefused) {
  auto id = timer(hm(9, 0), hm(9, 30), hm(12, 0));
  ASSERT_TRUE(id);
  EXPECT_EQ(t.exec("DELETE FROM focus_sessions"), "focus session deletion requires Store authorization");
  store.focus_delete_authorization().session_id = Uuid::generate_v4().text();
  EXPECT_EQ(t.exec("DELETE FROM focus_sessions"), "focus session deletion requires Store authorization");
  store.focus_delete_authorization().session_id.reset();
  EXPECT_EQ(sessions(), 1);
}

TEST_F(FocusHistoryTest, PurgeRemovesSessionsEndingByTheCutoff) {
  add_task();
  add_task(kOtherTask, "Untouched");
  const std::int64_t now = hm(30, 0);
  auto at_cutoff = store.save_focus(uuid(kTask), iv(hm(23, 30), hm(24, 30)), std::nullopt, at(now), false);
  auto after = store.save_focus(uuid(kTask), iv(hm(25, 0), hm(25, 10)), std::nullopt, at(now), false);
  ASSERT_TRUE(at_cutoff && after);
  auto revision = [&](std::string_view task) {
    return t.query_int(fmt::format("SELECT revision FROM task_revisions WHERE task_id = '{}'", task));
  };
  const std::int64_t untouched_revision = revision(kOtherTask);

  auto nothing = store.purge_focus_sessions_before(at(hm(23, 0)), at(now));
  ASSERT_TRUE(nothing);
  EXPECT_EQ(*nothing, 0u);
  EXPECT_EQ(revision(kOtherTask), untouched_revision) << "an empty purge changes nothing";

  // A failure of the last step before the commit (the command's wait for its safety copy) keeps everything.
  auto refused = store.purge_focus_sessions_before(at(hm(24, 30)), at(now), [] {
    return Result<void>(std::unexpect, Error::invalid("backup sync"));
  });
  ASSERT_FALSE(refused);
  EXPECT_EQ(sessions(), 2);
  EXPECT_EQ(revision(kOtherTask), untouched_revision);

  auto purged = store.purge_focus_sessions_before(at(hm(24, 30)), at(now));
  ASSERT_TRUE(purged) << purged.error();
  EXPECT_EQ(*purged, 1u);
  EXPECT_EQ(sessions(), 1);
  EXPECT_EQ(t.query_int(fmt::format("SELECT actual_sec FROM tasks WHERE id = '{}'", kTask)), 600);
  // Every task's total is recomputed in one update, so even a task without sessions moves to a new revision.
  EXPECT_EQ(revision(kOtherTask), untouched_revision + 1);
  EXPECT_EQ(summary_focus("2024-03-05"), -1);
  EXPECT_EQ(summary_focus("2024-03-06"), 600) << "the second day of the purged session keeps only what remains";
  EXPECT_EQ(store.focus_delete_authorization().session_id, std::nullopt);
}

}  // namespace
}  // namespace tesmo_core::store
