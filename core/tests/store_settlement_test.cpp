// Settlement of the active focus into history, its receipts and the completion notices.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <limits>

#include "sqlite.hpp"
#include "store_internals.hpp"
#include "support/focus_fixture.hpp"
#include "tesmo_core/timer.hpp"

namespace tesmo_core::store {
namespace {

using records::ActiveFocus;
using tesmo_test::at;
using tesmo_test::fails_with;
using tesmo_test::kBase;
using tesmo_test::uuid;
using timer::FocusSettlement;

// Builds an active focus out of closed segments [start, end) and leaves it running from `running_from`
// (or paused when not given).
ActiveFocus build_focus(Store& store, const std::vector<std::pair<std::int64_t, std::int64_t>>& segments,
                        std::optional<std::int64_t> running_from, std::optional<std::int64_t> target = std::nullopt,
                        bool with_task = false) {
  const std::int64_t first = segments.empty() ? *running_from : segments.front().first;
  const std::optional<Uuid> task = with_task ? std::optional<Uuid>(uuid(tesmo_test::kTaskId)) : std::nullopt;
  auto focus = store.start_active_focus_with_target(task, at(first), target);
  if (!focus) throw std::runtime_error(focus.error().message());
  for (std::size_t i = 0; i < segments.size(); ++i) {
    const auto [start, end] = segments[i];
    if (i > 0) focus = store.resume_active_focus(focus->logical_session_id, at(start));
    if (!focus) throw std::runtime_error(focus.error().message());
    focus = store.pause_active_focus(focus->logical_session_id, end - start, PauseReason::User, false, at(end));
    if (!focus) throw std::runtime_error(focus.error().message());
  }
  if (running_from && !segments.empty()) focus = store.resume_active_focus(focus->logical_session_id, at(*running_from));
  if (!focus) throw std::runtime_error(focus.error().message());
  return *focus;
}

struct SettlementTest : tesmo_test::FocusFixture {
  std::string receipt_ids(const Uuid& id) {
    return t.query_text(
        fmt::format("SELECT session_ids FROM focus_settlements WHERE logical_session_id = '{}'", id.text()));
  }
  std::string notice(const Uuid& id) {
    return t.query_text(fmt::format("SELECT value FROM tesmo_metadata WHERE key = 'completion_notice:{}'", id.text()));
  }
};

TEST_F(SettlementTest, StopwatchWritesOneSessionPerSegmentAndRunningPart) {
  const ActiveFocus focus = build_focus(store, {{kBase, kBase + 600}, {kBase + 700, kBase + 1000}}, kBase + 1100,
                                        std::nullopt, true);
  auto settled = store.settle_focus(focus.logical_session_id, 120, at(kBase + 1300), false);
  ASSERT_TRUE(settled) << settled.error();
  EXPECT_EQ(settled->logical_session_id, focus.logical_session_id);
  EXPECT_EQ(settled->task_id, uuid(tesmo_test::kTaskId));
  EXPECT_EQ(settled->project_id, uuid(tesmo_test::kProjectId));
  EXPECT_EQ(settled->segment_count, 3);
  EXPECT_EQ(settled->total_duration_sec, 1020);
  EXPECT_EQ(settled->settled_at, at(kBase + 1300));
  ASSERT_EQ(settled->session_ids.size(), 3u);
  EXPECT_EQ(receipt_ids(focus.logical_session_id), fmt::format("{},{},{}", settled->session_ids[0].text(),
                                                               settled->session_ids[1].text(),
                                                               settled->session_ids[2].text()));
  EXPECT_EQ(t.query_int("SELECT target_sec IS NULL FROM focus_settlements"), 1);

  // The sessions in time order, with the receipt's ids, each created at the settlement instant.
  auto listed = store::connection_of(t.store).prepare_uncached(
      "SELECT id, start_at, end_at, source, session_note IS NULL, created_at, date_str FROM focus_sessions "
      "ORDER BY start_at");
  ASSERT_TRUE(listed);
  const std::vector<std::pair<std::int64_t, std::int64_t>> expected = {
      {kBase, kBase + 600}, {kBase + 700, kBase + 1000}, {kBase + 1100, kBase + 1220}};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    ASSERT_TRUE(listed->step().value());
    EXPECT_EQ(listed->column_text(0), settled->session_ids[i].text());
    EXPECT_EQ(listed->column_int64(1), expected[i].first);
    EXPECT_EQ(listed->column_int64(2), expected[i].second);
    EXPECT_EQ(listed->column_text(3), "timer");
    EXPECT_EQ(listed->column_int64(4), 1);
    EXPECT_EQ(listed->column_int64(5), kBase + 1300);
    EXPECT_EQ(listed->column_text(6), "2024-03-05");
  }
  listed->reset();

