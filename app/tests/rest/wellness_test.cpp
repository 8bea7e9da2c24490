// The gentle reminder beat as a step function over the fakes (wall clock, idle time, flags, a real store), and
// the wellness and water count commands.
#include "rest/wellness_gentle.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "fake/command_harness.hpp"
#include "i18n/i18n.hpp"
#include "rest/rest_commands.hpp"
#include "rest/water_count.hpp"
#include "support/failing_metadata.hpp"
#include "tesmo_test/temp_dir.hpp"
#include "tasks/task_commands.hpp"

namespace tesmo {
namespace {

class Wellness : public ::testing::Test {
 protected:
  ~Wellness() override { i18n::set_current(language_); }
  Wellness() {
    i18n::set_current(i18n::Lang::English);
    h.with_core([](AppCore& core) { (void)core.ensure_open(); });
  }
  nlohmann::json ok(std::string_view name, std::string_view args = "{}") {
    auto reply = h.call(name, args);
    if (!reply) throw std::runtime_error(std::string(name) + " failed: " + reply.error());
    return nlohmann::json::parse(*reply);
  }
  std::string error(std::string_view name, std::string_view args = "{}") {
    auto reply = h.call(name, args);
    return reply ? "unexpected success: " + *reply : reply.error();
  }
  void configure(bool enabled, std::uint32_t eye, std::uint32_t water, std::uint32_t breathe, bool todo) {
    h.with_core([&](AppCore& core) { core.wellness_config = WellnessConfigDto{enabled, eye, water, breathe, todo}; });
  }
  std::vector<WellnessNotice> pending() {
    return h.with_core([](AppCore& core) { return core.wellness_notices; });
  }
  std::vector<std::string> pending_kinds() {
    std::vector<std::string> kinds;
    for (const auto& n : pending()) kinds.push_back(n.kind);
    return kinds;
  }
  std::string meta(std::string_view key) {
    return h.with_core([&](AppCore& core) {
      auto value = core.store->get_metadata(key);
      return value && *value ? **value : std::string("<missing>");
    });
  }
  void fail_writes(bool on) { testing::fail_metadata_writes(dir.path() / "tesmo.sqlite3", on); }
  // Beats until the pending list grows; the beat number (1-based) at which it did, or 0 after `limit` beats.
  int beats_until_reminder(int limit) {
    const std::size_t before = pending().size();
    for (int i = 1; i <= limit; ++i) {
      gentle.beat();
      if (pending().size() > before) return i;
    }
    return 0;
  }

