// The persisted active focus: start, pause, resume, checkpoint, discard, start-up recovery and acknowledgement.

#include <gtest/gtest.h>

#include <limits>

#include "support/focus_fixture.hpp"
#include "tesmo_core/timer.hpp"

namespace tesmo_core::store {
namespace {

using records::ActiveFocus;
using tesmo_test::at;
using tesmo_test::fails_with;
using tesmo_test::kBase;
using tesmo_test::uuid;

struct ActiveFocusTest : tesmo_test::FocusFixture {
  ActiveFocus start(std::int64_t now, std::optional<std::int64_t> target = std::nullopt) {
    auto started = store.start_active_focus_with_target(std::nullopt, at(now), target);
    if (!started) throw std::runtime_error(started.error().message());
    return *started;
  }
  ActiveFocus pause(const ActiveFocus& focus, std::int64_t running, std::int64_t when,
                    PauseReason reason = PauseReason::User, bool ack = false) {
    auto paused = store.pause_active_focus(focus.logical_session_id, running, reason, ack, at(when));
    if (!paused) throw std::runtime_error(paused.error().message());
    return *paused;
  }
  ActiveFocus resume(const ActiveFocus& focus, std::int64_t when) {
    auto resumed = store.resume_active_focus(focus.logical_session_id, at(when));
    if (!resumed) throw std::runtime_error(resumed.error().message());
    return *resumed;
  }
};

TEST_F(ActiveFocusTest, StartWritesRunningRecordBoundToTaskAndItsProject) {
  auto started = store.start_active_focus_with_target(uuid(tesmo_test::kTaskId), at(kBase), 1500);
  ASSERT_TRUE(started) << started.error();
  EXPECT_EQ(started->status, ActiveFocusStatus::Running);
  EXPECT_EQ(started->task_id, uuid(tesmo_test::kTaskId));
  EXPECT_EQ(started->project_id, uuid(tesmo_test::kProjectId));
  EXPECT_EQ(started->started_at, at(kBase));
  EXPECT_EQ(started->segment_start_at, at(kBase));
  EXPECT_EQ(started->checkpoint_end_at, at(kBase));
  EXPECT_EQ(started->updated_at, at(kBase));
  EXPECT_EQ(started->pause_reason, std::nullopt);
  EXPECT_FALSE(started->needs_recovery_ack);
  EXPECT_EQ(started->target_sec, 1500);
  EXPECT_TRUE(started->segments.empty());
  EXPECT_EQ(started->confirmed_segments_sec(), 0);

  auto read = store.get_active_focus();
  ASSERT_TRUE(read && *read);
  EXPECT_EQ(**read, *started);

  EXPECT_TRUE(fails_with(store.start_active_focus_with_target(std::nullopt, at(kBase + 10), std::nullopt),
                         Error::ActiveFocusExists));
  EXPECT_EQ(store.get_active_focus().value(), *started);
}

TEST_F(ActiveFocusTest, StartRefusesUnknownTaskAndTargetOutOfRange) {
  EXPECT_TRUE(fails_with(store.start_active_focus_with_target(uuid("6f1b1d1e-0000-4000-8000-0000000000ff"),
                                                              at(kBase), std::nullopt),
                         Error::NotFound, "task"));
  EXPECT_TRUE(fails_with(store.start_active_focus_with_target(std::nullopt, at(kBase), 7201), Error::Sqlite));
  EXPECT_TRUE(fails_with(store.start_active_focus_with_target(std::nullopt, at(kBase), 0), Error::Sqlite));
  EXPECT_EQ(count("active_focus"), 0);
}

TEST_F(ActiveFocusTest, StartNearFinishedSessionMovesToItsEndOrIsRefused) {
  ASSERT_EQ(add_session(kBase - 600, kBase), "");
  struct Case {
    std::int64_t now;
    std::optional<std::int64_t> starts_at;  // nothing: refused
  };
  for (const Case& c : {Case{kBase + 5, kBase + 5}, Case{kBase, kBase}, Case{kBase - 1, kBase},
                        Case{kBase - 2, kBase}, Case{kBase - 3, std::nullopt}, Case{kBase - 300, std::nullopt}}) {
    SCOPED_TRACE(c.now - kBase);
    auto started = store.start_active_focus_with_target(std::nullopt, at(c.now), std::nullopt);
    if (!c.starts_at) {
      EXPECT_TRUE(fails_with(started, Error::Overlap, "focus session"));
      EXPECT_EQ(count("active_focus"), 0);
      continue;
    }
    ASSERT_TRUE(started) << started.error();
    EXPECT_EQ(started->started_at, at(*c.starts_at));
    EXPECT_EQ(started->segment_start_at, at(*c.starts_at));
    ASSERT_TRUE(store.discard_active_focus(started->logical_session_id));
  }
}

// After the wall clock was set back, "now" can lie before a session that was recorded later. A focus begun there
// would run into that session and could never be settled: it is refused at the start (and at a resume).
TEST_F(ActiveFocusTest, StartOrResumeBeforeLaterFinishedSessionIsRefused) {
  ASSERT_EQ(add_session(kBase, kBase + 600), "");
  EXPECT_TRUE(fails_with(store.start_active_focus_with_target(std::nullopt, at(kBase - 3600), std::nullopt),
                         Error::Overlap, "focus session"));
  EXPECT_TRUE(fails_with(store.start_active_focus_with_target(std::nullopt, at(kBase - 1), std::nullopt),
                         Error::Overlap, "focus session"));
  EXPECT_EQ(count("active_focus"), 0);

  ActiveFocus focus = start(kBase + 700);
  focus = pause(focus, 60, kBase + 760);
  ASSERT_EQ(add_session(kBase + 2000, kBase + 2600), "");
  EXPECT_TRUE(fails_with(store.resume_active_focus(focus.logical_session_id, at(kBase + 800)), Error::Overlap,
                         "focus session"));
  EXPECT_EQ(store.get_active_focus().value()->status, ActiveFocusStatus::Paused);
  EXPECT_EQ(resume(focus, kBase + 2600).segment_start_at, at(kBase + 2600));
}

TEST_F(ActiveFocusTest, PauseClosesSegmentNeverBeforeCheckpoint) {
  ActiveFocus focus = start(kBase);
  ASSERT_TRUE(store.checkpoint_active_focus(focus.logical_session_id, 20, at(kBase + 20)));
  // Fewer running seconds than the checkpoint: the segment still ends at the checkpoint.
  ActiveFocus paused = pause(focus, 0, kBase + 21, PauseReason::Sleep, true);
  EXPECT_EQ(paused.status, ActiveFocusStatus::Paused);
  EXPECT_EQ(paused.segment_start_at, std::nullopt);
  EXPECT_EQ(paused.checkpoint_end_at, std::nullopt);
  EXPECT_EQ(paused.pause_reason, PauseReason::Sleep);
  EXPECT_TRUE(paused.needs_recovery_ack);
  EXPECT_EQ(paused.updated_at, at(kBase + 21));
  ASSERT_EQ(paused.segments.size(), 1u);
  EXPECT_EQ(paused.segments[0], (records::ActiveFocusSegment{1, at(kBase), at(kBase + 20)}));

  ActiveFocus running = resume(paused, kBase + 30);
  EXPECT_EQ(running.pause_reason, std::nullopt);
  EXPECT_FALSE(running.needs_recovery_ack);
  ActiveFocus again = pause(running, 45, kBase + 40);
  ASSERT_EQ(again.segments.size(), 2u);
  EXPECT_EQ(again.segments[1], (records::ActiveFocusSegment{2, at(kBase + 30), at(kBase + 75)}));
  EXPECT_EQ(again.updated_at, at(kBase + 75));  // never before the segment's end
  EXPECT_EQ(again.confirmed_segments_sec(), 65);
}

TEST_F(ActiveFocusTest, PauseWithoutCountedTimeWritesNoSegment) {
  ActiveFocus paused = pause(start(kBase), 0, kBase);
  EXPECT_EQ(paused.status, ActiveFocusStatus::Paused);
  EXPECT_TRUE(paused.segments.empty());
  EXPECT_EQ(count("active_focus_segments"), 0);
}

TEST_F(ActiveFocusTest, PausingPausedFocusChangesNothing) {
  ActiveFocus paused = pause(start(kBase), 30, kBase + 30, PauseReason::AppQuit, true);
  auto again = store.pause_active_focus(paused.logical_session_id, 99, PauseReason::User, false, at(kBase + 500));
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(*again, paused);
}

TEST_F(ActiveFocusTest, CountdownPauseIsLimitedToWhatIsLeftOfTarget) {
  ActiveFocus focus = start(kBase, 1500);
  focus = pause(focus, 1400, kBase + 1400);
  focus = resume(focus, kBase + 2000);
  focus = pause(focus, 300, kBase + 2300);
  ASSERT_EQ(focus.segments.size(), 2u);
  EXPECT_EQ(focus.segments[1].end_at, at(kBase + 2100));
  EXPECT_EQ(focus.confirmed_segments_sec(), 1500);
}

TEST_F(ActiveFocusTest, PauseAndCheckpointRefuseBadCounts) {
  ActiveFocus focus = start(kBase);
  const Uuid id = focus.logical_session_id;
  EXPECT_TRUE(fails_with(store.pause_active_focus(id, -1, PauseReason::User, false, at(kBase)), Error::Invalid,
                         "focus segment duration"));
  EXPECT_TRUE(fails_with(store.checkpoint_active_focus(id, -1, at(kBase)), Error::Invalid, "focus segment duration"));
  const std::int64_t huge = std::numeric_limits<std::int64_t>::max();
  EXPECT_TRUE(fails_with(store.pause_active_focus(id, huge, PauseReason::User, false, at(kBase)), Error::Invalid,
                         "focus segment end"));
  EXPECT_TRUE(fails_with(store.checkpoint_active_focus(id, huge, at(kBase)), Error::Invalid, "focus segment end"));
  EXPECT_TRUE(fails_with(store.pause_active_focus(id, time::Timestamp::kMaxSeconds, PauseReason::User, false,
                                                  at(kBase)),
                         Error::Invalid, "UTC timestamp"));
  EXPECT_EQ(store.get_active_focus().value(), focus);
}

TEST_F(ActiveFocusTest, MethodsRefuseAnotherLogicalId) {
  ActiveFocus focus = start(kBase);
  const Uuid other = uuid("6f1b1d1e-0000-4000-8000-0000000000aa");
  EXPECT_TRUE(fails_with(store.pause_active_focus(other, 1, PauseReason::User, false, at(kBase)), Error::NotFound,
                         "active focus"));
  EXPECT_TRUE(fails_with(store.checkpoint_active_focus(other, 1, at(kBase)), Error::NotFound, "active focus"));
  EXPECT_TRUE(fails_with(store.resume_active_focus(other, at(kBase)), Error::NotFound, "active focus"));
  EXPECT_TRUE(fails_with(store.acknowledge_active_focus_recovery(other), Error::NotFound, "active focus"));
  EXPECT_TRUE(fails_with(store.discard_active_focus(other), Error::NotFound, "active focus"));
  EXPECT_EQ(store.get_active_focus().value(), focus);
}

TEST_F(ActiveFocusTest, ResumeAbsorbsSmallClockRollbackOnly) {
  ActiveFocus paused = pause(start(kBase), 100, kBase + 100);
  EXPECT_TRUE(fails_with(store.resume_active_focus(paused.logical_session_id, at(kBase + 97)), Error::Invalid,
                         "clock rollback before prior segment"));
  ActiveFocus resumed = resume(paused, kBase + 98);
  EXPECT_EQ(resumed.segment_start_at, at(kBase + 100));
  EXPECT_EQ(resumed.checkpoint_end_at, at(kBase + 100));
  EXPECT_EQ(resumed.updated_at, at(kBase + 100));
  EXPECT_TRUE(fails_with(store.resume_active_focus(paused.logical_session_id, at(kBase + 200)), Error::Invalid,
                         "active focus not paused"));
}

TEST_F(ActiveFocusTest, CheckpointNeverMovesBack) {
  ActiveFocus focus = start(kBase);
  auto first = store.checkpoint_active_focus(focus.logical_session_id, 10, at(kBase + 10));
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(first->checkpoint_end_at, at(kBase + 10));
  auto second = store.checkpoint_active_focus(focus.logical_session_id, 5, at(kBase + 11));
  ASSERT_TRUE(second) << second.error();
  EXPECT_EQ(second->checkpoint_end_at, at(kBase + 10));
  EXPECT_EQ(second->updated_at, at(kBase + 11));

  ActiveFocus paused = pause(*second, 12, kBase + 12);
  EXPECT_TRUE(fails_with(store.checkpoint_active_focus(paused.logical_session_id, 13, at(kBase + 13)),
                         Error::Invalid, "active focus not running"));
}

TEST_F(ActiveFocusTest, DiscardRemovesRecordAndSegmentsWithoutHistory) {
  ActiveFocus focus = pause(start(kBase), 60, kBase + 60);
  ASSERT_TRUE(store.discard_active_focus(focus.logical_session_id));
  EXPECT_EQ(store.get_active_focus().value(), std::nullopt);
  EXPECT_EQ(count("active_focus_segments"), 0);
  EXPECT_EQ(count("focus_sessions"), 0);
  EXPECT_TRUE(fails_with(store.discard_active_focus(focus.logical_session_id), Error::NotFound, "active focus"));
}

TEST_F(ActiveFocusTest, StartupRecoveryClosesRunningFocusAtLastCheckpoint) {
  ActiveFocus focus = start(kBase);
  ASSERT_TRUE(store.checkpoint_active_focus(focus.logical_session_id, 4, at(kBase + 4)));
  auto recovered = store.recover_active_focus_on_startup(at(kBase + 300));
  ASSERT_TRUE(recovered && *recovered) << (recovered ? "none" : recovered.error().message());
  const ActiveFocus& r = **recovered;
  EXPECT_EQ(r.status, ActiveFocusStatus::Paused);
  EXPECT_EQ(r.pause_reason, PauseReason::CrashRecovery);
  EXPECT_TRUE(r.needs_recovery_ack);
  EXPECT_EQ(r.updated_at, at(kBase + 300));
  ASSERT_EQ(r.segments.size(), 1u);
  EXPECT_EQ(r.segments[0], (records::ActiveFocusSegment{1, at(kBase), at(kBase + 4)}));

  // A second start-up finds it already flagged and leaves it.
  auto again = store.recover_active_focus_on_startup(at(kBase + 900));
  ASSERT_TRUE(again && *again);
  EXPECT_EQ(**again, r);

  auto acknowledged = store.acknowledge_active_focus_recovery(r.logical_session_id);
  ASSERT_TRUE(acknowledged) << acknowledged.error();
  EXPECT_FALSE(acknowledged->needs_recovery_ack);
  EXPECT_EQ(acknowledged->updated_at, r.updated_at);
  EXPECT_EQ(acknowledged->pause_reason, PauseReason::CrashRecovery);
}

TEST_F(ActiveFocusTest, StartupRecoveryFlagsPausesThePersonDidNotMake) {
  struct Case {
    PauseReason reason;
    bool flagged;
  };
  for (const Case& c : {Case{PauseReason::AppQuit, true}, Case{PauseReason::Sleep, true},
                        Case{PauseReason::ClockAnomaly, true}, Case{PauseReason::User, false}}) {
    SCOPED_TRACE(c.reason.text());
    ActiveFocus paused = pause(start(kBase), 10, kBase + 10, c.reason, false);
    auto recovered = store.recover_active_focus_on_startup(at(kBase + 50));
    ASSERT_TRUE(recovered && *recovered);
    EXPECT_EQ((*recovered)->needs_recovery_ack, c.flagged);
    EXPECT_EQ((*recovered)->updated_at, at(c.flagged ? kBase + 50 : kBase + 10));
    EXPECT_EQ((*recovered)->pause_reason, c.reason);
    ASSERT_TRUE(store.discard_active_focus(paused.logical_session_id));
  }
  auto none = store.recover_active_focus_on_startup(at(kBase + 60));
  ASSERT_TRUE(none);
  EXPECT_EQ(*none, std::nullopt);
}

TEST_F(ActiveFocusTest, StoredIdThatIsNotUuidFailsTheRead) {
  ASSERT_EQ(t.exec("INSERT INTO active_focus (singleton, logical_session_id, status, started_at, segment_start_at, "
                   "checkpoint_end_at, updated_at) VALUES (1, 'not-a-uuid', 'running', 0, 0, 0, 0)"),
            "");
  EXPECT_TRUE(fails_with(store.get_active_focus(), Error::Invalid, "logical session id"));
  EXPECT_TRUE(fails_with(store.recover_active_focus_on_startup(at(kBase)), Error::Invalid, "logical session id"));
  EXPECT_EQ(t.query_text("SELECT status FROM active_focus"), "running");
}

}  // namespace
}  // namespace tesmo_core::store
