// refresh_day on a two-year database: refreshing a day two years back must cost about the same as today.
// Each iteration runs inside one open write transaction (rolled back at the end), so the figure is the
// queries and the row write, not the commit's fsync.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>

#include "history_generator.hpp"
#include "store_internals.hpp"
#include "tesmo_core/summary.hpp"

namespace {

namespace fs = std::filesystem;
using tesmo_core::store::Store;

struct Fixture {
  fs::path folder;
  tesmo_bench::History history;
  std::unique_ptr<Store> store;

  Fixture() {
    std::string pattern = (fs::temp_directory_path() / "tesmo-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
    folder = pattern;
    history = tesmo_bench::generate_history(folder / "tesmo.sqlite3");
    auto opened = Store::open(history.path, *tesmo_core::time::ReportZone::find("Asia/Shanghai"));
    if (!opened) throw std::runtime_error(opened.error().message());
    store = std::make_unique<Store>(std::move(*opened));
  }
  ~Fixture() {
    store.reset();
    std::error_code ec;
    fs::remove_all(folder, ec);
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void refresh(benchmark::State& state, std::int64_t day_start) {
  auto& f = fixture();
  auto& c = tesmo_core::store::connection_of(*f.store);
  const auto date = *f.store->zone().day_at(*tesmo_core::time::Timestamp::create(day_start + 3600));
  const auto now = *tesmo_core::time::Timestamp::create(f.history.today_start);
  tesmo_bench::check(c.exec("BEGIN IMMEDIATE"), "begin");
  for (auto _ : state) {
    auto done = tesmo_core::summary::refresh_day(c, f.store->zone(), date, now);
    if (!done) state.SkipWithError(done.error().message().c_str());
  }
  tesmo_bench::check(c.exec("ROLLBACK"), "rollback");
}

void BM_RefreshDayToday(benchmark::State& state) { refresh(state, fixture().history.today_start); }
void BM_RefreshDayTwoYearsBack(benchmark::State& state) { refresh(state, fixture().history.oldest_start); }

// The straightforward shape of the screen aggregate, for comparison: it scans every row after the day.
void naive_screen(benchmark::State& state, std::int64_t day_start) {
  auto& c = tesmo_core::store::connection_of(*fixture().store);
  for (auto _ : state) {
    auto stmt = c.prepare(
        "SELECT coalesce(sum(min(end_at, ?2) - max(start_at, ?1)), 0) FROM screen_activities "
        "WHERE is_afk = 0 AND end_at > ?1 AND start_at < ?2");
    stmt->bind(1, day_start).bind(2, day_start + 86400);
    benchmark::DoNotOptimize(stmt->step());
  }
}
void BM_NaiveScreenAggregateToday(benchmark::State& state) { naive_screen(state, fixture().history.today_start); }
void BM_NaiveScreenAggregateTwoYearsBack(benchmark::State& state) {
  naive_screen(state, fixture().history.oldest_start);
}

void BM_RebuildSummaries(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state) {
    auto done = f.store->rebuild_summaries(*tesmo_core::time::Timestamp::create(f.history.today_start));
    if (!done) state.SkipWithError(done.error().message().c_str());
  }
}

BENCHMARK(BM_RefreshDayToday)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RefreshDayTwoYearsBack)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NaiveScreenAggregateToday)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NaiveScreenAggregateTwoYearsBack)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RebuildSummaries)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
