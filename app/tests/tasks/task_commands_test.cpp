// The task, rescheduling and due-reminder commands through the headless harness, as a page calls them.
#include <gtest/gtest.h>

#include <fstream>
#include <limits>

#include <fmt/format.h>
#include <stdexcept>

#include "json/json_text.hpp"
#include "tasks/task_dtos.hpp"
#include "fake/command_harness.hpp"
#include "runtime/app_core.hpp"
#include "tesmo_test/temp_dir.hpp"
#include "tasks/task_commands.hpp"
#include "tasks/task_inputs.hpp"

namespace tesmo {
namespace {

using fake::CommandHarness;
using nlohmann::json;

CommandReply err(std::string text) { return CommandReply(std::unexpected(std::move(text))); }

// The error of a result, or "" for a success.
template <class R>
std::string error_of(const R& result) {
  return result ? std::string() : std::string(result.error());
}

// 2025-06-15T15:06:40Z, the fake wall clock's start.
constexpr std::int64_t kNow = 1'750'000'000;
constexpr const char* kMissingId = "0b4c9c84-5a44-4f5e-9d1e-3f2a6b7c8d9e";
const std::vector<std::string> kStateChanged = {"tesmo://state-changed"};

struct TaskHarness {
  tesmo_test::TempDir dir;
  CommandHarness h{dir.path(), [](CommandRegistry& r) { register_task_commands(r); }};