  EXPECT_EQ(t.query_int(fmt::format("SELECT actual_sec FROM tasks WHERE id = '{}'", tesmo_test::kTaskId)), 1020);
  EXPECT_EQ(t.query_int("SELECT focus_sec FROM daily_summaries WHERE date_str = '2024-03-05'"), 1020);
  EXPECT_EQ(store.get_active_focus().value(), std::nullopt);
  EXPECT_EQ(count("active_focus_segments"), 0);
}

TEST_F(SettlementTest, SettlingTwiceReturnsTheSameReceiptAndWritesOnce) {
  const ActiveFocus focus = build_focus(store, {{kBase, kBase + 60}}, std::nullopt);
  auto first = store.settle_focus(focus.logical_session_id, 0, at(kBase + 100), false);
  ASSERT_TRUE(first) << first.error();
  auto second = store.settle_focus(focus.logical_session_id, 50, at(kBase + 900), true);
  ASSERT_TRUE(second) << second.error();
  EXPECT_EQ(*second, *first);
  EXPECT_EQ(count("focus_sessions"), 1);
  EXPECT_EQ(count("focus_settlements"), 1);
}

TEST_F(SettlementTest, SettledAtIsNeverBeforeTheLastSessionEnd) {
  // A checkpoint recorded more time than the wall clock now shows (it was set back by a second).
  ActiveFocus focus = build_focus(store, {}, kBase);
  ASSERT_TRUE(store.checkpoint_active_focus(focus.logical_session_id, 30, at(kBase + 30)));
  auto settled = store.settle_focus(focus.logical_session_id, 29, at(kBase + 29), false);
  ASSERT_TRUE(settled) << settled.error();
  EXPECT_EQ(settled->total_duration_sec, 30);
  EXPECT_EQ(settled->settled_at, at(kBase + 30));
  EXPECT_EQ(t.query_int("SELECT created_at FROM focus_sessions"), kBase + 30);
}

TEST_F(SettlementTest, FocusWithoutOneSecondCannotBeSettledAndStays) {
  const ActiveFocus paused = build_focus(store, {}, kBase);
  ASSERT_TRUE(store.pause_active_focus(paused.logical_session_id, 0, PauseReason::User, false, at(kBase)));
  EXPECT_TRUE(fails_with(store.settle_focus(paused.logical_session_id, 0, at(kBase + 1), false), Error::Invalid,
                         "focus duration under 1 second"));
  EXPECT_EQ(count("active_focus"), 1);
  EXPECT_EQ(count("focus_sessions"), 0);
  EXPECT_EQ(count("focus_settlements"), 0);
  EXPECT_TRUE(store.resume_active_focus(paused.logical_session_id, at(kBase + 2)));
  // One second is enough.
  auto settled = store.settle_focus(paused.logical_session_id, 1, at(kBase + 3), false);
  ASSERT_TRUE(settled) << settled.error();
  EXPECT_EQ(settled->total_duration_sec, 1);
}

TEST_F(SettlementTest, RefusalsLeaveEverythingAsItWas) {
  const ActiveFocus focus = build_focus(store, {{kBase, kBase + 100}}, kBase + 200);
  const Uuid id = focus.logical_session_id;
  EXPECT_TRUE(fails_with(store.settle_focus(id, -1, at(kBase + 300), false), Error::Invalid, "focus segment duration"));
  EXPECT_TRUE(fails_with(store.settle_focus(uuid("6f1b1d1e-0000-4000-8000-0000000000aa"), 1, at(kBase + 300), false),
                         Error::NotFound, "active focus"));
  EXPECT_TRUE(fails_with(store.settle_focus(id, std::numeric_limits<std::int64_t>::max(), at(kBase + 300), false),
                         Error::Invalid, "focus segment end"));
  // A session that slipped in beside the store (a maintenance tool) over the closed segment.
  ASSERT_EQ(add_session(kBase + 50, kBase + 80), "");
  EXPECT_TRUE(fails_with(store.settle_focus(id, 10, at(kBase + 300), false), Error::Overlap, "focus session"));
  EXPECT_EQ(count("focus_sessions"), 1);
  EXPECT_EQ(count("focus_settlements"), 0);
  EXPECT_EQ(store.get_active_focus().value(), focus);
}

TEST_F(SettlementTest, CountdownIsLimitedToItsTargetAndNotedWithItsLogicalId) {
  const ActiveFocus focus = build_focus(store, {{kBase, kBase + 1400}}, kBase + 1500, 1500);
  auto settled = store.settle_focus(focus.logical_session_id, 300, at(kBase + 1800), true);
  ASSERT_TRUE(settled) << settled.error();
  EXPECT_EQ(settled->total_duration_sec, 1500);
  EXPECT_EQ(t.query_int("SELECT end_at - start_at FROM focus_sessions ORDER BY start_at DESC LIMIT 1"), 100);
  EXPECT_EQ(t.query_int(fmt::format("SELECT COUNT(*) FROM focus_sessions WHERE session_note = 'pomodoro:{}'",
                                    focus.logical_session_id.text())),
            2);
  EXPECT_EQ(t.query_int("SELECT target_sec FROM focus_settlements"), 1500);
  EXPECT_EQ(notice(focus.logical_session_id), "pending");
}

TEST_F(SettlementTest, OnlyCountdownsSettledWithTheFlagGetANotice) {
  const ActiveFocus stopwatch = build_focus(store, {{kBase, kBase + 60}}, std::nullopt);
  ASSERT_TRUE(store.settle_focus(stopwatch.logical_session_id, 0, at(kBase + 60), true));
  const ActiveFocus quiet = build_focus(store, {{kBase + 100, kBase + 160}}, std::nullopt, 60);
  ASSERT_TRUE(store.settle_focus(quiet.logical_session_id, 0, at(kBase + 160), false));
  EXPECT_EQ(t.query_int("SELECT COUNT(*) FROM tesmo_metadata WHERE key GLOB 'completion_notice:*'"), 0);
  EXPECT_EQ(store.pending_completion_notice().value(), std::nullopt);
}

TEST_F(SettlementTest, NoticeThatCannotBeWrittenRollsTheSettlementBack) {
  const ActiveFocus focus = build_focus(store, {{kBase, kBase + 60}}, std::nullopt, 60);
  ASSERT_EQ(t.exec(fmt::format("INSERT INTO tesmo_metadata (key, value) VALUES ('completion_notice:{}', 'presented')",
                               focus.logical_session_id.text())),
            "");
  auto settled = store.settle_focus(focus.logical_session_id, 0, at(kBase + 60), true);
  ASSERT_TRUE(fails_with(settled, Error::CompletionNoticeWrite));
  EXPECT_EQ(settled.error().message(), "completion notice write failed: metadata key already exists");
  EXPECT_EQ(count("focus_sessions"), 0);
  EXPECT_EQ(count("focus_settlements"), 0);
  EXPECT_EQ(count("daily_summaries"), 0);
  EXPECT_EQ(store.get_active_focus().value(), focus);
  EXPECT_EQ(notice(focus.logical_session_id), "presented");
}

TEST_F(SettlementTest, PendingNoticeIsTheSmallestIdAndAcknowledgesOnce) {
  ASSERT_EQ(t.exec("INSERT INTO tesmo_metadata (key, value) VALUES "
                   "('completion_notice:bbbbbbbb-0000-4000-8000-000000000000', 'pending'),"
                   "('completion_notice:aaaaaaaa-0000-4000-8000-000000000000', 'pending'),"
                   "('completion_notice:00000000-0000-4000-8000-000000000000', 'presented'),"
                   "('completion_notice', 'pending'), ('a_completion_notice:x', 'pending')"),
            "");
  const Uuid first = uuid("aaaaaaaa-0000-4000-8000-000000000000");
  EXPECT_EQ(store.pending_completion_notice().value(), first);
  EXPECT_EQ(store.acknowledge_completion_notice(first).value(), true);
  EXPECT_EQ(store.acknowledge_completion_notice(first).value(), false);
  EXPECT_EQ(store.pending_completion_notice().value(), uuid("bbbbbbbb-0000-4000-8000-000000000000"));
  EXPECT_EQ(store.acknowledge_completion_notice(uuid("cccccccc-0000-4000-8000-000000000000")).value(), false);

  ASSERT_EQ(t.exec("INSERT INTO tesmo_metadata (key, value) VALUES ('completion_notice:0-bad', 'pending')"), "");
  EXPECT_TRUE(fails_with(store.pending_completion_notice(), Error::Invalid, "completion notice ID"));
}

TEST_F(SettlementTest, CompletedCountdownsTodayCountOnlyFullTargetsWhoseSessionsRemain) {
  const ActiveFocus full = build_focus(store, {{kBase + 100, kBase + 700}, {kBase + 800, kBase + 1000}}, std::nullopt,
                                       800);
  auto settled = store.settle_focus(full.logical_session_id, 0, at(kBase + 1000), true);
  ASSERT_TRUE(settled) << settled.error();
  const ActiveFocus stopped_early = build_focus(store, {{kBase + 2000, kBase + 2300}}, std::nullopt, 1500);
  ASSERT_TRUE(store.settle_focus(stopped_early.logical_session_id, 0, at(kBase + 2300), true));
  const ActiveFocus stopwatch = build_focus(store, {{kBase + 3000, kBase + 3800}}, std::nullopt);
  ASSERT_TRUE(store.settle_focus(stopwatch.logical_session_id, 0, at(kBase + 3800), false));

  EXPECT_EQ(store.completed_countdowns_today(at(kBase + 5000)).value(), 1u);
  EXPECT_EQ(store.completed_countdowns_today(at(kBase + 86400)).value(), 0u);  // tomorrow
  ASSERT_TRUE(store.delete_focus_session(settled->session_ids[1], at(kBase + 5000)));
  EXPECT_EQ(store.completed_countdowns_today(at(kBase + 5000)).value(), 0u);
}

TEST_F(SettlementTest, StoredReceiptThatDoesNotParseFailsTheRead) {
  const Uuid id = uuid("6f1b1d1e-0000-4000-8000-0000000000ab");
  for (const char* ids : {"6f1b1d1e-0000-4000-8000-0000000000ac,", ",6f1b1d1e-0000-4000-8000-0000000000ac", "x"}) {
    ASSERT_EQ(t.exec("DELETE FROM focus_settlements"), "");
    ASSERT_EQ(t.exec(fmt::format("INSERT INTO focus_settlements (logical_session_id, settled_at, segment_count, "
                                 "total_duration_sec, session_ids) VALUES ('{}', 0, 1, 1, '{}')",
                                 id.text(), ids)),
              "");
    EXPECT_TRUE(fails_with(store.settle_focus(id, 0, at(kBase), false), Error::Invalid, "settlement session ids"))
        << ids;
  }
}

// A session that runs past local midnight is filed under the day it began; both days are refreshed.
TEST(SettlementZoneTest, SessionAcrossLocalMidnightIsFiledUnderItsStartDay) {
  tesmo_test::TestStore t{"Asia/Shanghai"};
  // 2024-03-05 23:50 local is 15:50 UTC.
  const std::int64_t start = 1709653800;
  const ActiveFocus focus = build_focus(t.store, {{start, start + 1800}}, std::nullopt);
  auto settled = t.store.settle_focus(focus.logical_session_id, 0, at(start + 1800), false);
  ASSERT_TRUE(settled) << settled.error();
  EXPECT_EQ(t.query_text("SELECT date_str FROM focus_sessions"), "2024-03-05");
  EXPECT_EQ(t.query_int("SELECT focus_sec FROM daily_summaries WHERE date_str = '2024-03-05'"), 600);
  EXPECT_EQ(t.query_int("SELECT focus_sec FROM daily_summaries WHERE date_str = '2024-03-06'"), 1200);
}

}  // namespace
}  // namespace tesmo_core::store
