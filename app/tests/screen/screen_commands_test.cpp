#include <gtest/gtest.h>

#include <fstream>

#include "screen/model/screen_tracker.hpp"
#include "screen_harness.hpp"
#include "support/failing_metadata.hpp"

namespace tesmo {
namespace {

using testing::kScreenNow;
using testing::kScreenTrayRedraw;
using Names = std::vector<std::string>;

// The signature and the IHDR chunk of a 64 × 64 RGBA PNG (33 bytes, CRC left zero).
std::string png_header_64() {
  static const unsigned char bytes[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R', 0,
                                        0,    0,   64,  0,   0,   0,    64,   8,   6,    0, 0, 0, 0, 0, 0, 0};
  return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

const Names kTickThenChanged{"tesmo://screen-tick", "tesmo://state-changed"};
const Names kTrayTickChanged{kScreenTrayRedraw, "tesmo://screen-tick", "tesmo://state-changed"};

class ScreenCommands : public ::testing::Test {
 protected:
  testing::ScreenHarness s;
};

TEST_F(ScreenCommands, SwitchingOnStoresTheSettingSamplesOnceAndTellsTrayAndWindows) {
  auto status = s.ok("set_screen_tracking", R"({"enabled":true})");
  EXPECT_EQ(status["enabled"], true);
  EXPECT_EQ(status["stage"], "active");
  EXPECT_EQ(status["currentAppId"], "org.example.Editor");
  EXPECT_EQ(s.stored("screen_tracking_enabled"), "1");
  EXPECT_EQ(s.h.fakes.events.names(), kTrayTickChanged);
  EXPECT_EQ(s.h.fakes.events.events().back().payload_json, "null");
  EXPECT_EQ(nlohmann::ordered_json::parse(s.h.fakes.events.events()[1].payload_json), status) << "the tick is the reply";
  const auto run = s.h.with_core([](AppCore& core) {
    EXPECT_TRUE(core.screen_tracking_flag->load());
    return core.screen_tracker.continuity_id;
  });

  // Again while on: stored again, the run goes on, one more sample stores the slice between them.
  s.h.fakes.events.clear();
  s.advance(2);
  s.ok("set_screen_tracking", R"({"enabled":true})");
  EXPECT_EQ(s.h.fakes.events.names(), kTrayTickChanged);
  s.h.with_core([&](AppCore& core) { EXPECT_EQ(core.screen_tracker.continuity_id, run); });
  auto rows = s.store().list_screen_activities_for_day(tesmo_core::time::Timestamp::create(kScreenNow).value());
  ASSERT_TRUE(rows.has_value());
  ASSERT_EQ(rows->size(), 1u);
  EXPECT_EQ((*rows)[0].duration_sec, 2);

  s.h.fakes.events.clear();
  const int asked = s.h.fakes.frontmost.asked();
  status = s.ok("set_screen_tracking", R"({"enabled":false})");
  EXPECT_EQ(status["stage"], "disabled");
  EXPECT_EQ(s.stored("screen_tracking_enabled"), "0");
  EXPECT_EQ(s.h.fakes.frontmost.asked(), asked) << "no sample while off";
  s.h.with_core([](AppCore& core) { EXPECT_FALSE(core.screen_tracking_flag->load()); });
}

TEST_F(ScreenCommands, RefusalsComeInTheFrameOrderAndAFailedCommandEmitsNothing) {
  struct Case {
    const char* name;
    const char* args;
    const char* error;
  };
  for (const auto& c : std::vector<Case>{
           {"set_screen_tracking", R"({"enabled":1})", "invalid args `enabled` for command `set_screen_tracking`: expected a boolean"},
           {"pause_screen_tracking", R"({"minutes":-1})", nullptr},
           {"pause_screen_tracking", R"({"minutes":2.5})", nullptr},
           {"set_screen_exclusions", R"({"appIds":["a",1]})", "invalid args `appIds` for command `set_screen_exclusions`: expected a string"},
           {"delete_screen_activity", R"({"id":"abc"})", "invalid:screen activity id"},
           {"delete_screen_activity", R"({"id":"6f1c1c52-2f4b-4a57-9a43-0c1d4c3b2a10"})", "not_found:screen activity"},
           {"set_app_category", R"({"appId":"org.a","category":"Focus"})", "invalid:activity category"},
           {"set_app_category", R"({"appId":"   ","category":"focus"})", "invalid:app identity"},
           {"set_app_activity_category", R"({"appId":"org.a","activityCategory":"coding","category":"bad"})", "invalid:activity category"},
           {"set_app_activity_category", R"({"appId":"org.a","activityCategory":"work","category":"bad"})", "invalid:activity category"},
           {"get_screen_app_icon", R"({"appId":"org.not.installed"})", "screen_icon_unavailable"},
           {"get_screen_app_icon", R"({"appId":"../../etc/passwd"})", "screen_icon_unavailable"},
       }) {
    std::string error = s.error(c.name, c.args);
    if (c.error != nullptr) {
      EXPECT_EQ(error, c.error) << c.name << " " << c.args;
    } else {
      EXPECT_TRUE(error.starts_with("invalid args `minutes`")) << error;
    }
  }
  EXPECT_TRUE(s.h.fakes.events.names().empty());
  EXPECT_EQ(s.h.fakes.app_icons.asked(), Names{"org.not.installed"}) << "a path never reaches the lookup";
}

TEST_F(ScreenCommands, AnIdIsCheckedBeforeTheStoreIsOpenedAndIconsNeedNoStore) {
  // The data folder is a file: the store cannot open, yet the id's own refusal comes first.
  tesmo_test::TempDir dir;
  std::filesystem::path blocked = dir.path() / "blocked";
  { std::ofstream(blocked) << "x"; }
  fake::CommandHarness h(blocked / "data", [](CommandRegistry& r) { register_screen_commands(r); });
  EXPECT_EQ(h.call("delete_screen_activity", R"({"id":"abc"})"), CommandReply(std::unexpected("invalid:screen activity id")));
  EXPECT_EQ(h.call("get_screen_status"), CommandReply(std::unexpected("storage_unavailable")));
  // Icons never need the store.
  h.fakes.app_icons.set("org.icon", png_header_64());
  auto icon = h.call("get_screen_app_icon", R"({"appId":"  org.icon \n"})");
  ASSERT_TRUE(icon.has_value()) << icon.error();
  EXPECT_TRUE(icon->starts_with("[137,80,78,71,13,10,26,10,0,0,0,13,73,72,68,82,0,0,0,64")) << *icon;
}

TEST_F(ScreenCommands, IconsAreCachedPerExactIdAndOnlyPngOf64PixelsIsServed) {
  const std::string png = png_header_64();
  s.h.fakes.app_icons.set("org.cached.Once", png);
  s.h.fakes.app_icons.set("org.cached.once", png);
  s.h.fakes.app_icons.set("org.not.png", "GIF89a and more bytes to be long enough for a header");
  auto first = s.ok("get_screen_app_icon", R"({"appId":"org.cached.Once"})");
  auto second = s.ok("get_screen_app_icon", R"({"appId":"org.cached.Once"})");
  EXPECT_EQ(first, second);
  EXPECT_EQ(first.size(), 33u);
  s.ok("get_screen_app_icon", R"({"appId":"org.cached.once"})");
  EXPECT_EQ(s.error("get_screen_app_icon", R"({"appId":"org.not.png"})"), "screen_icon_unavailable");
  EXPECT_EQ(s.error("get_screen_app_icon", R"({"appId":"org.not.png"})"), "screen_icon_unavailable");
  EXPECT_EQ(s.h.fakes.app_icons.asked(), (Names{"org.cached.Once", "org.cached.once", "org.not.png", "org.not.png"}))
      << "one lookup per id; failures are asked again";
}

TEST_F(ScreenCommands, PausingIsCappedStoredAndEndedWithZero) {
  auto status = s.ok("pause_screen_tracking", R"({"minutes":5000})");
  EXPECT_EQ(status["pausedUntil"], kScreenNow + 86'400);
  EXPECT_EQ(s.stored("screen_privacy_pause"), "1");
  EXPECT_EQ(s.h.fakes.events.names(), kTickThenChanged) << "no tray redraw";
  s.h.fakes.events.clear();
  status = s.ok("pause_screen_tracking", R"({"minutes":0})");
  EXPECT_TRUE(status["pausedUntil"].is_null());
  EXPECT_EQ(s.stored("screen_privacy_pause"), "0");
  EXPECT_EQ(s.h.fakes.events.names(), kTickThenChanged);
  // With no pause set, 0 still writes and still breaks the run.
  const auto run = s.h.with_core([](AppCore& core) { return core.screen_tracker.continuity_id; });
  s.ok("pause_screen_tracking", R"({"minutes":0})");
  s.h.with_core([&](AppCore& core) { EXPECT_NE(core.screen_tracker.continuity_id, run); });
}

TEST_F(ScreenCommands, AFailedPauseWriteKeepsTheNewPauseInMemoryButAFailedEndKeepsThePause) {
  s.store();
  testing::fail_metadata_writes(s.dir.path() / "tesmo.sqlite3", true);
  EXPECT_EQ(s.error("pause_screen_tracking", R"({"minutes":10})"), "storage_error");
  s.h.with_core([](AppCore& core) { EXPECT_EQ(core.screen_tracker.pause_deadline, kScreenNow + 600); });
  EXPECT_EQ(s.error("pause_screen_tracking", R"({"minutes":0})"), "storage_error");
  s.h.with_core([](AppCore& core) { EXPECT_TRUE(core.screen_tracker.pause_deadline.has_value()); });
  EXPECT_EQ(s.error("set_screen_tracking", R"({"enabled":true})"), "storage_error");
  s.h.with_core([](AppCore& core) { EXPECT_FALSE(core.screen_tracker.enabled) << "unchanged after a failed write"; });
  EXPECT_EQ(s.error("set_screen_exclusions", R"({"appIds":["org.a"]})"), "storage_error");
  testing::fail_metadata_writes(s.dir.path() / "tesmo.sqlite3", false);
  EXPECT_TRUE(s.h.fakes.events.names().empty());
}

TEST_F(ScreenCommands, ExclusionsReplaceTheListAndTheFrontmostExcludedAppShowsAsExcluded) {
  s.ok("set_screen_tracking", R"({"enabled":true})");
  s.h.fakes.events.clear();
  auto status = s.ok("set_screen_exclusions", R"({"appIds":[" ORG.EXAMPLE.EDITOR ","org.example.editor","org.b"]})");
  EXPECT_EQ(s.stored("screen_excluded_apps"), R"(["ORG.EXAMPLE.EDITOR","org.b"])");
  EXPECT_EQ(s.h.fakes.events.names(), kTrayTickChanged);
  EXPECT_EQ(status["stage"], "unknown") << "the list is new, no sample yet";
  s.advance(2);
  s.ok("set_screen_tracking", R"({"enabled":true})");
  status = s.ok("get_screen_status", R"({"scope":null})");
  EXPECT_EQ(status["stage"], "excluded");
  EXPECT_TRUE(status["currentAppId"].is_null());
  auto apps = s.ok("get_screen_apps");
  ASSERT_EQ(apps.size(), 2u);
  EXPECT_EQ(apps[0]["excluded"], true);
  s.ok("set_screen_exclusions", R"({"appIds":[]})");
  EXPECT_EQ(s.stored("screen_excluded_apps"), "[]");
}

TEST_F(ScreenCommands, ClassifyingRewritesHistoryByDefaultKeepsTheRuleIdAndBreaksTheRun) {
  s.ok("set_screen_tracking", R"({"enabled":true})");
  s.advance(2);
  s.ok("set_screen_tracking", R"({"enabled":true})");  // one stored slice of org.example.Editor
  s.store();
  tesmo_core::activity::ActivitySample other_case{tesmo_core::time::Interval::create(kScreenNow - 100, kScreenNow - 90).value(),
                                                  tesmo_core::Uuid::generate_v4(), "ORG.EXAMPLE.EDITOR", "E",
                                                  tesmo_core::Category::Neutral, tesmo_core::ActivityCategory::Other,
                                                  false};
  ASSERT_TRUE(s.store().record_activity(other_case, tesmo_core::time::Timestamp::create(kScreenNow).value()).has_value());

  s.h.fakes.events.clear();
  auto status = s.ok("set_app_activity_category",
                     R"({"appId":"org.example.Editor","activityCategory":"development","category":"neutral"})");
  EXPECT_EQ(s.h.fakes.events.names(), kTickThenChanged);
  EXPECT_TRUE(status["currentAppId"].is_null()) << "the live run was dropped";
  status = s.ok("set_app_category", R"({"appId":" org.example.Editor ","category":"focus"})");
  auto rows = s.store().list_screen_activities_for_day(tesmo_core::time::Timestamp::create(kScreenNow).value());
  ASSERT_EQ(rows->size(), 2u);
  EXPECT_EQ((*rows)[0].app_id, "ORG.EXAMPLE.EDITOR");
  EXPECT_EQ((*rows)[0].category, tesmo_core::Category::Neutral) << "another letter case is another app";
  EXPECT_EQ((*rows)[1].category, tesmo_core::Category::Focus);
  EXPECT_EQ((*rows)[1].activity_category, tesmo_core::ActivityCategory::Development) << "kept without a new one";
  EXPECT_EQ(status["todayFocusSec"], 2);

  s.ok("set_app_category", R"({"appId":"org.example.Editor","category":"distraction","reclassifyHistory":false})");
  rows = s.store().list_screen_activities_for_day(tesmo_core::time::Timestamp::create(kScreenNow).value());
  EXPECT_EQ((*rows)[1].category, tesmo_core::Category::Focus) << "history stays without reclassification";
  auto verdict = s.store().app_category("org.example.Editor");
  EXPECT_EQ(**verdict, tesmo_core::Category::Distraction);
}

TEST_F(ScreenCommands, DeletingASegmentTakesAnyUuidFormAndLeavesTheRunAlone) {
  s.ok("set_screen_tracking", R"({"enabled":true})");
  s.advance(2);
  s.ok("set_screen_tracking", R"({"enabled":true})");
  auto today = s.ok("get_screen_status");
  ASSERT_EQ(today["timeline"].size(), 1u);
  std::string id = today["timeline"][0]["id"];
  for (char& c : id) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const auto run = s.h.with_core([](AppCore& core) { return core.screen_tracker.continuity_id; });
  s.h.fakes.events.clear();
  auto status = s.ok("delete_screen_activity", "{\"id\":\"  " + id + " \"}");
  EXPECT_TRUE(status["timeline"].empty());
  EXPECT_EQ(s.h.fakes.events.names(), kTickThenChanged);
  s.h.with_core([&](AppCore& core) { EXPECT_EQ(core.screen_tracker.continuity_id, run); });
}

TEST_F(ScreenCommands, ReportsOfAnyScopeAndTheKnownApps) {
  EXPECT_EQ(s.ok("get_screen_status")["scope"], "today");
  EXPECT_EQ(s.ok("get_screen_status", R"({"scope":"week:2025-06-15"})")["dateLabel"], "2025-06-09 ~ 2025-06-15");
  EXPECT_EQ(s.ok("get_screen_status", R"({"scope":"range:x"})")["stage"], "failed");
  EXPECT_TRUE(s.ok("get_screen_apps").empty());
  EXPECT_TRUE(s.h.fakes.events.names().empty()) << "readers emit nothing";
}

TEST_F(ScreenCommands, RecordedFocusTimeCanBeBackfilledAsASession) {
  s.h.fakes.frontmost.set(FrontmostApp{"com.microsoft.VSCode", "Code"});
  s.ok("set_screen_tracking", R"({"enabled":true})");
  for (int i = 0; i < 40; ++i) {
    s.advance(2);
    s.h.with_core([&](AppCore& core) {
      auto now = wall_now(s.h.fakes.clocks);
      core.screen_tracker.poll_and_record(*core.store, now->seconds(), screen_activity::screen_probes(s.h.ports()));
    });
  }
  auto status = s.ok("get_screen_status");
  ASSERT_EQ(status["timeline"].size(), 1u);
  EXPECT_EQ(status["timeline"][0]["durationSec"], 80);
  EXPECT_EQ(status["timeline"][0]["backfillEligible"], true);
  const std::int64_t start = status["timeline"][0]["startAt"];
  auto id = s.ok("backfill_screen_segment", "{\"startAt\":" + std::to_string(start) +
                                                 ",\"endAt\":" + std::to_string(start + 60) + "}");
  EXPECT_TRUE(id.is_string());
}

}  // namespace
}  // namespace tesmo
