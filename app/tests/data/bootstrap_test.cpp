// The bootstrap snapshot and the footprint report through the headless harness.
#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <functional>
#include <thread>

#include <fmt/format.h>
#include <sched.h>
#include <sqlite3.h>

#include "data/bootstrap.hpp"
#include "data/footprint.hpp"
#include "fake/command_harness.hpp"
#include "runtime/app_core.hpp"
#include "runtime/store_readers.hpp"
#include "runtime/work_helpers.hpp"
#include "runtime/worker_pool.hpp"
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

// How a large snapshot reads its big parts, after the lock is released, on read transactions begun under it: on
// readers beside the calling thread's own reader, where the process has the cores for them, or on that one reader
// on one core.
enum class Reading { readers, one_core };

const char* name_of(Reading reading) { return reading == Reading::readers ? "readers" : "one core"; }

// A fixture whose commands run on one core when asked: the harness's workers are started while the test's thread
// is held to a single CPU, and keep that mask, as the threads of a process started under taskset do.
std::unique_ptr<Fixture> fixture_reading(Reading reading) {
  if (reading == Reading::readers) return std::make_unique<Fixture>();
  cpu_set_t before;
  CPU_ZERO(&before);
  EXPECT_EQ(::sched_getaffinity(0, sizeof before, &before), 0);
  int first = 0;
  while (first < CPU_SETSIZE && !CPU_ISSET(first, &before)) ++first;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  EXPECT_EQ(::sched_setaffinity(0, sizeof one, &one), 0);
  auto made = std::make_unique<Fixture>();
  EXPECT_EQ(::sched_setaffinity(0, sizeof before, &before), 0);
  return made;
}

// The readings a test runs: readers only where the machine has the cores for them.
std::vector<Reading> readings() {
  std::vector<Reading> all{Reading::one_core};
  if (snapshot_reader_count(usable_cores()) > 0) all.insert(all.begin(), Reading::readers);
  return all;
}

// Whether the last large snapshot read its big parts the way asked.
bool read_by(Fixture& f, Reading reading) {
  return f.h.with_core([&](AppCore& core) {
    if (reading == Reading::readers) return core.snapshot_reading.readers != nullptr;
    return core.snapshot_reading.readers == nullptr && core.snapshot_reading.reader.has_value();
  });
}

// Runs `body` once for each reading, on a fresh fixture filled for a snapshot read in parts.
template <class Body>
void for_each_filled_reading(Body body) {
  for (Reading reading : readings()) {
    SCOPED_TRACE(name_of(reading));
    auto fixture = fixture_reading(reading);
    fixture->h.with_core(fill_for_parts);
    body(*fixture, reading);
  }
}

TEST(Bootstrap, ReadersGiveTheSnapshotTheStoreAloneGives) {
  for_each_filled_reading([&](Fixture& f, Reading reading) {
    const char* const ranges[] = {R"({"days":7})", R"({"days":30})", R"({"days":90})"};
    std::vector<std::string> alone;
    for (const char* args : ranges) {
      auto reply = f.h.call("get_bootstrap", args);
      ASSERT_TRUE(reply.has_value()) << reply.error();
      alone.push_back(*reply);
    }
    // A small store is read alone; a snapshot as large as this one pretends to be brings in the readers.
    EXPECT_TRUE(f.h.with_core([](AppCore& core) {
      return core.snapshot_reading.readers == nullptr && !core.snapshot_reading.reader;
    }));
    f.h.with_core([](AppCore& core) { core.snapshot_reading.last_rows = 1'000'000; });
    // Twice over: the second round reads with the answers and the bounds the first one kept.
    for (int round = 0; round < 2; ++round) {
      for (std::size_t i = 0; i < std::size(ranges); ++i) {
        auto reply = f.h.call("get_bootstrap", ranges[i]);
        ASSERT_TRUE(reply.has_value()) << reply.error();
        EXPECT_EQ(*reply, alone[i]) << ranges[i] << " round " << round;
      }
      EXPECT_TRUE(read_by(f, reading));
    }
    // A part that fails on a reader is read again on the store, which answers the same error as reading alone.
    f.h.with_core([](AppCore& core) {
      ASSERT_TRUE(core.store->set_metadata("completion_notice:0000", "pending").has_value());
      core.snapshot_reading.last_rows = 0;
    });
    const CommandReply failed_with_readers = f.h.call("get_bootstrap", ranges[2]);
    EXPECT_FALSE(failed_with_readers.has_value());
    f.h.with_core([](AppCore& core) {
      core.snapshot_reading.readers.reset();
      core.snapshot_reading.reader.reset();
      core.snapshot_reading.last_rows = 0;
    });
    EXPECT_EQ(f.h.call("get_bootstrap", ranges[2]), failed_with_readers);
    ordered_json b = ordered_json::parse(alone[2]);
    EXPECT_EQ(b["tasks"].size(), 40u);
    EXPECT_EQ(b["footprint"]["sessions"].size(), 48u);  // each seam's session once
    EXPECT_EQ(b["footprint"]["rests"].size(), 3u);
    EXPECT_TRUE(b["pendingCompletionNotice"].is_string());
    EXPECT_TRUE(b["pendingDueReminder"].is_array());
  });
}

