// The Rest Space session: what it journals and when, against a real store and a scripted monotonic clock.
#include "rest/model/rest_session.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "tesmo_test/temp_dir.hpp"
#include "tesmo_core/store.hpp"

namespace tesmo::rest {
namespace {

constexpr std::uint64_t kSec = 1'000'000'000;
constexpr std::int64_t kStartedAt = 1'700'000'000;

class RestSession : public ::testing::Test {
 protected:
  RestSession() {
    auto zone = tesmo_core::time::ReportZone::find("Asia/Shanghai");
    auto opened = tesmo_core::store::Store::open(dir.path() / "tesmo.sqlite3", *zone);
    if (!opened) throw std::runtime_error(opened.error().message());
    store.emplace(std::move(*opened));
  }
  std::string meta(std::string_view key) {
    auto value = store->get_metadata(key);
    return value && *value ? **value : std::string("<missing>");
  }
  // The elapsed seconds stored under "rest_space_active" (-1 when it holds no running break).
  int persisted() {
    auto state = parse_state(meta(kActiveKey));
    return state ? static_cast<int>(state->elapsed_sec) : -1;
  }
  // Fails every metadata write until the trigger is dropped, the way a full disk fails them.
  // (A trigger made on a connection of the test's own applies to the store's connection too.)
  void fail_writes(bool on) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((dir.path() / "tesmo.sqlite3").c_str(), &db), SQLITE_OK);
    const char* sql =
        on ? "CREATE TRIGGER fail_updates BEFORE UPDATE ON tesmo_metadata BEGIN SELECT RAISE(ABORT, 'disk full'); END;"
             "CREATE TRIGGER fail_inserts BEFORE INSERT ON tesmo_metadata BEGIN SELECT RAISE(ABORT, 'disk full'); END;"
           : "DROP TRIGGER fail_updates; DROP TRIGGER fail_inserts;";
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
  }
  void begin(std::uint32_t planned, bool automatic = false, std::uint64_t mono = 0) {
    auto begun = session.begin(*store, Kind::Eye, planned, prefs, automatic, kStartedAt, mono);
    ASSERT_TRUE(begun.has_value()) << begun.error();
  }

  tesmo_test::TempDir dir;
  std::optional<tesmo_core::store::Store> store;
  Preferences prefs;
  Session session;
};

TEST_F(RestSession, BeginJournalsTheBreakAndOffersTheHoldOnlyToABreakTheUserStarted) {
  begin(20, /*automatic=*/true);
  auto stored = parse_state(meta(kActiveKey));
  ASSERT_TRUE(stored.has_value()) << stored.error();
  EXPECT_FALSE(stored->hold_to_exit) << "an idle-prompted break never needs the hold";
  EXPECT_TRUE(stored->automatic);
  EXPECT_EQ(stored->scene, Scene::Landscape);
  EXPECT_EQ(*session.held(), *stored);
  EXPECT_EQ(session.begin(*store, Kind::Breathe, 12, prefs, false, kStartedAt, 0).error(), "rest_space_already_running");

  Session manual;
  ASSERT_TRUE(manual.begin(*store, Kind::Breathe, 12, prefs, false, kStartedAt, 0).has_value());
  EXPECT_TRUE(manual.held()->hold_to_exit);
}

TEST_F(RestSession, ProgressIsRewrittenAtMostEveryFiveSecondsAndASecondTickInTheSameSecondSaysNothing) {
  begin(60);
  struct Step {
    std::uint64_t mono;
    bool progress;
    int stored;
  };
  const Step steps[] = {
      {1 * kSec, true, 0},  {1 * kSec + 500'000'000, false, 0},  // the same second: nothing
      {3 * kSec, true, 0},  {9 * kSec, true, 9},                 // a jump from 3 to 9 is written at 9
      {13 * kSec, true, 9}, {14 * kSec, true, 14},               // the next write comes at 14
  };
  for (const Step& step : steps) {
    auto report = session.tick(*store, step.mono);
    ASSERT_TRUE(report.has_value()) << report.error();
    EXPECT_EQ(std::holds_alternative<TickProgress>(*report), step.progress) << step.mono;
    EXPECT_EQ(persisted(), step.stored) << step.mono;
  }
}

