#include "tesmo_core/time.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace tesmo_core::time {
namespace {

using std::chrono::day;
using std::chrono::month;
using std::chrono::year;

LocalDate ymd(int y, unsigned m, unsigned d) { return LocalDate{year(y), month(m), day(d)}; }

void expect_invalid_noun(const Error& error, std::string_view noun) {
  EXPECT_EQ(error.kind(), Error::Invalid);
  EXPECT_EQ(error.noun(), noun);
}

TEST(Timestamp, AcceptsExactlyTheValidRange) {
  for (std::int64_t ok : {std::int64_t{0}, std::int64_t{1}, std::int64_t{253402300799}}) {
    auto t = Timestamp::create(ok);
    ASSERT_TRUE(t.has_value()) << ok;
    EXPECT_EQ(t->seconds(), ok);
  }
  for (std::int64_t bad : {std::int64_t{-1}, std::int64_t{253402300800}, INT64_MIN, INT64_MAX}) {
    auto t = Timestamp::create(bad);
    ASSERT_FALSE(t.has_value()) << bad;
    expect_invalid_noun(t.error(), "UTC timestamp");
  }
  EXPECT_EQ(Timestamp().seconds(), 0);
}

TEST(Interval, RefusesEmptyOrReversedSpansBeforeRange) {
  auto ok = Interval::create(100, 200);
  ASSERT_TRUE(ok.has_value());
  EXPECT_EQ(ok->start().seconds(), 100);
  EXPECT_EQ(ok->end().seconds(), 200);
  EXPECT_EQ(ok->duration_sec(), 100);

  struct Case {
    std::int64_t start, end;
    const char* noun;
  };
  const std::vector<Case> cases = {
      {5, 5, "interval"},
      {6, 5, "interval"},
      {-5, -6, "interval"},  // order is checked first
      {-1, 5, "UTC timestamp"},
      {5, 253402300800, "UTC timestamp"},
  };
  for (const auto& c : cases) {
    auto r = Interval::create(c.start, c.end);
    ASSERT_FALSE(r.has_value()) << c.start << ".." << c.end;
    expect_invalid_noun(r.error(), c.noun);
  }
  auto t = *Timestamp::create(7);
  auto equal = Interval::create(t, t);
  ASSERT_FALSE(equal.has_value());
  expect_invalid_noun(equal.error(), "interval");
}

TEST(LocalDateText, FormatsAndParsesStrictly) {
  EXPECT_EQ(format_date(ymd(2024, 3, 5)), "2024-03-05");
  EXPECT_EQ(format_date(ymd(9999, 12, 31)), "9999-12-31");
  EXPECT_EQ(format_date(ymd(1, 1, 1)), "0001-01-01");
  EXPECT_EQ(format_date(ymd(0, 10, 9)), "0000-10-09");
  EXPECT_EQ(format_date(ymd(10000, 1, 1)), "10000-01-01");
  EXPECT_EQ(format_date(ymd(-1, 12, 31)), "-001-12-31");

  EXPECT_EQ(parse_date("2024-03-05"), ymd(2024, 3, 5));
  EXPECT_EQ(parse_date("2024-3-5"), ymd(2024, 3, 5));
  EXPECT_EQ(parse_date("2024-02-29"), ymd(2024, 2, 29));
  for (std::string_view bad : {"", "2024-02-30", "2023-02-29", "2024-13-01", "2024-00-10", "2024-01-00",
                               " 2024-03-05", "2024-03-05 ", "24-03-05", "+2024-03-05", "20240305", "2024/03/05",
                               "2024-03-005", "2024-03-05T00:00"}) {
    EXPECT_FALSE(parse_date(bad).has_value()) << bad;
  }
}

// Seconds of a UTC calendar instant, for readable expectations.
std::int64_t utc(int y, unsigned m, unsigned d, int hh = 0, int mm = 0, int ss = 0) {
  return std::chrono::sys_days(ymd(y, m, d)).time_since_epoch().count() * 86400 + hh * 3600 + mm * 60 + ss;
}

Timestamp ts(std::int64_t seconds) { return *Timestamp::create(seconds); }

ReportZone zone(std::string_view name) {
  auto z = ReportZone::find(name);
  EXPECT_TRUE(z.has_value()) << name;
  return *z;
}

TEST(ReportZone, FindsZonesByIanaName) {
  EXPECT_EQ(zone("Asia/Shanghai").name(), "Asia/Shanghai");
  EXPECT_EQ(zone("UTC").name(), "UTC");
  EXPECT_EQ(zone("Europe/Berlin"), zone("Europe/Berlin"));
  EXPECT_FALSE(zone("Europe/Berlin") == zone("UTC"));
  EXPECT_FALSE(ReportZone::find("Mars/Olympus_Mons").has_value());
  EXPECT_FALSE(ReportZone::find("").has_value());
  EXPECT_FALSE(ReportZone::find("asia/shanghai").has_value());
}

struct DueCase {
  const char* zone;
  std::string_view date;
  std::optional<std::string_view> time;
  std::int64_t expected;
};

TEST(ReportZone, ParseLocalDueConvertsTypedTexts) {
  const std::vector<DueCase> cases = {
      {"Asia/Shanghai", "2024-03-05", std::nullopt, utc(2024, 3, 5, 15, 59)},
      {"Asia/Shanghai", "2024-03-05", " 9:05 ", utc(2024, 3, 5, 1, 5)},
      {"Asia/Shanghai", "2024-03-05", "", utc(2024, 3, 5, 15, 59)},
      {"Asia/Shanghai", "2024-03-05", "  \t", utc(2024, 3, 5, 15, 59)},
      {"Asia/Shanghai", "\t2024-03-05\n", "00:00", utc(2024, 3, 4, 16, 0)},
      {"Asia/Shanghai", "\u30002024-03-05\u3000", "\u00a023:59\u3000", utc(2024, 3, 5, 15, 59)},
      {"Asia/Shanghai", "2024-03-05", "+9:+5", utc(2024, 3, 5, 1, 5)},
      {"Asia/Shanghai", "2024-03-05", "0009:0005", utc(2024, 3, 5, 1, 5)},
      {"UTC", "2024-03-05", "9:05", utc(2024, 3, 5, 9, 5)},
      {"UTC", "1970-01-01", "0:00", 0},
      {"UTC", "9999-12-31", std::nullopt, utc(9999, 12, 31, 23, 59)},
      // Berlin springs forward at 02:00 to 03:00: a time in the gap is the first instant after it.
      {"Europe/Berlin", "2024-03-31", "02:30", utc(2024, 3, 31, 1, 0)},
      {"Europe/Berlin", "2024-03-31", "03:00", utc(2024, 3, 31, 1, 0)},
      {"Europe/Berlin", "2024-03-31", "01:59", utc(2024, 3, 31, 0, 59)},
      // Berlin falls back at 03:00 to 02:00: a repeated time is its earlier instant.
      {"Europe/Berlin", "2024-10-27", "02:30", utc(2024, 10, 27, 0, 30)},
      {"Europe/Berlin", "2024-10-27", "03:00", utc(2024, 10, 27, 2, 0)},
  };
  for (const auto& c : cases) {
    auto due = zone(c.zone).parse_local_due(c.date, c.time);
    ASSERT_TRUE(due.has_value()) << c.zone << " " << c.date << " " << c.time.value_or("<none>") << ": "
                                 << due.error();
    EXPECT_EQ(due->seconds(), c.expected) << c.zone << " " << c.date << " " << c.time.value_or("<none>");
  }
}

TEST(ReportZone, ParseLocalDueRefusesMalformedTexts) {
  const auto shanghai = zone("Asia/Shanghai");
  for (std::string_view time : {"24:00", "9", "9:05:00", "9:60", "-1:00", ":30", "9:", "+:05", "++9:05", "9 :05",
                                "9:0 5", "9h05", "4294967296:00", "99999999999:00", "9:-0", "\uff19:05"}) {
    auto due = shanghai.parse_local_due("2024-03-05", time);
    ASSERT_FALSE(due.has_value()) << time;
    expect_invalid_noun(due.error(), "due time");
  }
  for (std::string_view date : {"2024-02-30", "", "   ", "2024/03/05", "05-03-2024", "2024-03-05x", "2024 -03-05"}) {
    auto due = shanghai.parse_local_due(date, std::nullopt);
    ASSERT_FALSE(due.has_value()) << date;
    expect_invalid_noun(due.error(), "due date");
  }
  // The date is checked before the time.
  expect_invalid_noun(shanghai.parse_local_due("2024-02-30", "25:00").error(), "due date");
  // Instants outside the valid range.
  expect_invalid_noun(shanghai.parse_local_due("1970-01-01", "07:59").error(), "UTC timestamp");
  expect_invalid_noun(zone("UTC").parse_local_due("0001-01-01", "00:00").error(), "UTC timestamp");
  EXPECT_EQ(shanghai.parse_local_due("1970-01-01", "08:00")->seconds(), 0);
}

struct BoundsCase {
  const char* zone;
  LocalDate date;
  std::int64_t start;
  std::int64_t end;
};

TEST(ReportZone, BoundsSpanOneReportDay) {
  const std::vector<BoundsCase> cases = {
      {"Asia/Shanghai", ymd(2024, 3, 5), utc(2024, 3, 4, 16), utc(2024, 3, 5, 16)},
      {"Asia/Shanghai", ymd(2023, 12, 31), utc(2023, 12, 30, 16), utc(2023, 12, 31, 16)},
      {"Asia/Shanghai", ymd(2024, 2, 29), utc(2024, 2, 28, 16), utc(2024, 2, 29, 16)},
      {"UTC", ymd(1970, 1, 1), 0, 86400},
      {"UTC", ymd(9999, 12, 30), utc(9999, 12, 30), utc(9999, 12, 31)},
      {"Europe/Berlin", ymd(2024, 3, 31), utc(2024, 3, 30, 23), utc(2024, 3, 31, 22)},   // 23 hours
      {"Europe/Berlin", ymd(2024, 10, 27), utc(2024, 10, 26, 22), utc(2024, 10, 27, 23)},  // 25 hours
      // São Paulo jumped from 00:00 to 01:00: the day starts at 01:00 local and the day before ends there.
      {"America/Sao_Paulo", ymd(2018, 11, 3), utc(2018, 11, 3, 3), utc(2018, 11, 4, 3)},
      {"America/Sao_Paulo", ymd(2018, 11, 4), utc(2018, 11, 4, 3), utc(2018, 11, 5, 2)},
  };
  for (const auto& c : cases) {
    auto day = zone(c.zone).bounds(c.date);
    ASSERT_TRUE(day.has_value()) << c.zone << " " << format_date(c.date) << ": " << day.error();
    EXPECT_EQ(day->start().seconds(), c.start) << c.zone << " " << format_date(c.date);
    EXPECT_EQ(day->end().seconds(), c.end) << c.zone << " " << format_date(c.date);
  }
  EXPECT_EQ(zone("America/Sao_Paulo").start_of_day(ymd(2018, 11, 4)), utc(2018, 11, 4, 3));
}

TEST(ReportZone, BoundsRefusesDaysOutsideTheRange) {
  struct Case {
    const char* zone;
    LocalDate date;
  };
  for (const auto& c : std::vector<Case>{{"UTC", ymd(9999, 12, 31)},
                                         {"Asia/Shanghai", ymd(9999, 12, 31)},
                                         {"UTC", ymd(10000, 1, 1)},
                                         {"UTC", ymd(1969, 12, 31)},
                                         // The first Shanghai day begins at 1969-12-31T16:00Z, before the range.
                                         {"Asia/Shanghai", ymd(1970, 1, 1)},
                                         {"UTC", LocalDate{year(2024), month(2), day(30)}}}) {
    auto day = zone(c.zone).bounds(c.date);
    ASSERT_FALSE(day.has_value()) << c.zone << " " << format_date(c.date);
    expect_invalid_noun(day.error(), "report date");
  }
  // start_of_day itself is not limited to the range.
  EXPECT_EQ(zone("Asia/Shanghai").start_of_day(ymd(1970, 1, 1)), -28800);
  expect_invalid_noun(zone("UTC").start_of_day(LocalDate{year(2023), month(2), day(29)}).error(),
                      "report day boundary");
}

TEST(ReportZone, DayAtFindsTheReportDayHoldingTheInstant) {
  struct Case {
    const char* zone;
    std::int64_t at;
    LocalDate expected;
  };
  const std::vector<Case> cases = {
      {"Asia/Shanghai", utc(2024, 3, 5, 15, 59, 59), ymd(2024, 3, 5)},
      {"Asia/Shanghai", utc(2024, 3, 5, 16), ymd(2024, 3, 6)},
      {"Asia/Shanghai", utc(2024, 3, 4, 16), ymd(2024, 3, 5)},
      {"UTC", 0, ymd(1970, 1, 1)},
      {"UTC", 86399, ymd(1970, 1, 1)},
      {"UTC", Timestamp::kMaxSeconds - 86400, ymd(9999, 12, 30)},
      {"Europe/Berlin", utc(2024, 3, 31, 21, 59, 59), ymd(2024, 3, 31)},
      {"Europe/Berlin", utc(2024, 10, 27, 22, 59, 59), ymd(2024, 10, 27)},
      {"America/Sao_Paulo", utc(2018, 11, 4, 2, 59, 59), ymd(2018, 11, 3)},
      {"America/Sao_Paulo", utc(2018, 11, 4, 3), ymd(2018, 11, 4)},
  };
  for (const auto& c : cases) {
    auto date = zone(c.zone).day_at(ts(c.at));
    ASSERT_TRUE(date.has_value()) << c.zone << " " << c.at << ": " << date.error();
    EXPECT_EQ(*date, c.expected) << c.zone << " " << c.at;
  }
  // Instants whose report day is not complete inside the range.
  expect_invalid_noun(zone("Asia/Shanghai").day_at(ts(0)).error(), "report date");
  expect_invalid_noun(zone("UTC").day_at(ts(Timestamp::kMaxSeconds)).error(), "report date");
}

TEST(ReportZone, FormatLocalGivesDateAndMinuteTexts) {
  struct Case {
    const char* zone;
    std::int64_t at;
    LocalText expected;
  };
  const std::vector<Case> cases = {
      {"Asia/Shanghai", utc(2024, 3, 5, 15, 59), {"2024-03-05", "23:59"}},
      {"Asia/Shanghai", utc(2024, 3, 5, 16, 0, 59), {"2024-03-06", "00:00"}},
      {"Asia/Shanghai", 0, {"1970-01-01", "08:00"}},
      {"UTC", Timestamp::kMaxSeconds, {"9999-12-31", "23:59"}},
      {"Europe/Berlin", utc(2024, 3, 31, 1), {"2024-03-31", "03:00"}},
      {"Europe/Berlin", utc(2024, 10, 27, 0, 30), {"2024-10-27", "02:30"}},
      {"Europe/Berlin", utc(2024, 10, 27, 1, 30), {"2024-10-27", "02:30"}},
  };
  for (const auto& c : cases) {
    auto text = zone(c.zone).format_local(ts(c.at));
    ASSERT_TRUE(text.has_value()) << c.zone << " " << c.at;
    EXPECT_EQ(*text, c.expected) << c.zone << " " << c.at;
  }
}

TEST(ReportZone, SlicesCutAtReportDayBoundaries) {
  const auto shanghai = zone("Asia/Shanghai");
  auto two = shanghai.slices(*Interval::create(utc(2024, 3, 5, 15, 30), utc(2024, 3, 5, 16, 30)));
  ASSERT_TRUE(two.has_value()) << two.error();
  EXPECT_EQ(*two, (std::vector<DaySlice>{
                      {ymd(2024, 3, 5), ts(utc(2024, 3, 5, 15, 30)), ts(utc(2024, 3, 5, 16))},
                      {ymd(2024, 3, 6), ts(utc(2024, 3, 5, 16)), ts(utc(2024, 3, 5, 16, 30))},
                  }));

  // An interval ending exactly at a boundary stays in one piece; one starting there belongs to the next day.
  auto exact = shanghai.slices(*Interval::create(utc(2024, 3, 5, 15), utc(2024, 3, 5, 16)));
  ASSERT_TRUE(exact.has_value());
  EXPECT_EQ(*exact, (std::vector<DaySlice>{{ymd(2024, 3, 5), ts(utc(2024, 3, 5, 15)), ts(utc(2024, 3, 5, 16))}}));
  auto after = shanghai.slices(*Interval::create(utc(2024, 3, 5, 16), utc(2024, 3, 5, 17)));
  ASSERT_TRUE(after.has_value());
  EXPECT_EQ(after->front().date, ymd(2024, 3, 6));

  // Several days across a daylight-saving change: pieces touch and cover the interval exactly.
  const auto berlin = zone("Europe/Berlin");
  const auto span = *Interval::create(utc(2024, 3, 29, 12), utc(2024, 4, 2, 3));
  auto pieces = berlin.slices(span);
  ASSERT_TRUE(pieces.has_value());
  ASSERT_EQ(pieces->size(), 5u);
  EXPECT_EQ(pieces->front().start, span.start());
  EXPECT_EQ(pieces->back().end, span.end());
  const std::vector<LocalDate> dates = {ymd(2024, 3, 29), ymd(2024, 3, 30), ymd(2024, 3, 31), ymd(2024, 4, 1),
                                        ymd(2024, 4, 2)};
  for (std::size_t i = 0; i < pieces->size(); ++i) EXPECT_EQ((*pieces)[i].date, dates[i]) << i;
  for (std::size_t i = 1; i < pieces->size(); ++i) EXPECT_EQ((*pieces)[i - 1].end, (*pieces)[i].start);
  EXPECT_EQ((*pieces)[2].date, ymd(2024, 3, 31));
  EXPECT_EQ((*pieces)[2].end.seconds() - (*pieces)[2].start.seconds(), 23 * 3600);

  // Near the epoch in Shanghai the first report day is incomplete.
  auto early = shanghai.slices(*Interval::create(0, 2));
  ASSERT_FALSE(early.has_value());
  expect_invalid_noun(early.error(), "report date");
  auto utc_early = zone("UTC").slices(*Interval::create(0, 2));
  ASSERT_TRUE(utc_early.has_value());
  EXPECT_EQ(*utc_early, (std::vector<DaySlice>{{ymd(1970, 1, 1), ts(0), ts(2)}}));
}

}  // namespace
}  // namespace tesmo_core::time