// On one core, a reader whose own connection fails (here: it reads another file, one with a malformed completion
// notice) gives the reply the store gives alone: the whole snapshot is read again under the lock, and the reader
// is given up for a new one on the next large snapshot. (Readers beside the store share their jobs with it, so
// such a reader would fail only some of them: their rule is the store-alone comparison above.)
TEST(Bootstrap, OnOneCoreAReaderThatFailsGivesTheStoreAlonesReply) {
  tesmo_test::TempDir other;
  const std::filesystem::path broken = other.path() / "broken.sqlite3";
  auto zone = tesmo_core::time::ReportZone::find(std::string(kAppReportZone));
  ASSERT_TRUE(zone.has_value());
  {
    auto store = tesmo_core::store::Store::open(broken, *zone);
    ASSERT_TRUE(store.has_value()) << store.error().message();
    ASSERT_TRUE(store->set_metadata("completion_notice:0000", "pending").has_value());
  }
  auto fixture = fixture_reading(Reading::one_core);
  Fixture& f = *fixture;
  f.h.with_core(fill_for_parts);
  int redraws = 0;
  f.h.state().take_tray_redraw = [&](AppCore&) -> std::function<void()> { return [&] { ++redraws; }; };
  auto alone = f.h.call("get_bootstrap", R"({"days":90})");
  ASSERT_TRUE(alone.has_value()) << alone.error();
  f.h.with_core([&](AppCore& core) {
    core.snapshot_reading.last_rows = 1'000'000;
    core.notice_answers = NoticeAnswers{};  // so that the notice is read, and fails, there
    auto reader = tesmo_core::store::Store::open_reader(broken, *zone);
    ASSERT_TRUE(reader.has_value()) << reader.error().message();
    core.snapshot_reading.reader = std::move(*reader);
  });
  redraws = 0;
  EXPECT_EQ(f.h.call("get_bootstrap", R"({"days":90})"), alone);
  EXPECT_EQ(redraws, 2) << "once from each hold";
  EXPECT_FALSE(f.h.with_core([](AppCore& core) {
    core.snapshot_reading.last_rows = 1'000'000;
    return core.snapshot_reading.reader.has_value() || core.snapshot_reading.refused;
  }));
  EXPECT_EQ(f.h.call("get_bootstrap", R"({"days":90})"), alone);
  EXPECT_TRUE(read_by(f, Reading::one_core)) << "a new reader, on the store's own file";
}

// What another command commits after the snapshot's lock is released, while its big parts may still be read, is
// not in the reply: the reply describes the moment of the lock. The next snapshot has it.
TEST(Bootstrap, AWriteAfterTheLockIsReleasedIsNotInTheReply) {
  for_each_filled_reading([&](Fixture& f, Reading reading) {
    ASSERT_TRUE(f.h.call("get_bootstrap", R"({"days":90})").has_value());  // read alone
    f.h.with_core([](AppCore& core) { core.snapshot_reading.last_rows = 1'000'000; });
    auto before = f.h.call("get_bootstrap", R"({"days":90})");
    ASSERT_TRUE(before.has_value()) << before.error();

    // The tray is redrawn right after the release, before any read left for after it.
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
    EXPECT_TRUE(read_by(f, reading));

    auto after = f.h.call("get_bootstrap", R"({"days":90})");
    ASSERT_TRUE(after.has_value()) << after.error();
    const ordered_json was = ordered_json::parse(*before);
    const ordered_json now = ordered_json::parse(*after);
    EXPECT_EQ(now["tasks"].size(), was["tasks"].size() + 1);
    EXPECT_EQ(now["footprint"]["sessions"].size(), was["footprint"]["sessions"].size() + 1);
    EXPECT_EQ(now["footprint"]["rests"].size(), was["footprint"]["rests"].size() + 1);
  });
}

// The snapshot of the store as the store alone reads it now.
CommandReply read_alone(Fixture& f, const char* args) {
  f.h.with_core([](AppCore& core) {
    core.snapshot_reading.readers.reset();
    core.snapshot_reading.reader.reset();
    core.snapshot_reading.last_rows = 0;
  });
  return f.h.call("get_bootstrap", args);
}