TEST_F(RestSession, ABreakOfNoLengthCompletesAtItsFirstTickAndTheJournalIsWrittenOnce) {
  begin(0);
  auto report = session.tick(*store, 0);
  ASSERT_TRUE(report.has_value());
  const auto* finished = std::get_if<TickFinished>(&*report);
  ASSERT_NE(finished, nullptr);
  EXPECT_EQ(finished->state.end, End::Completed);
  EXPECT_EQ(finished->state.elapsed_sec, 0u);
  EXPECT_EQ(meta(kActiveKey), "") << "the row stays, emptied";
  EXPECT_EQ(parse_state(meta(std::string(kRunKeyPrefix) + finished->state.id.text()))->end, End::Completed);
  EXPECT_FALSE(session.held().has_value());
  EXPECT_TRUE(std::holds_alternative<TickQuiet>(*session.tick(*store, kSec)));
}

TEST_F(RestSession, AJournalWriteThatFailsAtCompletionKeepsTheBreakHeldUntilATickWritesIt) {
  begin(5);
  fail_writes(true);
  auto failed = session.tick(*store, 6 * kSec);
  ASSERT_FALSE(failed.has_value());
  EXPECT_NE(failed.error().find("disk full"), std::string::npos) << failed.error();
  ASSERT_TRUE(session.held().has_value());
  EXPECT_EQ(session.held()->end, End::Completed);
  EXPECT_EQ(session.held()->elapsed_sec, 5u);
  EXPECT_EQ(session.begin(*store, Kind::Eye, 20, prefs, false, kStartedAt, 0).error(), "rest_space_already_running");
  fail_writes(false);
  auto retried = session.tick(*store, 7 * kSec);
  ASSERT_TRUE(retried.has_value()) << retried.error();
  ASSERT_TRUE(std::holds_alternative<TickFinished>(*retried));
  EXPECT_FALSE(session.held().has_value());
  EXPECT_EQ(meta(kActiveKey), "");
}

TEST_F(RestSession, FinishTakesTheElapsedTimeExceptAfterSleepAndEndsNothingWhenNoBreakIsHeld) {
  struct Case {
    End end;
    std::uint32_t recorded;
  };
  for (Case c : {Case{End::Held, 7}, Case{End::Sleep, 3}, Case{End::Interrupted, 3}}) {
    Session s;
    ASSERT_TRUE(s.begin(*store, Kind::Eye, 20, prefs, false, kStartedAt, 0).has_value());
    ASSERT_TRUE(s.tick(*store, 3 * kSec).has_value());
    auto ended = s.finish(*store, c.end, 7 * kSec + 400'000'000);  // 7.4 s into the break
    ASSERT_TRUE(ended.has_value() && ended->has_value());
    EXPECT_EQ((*ended)->elapsed_sec, c.recorded) << text(c.end);
    EXPECT_EQ((*ended)->end, c.end);
    EXPECT_FALSE(s.held().has_value());
  }
  auto none = session.finish(*store, End::Exited, kSec);
  ASSERT_TRUE(none.has_value());
  EXPECT_FALSE(none->has_value());
}

TEST_F(RestSession, RecoveryJournalsALeftOverBreakAsInterruptedAndSetsAnUnreadableOneAside) {
  EXPECT_TRUE(Session::recover(*store).has_value()) << "nothing stored: nothing to do";
  ASSERT_TRUE(store->set_metadata(kActiveKey, "").has_value());
  EXPECT_TRUE(Session::recover(*store).has_value());
  EXPECT_EQ(meta(kUnreadableActiveKey), "<missing>");

  begin(60);
  ASSERT_TRUE(session.tick(*store, 35 * kSec).has_value());
  const std::string id = session.held()->id.text();
  ASSERT_EQ(persisted(), 35);
  ASSERT_TRUE(Session::recover(*store).has_value());  // the next start, after a crash
  auto run = parse_state(meta(std::string(kRunKeyPrefix) + id));
  ASSERT_TRUE(run.has_value());
  EXPECT_EQ(run->end, End::Interrupted);
  EXPECT_EQ(run->elapsed_sec, 35u);
  EXPECT_EQ(meta(kActiveKey), "");

  // A record no run can read is kept for inspection and no longer blocks every later break.
  ASSERT_TRUE(store->set_metadata(kActiveKey, R"({"id":"x","kind":"nap"})").has_value());
  ASSERT_TRUE(Session::recover(*store).has_value());
  EXPECT_EQ(meta(kUnreadableActiveKey), R"({"id":"x","kind":"nap"})");
  EXPECT_EQ(meta(kActiveKey), "");
}

}  // namespace
}  // namespace tesmo::rest
