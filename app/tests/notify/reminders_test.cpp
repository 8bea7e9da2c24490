// Reminder and completion-notice delivery against fake ports: what is kept, stored, announced, shown and heard.
#include <gtest/gtest.h>

#include <iostream>
#include <sstream>

#include "rest/model/wellness_records.hpp"
#include "fake/fake_platform.hpp"
#include "i18n/i18n.hpp"
#include "runtime/app_core.hpp"
#include "notify/reminders.hpp"
#include "tesmo_test/temp_dir.hpp"

namespace tesmo {
namespace {

using fake::EmittedEvent;
using fake::Notification;

struct ReminderFixture : ::testing::Test {
  tesmo_test::TempDir dir;
  fake::FakePlatform fakes;
  Platform platform = fakes.platform();
  SharedState state{dir.path() / "tesmo.sqlite3", fakes.clocks, fakes.console};
  int redraws = 0;

  void SetUp() override {
    state.take_tray_redraw = [this](AppCore&) -> std::function<void()> {
      return [this] {
        // The redraw runs after the lock is released.
        EXPECT_FALSE(state.core->held_by_current_thread());
        ++redraws;
      };
    };
  }
  void open_store() {
    auto core = state.core->lock();
    ASSERT_TRUE(core);
    ASSERT_TRUE((*core)->ensure_open().has_value());
  }
  void set_channels(bool sound, bool notification) {
    auto core = state.core->lock();
    (*core)->reminder_sound_enabled = sound;
    (*core)->reminder_system_notification_enabled = notification;
  }
  std::vector<WellnessNotice> pending() {
    auto core = state.core->lock();
    return (*core)->wellness_notices;
  }
  std::optional<std::string> stored_notices() {
    auto core = state.core->lock();
    auto value = (*core)->store->get_metadata(kWellnessNoticesKey);
    return value ? *value : std::nullopt;
  }
};

TEST_F(ReminderFixture, ChannelsDecideNotificationAndChimePerKind) {
  open_store();
  struct Case {
    const char* kind;
    bool sound, notification;
    std::size_t notifications;
    int chimes;
  };
  const Case cases[] = {
      {"flow_milestone", true, true, 1, 0},  // notification, never a chime
      {"phase_complete", true, false, 0, 1},  // chime only
      {"phase_complete", false, false, 0, 0},
      {"phase_error", true, true, 1, 1},
      {"eye", true, true, 1, 0},  // wellness kinds never chime
      {"Eye", true, false, 0, 0},  // an unknown kind behaves like flow_milestone
      {"something_else", false, true, 1, 0},
  };
  for (const auto& c : cases) {
    fake::FakePlatform local;
    Platform p = local.platform();
    set_channels(c.sound, c.notification);
    ASSERT_TRUE(queue_reminder(p, &state, c.kind, "Title", "Body"));
    EXPECT_EQ(local.notifier.sent().size(), 0u) << "delivery waits for the main thread";
    local.main_thread.run_pending();
    EXPECT_EQ(local.notifier.sent().size(), c.notifications) << c.kind;
    if (c.notifications == 1) {
      EXPECT_EQ(local.notifier.sent()[0], (Notification{"Title", "Body"}));
    }
    EXPECT_EQ(local.chime.plays(), c.chimes) << c.kind;
  }
  // Of all of them only "eye" was kept.
  ASSERT_EQ(pending().size(), 1u);
  EXPECT_EQ(pending()[0].kind, "eye");
}

TEST_F(ReminderFixture, KeptKindsAreStoredAnnouncedAndRedrawnWithDistinctIds) {
  open_store();
  ASSERT_TRUE(queue_reminder(platform, &state, "water", "Drink", "A glass of water"));
  ASSERT_TRUE(queue_reminder(platform, &state, "water", "Drink", "A glass of water"));
  auto notices = pending();
  ASSERT_EQ(notices.size(), 2u);
  EXPECT_NE(notices[0].id, notices[1].id);
  EXPECT_TRUE(tesmo_core::Uuid::parse(notices[0].id, "id").has_value());
  EXPECT_EQ(notices[0].id, tesmo_core::Uuid::parse(notices[0].id, "id")->text()) << "lower-case hyphenated";
  EXPECT_EQ(stored_notices(), encode_wellness_notices(notices).value());
  EXPECT_EQ(redraws, 2);
  EXPECT_EQ(fakes.events.names(), (std::vector<std::string>{"tesmo://state-changed", "tesmo://state-changed"}));
  // Not-kept kinds change nothing and announce nothing.
  ASSERT_TRUE(queue_reminder(platform, &state, "phase_complete", "Done", "Round 1"));
  EXPECT_EQ(pending().size(), 2u);
  EXPECT_EQ(fakes.events.names().size(), 2u);
  EXPECT_EQ(redraws, 2);
}

TEST_F(ReminderFixture, ClosedStorePrintsTheSaveFailureAndStillDelivers) {
  ASSERT_TRUE(queue_reminder(platform, &state, "eye", "Rest your eyes", "Look away"));
  EXPECT_EQ(fakes.console.text(), "Tesmo could not save wellness reminder\n");
  EXPECT_TRUE(pending().empty());
  EXPECT_TRUE(fakes.events.names().empty());
  EXPECT_EQ(redraws, 0);
  fakes.main_thread.run_pending();
  EXPECT_EQ(fakes.notifier.sent(), (std::vector<Notification>{{"Rest your eyes", "Look away"}}));
}

TEST_F(ReminderFixture, NoSharedStateOrPoisonedLockCountsBothChannelsOn) {
  ASSERT_TRUE(queue_reminder(platform, nullptr, "phase_error", "Phase", "failed"));
  fakes.main_thread.run_pending();
  EXPECT_EQ(fakes.notifier.sent().size(), 1u);
  EXPECT_EQ(fakes.chime.plays(), 1);

  set_channels(false, false);
  try {
    auto core = state.core->lock();
    throw std::runtime_error("fail under the lock");
  } catch (const std::runtime_error&) {
  }
  ASSERT_TRUE(state.core->poisoned());
  ASSERT_TRUE(queue_reminder(platform, &state, "eye", "Eyes", "Rest"));
  fakes.main_thread.run_pending();
  EXPECT_EQ(fakes.notifier.sent().size(), 2u);
  EXPECT_EQ(fakes.chime.plays(), 1) << "eye never chimes";
}

TEST_F(ReminderFixture, ClosedMainThreadIsReportedByQueueAndDroppedByDeliver) {
  fakes.main_thread.close();
  auto queued = queue_reminder(platform, nullptr, "eye", "t", "b");
  ASSERT_FALSE(queued);
  EXPECT_FALSE(queued.error().empty());
  deliver_reminder(platform, nullptr, "eye", "t", "b");  // no error to see, nothing happens
  EXPECT_TRUE(fakes.notifier.sent().empty());
}

TEST_F(ReminderFixture, CompletionNoticeIsAnnouncedBeforeItIsShownInTheCurrentLanguage) {
  const auto id = tesmo_core::Uuid::parse("0B4C9C84-5A44-4F5E-9D1E-3F2A6B7C8D9E", "id").value();
  for (bool english : {true, false}) {
    fake::FakePlatform local;
    Platform p = local.platform();
    i18n::set_current(english ? i18n::Lang::English : i18n::Lang::Chinese);
    route_completion_notice(p, id, true, true);
    EXPECT_EQ(local.events.events(),
              (std::vector<EmittedEvent>{{"", "tesmo://completion-notice", "\"0b4c9c84-5a44-4f5e-9d1e-3f2a6b7c8d9e\""},
                                         {"", "tesmo://state-changed", "null"}}));
    EXPECT_TRUE(local.notifier.sent().empty());
    local.main_thread.run_pending();
    const Notification expected = english ? Notification{"Tesmo · Pomodoro Complete",
                                                         "Focus time is saved. Stand up and take a break."}
                                          : Notification{"Tesmo · 本轮番茄完成", "专注时长已保存，可以起身休息。"};
    EXPECT_EQ(local.notifier.sent(), std::vector<Notification>{expected});
    EXPECT_EQ(local.chime.plays(), 1);
  }
  i18n::set_current(i18n::Lang::Chinese);
  // Both channels off: still announced to the windows, nothing shown or heard.
  fake::FakePlatform local;
  Platform p = local.platform();
  route_completion_notice(p, id, false, false);
  local.main_thread.run_pending();
  EXPECT_EQ(local.events.names().size(), 2u);
  EXPECT_TRUE(local.notifier.sent().empty());
  EXPECT_EQ(local.chime.plays(), 0);
}

}  // namespace
}  // namespace tesmo