void add_task(AppCore& core, const std::string& title) {
  auto& store = *core.store;
  tesmo_core::NewTask task;
  task.title = title;
  task.project_id = store.list_projects()->front().id;
  task.created_at = *tesmo_core::time::Timestamp::create(kNow);
  ASSERT_TRUE(store.create_task_with_tags(task, {}).has_value());
}

// Readers in place of the snapshot's usual ones, on `path`, that close their connections soon after their last
// round; answers them once they have.
std::shared_ptr<StoreReaders> brief_readers(Fixture& f, const std::filesystem::path& path) {
  std::shared_ptr<StoreReaders> readers = f.h.with_core([&](AppCore& core) -> std::shared_ptr<StoreReaders> {
    auto opened = StoreReaders::open(path, core.store->zone(), 2, std::chrono::milliseconds(10));
    EXPECT_TRUE(opened.has_value()) << opened.error().message();
    if (!opened) return nullptr;
    core.snapshot_reading.readers = std::move(*opened);
    return core.snapshot_reading.readers;
  });
  for (int i = 0; readers && i < 1000 && readers->closed() < readers->size(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(readers && readers->closed() == readers->size());
  return readers;
}

// An idle program closes the readers' connections. The next large snapshot reads without them (on its own reader,
// opened before the lock should it be gone), they open again after its reply, and every snapshot answers what the
// store alone answers, with what was committed while they were closed.
TEST(Bootstrap, ConnectionsClosedWhileIdleOpenAgainForTheNextSnapshot) {
  for_each_filled_reading([&](Fixture& f, Reading reading) {
    const char* const args = R"({"days":90})";
    const CommandReply before = read_alone(f, args);
    ASSERT_TRUE(before.has_value()) << before.error();
    f.h.with_core([](AppCore& core) { core.snapshot_reading.last_rows = 1'000'000; });
    ASSERT_EQ(f.h.call("get_bootstrap", args), before);
    ASSERT_TRUE(read_by(f, reading));

    release_idle_store(f.h.state());
    const auto readers = f.h.with_core([](AppCore& core) { return core.snapshot_reading.readers; });
    if (reading == Reading::readers) {
      EXPECT_EQ(readers->closed(), readers->size());
    }
    f.h.with_core([](AppCore& core) {
      add_task(core, "written while the readers were closed");
      // Its own reader gone too (it could not be kept): the call opens one before its lock.
      core.snapshot_reading.reader.reset();
      core.snapshot_reading.last_rows = 1'000'000;  // as large as before
    });

    // The first snapshot reads without the closed readers, which open again after its reply.
    const CommandReply first = f.h.call("get_bootstrap", args);
    EXPECT_TRUE(read_by(f, reading));
    const CommandReply next = f.h.call("get_bootstrap", args);
    if (reading == Reading::readers) {
      for (int i = 0; i < 1000 && readers->closed() > 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      EXPECT_EQ(readers->closed(), 0u);
    }
    const CommandReply reopened = f.h.call("get_bootstrap", args);
    const CommandReply alone = read_alone(f, args);
    EXPECT_EQ(first, alone);
    EXPECT_EQ(next, alone);
    EXPECT_EQ(reopened, alone);
    ASSERT_TRUE(alone.has_value()) << alone.error();
    EXPECT_EQ(ordered_json::parse(*alone)["tasks"].size(), ordered_json::parse(*before)["tasks"].size() + 1);
  });
}

// Readers that cannot open again once closed (here their file is gone) leave the snapshot to the store: the reply
// is the store alone's.
TEST(Bootstrap, ReadersThatCannotOpenAgainGiveTheStoreAlonesReply) {
  if (snapshot_reader_count(usable_cores()) == 0) GTEST_SKIP() << "readers need two cores";
  Fixture f;
  f.h.with_core(fill_for_parts);
  const char* const args = R"({"days":90})";
  tesmo_test::TempDir other;
  const std::filesystem::path copy = other.path() / "copy.sqlite3";
  f.h.with_core([&](AppCore& core) {
    ASSERT_TRUE(core.store->checkpoint_wal().has_value());
    std::filesystem::copy_file(core.db_path, copy);
  });
  f.h.with_core([](AppCore& core) { core.snapshot_reading.last_rows = 1'000'000; });
  ASSERT_TRUE(f.h.call("get_bootstrap", args).has_value());
  auto readers = brief_readers(f, copy);
  ASSERT_TRUE(readers);
  std::filesystem::remove(copy);
  f.h.with_core([](AppCore& core) { add_task(core, "written while the readers were closed"); });

  const CommandReply reply = f.h.call("get_bootstrap", args);
  EXPECT_EQ(readers->closed(), readers->size());
  EXPECT_EQ(reply, read_alone(f, args));
}

TEST(Bootstrap, ReadersAreOneFewerThanTheUsableCoresAtMostSix) {
  const std::pair<std::size_t, std::size_t> cases[] = {{0, 0}, {1, 0}, {2, 1}, {4, 3}, {7, 6}, {8, 6}, {64, 6}};
  for (const auto& [cores, readers] : cases) EXPECT_EQ(snapshot_reader_count(cores), readers) << cores << " cores";
}

TEST(Footprint, SessionListsJoinAtTheirSeamsOrNotAtAll) {
  auto session = [](std::uint8_t id, std::int64_t start) {
    tesmo_core::FocusSession s;
    std::array<std::uint8_t, 16> bytes{};
    bytes[15] = id;
    s.id = tesmo_core::Uuid(bytes);
    s.start_at = start;
    s.end_at = start + 100;
    return s;
  };
  using List = std::vector<tesmo_core::FocusSession>;
  struct Case {
    const char* name;
    std::vector<List> parts;
    std::optional<std::vector<std::int64_t>> starts;  // of the joined list; nothing when they do not join
  };
  const Case cases[] = {
      {"nothing", {}, std::vector<std::int64_t>{}},
      {"empty parts", {List{}, List{}, List{}}, std::vector<std::int64_t>{}},
      {"no seam session", {List{session(1, 900), session(2, 700)}, List{session(3, 500)}},
       std::vector<std::int64_t>{900, 700, 500}},
      {"a seam session is kept once", {List{session(1, 900), session(2, 590)}, List{session(2, 590), session(3, 400)}},
       std::vector<std::int64_t>{900, 590, 400}},
      {"through an empty part", {List{session(1, 900)}, List{}, List{session(3, 100)}},
       std::vector<std::int64_t>{900, 100}},
      {"a shared start", {List{session(1, 900), session(2, 500)}, List{session(3, 500)}}, std::nullopt},
      {"a shared start inside a part", {List{session(1, 900), session(2, 900)}}, std::nullopt},
      {"out of order", {List{session(1, 500)}, List{session(2, 600)}}, std::nullopt},
      {"the same id, read differently", {List{session(2, 590)}, List{[&] {
                                                                    auto s = session(2, 590);
                                                                    s.task_title = "renamed";
                                                                    return s;
                                                                  }()}},
       std::nullopt},
  };
  for (const Case& c : cases) {
    auto joined = join_session_lists(c.parts);
    ASSERT_EQ(joined.has_value(), c.starts.has_value()) << c.name;
    if (!joined) continue;
    std::vector<std::int64_t> starts;
    for (const auto& s : *joined) starts.push_back(s.start_at);
    EXPECT_EQ(starts, *c.starts) << c.name;
  }
}

TEST(Bootstrap, AReplyWrittenInPartsIsTheTextOneWriterWrites) {
  Fixture f;
  f.h.with_core(fill_for_parts);
  f.h.with_core([](AppCore& core) {
    // Titles that need escaping or are not ASCII, at both ends of the list as it is ordered.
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
  ASSERT_EQ(snapshot->tasks.size(), 43u);
  WorkerPool pool(3, "test-helper");
  std::size_t spawned = 0;
  const WorkHelpers helpers{[&](std::function<void()> task) {
                              ++spawned;
                              return pool.spawn(std::move(task));
                            },
                            3};
  // The screen report as the reply makes it, and as made beforehand while readers read.
  for (bool screen_made : {false, true}) {
    if (screen_made) snapshot->screen_json = ordered_json(snapshot->screen);
    auto one = serialize_bootstrap_response(*snapshot);
    ASSERT_TRUE(one.has_value()) << one.error();
    ASSERT_TRUE(ordered_json::accept(*one));
    // Every slice length, so that every task is once the first and once the last of a part, and a last slice
    // of every length.
    for (std::size_t per_part = 1; per_part <= snapshot->tasks.size() + 1; ++per_part) {
      for (std::size_t count : {1u, 3u}) {
        spawned = 0;
        const WorkHelpers some{helpers.spawn, count};
        EXPECT_EQ(serialize_bootstrap_response(*snapshot, some, per_part), one)
            << per_part << " a part, " << count << " helpers, screen made " << screen_made;
        // Written in parts whenever the list is longer than one.
        EXPECT_EQ(spawned > 0, per_part < snapshot->tasks.size()) << per_part;
      }
    }
  }
}

}  // namespace
}  // namespace tesmo