  i18n::Lang language_ = i18n::current();
  tesmo_test::TempDir dir;
  fake::CommandHarness h{dir.path(), [](CommandRegistry& r) {
                           register_wellness_commands(r);
                           register_task_commands(r);
                         }};
  SharedFlag reset = std::make_shared<std::atomic<bool>>(false);
  wellness::GentleThread gentle{h.state(), h.ports(), reset};
};

TEST_F(Wellness, EyeComesOnTheFortiethBeatAndWaterWaitsForItsCountAndTheCoolDown) {
  configure(true, 20, 45, 60, false);
  EXPECT_EQ(beats_until_reminder(100), 40);
  EXPECT_EQ(pending().back().title, "Eye rest · 20 sec");
  EXPECT_EQ(pending().back().body, "Look 6 meters away for 20 seconds and blink slowly.");
  EXPECT_EQ(beats_until_reminder(100), 40) << "eye again at beat 80, before water (2,700 s at beat 90)";
  // Water reached its count at beat 90, but only the sixteenth beat after a reminder chooses again.
  EXPECT_EQ(beats_until_reminder(100), 16);
  EXPECT_EQ(pending_kinds(), (std::vector<std::string>{"eye", "eye", "water"}));
}

TEST_F(Wellness, AwayFor120SecondsStartsTheCountingAgainAnd119DoesNot) {
  configure(true, 20, 0, 0, false);
  for (int i = 0; i < 10; ++i) gentle.beat();
  h.fakes.idle.set(119.9);
  gentle.beat();
  EXPECT_EQ(gentle.counters().eye, 330u);
  h.fakes.idle.set(120);
  gentle.beat();
  EXPECT_EQ(gentle.counters().eye, 0u);
  h.fakes.idle.set(std::nullopt);  // no reading: never away
  gentle.beat();
  EXPECT_EQ(gentle.counters().eye, 30u);
}

TEST_F(Wellness, SleepOrWakeResetsTheCountsAndTheNextReminderComesOnTheFourthBeatAfter) {
  configure(true, 1, 0, 0, false);
  gentle.beat();
  reset->store(true);
  gentle.beat();
  EXPECT_FALSE(reset->load());
  EXPECT_EQ(gentle.counters().cooldown, 120u);
  EXPECT_EQ(gentle.counters().eye, 0u);
  EXPECT_EQ(beats_until_reminder(10), 4);
}

TEST_F(Wellness, DisabledRemindersFreezeTheCountsButSnoozedNoticesStillReturn) {
  configure(true, 20, 0, 0, false);
  for (int i = 0; i < 5; ++i) gentle.beat();
  configure(false, 20, 0, 0, false);
  h.with_core([](AppCore& core) {
    core.snoozed_wellness_notices = {{"old-id", "water", "Gentle hydration reminder", "Sip.", 1'700'000'000}};
  });
  h.fakes.idle.set(600);  // away: the snoozed step comes first all the same
  gentle.beat();
  EXPECT_EQ(gentle.counters().eye, 150u);
  ASSERT_EQ(pending().size(), 1u);
  EXPECT_EQ(pending()[0].kind, "water");
  EXPECT_NE(pending()[0].id, "old-id") << "a returning notice gets a new id";
  EXPECT_EQ(meta(kSnoozedWellnessNoticesKey), "[]");
  EXPECT_NE(meta(kWellnessNoticesKey).find(pending()[0].id), std::string::npos);
}

TEST_F(Wellness, ASnoozedNoticeThatCannotBeStoredStaysSnoozedInsteadOfBeingLost) {
  h.with_core([](AppCore& core) {
    core.snoozed_wellness_notices = {{"old-id", "eye", "Eye rest · 20 sec", "Look away.", 1'700'000'000}};
  });
  fail_writes(true);
  gentle.beat();
  EXPECT_TRUE(pending().empty());
  EXPECT_EQ(h.with_core([](AppCore& core) { return core.snoozed_wellness_notices.size(); }), 1u);
  fail_writes(false);
  gentle.beat();
  EXPECT_EQ(pending_kinds(), std::vector<std::string>{"eye"});
}

TEST_F(Wellness, ADueTaskIsRemindedOncePerRevisionEvenWhileAway) {
  configure(true, 0, 0, 0, true);
  ok("create_task", R"({"input":{"title":"Report","dueDateYmd":"2025-06-01","tags":[]}})");
  h.fakes.idle.set(900);
  gentle.beat();
  ASSERT_EQ(pending().size(), 1u);
  EXPECT_EQ(pending()[0].title, "Task due reminder");
  EXPECT_EQ(pending()[0].body, "\u201cReport\u201d is due. Open Tasks from the Tesmo tray icon.");
  EXPECT_TRUE(gentle.due_raised());
  for (int i = 0; i < 3; ++i) gentle.beat();
  EXPECT_EQ(pending().size(), 1u);
}

TEST_F(Wellness, TheStalledTaskReminderWaitsWhileATimerRunsAndNamesTheFirstOpenTask) {
  configure(true, 0, 0, 0, true);
  ok("create_task", R"({"input":{"title":"Plan week","tags":[]}})");
  auto timer = h.with_core([](AppCore& core) { return core.timer_running_flag; });
  timer->store(true);
  EXPECT_EQ(beats_until_reminder(200), 0);
  EXPECT_GE(gentle.counters().task, 5400u);
  timer->store(false);
  EXPECT_EQ(beats_until_reminder(1), 1);
  EXPECT_EQ(pending().back().title, "Gentle task reminder");
  EXPECT_EQ(pending().back().body, "\u201cPlan week\u201d is still waiting. Open Tasks from the Tesmo tray icon.");
  EXPECT_EQ(gentle.counters().task, 0u);
}

TEST_F(Wellness, SettingsAreBoundedWhenWritten) {
  auto reply = ok("set_wellness_reminders",
                  R"({"config":{"enabled":true,"eyeRestMin":500,"waterMin":300,"breatheMin":0,"todoRemind":false}})");
  EXPECT_EQ(reply, nlohmann::json::parse(
                       R"({"enabled":true,"eyeRestMin":180,"waterMin":240,"breatheMin":0,"todoRemind":false})"));
  EXPECT_EQ(meta(kWellnessConfigKey), R"({"enabled":true,"eyeRestMin":180,"waterMin":240,"breatheMin":0,"todoRemind":false})");
  EXPECT_NE(error("set_wellness_reminders", R"({"config":{"enabled":true}})").find("invalid args `config`"),
            std::string::npos);
}

TEST_F(Wellness, TriggeredRemindersComeWhateverTheSettingsAndInTheInterfaceLanguage) {
  EXPECT_EQ(error("trigger_wellness_reminder", R"({"kind":"Eye"})"), "invalid:reminder_kind");
  ASSERT_TRUE(ok("trigger_wellness_reminder", R"({"kind":"eye"})").is_null());
  EXPECT_EQ(pending_kinds(), std::vector<std::string>{"eye"});
  i18n::set_current(i18n::Lang::Chinese);
  ASSERT_TRUE(ok("trigger_wellness_reminder", R"({"kind":"todo"})").is_null());
  EXPECT_EQ(pending().back().title, "待办已全部清空");
  i18n::set_current(i18n::Lang::English);
  ok("create_task", R"({"input":{"title":"Draft","tags":[]}})");
  ASSERT_TRUE(ok("trigger_wellness_reminder", R"({"kind":"todo"})").is_null());
  EXPECT_EQ(pending().back().title, "Gentle task reminder");
  EXPECT_EQ(pending().back().body, "\u201cDraft\u201d is still waiting. Open Tasks from the Tesmo tray icon.");
}

TEST_F(Wellness, SnoozeLengthsAndTheOneTransactionOfBothLists) {
  const std::int64_t now = 1'750'000'000;
  const std::pair<const char*, std::int64_t> cases[] = {{"", 600}, {R"(,"minutes":null)", 600},
                                                         {R"(,"minutes":0)", 60}, {R"(,"minutes":500)", 7200}};
  for (const auto& [minutes, length] : cases) {
    ok("trigger_wellness_reminder", R"({"kind":"water"})");
    const std::string id = pending().back().id;
    const std::string args = R"({"id":")" + id + "\"" + minutes + "}";
    EXPECT_EQ(ok("snooze_wellness_notice", args), now + length) << args;
    EXPECT_EQ(error("snooze_wellness_notice", args), "not_found:wellness_notice");
  }
  EXPECT_TRUE(pending().empty());
  EXPECT_EQ(h.with_core([](AppCore& core) { return core.snoozed_wellness_notices.size(); }), 4u);

  ok("trigger_wellness_reminder", R"({"kind":"eye"})");
  const std::string id = pending().back().id;
  const std::string stored_pending = meta(kWellnessNoticesKey);
  const std::string stored_snoozed = meta(kSnoozedWellnessNoticesKey);
  fail_writes(true);
  EXPECT_EQ(error("snooze_wellness_notice", R"({"id":")" + id + "\"}"), "storage_error");
  fail_writes(false);
  EXPECT_EQ(meta(kWellnessNoticesKey), stored_pending);
  EXPECT_EQ(meta(kSnoozedWellnessNoticesKey), stored_snoozed);
  EXPECT_EQ(pending().back().id, id);
  EXPECT_TRUE(ok("acknowledge_wellness_notice", R"({"id":"no-such-id"})").is_null());
  EXPECT_TRUE(ok("acknowledge_wellness_notice", R"({"id":")" + id + "\"}").is_null());
  EXPECT_TRUE(pending().empty());
}

TEST_F(Wellness, ChannelsAreStoredTogetherOrNotAtAll) {
  EXPECT_EQ(ok("set_reminder_channels", R"({"soundEnabled":false,"systemNotificationEnabled":true})"),
            nlohmann::json::parse("[false,true]"));
  EXPECT_EQ(meta("reminder_sound_enabled"), "0");
  EXPECT_EQ(meta("reminder_system_notification_enabled"), "1");
  fail_writes(true);
  EXPECT_EQ(error("set_reminder_channels", R"({"soundEnabled":true,"systemNotificationEnabled":false})"),
            "storage_error");
  fail_writes(false);
  EXPECT_EQ(meta("reminder_sound_enabled"), "0");
  EXPECT_EQ(meta("reminder_system_notification_enabled"), "1");
  EXPECT_FALSE(h.with_core([](AppCore& core) { return core.reminder_sound_enabled; }));
}

TEST_F(Wellness, TheWaterCountFollowsTheReportDayParsesStrictlyAndSaturates) {
  const std::string today = "2025-06-15";  // 1,750,000,000 s is 23:06 in the report zone
  struct Case {
    const char* date;
    const char* count;
    std::uint32_t next;
  };
  const Case cases[] = {
      {nullptr, nullptr, 1},          {"2025-06-14", "7", 1}, {today.c_str(), "+5", 6},
      {today.c_str(), "5 ", 1},       {today.c_str(), "-1", 1}, {today.c_str(), "4294967295", 4294967295u},
      {today.c_str(), "4294967296", 1},
  };
  for (const auto& c : cases) {
    h.with_core([&](AppCore& core) {
      (void)core.store->set_metadata_entries(
          {{std::string(kWaterCountDateKey), c.date ? c.date : ""}, {std::string(kWaterCountTodayKey), c.count ? c.count : ""}});
    });
    EXPECT_EQ(ok("increment_water_count"), c.next) << (c.count ? c.count : "none");
    EXPECT_EQ(meta(kWaterCountDateKey), today);
  }
  h.with_core([&](AppCore& core) {
    (void)core.store->set_metadata_entries({{std::string(kWaterCountDateKey), "2025-06-14"},
                                            {std::string(kWaterCountTodayKey), "7"}});
  });
  fail_writes(true);
  EXPECT_EQ(error("increment_water_count"), "storage_error");
  fail_writes(false);
  EXPECT_EQ(meta(kWaterCountDateKey), "2025-06-14") << "the day is never written without its count";
  EXPECT_EQ(meta(kWaterCountTodayKey), "7");
}

}  // namespace
}  // namespace tesmo
