// The direct JSON writer against nlohmann's compact dump: strings (escapes, invalid UTF-8), scalars and nesting,
// and the whole bootstrap and footprint replies written both ways from the same snapshot.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "data/bootstrap.hpp"
#include "data/footprint.hpp"
#include "json/json_text.hpp"
#include "json/json_writer.hpp"
#include "rest/model/rest_records.hpp"

namespace tesmo {
namespace {

using nlohmann::ordered_json;
using tesmo_core::Uuid;
using tesmo_core::time::Interval;
using tesmo_core::time::ReportZone;
using tesmo_core::time::Timestamp;
using namespace std::string_literals;

std::string nlohmann_text(const ordered_json& value) { return dump_compact(value).value(); }

std::string written(std::string_view text) {
  std::string out;
  append_json_string(out, text);
  return out;
}

// Shows bytes as hex so that a failing case is readable.
std::string hex(std::string_view text) {
  std::string out;
  for (unsigned char c : text) out += fmt::format("{:02x} ", c);
  return out;
}

TEST(JsonWriter, StringsAreEscapedAndRepairedAsNlohmannDoes) {
  std::vector<std::string> cases = {
      "",
      "plain text",
      "quote \" and backslash \\ and slash /",
      "\x7f",                              // DEL stays as it is
      "\xe2\x80\xa8 \xe2\x80\xa9",         // U+2028, U+2029 stay as they are
      "caf\xc3\xa9 \xe9\xbb\x98\xe8\xae\xa4 \xf0\x9f\x8e\xaf",  // two, three and four bytes
      "\xf4\x8f\xbf\xbf",                  // U+10FFFF
      "a\0b"s,                             // NUL inside a note
      "\x80",                              // continuation byte alone
      "\xbf\x80 x",
      "\xc0\x80",                          // overlong NUL
      "\xc1\xbf",
      "\xc3",                              // cut off at the end
      "\xc3" "A",                          // broken by an ASCII byte, which is kept
      "\xc3\xc3\xa9",                      // broken by a new lead byte, which starts over
      "\xe0\x80\x80",                      // overlong three-byte form
      "\xe0\xa0",                          // cut off after two of three
      "\xe0\xa0" "\"",                     // broken by a quote, which is escaped
      "\xed\xa0\x80",                      // surrogate
      "\xed\x9f\xbf",                      // last before the surrogates
      "\xef\xbf\xbd",                      // U+FFFD itself
      "\xf0\x80\x80\x80",                  // overlong four-byte form
      "\xf0\x9f\x98",                      // emoji cut off
      "\xf0\x9f\x98" "A\xf0\x9f\x98\x80",
      "\xf4\x90\x80\x80",                  // past U+10FFFF
      "\xf5\x80\x80\x80",
      "\xf8\x88\x80\x80\x80",
      "\xfe\xff",
      "ok\xffok\xc3\xa9\xe2\x82",
  };
  for (unsigned c = 0; c < 0x20; ++c) cases.push_back("<"s + static_cast<char>(c) + ">");
  for (const std::string& text : cases) {
    EXPECT_EQ(written(text), nlohmann_text(ordered_json(text))) << hex(text);
  }
}

TEST(JsonWriter, RandomByteStringsMatchNlohmann) {
  // Bytes drawn mostly from the interesting ones: controls, escapes, every kind of lead and continuation byte.
  const std::vector<unsigned char> alphabet = {0x00, 0x01, 0x08, 0x09, 0x0a, 0x0c, 0x0d, 0x1f, 0x20, '"',  '\\',
                                               'a',  0x7f, 0x80, 0x8f, 0x90, 0x9f, 0xa0, 0xbf, 0xc0, 0xc2, 0xdf,
                                               0xe0, 0xe1, 0xed, 0xee, 0xef, 0xf0, 0xf1, 0xf4, 0xf5, 0xff};
  std::mt19937 random(20251219);
  std::uniform_int_distribution<std::size_t> length(0, 40);
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  std::uniform_int_distribution<int> printable(0x20, 0x7e);
  std::uniform_int_distribution<int> one_in(0, 15);
  for (int round = 0; round < 20000; ++round) {
    // Every other text is mostly plain, so that long plain runs sit next to the odd byte.
    const bool mostly_plain = round % 2 == 1;
    std::string text(length(random), '\0');
    for (char& c : text) {
      const bool interesting = !mostly_plain || one_in(random) == 0;
      c = static_cast<char>(interesting ? alphabet[pick(random)] : printable(random));
    }
    ASSERT_EQ(written(text), nlohmann_text(ordered_json(text))) << hex(text);
  }
}

TEST(JsonWriter, ScalarsAndNestingMatchNlohmann) {
  std::string text;
  JsonWriter out(text);
  out.begin_object();
  out.key("min").integer(std::numeric_limits<std::int64_t>::min());
  out.key("max").integer(std::numeric_limits<std::int64_t>::max());
  out.key("umax").unsigned_integer(std::numeric_limits<std::uint64_t>::max());
  out.key("zero").integer(0);
  out.key("absent").integer_or_null(std::nullopt);
  out.key("present").integer_or_null(-5);
  out.key("yes").boolean(true);
  out.key("no").boolean(false);
  out.key("nothing").null();
  out.key("noText").string_or_null(std::nullopt);
  out.key("k\"ey\n").string("v");
  out.key("empty").begin_object().end_object();
  out.key("list").begin_array();
  out.begin_array().end_array();
  out.integer(1);
  out.begin_object().key("a").string("b").end_object();
  out.value(ordered_json::parse(R"({"x":[0.1,1e300,-0.0,2.5],"y":null})"));
  out.end_array();
  out.key("double").value(1.0 / 3.0);
  out.key("id").uuid(Uuid::parse("0B4C9C84-5A44-4F5E-9D1E-3F2A6B7C8D9E", "id").value());
  out.key("noId").uuid_or_null(std::nullopt);
  out.end_object();
  out.finish();

  ordered_json expected = ordered_json::object();
  expected["min"] = std::numeric_limits<std::int64_t>::min();
  expected["max"] = std::numeric_limits<std::int64_t>::max();
  expected["umax"] = std::numeric_limits<std::uint64_t>::max();
  expected["zero"] = 0;
  expected["absent"] = nullptr;
  expected["present"] = -5;
  expected["yes"] = true;
  expected["no"] = false;
  expected["nothing"] = nullptr;
  expected["noText"] = nullptr;
  expected["k\"ey\n"] = "v";
  expected["empty"] = ordered_json::object();
  expected["list"] = ordered_json::array({ordered_json::array(), 1, ordered_json{{"a", "b"}},
                                          ordered_json::parse(R"({"x":[0.1,1e300,-0.0,2.5],"y":null})")});
  expected["double"] = 1.0 / 3.0;
  expected["id"] = "0b4c9c84-5a44-4f5e-9d1e-3f2a6b7c8d9e";
  expected["noId"] = nullptr;
  EXPECT_EQ(text, nlohmann_text(expected));
}

// The same document written in both layouts: the pretty one is dump(2) (nesting, empty containers, a json value
// inside), and doubles are nlohmann's digits in either.
TEST(JsonWriter, BothLayoutsMatchNlohmannsDumps) {
  const std::vector<double> doubles = {0.0, -0.0, 50.0, 12.35, -100.0, 0.1, 1.0 / 3.0, 99.99, 1e8, 1e15, 1e16,
                                       1.5e-5, 0.0001, 123456789.5, -7.25e22, 5e-324,
                                       std::numeric_limits<double>::max(), std::numeric_limits<double>::infinity(),
                                       std::numeric_limits<double>::quiet_NaN()};
  auto write = [&](JsonWriter& out) {
    out.begin_object();
    out.key("n").integer(1);
    out.key("empty").begin_object().end_object();
    out.key("none").begin_array().end_array();
    out.key("doubles").begin_array();
    for (double d : doubles) out.number(d);
    out.end_array();
    out.key("nested").begin_array();
    out.begin_object().key("a").begin_array().integer(1).string("x\n").end_array().key("b").null().end_object();
    out.begin_array().begin_array().end_array().end_array();
    out.value(ordered_json::parse(R"({"x":[1,{"y":[]}],"z":{}})"));
    out.end_array();
    out.key("last").value(ordered_json::parse("[true]"));
    out.end_object();
  };
  ordered_json expected = ordered_json::object();
  expected["n"] = 1;
  expected["empty"] = ordered_json::object();
  expected["none"] = ordered_json::array();
  expected["doubles"] = ordered_json::array();
  for (double d : doubles) expected["doubles"].push_back(d);
  expected["nested"] = ordered_json::array(
      {ordered_json{{"a", ordered_json::array({1, "x\n"})}, {"b", nullptr}},
       ordered_json::array({ordered_json::array()}), ordered_json::parse(R"({"x":[1,{"y":[]}],"z":{}})")});
  expected["last"] = ordered_json::array({true});

  std::string compact;
  {
    JsonWriter out(compact);
    write(out);
  }
  EXPECT_EQ(compact, nlohmann_text(expected));
  std::string pretty;
  {
    JsonWriter out(pretty, JsonWriter::Layout::Pretty);
    write(out);
  }
  EXPECT_EQ(pretty, expected.dump(2));
}

// Every percentage a report can hold (two decimals up to 100, one decimal for the change, which may be large or
// negative) is written with nlohmann's digits.
TEST(JsonWriter, PercentagesAreNlohmannsDigits) {
  std::string text;
  std::string expected;
  JsonWriter out(text);
  out.begin_array();
  ordered_json values = ordered_json::array();
  for (int k = -100'000; k <= 100'000; ++k) {
    for (double v : {std::round(k) / 100.0, std::round(k * 37.0) / 10.0}) {
      out.number(v);
      values.push_back(v);
    }
  }
  out.end_array();
  out.finish();
  EXPECT_EQ(text, nlohmann_text(values));
}

// Appending to one long text call after call keeps its room instead of copying it each time.
TEST(JsonWriter, AppendingStringsKeepsTheTextsRoom) {
  std::string out;
  out.reserve(1 << 16);
  const char* const before = out.data();
  for (int i = 0; i < 1000; ++i) append_json_string(out, i % 2 ? "plain" : "esc\"aped\x01");
  EXPECT_EQ(out.data(), before);
  EXPECT_EQ(out.substr(0, 30), R"("esc\"aped\u0001""plain""esc\")");
}

TEST(JsonWriter, UuidsAreWrittenAsTheirText) {
  for (int i = 0; i < 200; ++i) {
    const Uuid id = Uuid::generate_v4();
    std::string text;
    JsonWriter(text).uuid(id);
    EXPECT_EQ(text, "\"" + id.text() + "\"");
  }
  std::string nil;
  JsonWriter(nil).uuid(Uuid());
  EXPECT_EQ(nil, "\"00000000-0000-0000-0000-000000000000\"");
}

// ---- The replies written both ways

constexpr std::int64_t kNow = 1'750'000'000;  // 2025-06-15T15:06:40Z, 23:06:40 in Asia/Shanghai
constexpr std::int64_t kWindowStart = 1749398400;  // 2025-06-09 00:00 in Shanghai
constexpr std::int64_t kWindowEnd = 1750003200;    // 2025-06-16 00:00 in Shanghai

const ReportZone& shanghai() {
  static const ReportZone zone = *ReportZone::find("Asia/Shanghai");
  return zone;
}

Uuid id(std::string_view text) { return Uuid::parse(text, "id").value(); }
Timestamp at(std::int64_t seconds) { return Timestamp::create(seconds).value(); }

constexpr const char* kA = "0b4c9c84-5a44-4f5e-9d1e-3f2a6b7c8d9e";
constexpr const char* kB = "1f2e3d4c-5b6a-4798-8a7b-6c5d4e3f2a1b";
constexpr const char* kC = "ffffffff-0000-4abc-8def-0123456789ab";

std::string rest_text(std::int64_t started_at, std::uint32_t elapsed, rest::Kind kind) {
  rest::State state;
  state.id = Uuid::generate_v4();
  state.kind = kind;
  state.planned_sec = 60;
  state.elapsed_sec = elapsed;
  state.started_at = started_at;
  state.end = rest::End::Completed;
  return rest::encode_state(state).value();
}

// Every optional part present (with_optionals) or absent, and strings that need escaping or repair throughout.
FootprintParts empty_footprint() {
  const Interval window = Interval::create(kWindowStart, kWindowEnd).value();
  return FootprintParts{7, {"2025-06-09", "2025-06-15", {}}, window, {}, window, {}, {}};
}

FootprintParts footprint_fixture(bool with_optionals) {
  FootprintParts parts = empty_footprint();
  tesmo_core::summary::DailySummary day;
  day.date = std::chrono::year{2025} / 6 / 9;
  day.focus_sec = 5400;
  day.tasks_completed = 2;
  day.screen_active_sec = 7200;
  day.screen_focus_sec = 3600;
  day.screen_distract_sec = 60;
  day.heatmap_level = 2;
  parts.window.summaries = {day, tesmo_core::summary::DailySummary{std::chrono::year{2025} / 6 / 15, 0, 0, 0, 0, 0, 0}};
  tesmo_core::FocusSession session;
  session.id = id(kA);
  session.start_at = kWindowStart - 600;
  session.end_at = kWindowStart + 300;
  session.duration_sec = 900;
  session.date_str = "2025-06-08";
  session.source = "timer";
  if (with_optionals) {
    session.task_id = id(kB);
    session.project_id = id(kC);
    session.task_title = "Essay \"draft\"\t\xc3";
    session.project_name = "\xe5\xad\xa6\xe4\xb9\xa0 \xf0\x9f\x93\x9a";
    session.session_note = "line\nbreak\0end"s;
  }
  tesmo_core::FocusSession unplaced = session;  // instants no zone can place: "--:--"
  unplaced.start_at = -10;
  unplaced.end_at = 253402300800;
  unplaced.source = "backfill";
  parts.sessions = std::vector{session, unplaced};
  parts.rest_runs = std::vector<tesmo_core::store::MetadataEntry>{
      {"rest_space_run:1", rest_text(kNow - 100, 20, rest::Kind::Eye)},
      {"rest_space_run:2", rest_text(kNow - 200, 0, rest::Kind::Short)},              // no elapsed time
      {"rest_space_run:3", rest_text(kWindowStart - 1, 5, rest::Kind::Breathe)},      // before the window
      {"rest_space_run:4", "not json"},
      {"rest_space_run:5", " " + rest_text(kWindowStart, 300, rest::Kind::Breathe)},  // white space before it
  };
  parts.heatmap = {{"2025-06-14", 1, 1800, 1}, {"2025-06-15", 0, 0, -2}, {"2025-06-16", 0, 0, -1}};
  return parts;
}

BootstrapDto bootstrap_fixture(bool with_optionals) {
  BootstrapDto b;
  b.zone = shanghai();
  b.status.schema_version = 7;
  b.status.report_time_zone = "Asia/Shanghai";
  b.status.db_path = "/home/j\xc3\xbcrgen/.local/share/tesmo/tesmo.sqlite3";
  b.status.db_size_bytes = 1234567;
  if (with_optionals) b.status.last_error = "database_open_failed";
  b.today = "2025-06-15";

  tesmo_core::Project inbox;
  inbox.id = id(kA);
  inbox.name = "Inbox";
  inbox.color = "#80501d";
  inbox.icon = "inbox";
  tesmo_core::Project work = inbox;
  work.id = id(kB);
  work.name = "Work \"deep\"\\\x01\xe2\x80\xa8";
  work.icon = "\xf0\x9f\x8e\xaf";
  b.projects = {inbox, work};

  tesmo_core::Task bare;
  bare.id = id(kC);
  bare.project_id = id(kA);
  bare.title = "Buy milk";
  bare.created_at = at(kNow - 86400);
  bare.updated_at = at(kNow - 3600);
  tesmo_core::Task full = bare;
  full.id = id(kB);
  full.title = "Write \"report\" \xff";
  full.status = tesmo_core::TaskStatus::Completed;
  full.estimated_sec = 1500;
  full.actual_sec = 1200;
  if (with_optionals) {
    full.notes = "first\0second\r\n\x7f"s;
    full.due_date = at(kNow + 3600);
    full.completed_at = at(kNow - 60);
    full.tags = {"deep", "w\"ork", "\xe2\x82"};
  }
  tesmo_core::Task far = bare;  // a due date in the last hours of the range: no local date can be written
  far.status = tesmo_core::TaskStatus::InProgress;
  far.due_date = at(Timestamp::kMaxSeconds);
  b.tasks = std::vector{bare, full, far};

  if (with_optionals) {
    ActiveFocusDto focus;
    focus.logical_session_id = kA;
    focus.task_id = kB;
    focus.task_title = "Write \"report\"";
    focus.status = "paused";
    focus.started_at = kNow - 600;
    focus.elapsed_sec = 540;
    focus.confirmed_segments_sec = 300;
    focus.segment_count = 1;
    focus.pause_reason = "sleep";
    focus.segments = {{1, kNow - 600, kNow - 300, 300}};
    b.active_focus = focus;
    b.pending_completion_notice = "Done: \xe2\x80\x9cWrite\xe2\x80\x9d";
    b.pending_due_reminder = std::array<std::string, 3>{kB, "Write \"report\"", "3"};
  }
  b.footprint = footprint_fixture(with_optionals);
  b.screen.enabled = with_optionals;
  b.screen.scope = "today";
  b.screen.today_active_sec = 5400;
  if (with_optionals) {
    b.screen.paused_until = kNow + 60;
    b.screen.current_app_name = "Te\"rm";
    b.screen.apps = {{"org.term", "Term", "work", 5400, 100.0, 3, kNow - 5, "focus"}};
    b.screen.timeline = {{"s1", kNow - 5400, kNow, "08:00", "09:30", 12.5, 6.25, 5400, "org.term", "Term", "work",
                          "focus", false, true}};
  }
  b.settings.tray_display_mode = "ti\"me";
  b.settings.window_opacity = "solid";
  b.water_count_today = 3;
  if (with_optionals) b.wellness_notices = {{"n1", "eye", "Rest your eyes", "Look\naway"}};
  return b;
}

TEST(JsonWriter, BootstrapReplyIsTheNlohmannText) {
  for (bool with_optionals : {true, false}) {
    const BootstrapDto b = bootstrap_fixture(with_optionals);
    auto text = serialize_bootstrap_response(b);
    ASSERT_TRUE(text) << text.error();
    EXPECT_EQ(*text, nlohmann_text(json_object(b))) << "with optionals: " << with_optionals;
  }
  // Nothing at all: empty lists everywhere.
  BootstrapDto empty;
  empty.zone = shanghai();
  empty.footprint = empty_footprint();
  auto text = serialize_bootstrap_response(empty);
  ASSERT_TRUE(text) << text.error();
  EXPECT_EQ(*text, nlohmann_text(json_object(empty)));
}

TEST(JsonWriter, FootprintReplyIsTheNlohmannText) {
  for (bool with_optionals : {true, false}) {
    const FootprintParts parts = footprint_fixture(with_optionals);
    auto text = footprint_json_text(parts, shanghai());
    ASSERT_TRUE(text) << text.error();
    const ordered_json expected = json_object(parts, shanghai());
    EXPECT_EQ(*text, nlohmann_text(expected)) << "with optionals: " << with_optionals;
    // Two of the stored breaks are in the window and have elapsed time.
    EXPECT_EQ(expected["rests"].size(), 2u);
  }
}

}  // namespace
}  // namespace tesmo
