// Result types: the exact JSON text of every type (key order, null for absent values, compact form) and the
// conversions from core records.

#include <gtest/gtest.h>

#include <string>

#include "clipboard/clipboard_dtos.hpp"
#include "focus/focus_dtos.hpp"
#include "data/footprint_dtos.hpp"
#include "json/json_text.hpp"
#include "shell/shortcuts/shortcut_dtos.hpp"
#include "tasks/task_dtos.hpp"
#include "json/uuid_text.hpp"
#include "rest/model/wellness_records.hpp"
#include "rest/model/rest_records.hpp"
#include "tesmo_test/temp_dir.hpp"
#include "tesmo_core/store.hpp"

namespace tesmo {
namespace {

using tesmo_core::Uuid;
using tesmo_core::time::Interval;
using tesmo_core::time::ReportZone;
using tesmo_core::time::Timestamp;

template <class T>
std::string json_of(const T& value) {
  auto text = encode_json(value);
  EXPECT_TRUE(text) << text.error();
  return text.value_or("");
}

Uuid id(std::string_view text) { return Uuid::parse(text, "id").value(); }
Timestamp at(std::int64_t seconds) { return Timestamp::create(seconds).value(); }
const ReportZone& shanghai() {
  static const ReportZone zone = *ReportZone::find("Asia/Shanghai");
  return zone;
}

constexpr const char* kA = "0b4c9c84-5a44-4f5e-9d1e-3f2a6b7c8d9e";
constexpr const char* kB = "1f2e3d4c-5b6a-4798-8a7b-6c5d4e3f2a1b";

// 2024-01-01T15:59:00Z is 23:59 in Shanghai; 16:30Z is already 2024-01-02 there.
constexpr std::int64_t kDue = 1704124740;
constexpr std::int64_t kCompleted = 1704126600;

TEST(ResultTypes, TaskKeyOrderAndNulls) {
  tesmo_core::Task task;
  task.id = id(kA);
  task.project_id = id(kB);
  task.title = "Write \"report\"";
  task.created_at = at(1704067200);
  task.updated_at = at(1704067300);
  EXPECT_EQ(json_of(json_object(task, shanghai())),
            R"({"id":"0b4c9c84-5a44-4f5e-9d1e-3f2a6b7c8d9e","projectId":"1f2e3d4c-5b6a-4798-8a7b-6c5d4e3f2a1b",)"
            R"("title":"Write \"report\"","notes":null,"status":"pending","estimatedSec":0,"actualSec":0,)"
            R"("dueDate":null,"dueDateLocal":null,"dueTimeLocal":null,"completedAt":null,)"
            R"("completedDateLocal":null,"createdAt":1704067200,"updatedAt":1704067300,"tags":[]})");
}

TEST(ResultTypes, TaskLocalDatesFollowTheReportZone) {
  tesmo_core::Task task;
  task.id = id(kA);
  task.project_id = id(kB);
  task.title = "t";
  task.notes = "n";
  task.status = tesmo_core::TaskStatus::Completed;
  task.estimated_sec = 1500;
  task.actual_sec = 1200;
  task.due_date = at(kDue);
  task.completed_at = at(kCompleted);
  task.tags = {"work", "deep"};
  const nlohmann::ordered_json json = json_object(task, shanghai());
  EXPECT_EQ(json["dueDate"], kDue);
  EXPECT_EQ(json["dueDateLocal"], "2024-01-01");
  EXPECT_EQ(json["dueTimeLocal"], "23:59");
  EXPECT_EQ(json["completedDateLocal"], "2024-01-02");
  EXPECT_EQ(json["status"], "completed");
  EXPECT_EQ(json["notes"], "n");
  EXPECT_EQ(json["tags"], nlohmann::ordered_json({"work", "deep"}));
}

TEST(ResultTypes, ProjectKeyOrder) {
  tesmo_core::Project project;
  project.id = id(kA);
  project.parent_id = id(kB);
  project.name = "默认";
  project.color = "#80501d";
  project.icon = "inbox";
  project.sort_order = 3;
  EXPECT_EQ(json_of(json_object(project)),
            R"({"id":"0b4c9c84-5a44-4f5e-9d1e-3f2a6b7c8d9e","name":"默认","color":"#80501d","icon":"inbox"})");
}

tesmo_core::FocusSession session_fixture(std::int64_t start, std::int64_t end) {
  tesmo_core::FocusSession session;
  session.id = id(kA);
  session.start_at = start;
  session.end_at = end;
  session.duration_sec = end - start;
  session.date_str = "2024-01-01";
  session.source = "timer";
  return session;
}

TEST(ResultTypes, FocusSessionKeyOrderAndWindowShare) {
  // 10:00 to 12:00 in Shanghai on 2024-01-01; the window opens at 11:00.
  const std::int64_t ten = 1704074400, eleven = ten + 3600, noon = ten + 7200;
  tesmo_core::FocusSession session = session_fixture(ten, noon);
  session.task_id = id(kB);
  session.task_title = "Essay";
  session.session_note = "good";
  const Interval window = Interval::create(eleven, eleven + 86400).value();
  EXPECT_EQ(json_of(json_object(session, shanghai(), window)),
            R"({"id":"0b4c9c84-5a44-4f5e-9d1e-3f2a6b7c8d9e","taskId":"1f2e3d4c-5b6a-4798-8a7b-6c5d4e3f2a1b",)"
            R"("taskTitle":"Essay","projectName":null,"startAt":1704074400,"endAt":1704081600,)"
            R"("startTimeLocal":"10:00","endTimeLocal":"12:00","durationSec":7200,"windowDurationSec":3600,)"
            R"("dateStr":"2024-01-01","source":"timer","sessionNote":"good"})");

  const Interval later = Interval::create(noon + 10, noon + 100).value();
  EXPECT_EQ(json_object(session_fixture(ten, noon), shanghai(), later)["windowDurationSec"], 0);
  const Interval inside = Interval::create(ten + 60, ten + 120).value();
  EXPECT_EQ(json_object(session_fixture(ten, noon), shanghai(), inside)["windowDurationSec"], 60);
}

TEST(ResultTypes, FocusSessionTimesThatCannotBePlacedShowDashes) {
  const nlohmann::ordered_json json =
      json_object(session_fixture(-10, 253402300800), shanghai(), Interval::create(0, 100).value());
  EXPECT_EQ(json["startTimeLocal"], "--:--");
  EXPECT_EQ(json["endTimeLocal"], "--:--");
  EXPECT_EQ(json["windowDurationSec"], 100);
}

TEST(ResultTypes, ActiveFocusAndSegmentKeyOrder) {
  ActiveFocusDto focus;
  focus.logical_session_id = kA;
  focus.status = "paused";
  focus.started_at = 100;
  focus.elapsed_sec = 30;
  focus.confirmed_segments_sec = 30;
  focus.segment_count = 1;
  focus.pause_reason = "sleep";
  focus.segments = {ActiveFocusSegmentDto{1, 100, 130, 30}};
  EXPECT_EQ(json_of(focus),
            R"({"logicalSessionId":"0b4c9c84-5a44-4f5e-9d1e-3f2a6b7c8d9e","taskId":null,"taskTitle":null,)"
            R"("status":"paused","startedAt":100,"elapsedSec":30,"confirmedSegmentsSec":30,"segmentCount":1,)"
            R"("pauseReason":"sleep","needsRecoveryAck":false,"checkpointIntervalSec":5,)"
            R"("segments":[{"seq":1,"startAt":100,"endAt":130,"durationSec":30}]})");
}

// A snapshot of a paused focus with two closed segments, bound to `task`.
tesmo_core::timer::TimerSnapshot snapshot_fixture(std::optional<Uuid> task) {
  tesmo_core::timer::TimerSnapshot snapshot;
  tesmo_core::ActiveFocus& focus = snapshot.focus;
  focus.logical_session_id = id(kA);
  focus.task_id = task;
  focus.status = tesmo_core::ActiveFocusStatus::Paused;
  focus.started_at = at(1000);
  focus.pause_reason = tesmo_core::PauseReason::Sleep;
  focus.needs_recovery_ack = true;
  focus.target_sec = 1500;
  focus.segments = {{1, at(1000), at(1060)}, {2, at(1100), at(1130)}};
  snapshot.elapsed_sec = 90;
  return snapshot;
}

TEST(ResultTypes, SnapshotReadsTheTaskTitleNowAndDropsAFailedRead) {
  tesmo_test::TempDir dir;
  auto store = tesmo_core::store::Store::open(dir.path() / "tesmo.sqlite3", shanghai());
  ASSERT_TRUE(store) << store.error();
  auto project = store->ensure_default_project(at(900));
  ASSERT_TRUE(project);
  tesmo_core::NewTask new_task;
  new_task.title = "Essay";
  new_task.project_id = project->id;
  new_task.created_at = at(900);
  auto task_id = store->create_task_with_tags(new_task, {});
  ASSERT_TRUE(task_id) << task_id.error();

  ActiveFocusDto dto = snapshot_to_dto(snapshot_fixture(*task_id), *store);
  EXPECT_EQ(dto.task_id, task_id->text());
  EXPECT_EQ(dto.task_title, "Essay");
  EXPECT_EQ(dto.status, "paused");
  EXPECT_EQ(dto.pause_reason, "sleep");
  EXPECT_TRUE(dto.needs_recovery_ack);
  EXPECT_EQ(dto.elapsed_sec, 90);
  EXPECT_EQ(dto.confirmed_segments_sec, 90);
  EXPECT_EQ(dto.segment_count, 2u);
  EXPECT_EQ(dto.checkpoint_interval_sec, 5u);
  EXPECT_EQ(dto.segments, (std::vector<ActiveFocusSegmentDto>{{1, 1000, 1060, 60}, {2, 1100, 1130, 30}}));

  // A task that no longer exists keeps its id and shows no title.
  ASSERT_TRUE(store->delete_task(*task_id, at(950)));
  ActiveFocusDto gone = snapshot_to_dto(snapshot_fixture(*task_id), *store);
  EXPECT_EQ(gone.task_id, task_id->text());
  EXPECT_EQ(gone.task_title, std::nullopt);

  tesmo_core::timer::TimerSnapshot running = snapshot_fixture(std::nullopt);
  running.focus.status = tesmo_core::ActiveFocusStatus::Running;
  running.focus.pause_reason.reset();
  running.focus.segments.clear();
  const std::string text = json_of(snapshot_to_dto(running, *store));
  EXPECT_NE(text.find(R"("taskId":null,"taskTitle":null,"status":"running")"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("pauseReason":null)"), std::string::npos);
  EXPECT_NE(text.find(R"("checkpointIntervalSec":5,"segments":[]})"), std::string::npos);
}

TEST(ResultTypes, SettlementConversionKeepsReceiptOrder) {
  tesmo_core::timer::FocusSettlement settlement;
  settlement.logical_session_id = id(kA);
  settlement.task_id = id(kB);
  settlement.project_id = id(kA);
  settlement.settled_at = at(2000);
  settlement.segment_count = 2;
  settlement.total_duration_sec = 90;
  settlement.session_ids = {id(kB), id(kA)};
  EXPECT_EQ(settlement_to_dto(settlement), (FocusSettlementDto{kA, kB, 2000, 2, 90, {kB, kA}}));
}

TEST(ResultTypes, FocusSettlementKeyOrder) {
  FocusSettlementDto settlement{kA, std::nullopt, 500, 2, 420, {kB, kA}};
  EXPECT_EQ(json_of(settlement),
            R"({"logicalSessionId":"0b4c9c84-5a44-4f5e-9d1e-3f2a6b7c8d9e","taskId":null,"settledAt":500,)"
            R"("segmentCount":2,"totalDurationSec":420,)"
            R"("sessionIds":["1f2e3d4c-5b6a-4798-8a7b-6c5d4e3f2a1b","0b4c9c84-5a44-4f5e-9d1e-3f2a6b7c8d9e"]})");
}

TEST(ResultTypes, WellnessKeyOrder) {
  EXPECT_EQ(json_of(WellnessNotice{kA, "eye", "Rest", "Look away"}),
            R"({"id":"0b4c9c84-5a44-4f5e-9d1e-3f2a6b7c8d9e","kind":"eye","title":"Rest","body":"Look away"})");
  EXPECT_EQ(json_of(SnoozedWellnessNotice{"x", "water", "Drink", "Water", -5}),
            R"({"id":"x","kind":"water","title":"Drink","body":"Water","deliverAt":-5})");
  EXPECT_EQ(json_of(WellnessConfigDto{}),
            R"({"enabled":false,"eyeRestMin":20,"waterMin":45,"breatheMin":60,"todoRemind":true})");
}

TEST(ResultTypes, RestRecordKeyOrder) {
  rest::State state;
  state.id = id(kA);
  state.kind = rest::Kind::Short;
  state.scene = rest::Scene::Minimal;
  state.automatic = true;
  state.hold_to_exit = false;
  state.planned_sec = 300;
  state.elapsed_sec = 12;
  state.started_at = 1704074400;
  EXPECT_EQ(json_of(state),
            R"({"id":"0b4c9c84-5a44-4f5e-9d1e-3f2a6b7c8d9e","kind":"short","scene":"minimal","automatic":true,)"
            R"("holdToExit":false,"plannedSec":300,"elapsedSec":12,"startedAt":1704074400,"end":null})");
  state.end = rest::End::SessionInactive;
  EXPECT_NE(json_of(state).find(R"("end":"session_inactive")"), std::string::npos);
  EXPECT_EQ(json_of(rest::Preferences{}), R"({"idleMinutes":10,"scene":"landscape","holdToExit":true})");
}

TEST(ResultTypes, SummaryHeatmapAndRestKeyOrder) {
  EXPECT_EQ(json_of(json_object(tesmo_core::summary::HeatmapCell{"2024-01-02", 3, 1800, 2})),
            R"({"date":"2024-01-02","tasksCompleted":3,"focusSec":1800,"level":2})");
  EXPECT_EQ(json_of(json_object(
                tesmo_core::summary::DailySummary{std::chrono::year{2024} / 1 / 2, 1800, 3, 7200, 3600, 600, 2})),
            R"({"date":"2024-01-02","focusSec":1800,"tasksCompleted":3,"screenActiveSec":7200,)"
            R"("screenFocusSec":3600,"screenDistractSec":600,"heatmapLevel":2})");
  EXPECT_EQ(json_of(json_object(FootprintRestDto{"2024-01-02", 100, 120, 20, "eye"})),
            R"({"date":"2024-01-02","startAt":100,"endAt":120,"durationSec":20,"kind":"eye"})");
}

TEST(ResultTypes, SummaryAndHeatmapWriteTheRecordAsItIs) {
  tesmo_core::summary::DailySummary summary;
  summary.date = std::chrono::year{2024} / 1 / 2;
  summary.focus_sec = 1800;
  summary.tasks_completed = 3;
  summary.screen_active_sec = 7200;
  summary.screen_focus_sec = 3600;
  summary.screen_distract_sec = 600;
  summary.heatmap_level = 1;
  EXPECT_EQ(json_of(json_object(summary)),
            R"({"date":"2024-01-02","focusSec":1800,"tasksCompleted":3,"screenActiveSec":7200,)"
            R"("screenFocusSec":3600,"screenDistractSec":600,"heatmapLevel":1})");
  EXPECT_EQ(json_of(json_object(tesmo_core::summary::HeatmapCell{"2024-01-02", 3, 1800, -2})),
            R"({"date":"2024-01-02","tasksCompleted":3,"focusSec":1800,"level":-2})");
}

TEST(ResultTypes, StorageKeyOrder) {
  ShellStatus status;
  status.schema_version = 8;
  status.report_time_zone = "Asia/Shanghai";
  status.db_path = "/d/tesmo.sqlite3";
  status.db_size_bytes = 18446744073709551615ull;
  EXPECT_EQ(json_of(status),
            R"({"platform":"macOS","schemaVersion":8,"reportTimeZone":"Asia/Shanghai","dbPath":"/d/tesmo.sqlite3",)"
            R"("dbSizeBytes":18446744073709551615,"lastError":null})");
  status.last_error = "database_open_failed";
  EXPECT_NE(json_of(status).find(R"("lastError":"database_open_failed"})"), std::string::npos);

  EXPECT_EQ(json_of(DataBackupDto{"b.sqlite3", "/d/backups/b.sqlite3", 4096, 1704067200, std::nullopt, false}),
            R"({"name":"b.sqlite3","path":"/d/backups/b.sqlite3","sizeBytes":4096,"createdAt":1704067200,)"
            R"("schemaVersion":null,"valid":false})");
  EXPECT_EQ(json_of(DataBackupDto{"b.sqlite3", "/p", 1, 2, 8, true}),
            R"({"name":"b.sqlite3","path":"/p","sizeBytes":1,"createdAt":2,"schemaVersion":8,"valid":true})");
}

TEST(ResultTypes, SettingsKeyOrder) {
  ShortcutSettingsDto shortcuts{{
      ShortcutBindingDto{"clipboard", "CmdOrCtrl+Shift+V", "CmdOrCtrl+Shift+V", true, std::nullopt},
      ShortcutBindingDto{"quick_search", "shift+super+KeyK", "CmdOrCtrl+Shift+F", false, "taken"},
  }};
  EXPECT_EQ(json_of(shortcuts),
            R"({"bindings":[{"action":"clipboard","accelerator":"CmdOrCtrl+Shift+V",)"
            R"("defaultAccelerator":"CmdOrCtrl+Shift+V","registered":true,"error":null},)"
            R"({"action":"quick_search","accelerator":"shift+super+KeyK","defaultAccelerator":"CmdOrCtrl+Shift+F",)"
            R"("registered":false,"error":"taken"}]})");
  EXPECT_EQ(json_of(ShortcutSettingsDto{}), R"({"bindings":[]})");

  ClipboardSettingsDto clipboard{true, false, 30, 200, {"com.example.vault"}, false, true, true, false, true};
  EXPECT_EQ(json_of(clipboard),
            R"({"enabled":true,"paused":false,"retentionDays":30,"maxItems":200,)"
            R"("excludedApps":["com.example.vault"],"backupInclude":false,"copyFeedback":true,)"
            R"("shortcutAvailable":true,"quickSearchShortcutAvailable":false,"quickCaptureShortcutAvailable":true})");
}

TEST(ResultTypes, ClipboardItemKeyOrder) {
  ClipboardItemDto item{kA, "image", std::nullopt, "Image 64×64", "org.gimp.GIMP", std::nullopt, true, 2048, 1704067200,
                        true};
  EXPECT_EQ(json_of(item),
            R"({"id":"0b4c9c84-5a44-4f5e-9d1e-3f2a6b7c8d9e","kind":"image","content":null,"preview":"Image 64×64",)"
            R"("sourceAppId":"org.gimp.GIMP","sourceAppName":null,"pinned":true,"byteSize":2048,)"
            R"("createdAt":1704067200,"hasImage":true})");
}

TEST(ResultTypes, ClipboardImageShowsOnlyThatItHasOne) {
  tesmo_core::clipboard::ClipboardItem item;
  item.id = id(kB);
  item.kind = "image";
  item.image_png = std::vector<std::uint8_t>{0x89, 'P', 'N', 'G', 1, 2, 3};
  item.content_hash = "hash-never-sent";
  item.preview = "Image";
  item.byte_size = 7;
  item.created_at = 1704067200;
  ClipboardItemDto dto = clipboard_item_to_dto(item);
  EXPECT_TRUE(dto.has_image);
  const std::string text = json_of(dto);
  EXPECT_EQ(text, R"({"id":"1f2e3d4c-5b6a-4798-8a7b-6c5d4e3f2a1b","kind":"image","content":null,"preview":"Image",)"
                  R"("sourceAppId":null,"sourceAppName":null,"pinned":false,"byteSize":7,"createdAt":1704067200,)"
                  R"("hasImage":true})");

  tesmo_core::clipboard::ClipboardItem text_item;
  text_item.id = id(kA);
  text_item.kind = "link";
  text_item.content = "https://example.org";
  text_item.preview = "https://example.org";
  text_item.source_app_id = "org.mozilla.firefox";
  text_item.source_app_name = "Firefox";
  text_item.pinned = true;
  EXPECT_EQ(clipboard_item_to_dto(text_item),
            (ClipboardItemDto{kA, "link", "https://example.org", "https://example.org", "org.mozilla.firefox",
                              "Firefox", true, 0, 0, false}));
}

TEST(ParseUuid, AcceptsEveryFormAroundWhiteSpaceAndWritesLowerCase) {
  const char* forms[] = {
      "0B4C9C84-5A44-4F5E-9D1E-3F2A6B7C8D9E",
      "  0b4c9c84-5a44-4f5e-9d1e-3f2a6b7c8d9e\t\n",
      "\u3000\u00a00b4c9c845a444f5e9d1e3f2a6b7c8d9e\u2028",
      "{0b4c9c84-5a44-4f5e-9d1e-3f2a6b7c8d9e}",
      "urn:uuid:0B4C9C84-5a44-4f5e-9d1e-3f2a6b7c8d9e",
  };
  for (const char* form : forms) {
    auto parsed = parse_uuid(form, "task_id");
    ASSERT_TRUE(parsed) << form;
    EXPECT_EQ(parsed->text(), kA) << form;
  }
}

TEST(ParseUuid, RefusesWithTheFieldNameOnly) {
  const char* bad[] = {"abc", "", "   ", "0b4c9c84-5a44-4f5e-9d1e-3f2a6b7c8d9", "0b4c9c84-5a44-4f5e-9d1e-3f2a6b7c8d9g",
                       "0b4c9c845-a44-4f5e-9d1e-3f2a6b7c8d9e", "{0b4c9c84-5a44-4f5e-9d1e-3f2a6b7c8d9e",
                       "(0b4c9c84-5a44-4f5e-9d1e-3f2a6b7c8d9e)", "uuid:0b4c9c84-5a44-4f5e-9d1e-3f2a6b7c8d9e",
                       "{0b4c9c845a444f5e9d1e3f2a6b7c8d9e}", "0b4c9c84-5a44-4f5e-9d1e-3f2a6b7c8d9e\xff"};
  for (const char* text : bad) {
    EXPECT_EQ(parse_uuid(text, "task_id").error(), "invalid:task_id") << text;
  }
  EXPECT_EQ(parse_uuid("nope", "screen activity id").error(), "invalid:screen activity id");
  EXPECT_EQ(parse_uuid("nope", "clipboard id").error(), "invalid:clipboard id");
}

}  // namespace
}  // namespace tesmo
