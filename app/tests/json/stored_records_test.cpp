// Stored wellness and Rest Space records: what a stored text reads as, what the store open keeps when it cannot
// be read, removal by id, and the finished rests a footprint window lists.

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>

#include "data/footprint_dtos.hpp"
#include "json/json_text.hpp"
#include "rest/model/wellness_records.hpp"
#include "rest/model/rest_records.hpp"

namespace tesmo {
namespace {

using tesmo_core::time::Interval;
using tesmo_core::time::ReportZone;

TEST(WellnessRecords, NoticesRoundTripInListOrder) {
  const std::vector<WellnessNotice> notices = {{"a", "eye", "Eyes", "Look away"}, {"b", "todo", "“x”", "line\nbreak"}};
  const std::string stored = encode_wellness_notices(notices).value();
  EXPECT_EQ(wellness_notices_or_empty(stored), notices);
  const std::vector<SnoozedWellnessNotice> snoozed = {{"c", "water", "Water", "Drink", 1704067200}};
  EXPECT_EQ(snoozed_wellness_notices_or_empty(encode_snoozed_wellness_notices(snoozed).value()), snoozed);
  EXPECT_EQ(encode_wellness_notices({}).value(), "[]");
}

TEST(WellnessRecords, UnreadableListsBecomeEmptyAsAWhole) {
  EXPECT_TRUE(wellness_notices_or_empty(std::nullopt).empty());
  EXPECT_TRUE(wellness_notices_or_empty("[]").empty());
  // One element without its body makes the whole list unreadable: nothing, not a list of the readable ones.
  EXPECT_TRUE(wellness_notices_or_empty(R"([{"id":"a","kind":"eye","title":"t","body":"b"},)"
                                        R"({"id":"b","kind":"eye","title":"t"}])")
                  .empty());
  EXPECT_TRUE(wellness_notices_or_empty(R"({"id":"a","kind":"eye","title":"t","body":"b"})").empty());
  EXPECT_EQ(wellness_notices_or_empty(R"([["a","eye","t","b"]])").size(), 1u);  // element in array form
  EXPECT_TRUE(snoozed_wellness_notices_or_empty(R"([{"id":"a","kind":"eye","title":"t","body":"b","deliverAt":1.5}])")
                  .empty());
  EXPECT_TRUE(snoozed_wellness_notices_or_empty(R"([["a","eye","t","b",9223372036854775808]])").empty());
  EXPECT_EQ(snoozed_wellness_notices_or_empty(R"([["a","eye","t","b",-9223372036854775808]])").at(0).deliver_at,
            INT64_MIN);
}

TEST(WellnessRecords, ConfigFallsBackAsAWhole) {
  const WellnessConfigDto fallback{false, 20, 45, 60, true};
  EXPECT_EQ(wellness_config_or_default(std::nullopt), fallback);
  EXPECT_EQ(wellness_config_or_default(R"({"enabled":true,"eyeRestMin":5,"waterMin":6,"breatheMin":7})"), fallback);
  EXPECT_EQ(wellness_config_or_default("[true,20,45,60,false]"), (WellnessConfigDto{true, 20, 45, 60, false}));
  // An extra key reads normally and is gone once the value is written again.
  const WellnessConfigDto extra = wellness_config_or_default(
      R"({"enabled":true,"eyeRestMin":5,"waterMin":6,"breatheMin":7,"todoRemind":false,"theme":"x"})");
  EXPECT_EQ(extra, (WellnessConfigDto{true, 5, 6, 7, false}));
  EXPECT_EQ(encode_wellness_config(extra).value(),
            R"({"enabled":true,"eyeRestMin":5,"waterMin":6,"breatheMin":7,"todoRemind":false})");
  EXPECT_EQ(wellness_config_or_default(R"({"enabled":true,"eyeRestMin":20.0,"waterMin":6,"breatheMin":7,)"
                                       R"("todoRemind":false})"),
            fallback);
}

TEST(WellnessRecords, RemoveByIdTakesEveryMatchAndKeepsOrder) {
  std::vector<WellnessNotice> notices = {{"a", "eye", "", ""}, {"b", "eye", "", ""}, {"a", "water", "", ""},
                                         {"c", "eye", "", ""}};
  remove_notice_by_id(notices, "a");
  ASSERT_EQ(notices.size(), 2u);
  EXPECT_EQ(notices[0].id, "b");
  EXPECT_EQ(notices[1].id, "c");
  remove_notice_by_id(notices, "B");  // byte for byte: no match
  EXPECT_EQ(notices.size(), 2u);
  std::vector<WellnessNotice> empty;
  remove_notice_by_id(empty, "a");
  EXPECT_TRUE(empty.empty());
  std::vector<SnoozedWellnessNotice> snoozed = {{"a", "eye", "", "", 1}, {"a", "eye", "", "", 2}};
  remove_snoozed_notice_by_id(snoozed, "a");
  EXPECT_TRUE(snoozed.empty());
}

constexpr const char* kStateText =
    R"({"id":"0B4C9C84-5A44-4F5E-9D1E-3F2A6B7C8D9E","kind":"breathe","scene":"companion","automatic":false,)"
    R"("holdToExit":true,"plannedSec":12,"elapsedSec":7,"startedAt":1704074400,"end":"escape"})";

TEST(RestRecords, StateReadsObjectAndArrayForms) {
  auto state = rest::parse_state(kStateText);
  ASSERT_TRUE(state) << state.error();
  EXPECT_EQ(state->id.text(), "0b4c9c84-5a44-4f5e-9d1e-3f2a6b7c8d9e");
  EXPECT_EQ(state->kind, rest::Kind::Breathe);
  EXPECT_EQ(state->end, rest::End::Escape);
  EXPECT_EQ(rest::parse_state(rest::encode_state(*state).value()).value(), *state);

  auto running = rest::parse_state(
      R"(["0b4c9c84-5a44-4f5e-9d1e-3f2a6b7c8d9e","eye","landscape",true,false,20,3,1704074400,null])");
  ASSERT_TRUE(running) << running.error();
  EXPECT_FALSE(running->end.has_value());
  EXPECT_TRUE(running->automatic);
}

TEST(RestRecords, StateRefusals) {
  const char* refused[] = {
      // the array form needs all nine elements
      R"(["0b4c9c84-5a44-4f5e-9d1e-3f2a6b7c8d9e","eye","landscape",true,false,20,3,1704074400])",
      R"({"id":"not-a-uuid","kind":"eye","scene":"landscape","automatic":true,"holdToExit":false,)"
      R"("plannedSec":20,"elapsedSec":3,"startedAt":1})",
      R"({"id":"0b4c9c84-5a44-4f5e-9d1e-3f2a6b7c8d9e","kind":"Eye","scene":"landscape","automatic":true,)"
      R"("holdToExit":false,"plannedSec":20,"elapsedSec":3,"startedAt":1})",
      R"({"id":"0b4c9c84-5a44-4f5e-9d1e-3f2a6b7c8d9e","kind":"eye","scene":"landscape","automatic":true,)"
      R"("holdToExit":false,"plannedSec":20,"elapsedSec":3,"startedAt":1,"end":"running"})",
      R"({"id":"0b4c9c84-5a44-4f5e-9d1e-3f2a6b7c8d9e","kind":"eye","scene":"landscape","automatic":true,)"
      R"("holdToExit":false,"plannedSec":20,"elapsedSec":3})",
      R"({"id":"0b4c9c84-5a44-4f5e-9d1e-3f2a6b7c8d9e","kind":"eye","scene":"landscape","automatic":true,)"
      R"("holdToExit":false,"plannedSec":20,"elapsedSec":3,"startedAt":1e3})",
  };
  for (const char* text : refused) EXPECT_FALSE(rest::parse_state(text)) << text;
  // A missing end is a break still running.
  EXPECT_TRUE(rest::parse_state(R"({"id":"0b4c9c84-5a44-4f5e-9d1e-3f2a6b7c8d9e","kind":"eye","scene":"landscape",)"
                                R"("automatic":true,"holdToExit":false,"plannedSec":20,"elapsedSec":3,"startedAt":1})"));
}

TEST(RestRecords, StoredFormReadsExactlyAsTheStrictReader) {
  // The stored form is read without a document; every variation of it, accepted or refused, must read to the
  // same break or the same error as through the strict reader.
  const std::string head = R"({"id":"0b4c9c84-5a44-4f5e-9d1e-3f2a6b7c8d9e","kind":"eye","scene":"landscape",)";
  const std::string middle = R"("automatic":false,"holdToExit":true,"plannedSec":20,"elapsedSec":20,)";
  auto with_started = [&](std::string_view started) {
    return head + middle + R"("startedAt":)" + std::string(started) + R"(,"end":"completed"})";
  };
  auto with_counts = [&](std::string_view planned, std::string_view elapsed) {
    return head + R"("automatic":false,"holdToExit":true,"plannedSec":)" + std::string(planned) +
           R"(,"elapsedSec":)" + std::string(elapsed) + R"(,"startedAt":1,"end":null})";
  };
  const std::vector<std::string> texts = {
      with_started("1704074400"),
      head + middle + R"("startedAt":1,"end":null})",
      head + middle + R"("startedAt":1})",                                // still running: end missing
      head + middle + R"("startedAt":1,"end":"running"})",
      head + middle + R"("startedAt":1,"end":"completed"} )",             // white space after it
      " " + with_started("1"),
      head + middle + R"("startedAt":1,"end":"completed"}x)",
      head + middle + R"("startedAt":1,"end":"completed")",               // cut off
      head + middle + R"("startedAt":1,"end":"completed","extra":1})",
      head + middle + R"("startedAt":1,"end":"completed","end":null})",  // given twice
      head + middle + R"("startedAt":1, "end":"completed"})",
      with_started("0"),
      with_started("-0"),
      with_started("-1"),
      with_started("01"),
      with_started("1.0"),
      with_started("1e3"),
      with_started("9223372036854775807"),
      with_started("9223372036854775808"),
      with_started("-9223372036854775808"),
      with_started("-9223372036854775809"),
      with_started("18446744073709551615"),
      with_started("18446744073709551616"),
      with_started("\"1\""),
      with_started("-"),
      with_counts("4294967295", "0"),
      with_counts("4294967296", "0"),
      with_counts("0", "-1"),
      with_counts("20", "20.5"),
      with_counts("true", "1"),
      R"({"id":"0B4C9C84-5A44-4F5E-9D1E-3F2A6B7C8D9E","kind":"eye","scene":"landscape",)" + middle +
          R"("startedAt":1,"end":null})",
      R"({"id":"{0b4c9c84-5a44-4f5e-9d1e-3f2a6b7c8d9e}","kind":"eye","scene":"landscape",)" + middle +
          R"("startedAt":1,"end":null})",
      R"({"id":"0b4c9c84-5a44-4f5e-9d1e-3f2a6b7c8d9","kind":"eye","scene":"landscape",)" + middle +
          R"("startedAt":1,"end":null})",
      R"({"id":"0b4c9c84-5a44-4f5e-9d1e-3f2a6b7c8d9e","kind":"\u0065ye","scene":"landscape",)" + middle +
          R"("startedAt":1,"end":null})",
      R"({"id":"0b4c9c84-5a44-4f5e-9d1e-3f2a6b7c8d9e","kind":"Eye","scene":"landscape",)" + middle +
          R"("startedAt":1,"end":null})",
      R"({"id":"0b4c9c84-5a44-4f5e-9d1e-3f2a6b7c8d9e","kind":"eye","scene":"forest",)" + middle +
          R"("startedAt":1,"end":null})",
      R"({"id":"0b4c9c84-5a44-4f5e-9d1e-3f2a6b7c8d9e","kind":"eye\)" "\x01" R"(","scene":"landscape",)" + middle +
          R"("startedAt":1,"end":null})",
      R"({"kind":"eye","id":"0b4c9c84-5a44-4f5e-9d1e-3f2a6b7c8d9e","scene":"landscape",)" + middle +
          R"("startedAt":1,"end":null})",
      head + R"("automatic":0,"holdToExit":true,"plannedSec":20,"elapsedSec":20,"startedAt":1,"end":null})",
      R"(["0b4c9c84-5a44-4f5e-9d1e-3f2a6b7c8d9e","eye","landscape",true,false,20,3,1704074400,null])",
      "not json",
      "",
  };
  for (const std::string& text : texts) {
    auto value = parse_strict_json(text);
    const ReadResult<rest::State> strict =
        value ? rest::read_state(*value) : ReadResult<rest::State>(std::unexpected(value.error()));
    EXPECT_EQ(rest::parse_state(text), strict) << text;
  }
  // The first and the last of the signed range are read.
  EXPECT_EQ(rest::parse_state(with_started("-9223372036854775808")).value().started_at,
            std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(rest::parse_state(with_counts("4294967295", "0")).value().planned_sec, 4294967295u);
}

TEST(RestRecords, PreferencesDefaultsAndCap) {
  EXPECT_EQ(rest::preferences_or_default("{}"), (rest::Preferences{10, rest::Scene::Landscape, true}));
  EXPECT_EQ(rest::preferences_or_default(R"({"idleMinutes":500})").idle_minutes, 120u);
  EXPECT_EQ(rest::preferences_or_default(R"([0,"minimal"])"), (rest::Preferences{0, rest::Scene::Minimal, true}));
  EXPECT_EQ(rest::preferences_or_default(R"({"idleMinutes":30,"scene":"forest"})"), rest::Preferences{});
  EXPECT_EQ(rest::preferences_or_default(std::nullopt), rest::Preferences{});
}

std::string rest_text(std::int64_t started_at, std::uint32_t elapsed, const char* kind) {
  rest::State state;
  state.id = tesmo_core::Uuid::generate_v4();
  state.kind = *rest::parse_kind(kind);
  state.planned_sec = 60;
  state.elapsed_sec = elapsed;
  state.started_at = started_at;
  state.end = rest::End::Completed;
  return rest::encode_state(state).value();
}

TEST(FootprintRests, FiltersByWindowAndElapsedAndKeepsKeyOrder) {
  const ReportZone zone = *ReportZone::find("Asia/Shanghai");
  // Shanghai days 2024-01-01 and 2024-01-02: [2023-12-31T16:00Z, 2024-01-02T16:00Z).
  const std::int64_t first = 1704038400, last_end = first + 2 * 86400;
  const Interval window = Interval::create(first, last_end).value();
  const std::vector<std::pair<std::string, std::string>> entries = {
      {"rest_space_run:1", rest_text(first + 86400 + 100, 20, "eye")},
      {"rest_space_run:2", rest_text(first, 12, "breathe")},         // first second of the window
      {"rest_space_run:3", rest_text(first - 1, 300, "short")},      // before the first day
      {"rest_space_run:4", rest_text(last_end, 300, "short")},       // at the window's end
      {"rest_space_run:5", rest_text(first + 500, 0, "eye")},        // no elapsed time
      {"rest_space_run:6", "{not json"},                             // unreadable: skipped
      {"rest_space_run:7", rest_text(first + 60, 300, "short")},
  };
  const std::vector<FootprintRestDto> rests = footprint_rests(entries, window, zone);
  ASSERT_EQ(rests.size(), 3u);
  EXPECT_EQ(rests[0], (FootprintRestDto{"2024-01-02", first + 86400 + 100, first + 86400 + 120, 20, "eye"}));
  EXPECT_EQ(rests[1], (FootprintRestDto{"2024-01-01", first, first + 12, 12, "breathe"}));
  EXPECT_EQ(rests[2], (FootprintRestDto{"2024-01-01", first + 60, first + 360, 300, "short"}));
}

}  // namespace
}  // namespace tesmo