  json ok(std::string_view command, std::string_view args) {
    auto reply = h.call(command, args);
    if (!reply) throw std::runtime_error(std::string(command) + ": " + reply.error());
    return json::parse(*reply);
  }
  std::string create(std::string_view input) {
    return ok("create_task", fmt::format(R"({{"input":{}}})", input))["id"].get<std::string>();
  }
  json task(const std::string& id) {
    return h.with_core([&](AppCore& core) {
      auto t = core.store->get_task(*tesmo_core::Uuid::parse(id, "task id"));
      if (!t) throw std::runtime_error("task not found");
      nlohmann::ordered_json dto = json_object(*t, core.store->zone());
      return json::parse(dto.dump());
    });
  }
  // Poisons the AppCore lock the way a failing holder does.
  void poison() {
    try {
      h.with_core([](AppCore&) -> int { throw std::runtime_error("holder failed"); });
    } catch (const std::runtime_error&) {
    }
  }
  std::vector<std::string> events() { return h.fakes.events.names(); }
  void clear_events() { h.fakes.events.clear(); }
};

TEST(CreateTask, OnlyATitleGivesAPendingTaskInTheDefaultProjectAndTellsTheWindows) {
  TaskHarness t;
  json task = t.ok("create_task", R"({"input":{"title":"  Write report  "}})");
  EXPECT_EQ(t.events(), kStateChanged);
  EXPECT_EQ(task["title"], "Write report");
  EXPECT_EQ(task["status"], "pending");
  EXPECT_EQ(task["notes"], nullptr);
  EXPECT_EQ(task["dueDate"], nullptr);
  EXPECT_EQ(task["estimatedSec"], 0);
  EXPECT_EQ(task["tags"], json::array());
  EXPECT_EQ(task["createdAt"], kNow);
  EXPECT_EQ(task["updatedAt"], kNow);
  t.h.with_core([&](AppCore& core) {
    auto projects = core.store->list_projects();
    ASSERT_TRUE(projects.has_value());
    ASSERT_EQ(projects->size(), 1u);
    EXPECT_EQ((*projects)[0].name, "默认");
    EXPECT_EQ((*projects)[0].id.text(), task["projectId"].get<std::string>());
  });
}

TEST(CreateTask, TheArrayFormGivesEverySevenFieldsInOrder) {
  TaskHarness t;
  json task = t.ok("create_task",
                   R"({"input":["Plan","  ","  notes  ","2025-03-01","9:05",600,["#work","##work"," work "]]})");
  EXPECT_EQ(task["notes"], "notes");
  EXPECT_EQ(task["dueDate"], 1740791100);  // 2025-03-01 09:05 in Asia/Shanghai
  EXPECT_EQ(task["estimatedSec"], 600);
  EXPECT_EQ(task["tags"], json::array({"work"}));
}

TEST(TaskInputs, DecodingIsStrictAndNamesTheRecordType) {
  struct Case {
    const char* input;
    const char* error;  // empty: accepted
  };
  const Case cases[] = {
      {R"({"title":"a","unknown":[1,{}]})", ""},
      {R"({"title":"a","estimatedSec":-9223372036854775808})", ""},
      {R"({"title":"a","estimatedSec":9223372036854775807})", ""},
      {R"(["a",null,null,null,null,null,null])", ""},
      {R"({"Title":"a"})", "missing field `title`, expected struct CreateTaskInput"},
      {R"({})", "missing field `title`, expected struct CreateTaskInput"},
      {R"({"title":1})", "invalid value for field `title`: expected a string, expected struct CreateTaskInput"},
      {R"({"title":"a","title":"b"})", "duplicate field `title`, expected struct CreateTaskInput"},
      {R"({"title":"a","estimatedSec":1.0})",
       "invalid value for field `estimatedSec`: expected a signed 64-bit integer or null, expected struct "
       "CreateTaskInput"},
      {R"({"title":"a","estimatedSec":1e3})",
       "invalid value for field `estimatedSec`: expected a signed 64-bit integer or null, expected struct "
       "CreateTaskInput"},
      {R"({"title":"a","estimatedSec":9223372036854775808})",
       "invalid value for field `estimatedSec`: expected a signed 64-bit integer or null, expected struct "
       "CreateTaskInput"},
      {R"({"title":"a","tags":["x",1]})",
       "invalid value for field `tags`: expected a sequence of strings or null, expected struct CreateTaskInput"},
      {R"({"title":"a","projectId":5})",
       "invalid value for field `projectId`: expected a string or null, expected struct CreateTaskInput"},
      {R"(["a",null,null,null,null,null])", "invalid length 6, expected struct CreateTaskInput with 7 elements"},
      {R"(["a",null,null,null,null,null,null,null])",
       "invalid length 8, expected struct CreateTaskInput with 7 elements"},
      {R"("a")", "invalid type: expected an object or a sequence, expected struct CreateTaskInput"},
  };
  for (const Case& c : cases) {
    auto value = parse_strict_json(c.input);
    ASSERT_TRUE(value.has_value()) << c.input;
    auto read = read_create_task_input(*value);
    if (*c.error == '\0') {
      EXPECT_TRUE(read.has_value()) << c.input << ": " << read.error();
    } else {
      EXPECT_EQ(error_of(read), c.error) << c.input;
    }
  }
  auto update = read_update_task_input(*parse_strict_json(R"(["id","t",null,null,null,-1,null])"));
  ASSERT_TRUE(update.has_value());
  EXPECT_EQ(update->estimated_sec, -1);
  EXPECT_EQ(error_of(read_update_task_input(*parse_strict_json(R"({"title":"t"})"))),
            "missing field `id`, expected struct UpdateTaskInput");
}

TEST(CreateTask, ArgumentRefusalsAreTheShellsAndRunNothing) {
  TaskHarness t;
  EXPECT_EQ(t.h.call("create_task", "{}"),
            err("invalid args `input` for command `create_task`: missing required key"));
  EXPECT_EQ(t.h.call("create_task", R"({"input":["a"]})"),
            err("invalid args `input` for command `create_task`: invalid length 1, expected struct CreateTaskInput "
                "with 7 elements"));
  // A key given twice anywhere in the arguments is refused by the argument parser itself.
  EXPECT_EQ(t.h.call("create_task", R"({"input":{"title":"a","title":"b"}})"),
            err("invalid args for command `create_task`: duplicate key"));
  EXPECT_TRUE(t.events().empty());
  t.h.with_core([](AppCore& core) { EXPECT_FALSE(core.store.has_value()); });
}

TEST(CreateTask, RefusalsComeInTheirOrderAndTellNobody) {
  TaskHarness t;
  struct Case {
    const char* input;
    const char* error;
  };
  const std::string tag33(33, 'x');
  const std::string tag_case = fmt::format(R"({{"title":"  ","tags":["{}"]}})", tag33);
  const Case cases[] = {
      {R"({"title":"a","projectId":"nope","dueDateYmd":"bad"})", "invalid:project_id"},
      {R"({"title":"a","dueDateYmd":"2025-02-30","dueTimeHm":"x"})", "invalid:due date"},
      {R"({"title":"a","dueDateYmd":"2025-03-01","dueTimeHm":"24:00"})", "invalid:due time"},
      {R"({"title":"a","dueDateYmd":"10000-01-01"})", "invalid:due date"},
      {tag_case.c_str(), "invalid:task tag"},
      {R"({"title":"   ","notes":"x"})", "invalid:task title"},
      {R"({"title":"a","projectId":"0b4c9c84-5a44-4f5e-9d1e-3f2a6b7c8d9e"})", "storage_error"},
      {R"({"title":"a","estimatedSec":-1})", "storage_error"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(t.h.call("create_task", fmt::format(R"({{"input":{}}})", c.input)), err(c.error)) << c.input;
  }
  EXPECT_TRUE(t.events().empty());
  t.h.with_core([](AppCore& core) {
    auto tasks = core.store->list_tasks();
    ASSERT_TRUE(tasks.has_value());
    EXPECT_TRUE(tasks->empty());
  });

  t.h.fakes.clocks.set_wall(-1);
  EXPECT_EQ(t.h.call("create_task", R"({"input":{"title":"a","projectId":"x"}})"), err("system_clock_invalid"));
  t.poison();
  EXPECT_EQ(t.h.call("create_task", R"({"input":{"title":"a"}})"), err("storage_unavailable"));
  EXPECT_TRUE(t.events().empty());
}

TEST(CreateTask, StorageThatCannotBeOpenedIsUnavailable) {
  tesmo_test::TempDir dir;
  std::filesystem::path blocker = dir.path() / "blocker";
  std::ofstream(blocker) << "x";
  CommandHarness h(blocker / "data", [](CommandRegistry& r) { register_task_commands(r); });
  EXPECT_EQ(h.call("create_task", R"({"input":{"title":"a","projectId":"bad"}})"), err("storage_unavailable"));
  // delete_task checks its id before the store is opened.
  EXPECT_EQ(h.call("delete_task", R"({"id":"bad"})"), err("invalid:task_id"));
  EXPECT_EQ(h.call("delete_task", fmt::format(R"({{"id":"{}"}})", kMissingId)), err("storage_unavailable"));
  EXPECT_TRUE(h.fakes.events.events().empty());
}

TEST(DueDateRule, LocalDateAndTimeInTheReportZone) {
  auto zone = *tesmo_core::time::ReportZone::find("Asia/Shanghai");
  using Due = std::optional<std::string>;
  auto due = [&](Due date, Due time) { return resolve_due_date(zone, date, time); };
  constexpr std::int64_t k0301At2359 = 1740844740;  // 2025-03-01 23:59 +08:00 = 15:59 UTC
  EXPECT_EQ(due("2025-03-01", std::nullopt).value()->seconds(), k0301At2359);
  EXPECT_EQ(due(" 2025-03-01 ", "  ").value()->seconds(), k0301At2359);
  for (const char* time : {"9:05", "09:05", "+9:+05"}) {
    EXPECT_EQ(due("2025-03-01", time).value()->seconds(), 1740791100) << time;
  }
  for (const char* time : {"24:00", "9", "9:", "9:05:00", "-1:00", "9 : 05", "9:60"}) {
    EXPECT_EQ(error_of(due("2025-03-01", time)), "invalid:due time") << time;
  }
  // No date: no due date, and the time is not looked at.
  EXPECT_EQ(due(std::nullopt, "garbage").value(), std::nullopt);
  EXPECT_EQ(due("   ", "garbage").value(), std::nullopt);
  EXPECT_EQ(error_of(due("2025/03/01", std::nullopt)), "invalid:due date");
  EXPECT_EQ(error_of(due("1969-12-31", "00:00")), "invalid:UTC timestamp");
}

TEST(UpdateTask, IsAFullReplacementThatKeepsTheLaterUpdateInstant) {
  TaskHarness t;
  std::string id = t.create(R"({"title":"a","notes":"n","dueDateYmd":"2025-07-01","estimatedSec":60,"tags":["x"]})");
  t.clear_events();
  t.h.fakes.clocks.set_wall(kNow - 100);  // behind the stored update instant
  json task = t.ok("update_task", fmt::format(R"({{"input":{{"id":" {} ","title":"b"}}}})", id));
  EXPECT_EQ(t.events(), kStateChanged);
  EXPECT_EQ(task["title"], "b");
  EXPECT_EQ(task["notes"], nullptr);
  EXPECT_EQ(task["dueDate"], nullptr);
  EXPECT_EQ(task["estimatedSec"], 0);
  EXPECT_EQ(task["tags"], json::array());
  EXPECT_EQ(task["updatedAt"], kNow);
  t.clear_events();

  struct Case {
    std::string input;
    const char* error;
  };
  const Case cases[] = {
      {R"({"id":"x","title":"b","dueDateYmd":"bad"})", "invalid:task_id"},
      {fmt::format(R"({{"id":"{}","title":"  ","dueDateYmd":"bad"}})", id), "invalid:due date"},
      {fmt::format(R"({{"id":"{}","title":"  ","tags":["{}"]}})", id, std::string(33, 'y')), "invalid:task title"},
      {fmt::format(R"({{"id":"{}","title":"b","tags":["{}"],"estimatedSec":-1}})", id, std::string(33, 'y')),
       "invalid:task tag"},
      {fmt::format(R"({{"id":"{}","title":"b","estimatedSec":-1}})", id), "invalid:task estimate"},
      {fmt::format(R"({{"id":"{}","title":"b"}})", kMissingId), "not_found:task"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(t.h.call("update_task", fmt::format(R"({{"input":{}}})", c.input)), err(c.error)) << c.input;
  }
  EXPECT_TRUE(t.events().empty());
  EXPECT_EQ(t.task(id)["title"], "b");
}

TEST(SetTaskStatus, ExactTextsChronologyAndTheUnchangedStatus) {
  TaskHarness t;
  std::string id = t.create(R"({"title":"a"})");
  t.clear_events();
  auto set = [&](std::string_view status, std::string_view task_id) {
    return t.h.call("set_task_status", fmt::format(R"({{"id":"{}","status":"{}"}})", task_id, status));
  };
  for (const char* bad : {"Completed", " completed", "done"}) {
    EXPECT_EQ(set(bad, id), err("invalid:task status")) << bad;
  }
  EXPECT_EQ(set("done", "x"), err("invalid:task_id"));
  EXPECT_EQ(set("completed", kMissingId), err("not_found:task"));
  EXPECT_TRUE(t.events().empty());

  t.h.fakes.clocks.set_wall(kNow + 50);
  auto completed = set("completed", id);
  ASSERT_TRUE(completed.has_value()) << completed.error();
  EXPECT_EQ(json::parse(*completed)["completedAt"], kNow + 50);
  EXPECT_EQ(t.events(), kStateChanged);
  t.h.fakes.clocks.set_wall(kNow + 80);
  auto same = set("completed", id);  // nothing written: the update instant stays
  ASSERT_TRUE(same.has_value());
  EXPECT_EQ(json::parse(*same)["updatedAt"], kNow + 50);
  auto reopened = set("pending", id);
  ASSERT_TRUE(reopened.has_value());
  EXPECT_EQ(json::parse(*reopened)["completedAt"], nullptr);
  t.clear_events();
  t.h.fakes.clocks.set_wall(kNow);
  EXPECT_EQ(set("in_progress", id), err("invalid:task update chronology"));
  EXPECT_EQ(t.h.call("delete_task", fmt::format(R"({{"id":"{}"}})", id)), err("invalid:task delete chronology"));
  EXPECT_TRUE(t.events().empty());
}

TEST(DeleteTask, RefusalsInOrderAndThePomodoroLetsGoFirst) {
  TaskHarness t;
  std::string kept = t.create(R"({"title":"focused"})");
  std::string gone = t.create(R"({"title":"plain"})");
  const auto kept_id = *tesmo_core::Uuid::parse(kept, "id");
  const auto gone_id = *tesmo_core::Uuid::parse(gone, "id");
  t.h.with_core([&](AppCore& core) {
    core.pomodoro.attach_task(kept_id);
    core.pomodoro.attach_task(gone_id);
    core.pomodoro.bound_task_id = kept_id;
    auto interval = tesmo_core::time::Interval::create(kNow - 600, kNow - 300);
    ASSERT_TRUE(core.store->save_focus(*tesmo_core::Uuid::parse(kept, "id"), *interval, std::nullopt,
                                       *tesmo_core::time::Timestamp::create(kNow), false)
                    .has_value());
  });
  t.clear_events();
  auto del = [&](std::string_view id) { return t.h.call("delete_task", fmt::format(R"({{"id":"{}"}})", id)); };
  EXPECT_EQ(del("not-an-id"), err("invalid:task_id"));
  EXPECT_EQ(del(kept), err("task_in_use:focus history"));
  EXPECT_EQ(del(kMissingId), err("not_found:task"));
  EXPECT_TRUE(t.events().empty());
  // The pomodoro let go of the task before the store refused, and stays so: the next attached task is bound.
  t.h.with_core([&](AppCore& core) {
    EXPECT_EQ(core.pomodoro.attached_task_ids, (std::vector<tesmo_core::Uuid>{gone_id}));
    EXPECT_EQ(core.pomodoro.bound_task_id, gone_id);
  });

  EXPECT_EQ(del(gone), CommandReply("null"));
  EXPECT_EQ(t.events(), kStateChanged);
  t.h.with_core([&](AppCore& core) {
    EXPECT_TRUE(core.pomodoro.attached_task_ids.empty());
    EXPECT_EQ(core.pomodoro.bound_task_id, std::nullopt);
  });
  EXPECT_EQ(del(gone), err("not_found:task"));
}

TEST(BatchReschedule, EveryTaskOrNoneAndOneSnapshotPerDistinctTask) {
  TaskHarness t;
  std::string a = t.create(R"({"title":"a","dueDateYmd":"2025-06-01"})");
  std::string b = t.create(R"({"title":"b"})");
  std::string closed = t.create(R"({"title":"c"})");
  ASSERT_TRUE(t.h.call("set_task_status", fmt::format(R"({{"id":"{}","status":"cancelled"}})", closed)));
  t.clear_events();

  EXPECT_EQ(t.h.call("batch_reschedule_tasks", R"({"ids":[],"dueDateYmd":"bad"})"), err("invalid:due date"));
  EXPECT_EQ(t.h.call("batch_reschedule_tasks", R"({"ids":[]})"), CommandReply("[]"));
  EXPECT_EQ(t.events(), kStateChanged);
  t.clear_events();

  struct Case {
    std::string args;
    const char* error;
  };
  const Case cases[] = {
      {fmt::format(R"({{"ids":["{}","x"],"dueDateYmd":"bad"}})", a), "invalid:task_id"},
      {fmt::format(R"({{"ids":["{}"],"dueDateYmd":"2025-02-30"}})", a), "invalid:due date"},
      {fmt::format(R"({{"ids":["{}","{}"],"dueDateYmd":"2025-07-01"}})", a, kMissingId), "not_found:task"},
      {fmt::format(R"({{"ids":["{}","{}"],"dueDateYmd":"2025-07-01"}})", a, closed), "invalid:reschedule closed task"},
      {R"({"ids":"x"})",
       "invalid args `ids` for command `batch_reschedule_tasks`: invalid type: expected a sequence"},
      {R"({"ids":[1]})",
       "invalid args `ids` for command `batch_reschedule_tasks`: invalid type: expected a string"},
  };
  for (const Case& c : cases) EXPECT_EQ(t.h.call("batch_reschedule_tasks", c.args), err(c.error)) << c.args;
  EXPECT_TRUE(t.events().empty());
  EXPECT_EQ(t.task(a)["dueDate"], 1748793540);  // 2025-06-01 23:59 +08:00, unchanged

  t.h.fakes.clocks.set_wall(kNow + 10);
  auto reply = t.h.call("batch_reschedule_tasks",
                        fmt::format(R"({{"ids":["{}"," {} ","{}"],"dueDateYmd":"2025-07-01"}})", a, b, a));
  ASSERT_TRUE(reply.has_value()) << reply.error();
  EXPECT_EQ(t.events(), kStateChanged);
  const nlohmann::ordered_json ordered = nlohmann::ordered_json::parse(*reply);
  std::vector<std::string> keys;
  for (auto it = ordered[0].begin(); it != ordered[0].end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"taskId", "previousDueDate", "previousUpdatedAt", "token"}));
  json snapshots = json::parse(*reply);
  ASSERT_EQ(snapshots.size(), 2u);
  EXPECT_EQ(snapshots[0]["taskId"], a);
  EXPECT_EQ(snapshots[0]["previousDueDate"], 1748793540);
  EXPECT_EQ(snapshots[0]["previousUpdatedAt"], kNow);
  EXPECT_EQ(snapshots[1]["taskId"], b);
  EXPECT_EQ(snapshots[1]["previousDueDate"], nullptr);
  EXPECT_EQ(t.task(a)["dueDate"], 1751385540);
  EXPECT_EQ(t.task(b)["updatedAt"], kNow + 10);
}

TEST(UndoBatchReschedule, RestoresOnlyWhatNothingTouchedSince) {
  TaskHarness t;
  std::string a = t.create(R"({"title":"a","dueDateYmd":"2025-06-01"})");
  std::string b = t.create(R"({"title":"b"})");
  auto reschedule = [&](std::string_view date) {
    return t.ok("batch_reschedule_tasks", fmt::format(R"({{"ids":["{}","{}"],"dueDateYmd":{}}})", a, b, date));
  };
  auto undo = [&](const json& snapshots, std::string_view expected) {
    return t.h.call("undo_batch_reschedule",
                    fmt::format(R"({{"snapshots":{},"expectedDueDateYmd":{}}})", snapshots.dump(), expected));
  };

  json snapshots = reschedule("null");
  t.clear_events();
  // Another date than the reschedule's, and a snapshot whose token was altered, both fail as a whole.
  EXPECT_EQ(undo(snapshots, R"("2025-07-01")"), err("invalid:task changed since reschedule"));
  json altered = snapshots;
  altered[1]["token"] = kMissingId;
  EXPECT_EQ(undo(altered, "null"), err("invalid:task changed since reschedule"));
  json bad_id = snapshots;
  bad_id[0]["taskId"] = "x";
  EXPECT_EQ(undo(bad_id, R"("bad")"), err("invalid:due date"));
  EXPECT_EQ(undo(bad_id, "null"), err("invalid:task_id"));
  EXPECT_EQ(t.h.call("undo_batch_reschedule", R"({"snapshots":[{"taskId":"x","token":"t"}]})"),
            err("invalid args `snapshots` for command `undo_batch_reschedule`: missing field `previousUpdatedAt`, "
                "expected struct RescheduleSnapshotDto"));
  EXPECT_TRUE(t.events().empty());
  EXPECT_EQ(t.task(a)["dueDate"], nullptr);

  // The array form of the records, with the expected date given as null like the reschedule's.
  json arrays = json::array();
  for (const json& s : snapshots) {
    arrays.push_back(json::array({s["taskId"], s["previousDueDate"], s["previousUpdatedAt"], s["token"]}));
  }
  t.h.fakes.clocks.set_wall(kNow + 30);
  EXPECT_EQ(undo(arrays, "null"), CommandReply("null"));
  EXPECT_EQ(t.events(), kStateChanged);
  EXPECT_EQ(t.task(a)["dueDate"], 1748793540);
  EXPECT_EQ(t.task(a)["updatedAt"], kNow + 30);
  // The receipts were consumed.
  EXPECT_EQ(undo(snapshots, "null"), err("invalid:task changed since reschedule"));

  // An edit of one task of the batch makes the whole undo fail; the other keeps its new date.
  json again = reschedule(R"("2025-08-01")");
  ASSERT_TRUE(t.h.call("update_task", fmt::format(R"({{"input":{{"id":"{}","title":"b2","dueDateYmd":"2025-08-01"}}}})", b)));
  EXPECT_EQ(undo(again, R"("2025-08-01")"), err("invalid:task changed since reschedule"));
  EXPECT_EQ(t.task(a)["dueDate"], 1754063940);
}

TEST(AcknowledgeDueReminder, RevisionTextIsCheckedFirstAndStaleAcknowledgementsSucceed) {
  TaskHarness t;
  auto ack = [&](std::string_view id, std::string_view revision) {
    return t.h.call("acknowledge_due_reminder", fmt::format(R"({{"id":"{}","revision":"{}"}})", id, revision));
  };
  for (const char* bad : {"", " 7", "7 ", "7.0", "1e3", "+", "-", "9223372036854775808", "0x7", "--7"}) {
    EXPECT_EQ(ack(kMissingId, bad), err("invalid:due_revision")) << bad;
  }
  EXPECT_EQ(ack(" 0b4c9c84-5a44-4f5e-9d1e-3f2a6b7c8d9e", "1"),
            err("invalid args `id` for command `acknowledge_due_reminder`: expected a UUID"));
  EXPECT_EQ(parse_signed_decimal_i64("-9223372036854775808"), std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(parse_signed_decimal_i64("+007"), 7);
  EXPECT_TRUE(t.events().empty());

  // A task due an hour ago at due revision 0 (created with its date).
  t.h.fakes.clocks.set_wall(kNow - 86400 * 30);
  std::string id = t.create(R"({"title":"due","dueDateYmd":"2025-06-14"})");
  t.h.fakes.clocks.set_wall(kNow);
  auto pending = [&] {
    return t.h.with_core([&](AppCore& core) {
      auto next = core.store->next_due_reminder(*tesmo_core::time::Timestamp::create(kNow));
      return next.has_value() && next->has_value();
    });
  };
  ASSERT_TRUE(pending());
  t.clear_events();
  // Stale (another revision) and foreign (unknown task) acknowledgements write nothing and still succeed.
  EXPECT_EQ(ack(id, "5"), CommandReply("null"));
  EXPECT_EQ(ack("{0B4C9C84-5A44-4F5E-9D1E-3F2A6B7C8D9E}", "0"), CommandReply("null"));
  EXPECT_TRUE(pending());
  EXPECT_EQ(ack(id, "000"), CommandReply("null"));
  EXPECT_FALSE(pending());
  EXPECT_EQ(t.events(), (std::vector<std::string>(3, "tesmo://state-changed")));

  t.clear_events();
  t.poison();
  EXPECT_EQ(ack(id, "x"), err("invalid:due_revision"));
  EXPECT_EQ(ack(id, "0"), err("storage_unavailable"));
  EXPECT_TRUE(t.events().empty());
}

}  // namespace
}  // namespace tesmo
