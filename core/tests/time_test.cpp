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

  EXPECT_EQ(parse_date("2024-03-05"), ymd(2024, 3, 5));
  EXPECT_EQ(parse_date("2024-3-5"), ymd(2024, 3, 5));
  EXPECT_EQ(parse_date("2024-02-29"), ymd(2024, 2, 29));
  for (std::string_view bad : {"", "2024-02-30", "2023-02-29", "2024-13-01", "2024-00-10", "2024-01-00",
                               " 2024-03-05", "2024-03-05 ", "24-03-05", "+2024-03-05", "20240305", "2024/03/05",
                               "2024-03-005", "2024-03-05T00:00"}) {
    EXPECT_FALSE(parse_date(bad).has_value()) << bad;
  }
}

}  // namespace
}  // namespace tesmo_core::time
