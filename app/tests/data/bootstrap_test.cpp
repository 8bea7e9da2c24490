// The bootstrap snapshot and the footprint report through the headless harness.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <functional>
#include <thread>

#include <fmt/format.h>
#include <sqlite3.h>

#include "data/bootstrap.hpp"
#include "data/footprint.hpp"
#include "fake/command_harness.hpp"
#include "json/json_text.hpp"
#include "runtime/app_core.hpp"
#include "tesmo_test/temp_dir.hpp"
#include "tasks/task_commands.hpp"

namespace tesmo {
namespace {

using fake::CommandHarness;
using nlohmann::ordered_json;

CommandReply err(std::string text) { return CommandReply(std::unexpected(std::move(text))); }

constexpr std::int64_t kNow = 1'750'000'000;  // 2025-06-15T15:06:40Z, 23:06:40 in Asia/Shanghai

void register_all(CommandRegistry& r) {
  register_task_commands(r);
  register_bootstrap_commands(r);
  register_footprint_commands(r);
}

struct Fixture {
  tesmo_test::TempDir dir;
  CommandHarness h{dir.path(), register_all};

  ordered_json ok(std::string_view command, std::string_view args = "{}") {
    auto reply = h.call(command, args);
    if (!reply) throw std::runtime_error(std::string(command) + ": " + reply.error());
    return ordered_json::parse(*reply);
  }
};

std::vector<std::string> keys_of(const ordered_json& object) {
  std::vector<std::string> keys;
  for (auto it = object.begin(); it != object.end(); ++it) keys.push_back(it.key());
  return keys;
}

TEST(Bootstrap, ThirtyKeysInOrderOnAnEmptyStoreAndNoEvent) {
  Fixture f;
  int snapshots = 0;
  int redraws = 0;
  f.h.state().take_tray_redraw = [&](AppCore&) -> std::function<void()> {
    ++snapshots;
    return [&] {
      // Drawn after the lock was released.
      EXPECT_FALSE(f.h.state().core->held_by_current_thread());
      ++redraws;
    };
  };
  ordered_json b = f.ok("get_bootstrap");
  EXPECT_EQ(snapshots, 1);
  EXPECT_EQ(redraws, 1);
  EXPECT_EQ(keys_of(b),
            (std::vector<std::string>{"status", "today", "projects", "tasks", "activeFocus", "pomodoro",
                                      "pendingCompletionNotice", "pendingDueReminder", "footprint", "screen",
                                      "trayShowTimer", "trayDisplayMode", "trayShowCurrentApp", "hideDockIcon",
                                      "islandEnabled", "islandAppearance", "islandHoverPreview",
                                      "islandCompletionPrompt", "reminderSoundEnabled",
                                      "reminderSystemNotificationEnabled", "themeMode", "accentColor",
                                      "taskFocusMode", "navLayout", "windowOpacity", "wellness",
                                      "restPreferences", "waterCountToday", "wellnessNotices", "appVersion"}));
  EXPECT_EQ(b["today"], "2025-06-15");
  EXPECT_EQ(b["tasks"], ordered_json::array());
  EXPECT_EQ(b["activeFocus"], nullptr);
  EXPECT_EQ(b["pendingCompletionNotice"], nullptr);
  EXPECT_EQ(b["pendingDueReminder"], nullptr);
  EXPECT_EQ(b["footprint"]["summaries"], ordered_json::array());
  EXPECT_EQ(b["footprint"]["sessions"], ordered_json::array());
  EXPECT_EQ(b["footprint"]["rests"], ordered_json::array());
  EXPECT_EQ(b["footprint"]["heatmap"].size(), 84u);
  EXPECT_EQ(b["screen"]["enabled"], false);
  EXPECT_EQ(b["screen"]["stage"], "disabled");
  EXPECT_EQ(b["screen"]["timeline"], ordered_json::array());
  EXPECT_EQ(b["pomodoro"]["status"], "idle");
  EXPECT_EQ(b["taskFocusMode"], "pomodoro");
  EXPECT_EQ(b["restPreferences"].dump(), R"({"idleMinutes":10,"scene":"landscape","holdToExit":true})");
  EXPECT_EQ(b["waterCountToday"], 0);
  EXPECT_EQ(b["wellnessNotices"], ordered_json::array());
  EXPECT_EQ(b["appVersion"], "0.1.2");
  EXPECT_EQ(keys_of(b["status"]), (std::vector<std::string>{"platform", "schemaVersion", "reportTimeZone", "dbPath",
                                                            "dbSizeBytes", "lastError"}));
  EXPECT_EQ(keys_of(b["footprint"]), (std::vector<std::string>{"days", "firstDate", "lastDate", "summaries",
                                                               "sessions", "rests", "heatmap"}));
  // The page asks for it in answer to state-changed, so it never sends one itself.
  EXPECT_TRUE(f.h.fakes.events.events().empty());
}

TEST(Bootstrap, DaysAreNarrowedTo7_30Or90) {
  Fixture f;
  struct Case {
    const char* args;
    int days;
    const char* first;
  };
  const Case cases[] = {
      {"{}", 7, "2025-06-09"},         {R"({"days":null})", 7, "2025-06-09"}, {R"({"days":7})", 7, "2025-06-09"},
      {R"({"days":30})", 30, "2025-05-17"}, {R"({"days":90})", 90, "2025-03-18"}, {R"({"days":0})", 7, "2025-06-09"},
      {R"({"days":14})", 7, "2025-06-09"},  {R"({"days":365})", 7, "2025-06-09"},
  };
  for (const Case& c : cases) {
    ordered_json b = f.ok("get_bootstrap", c.args);
    EXPECT_EQ(b["footprint"]["days"], c.days) << c.args;
    EXPECT_EQ(b["footprint"]["firstDate"], c.first) << c.args;
    EXPECT_EQ(b["footprint"]["lastDate"], "2025-06-15") << c.args;
    std::string days_arg = c.args[1] == '}' ? R"({"days":7})" : c.args;
    if (std::string(c.args).find("null") != std::string::npos) continue;  // get_footprint needs a number
    ordered_json fp = f.ok("get_footprint", days_arg);
    EXPECT_EQ(fp["days"], c.days) << c.args;
  }
  for (const char* bad : {R"({"days":-1})", R"({"days":7.0})", R"({"days":"7"})"}) {
    auto reply = f.h.call("get_bootstrap", bad);
    EXPECT_FALSE(reply.has_value()) << bad;
    EXPECT_TRUE(reply.error().starts_with("invalid args `days` for command `get_bootstrap`")) << reply.error();
  }
  EXPECT_EQ(f.h.call("get_footprint", "{}"),
            err("invalid args `days` for command `get_footprint`: missing required key"));
  EXPECT_TRUE(f.h.fakes.events.events().empty());
}

TEST(Bootstrap, TheDueReminderOnlyWhileWellnessAndTaskRemindersAreOn) {
  Fixture f;
  f.h.fakes.clocks.set_wall(kNow - 86400 * 3);
  auto created = f.h.call("create_task", R"({"input":{"title":"overdue","dueDateYmd":"2025-06-13"}})");
  ASSERT_TRUE(created.has_value()) << created.error();
  std::string id = ordered_json::parse(*created)["id"];
  f.h.fakes.clocks.set_wall(kNow);
  EXPECT_EQ(f.ok("get_bootstrap")["pendingDueReminder"], nullptr);  // wellness is off by default
  f.h.with_core([](AppCore& core) {
    core.wellness_config.enabled = true;
    core.wellness_config.todo_remind = false;
  });
  EXPECT_EQ(f.ok("get_bootstrap")["pendingDueReminder"], nullptr);
  f.h.with_core([](AppCore& core) { core.wellness_config.todo_remind = true; });
  EXPECT_EQ(f.ok("get_bootstrap")["pendingDueReminder"].dump(), fmt::format(R"(["{}","overdue","0"])", id));
  ASSERT_TRUE(f.h.call("acknowledge_due_reminder", fmt::format(R"({{"id":"{}","revision":"0"}})", id)));
  EXPECT_EQ(f.ok("get_bootstrap")["pendingDueReminder"], nullptr);
}

TEST(Bootstrap, ARunningFocusIsBroughtUpToDateAndTheStoredPartsAreRead) {
  Fixture f;
  f.h.with_core([](AppCore& core) {
    ASSERT_TRUE(core.ensure_open().has_value());
    auto now = *tesmo_core::time::Timestamp::create(kNow);
    ASSERT_TRUE(core.focus_timer.start(*core.store, std::nullopt, core.sample_timer_clock(), now).has_value());
    core.refresh_timer_running_flag();
    ASSERT_TRUE(core.store->set_metadata("water_count_date", "2025-06-15").has_value());
    ASSERT_TRUE(core.store->set_metadata("water_count_today", "+3").has_value());
    core.wellness_notices.push_back({"n1", "eye", "Rest your eyes", "Look away"});
  });
  f.h.fakes.clocks.advance_ns(4'000'000'000);
  f.h.fakes.clocks.set_wall(kNow + 4);
  ordered_json b = f.ok("get_bootstrap");
  ASSERT_TRUE(b["activeFocus"].is_object());
  EXPECT_EQ(b["activeFocus"]["status"], "running");
  EXPECT_EQ(b["activeFocus"]["elapsedSec"], 4);
  EXPECT_EQ(b["waterCountToday"], 3);
  EXPECT_EQ(b["wellnessNotices"].dump(), R"([{"id":"n1","kind":"eye","title":"Rest your eyes","body":"Look away"}])");
  // Yesterday's count is not today's.
  f.h.with_core([](AppCore& core) { (void)core.store->set_metadata("water_count_date", "2025-06-14"); });
  EXPECT_EQ(f.ok("get_bootstrap")["waterCountToday"], 0);
}

// The completion notice and the due reminder come from answers kept since the last reading (by the ticker or an
// earlier snapshot) while they hold: every snapshot equals one read with nothing kept, through writes, a due
// date the clock passes and a change made by another connection.
TEST(Bootstrap, KeptNoticeAndDueAnswersAreWhatTheStoreSaysNow) {
  Fixture f;
  std::string later;
  f.h.with_core([&](AppCore& core) {
    ASSERT_TRUE(core.ensure_open().has_value());
    core.wellness_config.enabled = true;
    core.wellness_config.todo_remind = true;
    const auto now = *tesmo_core::time::Timestamp::create(kNow);
    tesmo_core::NewTask task;
    task.title = "later";
    task.project_id = core.store->ensure_default_project(now)->id;
    task.created_at = now;
    task.due_date = *tesmo_core::time::Timestamp::create(kNow + 60);
    auto id = core.store->create_task_with_tags(task, {});
    ASSERT_TRUE(id.has_value());
    later = id->text();
    // As the ticker's check leaves it: no task due yet, kept until the due date.
    ASSERT_TRUE(core.notice_answers.next_due_reminder(*core.store, now).has_value());
    ASSERT_TRUE(core.notice_answers.pending_completion_notice(*core.store).has_value());
  });
  const std::string notice_id = tesmo_core::new_id_text();
  const std::string path = (f.dir.path() / "tesmo.sqlite3").string();
  struct Step {
    const char* what;
    std::int64_t wall;
    std::function<void()> change;
    std::string reminder;  // the reply's pendingDueReminder
    std::string notice;    // and pendingCompletionNotice
  };
  const std::string due = fmt::format(R"(["{}","later","0"])", later);
  const Step steps[] = {
      {"nothing due yet", kNow, [] {}, "null", "null"},
      {"the clock passes the due date", kNow + 61, [] {}, due, "null"},
      {"asked again later", kNow + 120, [] {}, due, "null"},
      {"acknowledged",
       kNow + 121,
       [&] {
         ASSERT_TRUE(f.h.call("acknowledge_due_reminder", fmt::format(R"({{"id":"{}","revision":"0"}})", later)));
       },
       "null", "null"},
      {"a notice written by another connection",
       kNow + 122,
       [&] {
         sqlite3* other = nullptr;
         ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
         const std::string sql =
             fmt::format("INSERT INTO tesmo_metadata (key, value) VALUES ('completion_notice:{}', 'pending')", notice_id);
         EXPECT_EQ(sqlite3_exec(other, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(other);
         sqlite3_close(other);
       },
       "null", fmt::format(R"("{}")", notice_id)},
  };
  for (const Step& step : steps) {
    step.change();
    f.h.fakes.clocks.set_wall(step.wall);
    auto kept = f.h.call("get_bootstrap");
    ASSERT_TRUE(kept.has_value()) << step.what << ": " << kept.error();
    f.h.with_core([](AppCore& core) { core.notice_answers = NoticeAnswers{}; });
    EXPECT_EQ(f.h.call("get_bootstrap"), kept) << step.what;
    const ordered_json b = ordered_json::parse(*kept);
    EXPECT_EQ(b["pendingDueReminder"].dump(), step.reminder) << step.what;
    EXPECT_EQ(b["pendingCompletionNotice"].dump(), step.notice) << step.what;
  }
}

TEST(Bootstrap, FailuresAnswerOnlyTheError) {
  tesmo_test::TempDir dir;
  std::filesystem::path blocker = dir.path() / "blocker";
  std::ofstream(blocker) << "x";
  CommandHarness h(blocker / "data", register_all);
  int redraws = 0;
  h.state().take_tray_redraw = [&](AppCore&) -> std::function<void()> { return [&] { ++redraws; }; };
  EXPECT_EQ(h.call("get_bootstrap"), err("storage_unavailable"));
  EXPECT_EQ(h.call("get_footprint", R"({"days":7})"), err("storage_unavailable"));
  h.fakes.clocks.set_wall(-5);
  EXPECT_EQ(h.call("get_bootstrap"), err("system_clock_invalid"));
  EXPECT_EQ(h.call("get_footprint", R"({"days":7})"), err("system_clock_invalid"));
  EXPECT_TRUE(h.fakes.events.events().empty());
  EXPECT_EQ(redraws, 0);
}

TEST(Footprint, SessionsOverlappingTheWindowCountOnlyTheirPartInside) {
  Fixture f;
  f.h.with_core([](AppCore& core) {
    ASSERT_TRUE(core.ensure_open().has_value());
    auto& store = *core.store;
    auto now = *tesmo_core::time::Timestamp::create(kNow);
    // The 7-day window starts 2025-06-09 00:00 +08:00 = 2025-06-08T16:00:00Z (1749398400).
    constexpr std::int64_t kWindowStart = 1749398400;
    ASSERT_TRUE(store.save_focus(std::nullopt, *tesmo_core::time::Interval::create(kWindowStart - 600, kWindowStart + 300),
                                 std::nullopt, now, false)
                    .has_value());
    ASSERT_TRUE(store.save_focus(std::nullopt, *tesmo_core::time::Interval::create(kNow - 3600, kNow - 1800),
                                 std::nullopt, now, false)
                    .has_value());
    // Finished breaks: one in the window, one with no elapsed time, one the day before the window, one unreadable.
    ASSERT_TRUE(store.set_metadata("rest_space_run:b", fmt::format(R"({{"id":"0b4c9c84-5a44-4f5e-9d1e-3f2a6b7c8d9e","kind":"eye","scene":"landscape","automatic":false,"holdToExit":true,"plannedSec":20,"elapsedSec":20,"startedAt":{},"end":"completed"}})", kNow - 100)).has_value());
    ASSERT_TRUE(store.set_metadata("rest_space_run:a", fmt::format(R"({{"id":"0b4c9c84-5a44-4f5e-9d1e-3f2a6b7c8d9f","kind":"short","scene":"landscape","automatic":false,"holdToExit":true,"plannedSec":20,"elapsedSec":0,"startedAt":{},"end":"exited"}})", kNow - 200)).has_value());
    ASSERT_TRUE(store.set_metadata("rest_space_run:c", fmt::format(R"({{"id":"0b4c9c84-5a44-4f5e-9d1e-3f2a6b7c8d90","kind":"breathe","scene":"landscape","automatic":false,"holdToExit":true,"plannedSec":20,"elapsedSec":5,"startedAt":{},"end":"completed"}})", kWindowStart - 1)).has_value());
    ASSERT_TRUE(store.set_metadata("rest_space_run:d", "not json").has_value());
  });
  ordered_json fp = f.ok("get_footprint", R"({"days":7})");
  ASSERT_EQ(fp["sessions"].size(), 2u);
  EXPECT_EQ(fp["sessions"][0]["startAt"], kNow - 3600);  // newest first
  EXPECT_EQ(fp["sessions"][1]["durationSec"], 900);
  EXPECT_EQ(fp["sessions"][1]["windowDurationSec"], 300);
  ASSERT_EQ(fp["rests"].size(), 1u);
  EXPECT_EQ(fp["rests"][0]["kind"], "eye");
  ASSERT_EQ(fp["summaries"].size(), 2u);
  EXPECT_EQ(fp["summaries"][0]["date"], "2025-06-09");
  EXPECT_EQ(fp["summaries"][1]["date"], "2025-06-15");
  // The heatmap is the same whatever the window.
  EXPECT_EQ(f.ok("get_footprint", R"({"days":90})")["heatmap"], fp["heatmap"]);
  EXPECT_TRUE(f.h.fakes.events.events().empty());
}


// A store with a little of everything the snapshot reads in parts: tasks in every id range, sessions over 90 days
// with three that run across seams of the windows' parts, stored rests, a pending completion notice and
// an overdue task for the due reminder.
void fill_for_parts(AppCore& core) {
  ASSERT_TRUE(core.ensure_open().has_value());
  auto& store = *core.store;
  const auto now = *tesmo_core::time::Timestamp::create(kNow);
  auto project = store.ensure_default_project(now);
  ASSERT_TRUE(project.has_value());
  std::vector<tesmo_core::Uuid> tasks;
  for (int i = 0; i < 40; ++i) {
    tesmo_core::NewTask task;
    task.title = fmt::format("task {}", i);
    task.project_id = project->id;
    task.sort_order = i % 3;  // ties, broken by creation and then id
    task.created_at = *tesmo_core::time::Timestamp::create(kNow - 86400 * 100 + (i % 5));
    if (i % 7 == 0) task.due_date = *tesmo_core::time::Timestamp::create(kNow - 3600 * (i + 1));
    auto id = store.create_task_with_tags(task, i % 2 == 0 ? std::vector<std::string>{"b", "a"}
                                                           : std::vector<std::string>{});
    ASSERT_TRUE(id.has_value()) << id.error().message();
    tasks.push_back(*id);
  }
  const auto& zone = store.zone();
  const auto today = *zone.day_at(now);
  for (int back = 0; back < 90; back += 2) {
    const auto day = tesmo_core::time::LocalDate{std::chrono::sys_days(today) - std::chrono::days(back)};
    const std::int64_t start = zone.bounds(day)->start().seconds() + 9 * 3600;
    ASSERT_TRUE(store.save_focus(tasks[static_cast<std::size_t>(back) % tasks.size()],
                                 *tesmo_core::time::Interval::create(start, start + 1500), std::nullopt, now, false)
                    .has_value());
  }
  for (int seam : {14, 29, 59}) {
    const auto day = tesmo_core::time::LocalDate{std::chrono::sys_days(today) - std::chrono::days(seam)};
    const std::int64_t midnight = zone.bounds(day)->start().seconds();
    ASSERT_TRUE(store.save_focus(std::nullopt, *tesmo_core::time::Interval::create(midnight - 600, midnight + 600),
                                 std::nullopt, now, false)
                    .has_value());
  }
  for (int i = 0; i < 3; ++i) {
    const std::string id = tesmo_core::new_id_text();
    ASSERT_TRUE(store
                    .set_metadata("rest_space_run:" + id,
                                  fmt::format(R"({{"id":"{}","kind":"eye","scene":"landscape","automatic":false,)"
                                              R"("holdToExit":true,"plannedSec":20,"elapsedSec":20,"startedAt":{},)"
                                              R"("end":"completed"}})",
                                              id, kNow - 86400 * 20 * i))
                    .has_value());
  }
  ASSERT_TRUE(store.set_metadata("completion_notice:" + tesmo_core::new_id_text(), "pending").has_value());
  core.wellness_config.enabled = true;
  core.wellness_config.todo_remind = true;
}

void add_task(AppCore& core, const std::string& title) {
  auto& store = *core.store;
  tesmo_core::NewTask task;
  task.title = title;
  task.project_id = store.list_projects()->front().id;
  task.created_at = *tesmo_core::time::Timestamp::create(kNow);
  ASSERT_TRUE(store.create_task_with_tags(task, {}).has_value());
}

// A store with every part filled answers the same reply again once the notice and the due reminder come from the
// kept answers, and after the idle release has handed back the connection's memory; a write after it is in the
// next reply. A malformed part answers only its error.
TEST(Bootstrap, AFilledSnapshotIsTheSameFromKeptAnswersAndAfterTheIdleRelease) {
  Fixture f;
  f.h.with_core(fill_for_parts);
  const char* const ranges[] = {R"({"days":7})", R"({"days":30})", R"({"days":90})"};
  std::vector<std::string> first;
  for (const char* args : ranges) {
    auto reply = f.h.call("get_bootstrap", args);
    ASSERT_TRUE(reply.has_value()) << reply.error();
    first.push_back(*reply);
  }
  for (std::size_t i = 0; i < std::size(ranges); ++i) EXPECT_EQ(f.h.call("get_bootstrap", ranges[i]), first[i]);
  ordered_json b = ordered_json::parse(first[2]);
  EXPECT_EQ(b["tasks"].size(), 40u);
  EXPECT_EQ(b["footprint"]["sessions"].size(), 48u);  // each session running over midnight once
  EXPECT_EQ(b["footprint"]["rests"].size(), 3u);
  EXPECT_TRUE(b["pendingCompletionNotice"].is_string());
  EXPECT_TRUE(b["pendingDueReminder"].is_array());

  release_idle_store(f.h.state());
  EXPECT_EQ(f.h.call("get_bootstrap", ranges[2]), first[2]);
  f.h.with_core([](AppCore& core) { add_task(core, "written after the idle release"); });
  auto after = f.h.call("get_bootstrap", ranges[2]);
  ASSERT_TRUE(after.has_value()) << after.error();
  EXPECT_EQ(ordered_json::parse(*after)["tasks"].size(), 41u);

  f.h.with_core([](AppCore& core) {
    ASSERT_TRUE(core.store->set_metadata("completion_notice:0000", "pending").has_value());
  });
  EXPECT_FALSE(f.h.call("get_bootstrap", ranges[2]).has_value());
}

// Where two reply texts part, with a little of each from there (the whole texts are too long to show).
std::string first_difference(const std::string& a, const std::string& b) {
  const auto at = static_cast<std::size_t>(std::mismatch(a.begin(), a.end(), b.begin(), b.end()).first - a.begin());
  const std::size_t from = at < 80 ? 0 : at - 80;
  return fmt::format("at {}: \"{}\" / \"{}\"", at, a.substr(from, 160), b.substr(from, 160));
}

// The large reads an earlier snapshot kept (the task list, the stored rests, the session windows) and the kept
// completion notice and due reminder answer only while they are what the store holds: after each kind of write,
// and after the clock moves to another day, every range's reply is the reply read with nothing kept. Each step
// starts from what the steps before it left, with every range's reads kept; a step marked visible changes the
// 90-day reply, so it is seen to have happened.
TEST(Bootstrap, KeptReadsGiveWhatAFreshReadGivesAfterEveryWrite) {
  Fixture f;
  f.h.with_core(fill_for_parts);
  const std::string path = (f.dir.path() / "tesmo.sqlite3").string();
  using tesmo_core::time::Interval;
  using tesmo_core::time::Timestamp;
  const auto now = *Timestamp::create(kNow);
  // "task 0" has the newest session and two more in every range (fill_for_parts).
  const tesmo_core::Uuid task0 = f.h.with_core([](AppCore& core) {
    auto tasks = core.store->list_tasks();
    return std::find_if(tasks->begin(), tasks->end(), [](const auto& t) { return t.title == "task 0"; })->id;
  });
  auto first_task = [&](AppCore&) { return task0; };
  auto rest = [](std::int64_t started) {
    const std::string id = tesmo_core::new_id_text();
    return std::pair{"rest_space_run:" + id,
                     fmt::format(R"({{"id":"{}","kind":"breathe","scene":"landscape","automatic":false,)"
                                 R"("holdToExit":true,"plannedSec":60,"elapsedSec":60,"startedAt":{},)"
                                 R"("end":"completed"}})",
                                 id, started)};
  };
  auto other_connection = [&](const std::string& sql) {
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(other, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(other);
    sqlite3_close(other);
  };
  struct Step {
    const char* what;
    std::function<void(AppCore&)> change;
    bool visible;
  };
  const Step steps[] = {
      {"a task created", [](AppCore& core) { add_task(core, "created"); }, true},
      {"the task of sessions renamed",  // the sessions carry their task's title
       [&](AppCore& core) {
         tesmo_core::TaskEdit edit;
         edit.title = "task 0, renamed";
         ASSERT_TRUE(core.store->update_task(first_task(core), edit, now).has_value());
       },
       true},
      {"a task completed",
       [&](AppCore& core) {
         ASSERT_TRUE(core.store->set_task_status(first_task(core), tesmo_core::TaskStatus::Completed, now).has_value());
       },
       true},
      {"due dates moved and the move undone",
       [&](AppCore& core) {
         const auto id = first_task(core);
         ASSERT_TRUE(core.store->set_task_status(id, tesmo_core::TaskStatus::Pending, now).has_value());
         const auto due = core.store->get_task(id)->due_date;
         auto moved = core.store->batch_reschedule_tasks({id}, *Timestamp::create(kNow + 86400), now);
         ASSERT_TRUE(moved.has_value()) << moved.error().message();
         ASSERT_TRUE(core.store->undo_batch_reschedule(*moved, *Timestamp::create(kNow + 86400), now).has_value());
         ASSERT_EQ(core.store->get_task(id)->due_date, due);
       },
       true},
      {"a session saved",
       [&](AppCore& core) {
         ASSERT_TRUE(core.store->save_focus(first_task(core), *Interval::create(kNow - 1200, kNow - 600), std::nullopt,
                                            now, false)
                         .has_value());
       },
       true},
      {"old sessions purged",
       [&](AppCore& core) {
         const auto cutoff = *Timestamp::create(kNow - 86400 * 45);
         ASSERT_TRUE(core.store->purge_focus_sessions_before(cutoff, now, {}).has_value());
       },
       true},
      {"a rest stored",
       [&](AppCore& core) {
         auto [key, value] = rest(kNow - 7200);
         ASSERT_TRUE(core.store->set_metadata(key, value).has_value());
       },
       true},
      {"a setting written",  // the task list, the sessions, the rests, the notice and the due reminder stay kept
       [](AppCore& core) {
         ASSERT_TRUE(core.store->set_metadata_entries({{"water_count_date", "2025-06-15"}, {"water_count_today", "2"}})
                         .has_value());
       },
       true},
      {"a rest stored under its key in other capitals (the rests' prefix read returns it too)",
       [&](AppCore& core) {
         auto [key, value] = rest(kNow - 5400);
         key.replace(0, 14, "Rest_Space_Run");
         ASSERT_TRUE(core.store->set_metadata(key, value).has_value());
       },
       true},
      {"a completion notice that comes first",
       [](AppCore& core) {
         ASSERT_TRUE(
             core.store->set_metadata("completion_notice:00000000-0000-4000-8000-000000000000", "pending").has_value());
       },
       true},
      {"the completion notice acknowledged",
       [](AppCore& core) {
         const auto id = tesmo_core::Uuid::parse("00000000-0000-4000-8000-000000000000", "id");
         ASSERT_TRUE(core.store->acknowledge_completion_notice(*id).value_or(false));
       },
       true},
      {"the due reminder acknowledged",
       [&](AppCore& core) {
         auto due = core.store->next_due_reminder(now);
         ASSERT_TRUE(due.has_value() && due->has_value());
         ASSERT_TRUE(core.store->acknowledge_due_reminder((*due)->task_id, (*due)->due_revision, now).has_value());
       },
       true},
      {"a screen interval recorded",  // changes today's summary, nothing kept
       [&](AppCore& core) {
         tesmo_core::activity::ActivitySample sample{.interval = *Interval::create(kNow - 300, kNow - 60),
                                                     .continuity_id = tesmo_core::Uuid::generate_v4(),
                                                     .app_id = "org.example.Editor",
                                                     .app_name = "Editor",
                                                     .category = tesmo_core::Category::Focus,
                                                     .activity_category = tesmo_core::ActivityCategory::Development};
         ASSERT_TRUE(core.store->record_activity(sample, now).has_value());
       },
       true},
      {"a clipboard capture",
       [&](AppCore& core) {
         tesmo_core::clipboard::ClipboardCapture capture;
         capture.kind = "text";
         capture.content = "copied";
         capture.content_hash = "hash of copied";
         capture.preview = "copied";
         capture.byte_size = 6;
         ASSERT_TRUE(core.store->capture_clipboard(capture, now).has_value());
       },
       false},
      // The store's whole-table deletes: each clears a table in no set of rows, in one step.
      {"the clipboard history cleared",
       [](AppCore& core) { ASSERT_EQ(core.store->clear_clipboard(false).value_or(0), 1u); }, false},
      {"the summaries rebuilt", [&](AppCore& core) { ASSERT_TRUE(core.store->rebuild_summaries(now).has_value()); },
       false},
      {"the screen history purged whole",
       [&](AppCore& core) { ASSERT_EQ(core.store->purge_screen_activities_before(now, now).value_or(0), 1u); }, true},
      {"a task created after them", [](AppCore& core) { add_task(core, "after the clears"); }, true},
      {"a rest and a title written by another connection",
       [&](AppCore&) {
         auto [key, value] = rest(kNow - 3600);
         other_connection(fmt::format("INSERT INTO tesmo_metadata (key, value) VALUES ('{}', '{}'); "
                                      "UPDATE tasks SET title = 'task 0, from elsewhere' "
                                      "WHERE title = 'task 0, renamed'",
                                      key, value));
       },
       true},
      {"the store opened again after another connection's write",
       [&](AppCore& core) {
         core.store.reset();
         other_connection("UPDATE tasks SET title = 'task 0, while closed' WHERE title = 'task 0, from elsewhere'");
       },
       true},
      {"the clock past midnight", [&](AppCore&) { f.h.fakes.clocks.set_wall(kNow + 3 * 3600); }, true},
      {"the clock set back two days", [&](AppCore&) { f.h.fakes.clocks.set_wall(kNow - 2 * 86400); }, true},
  };
  const char* const ranges[] = {R"({"days":7})", R"({"days":30})", R"({"days":90})"};
  auto read_all = [&](const char* what) {
    std::vector<std::string> replies;
    for (const char* args : ranges) {
      auto reply = f.h.call("get_bootstrap", args);
      EXPECT_TRUE(reply.has_value()) << what << ": " << reply.error();
      replies.push_back(reply.value_or(""));
    }
    return replies;
  };
  f.h.fakes.clocks.set_wall(kNow);
  std::vector<std::string> before = read_all("first");
  for (const Step& step : steps) {
    f.h.with_core(step.change);
    const std::vector<std::string> kept = read_all(step.what);
    f.h.with_core([](AppCore& core) {
      core.kept_reads = KeptReads{};
      core.notice_answers = NoticeAnswers{};
    });
    const std::vector<std::string> fresh = read_all(step.what);
    for (std::size_t i = 0; i < std::size(ranges); ++i) {
      EXPECT_TRUE(fresh[i] == kept[i]) << step.what << ", " << ranges[i] << ": " << first_difference(kept[i], fresh[i]);
    }
    if (step.visible) {
      EXPECT_NE(kept[2], before[2]) << step.what;
    }
    // The next step starts with every range's reads kept again.
    before = read_all(step.what);
  }
  const ordered_json last = ordered_json::parse(before[2]);
  EXPECT_EQ(last["today"], "2025-06-13");
}

// What another command commits once the snapshot's lock is released (here: from the tray redraw, the first thing
// after the release) is not in the reply: the reply describes the moment of the lock. The next snapshot has it.
TEST(Bootstrap, AWriteAfterTheLockIsReleasedIsNotInTheReply) {
  Fixture f;
  f.h.with_core(fill_for_parts);
  auto before = f.h.call("get_bootstrap", R"({"days":90})");
  ASSERT_TRUE(before.has_value()) << before.error();

  bool written = false;
  f.h.state().take_tray_redraw = [&](AppCore&) -> std::function<void()> {
    return [&] {
      if (written) return;
      written = true;
      auto guard = f.h.state().core->lock();
      ASSERT_TRUE(guard.has_value());
      auto& store = *(*guard)->store;
      const auto now = *tesmo_core::time::Timestamp::create(kNow);
      tesmo_core::NewTask task;
      task.title = "written after the release";
      task.project_id = store.list_projects()->front().id;
      task.created_at = now;
      ASSERT_TRUE(store.create_task_with_tags(task, {}).has_value());
      const std::int64_t evening = store.zone().bounds(*store.zone().day_at(now))->start().seconds() + 20 * 3600;
      ASSERT_TRUE(store.save_focus(std::nullopt, *tesmo_core::time::Interval::create(evening, evening + 600),
                                   std::nullopt, now, false)
                      .has_value());
      const std::string id = tesmo_core::new_id_text();
      ASSERT_TRUE(store
                      .set_metadata("rest_space_run:" + id,
                                    fmt::format(R"({{"id":"{}","kind":"eye","scene":"landscape","automatic":false,)"
                                                R"("holdToExit":true,"plannedSec":20,"elapsedSec":20,)"
                                                R"("startedAt":{},"end":"completed"}})",
                                                id, kNow - 3600))
                      .has_value());
    };
  };
  EXPECT_EQ(f.h.call("get_bootstrap", R"({"days":90})"), before);
  ASSERT_TRUE(written);

  auto after = f.h.call("get_bootstrap", R"({"days":90})");
  ASSERT_TRUE(after.has_value()) << after.error();
  const ordered_json was = ordered_json::parse(*before);
  const ordered_json now = ordered_json::parse(*after);
  EXPECT_EQ(now["tasks"].size(), was["tasks"].size() + 1);
  EXPECT_EQ(now["footprint"]["sessions"].size(), was["footprint"]["sessions"].size() + 1);
  EXPECT_EQ(now["footprint"]["rests"].size(), was["footprint"]["rests"].size() + 1);
}

// Titles that need escaping or are not ASCII, at both ends of the list as it is ordered: the reply's text is the
// one nlohmann writes for the same snapshot.
TEST(Bootstrap, TheReplyIsTheTextNlohmannWrites) {
  Fixture f;
  f.h.with_core(fill_for_parts);
  f.h.with_core([](AppCore& core) {
    const auto now = *tesmo_core::time::Timestamp::create(kNow);
    for (const char* title : {"quote \" and \\ and \n", "caf\xC3\xA9 \xF0\x9F\x8D\x85", "bad \xC3 byte"}) {
      tesmo_core::NewTask task;
      task.title = title;
      task.project_id = core.store->ensure_default_project(now)->id;
      task.created_at = now;
      ASSERT_TRUE(core.store->create_task_with_tags(task, {"x"}).has_value());
    }
  });
  auto snapshot = f.h.with_core([&](AppCore& core) { return build_bootstrap(core, f.h.fakes.clocks, 30); });
  ASSERT_TRUE(snapshot.has_value()) << snapshot.error();
  ASSERT_EQ(snapshot->tasks->size(), 43u);
  auto text = serialize_bootstrap_response(*snapshot);
  ASSERT_TRUE(text.has_value()) << text.error();
  ordered_json expected = ordered_json::object();
  OrderedJsonFields fields(expected);
  write_fields(fields, *snapshot);
  EXPECT_EQ(*text, dump_compact(expected).value());
}

}  // namespace
}  // namespace tesmo
