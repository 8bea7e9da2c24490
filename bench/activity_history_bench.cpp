// Screen activity rows, classification rules and focus history on the two-year database: the sampler's
// record_activity every 2 s, the one-candidate reads (order check, neighbours, overlap, coverage), a rule saved
// with reclassification of an application present on every day, the purges of a year of history, and the
// 366-day history window. Writes commit on a real file with synchronous=FULL, so each includes one fsync.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <vector>

#include "focus_history.hpp"
#include "history_generator.hpp"
#include "store_internals.hpp"
#include "tesmo_core/activity.hpp"
#include "tesmo_core/store.hpp"

namespace {

namespace fs = std::filesystem;
using tesmo_core::Category;
using tesmo_core::ActivityCategory;
using tesmo_core::Uuid;
using tesmo_core::store::Store;
using tesmo_core::time::Interval;
using tesmo_core::time::Timestamp;

constexpr std::int64_t kDay = 86400;

Timestamp at(std::int64_t seconds) { return *Timestamp::create(seconds); }

tesmo_core::time::ReportZone shanghai() { return *tesmo_core::time::ReportZone::find("Asia/Shanghai"); }

// The generated database, built once; destructive benchmarks work on copies of it.
struct Template {
  fs::path folder;
  tesmo_bench::History history;

  Template() {
    std::string pattern = (fs::temp_directory_path() / "tesmo-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
    folder = pattern;
    history = tesmo_bench::generate_history(folder / "template.sqlite3");
  }
  ~Template() {
    std::error_code ec;
    fs::remove_all(folder, ec);
  }

  // A fresh store on a copy of the generated file.
  std::unique_ptr<Store> copy(const std::string& name) const {
    const fs::path path = folder / name;
    std::error_code ec;
    for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(path.string() + suffix, ec);
    fs::copy_file(history.path, path);
    // Flush the copy first, so that its write-back does not land inside the timed commits.
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) throw std::runtime_error("fsync of the copy");
    ::close(fd);
    auto opened = Store::open(path, shanghai());
    if (!opened) throw std::runtime_error(opened.error().message());
    return std::make_unique<Store>(std::move(*opened));
  }
};

Template& generated() {
  static Template t;
  return t;
}

void report_percentiles(benchmark::State& state, std::vector<double>& ms) {
  if (ms.empty()) return;
  std::sort(ms.begin(), ms.end());
  auto pick = [&](double q) { return ms[std::min(ms.size() - 1, static_cast<std::size_t>(q * ms.size()))]; };
  state.counters["p50_ms"] = pick(0.50);
  state.counters["p99_ms"] = pick(0.99);
  state.counters["max_ms"] = ms.back();
}

tesmo_core::activity::ActivitySample editor_sample(std::int64_t start, const Uuid& observation) {
  return {.interval = *Interval::create(start, start + 2),
          .continuity_id = observation,
          .app_id = "com.microsoft.VSCode",
          .app_name = "com.microsoft.VSCode",
          .category = Category::Focus,
          .activity_category = ActivityCategory::Development,
          .is_afk = false};
}

// The sampler's step: both rule lookups, then a 2 s sample that extends the current row of today. With
// `durable` off the commit skips its fsync, which isolates the store's own work.
void sampler_step(benchmark::State& state, bool durable) {
  auto store = generated().copy(durable ? "sampler.sqlite3" : "sampler-nosync.sqlite3");
  if (!durable) {
    tesmo_bench::check(tesmo_core::store::connection_of(*store).exec("PRAGMA synchronous = OFF"), "synchronous");
  }
  const Uuid observation = Uuid::generate_v4();
  // After the generated rows of today (they end at 22:00 local).
  std::int64_t cursor = generated().history.today_start + 22 * 3600 + 60;
  std::vector<double> ms;
  for (auto _ : state) {
    const auto begun = std::chrono::steady_clock::now();
    auto category = store->app_category("com.microsoft.VSCode");
    auto activity = store->app_activity_category("com.microsoft.VSCode");
    auto recorded = store->record_activity(editor_sample(cursor, observation), at(cursor + 2));
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begun).count());
    if (!category || !activity || !recorded) state.SkipWithError("sampler step failed");
    cursor += 2;
  }
  report_percentiles(state, ms);
  const std::int64_t rows_today = [&] {
    auto list = store->list_screen_activities_for_day(at(cursor));
    return list ? static_cast<std::int64_t>(list->size()) : -1;
  }();
  state.counters["rows_today"] = static_cast<double>(rows_today);
}

void BM_SamplerStepExtendingCurrentRow(benchmark::State& state) { sampler_step(state, true); }
void BM_SamplerStepExtendingCurrentRowWithoutFsync(benchmark::State& state) { sampler_step(state, false); }

// The reads that must not grow with history: the same calls on today and on the oldest day.
void one_candidate_reads(benchmark::State& state, bool oldest) {
  static std::unique_ptr<Store> store = generated().copy("reads.sqlite3");
  auto& c = tesmo_core::store::connection_of(*store);
  const std::int64_t day = oldest ? generated().history.oldest_start : generated().history.today_start;
  // Inside the day's screen time and its third focus session.
  const std::int64_t start = day + 9 * 3600 + 2 * 5400 + 60;
  for (auto _ : state) {
    auto overlap = tesmo_core::focus::overlaps_focus(c, at(start), at(start + 600));
    auto covered = tesmo_core::focus::verify_coverage(c, at(start), at(start + 600));
    benchmark::DoNotOptimize(overlap);
    benchmark::DoNotOptimize(covered);
    if (!overlap || !*overlap) state.SkipWithError("expected an overlap");
  }
}
void BM_OverlapAndCoverageToday(benchmark::State& state) { one_candidate_reads(state, false); }
void BM_OverlapAndCoverageOldestDay(benchmark::State& state) { one_candidate_reads(state, true); }

// The sampler's extension on the oldest day, for comparison with today's: a stretch of that day's rows is
// removed and then filled again 2 s at a time, so every call runs the order check, the neighbour lookup and the
// extension two years back. Without fsync, like the comparison figure of today.
void BM_ExtendingARowTwoYearsBackWithoutFsync(benchmark::State& state) {
  auto store = generated().copy("extend-oldest.sqlite3");
  auto& c = tesmo_core::store::connection_of(*store);
  tesmo_bench::check(c.exec("PRAGMA synchronous = OFF"), "synchronous");
  // Generated rows run from 08:00 local in pieces of 14 h / 600 = 84 s.
  const std::int64_t gap_start = generated().history.oldest_start + 8 * 3600 + 100 * 84;
  const std::int64_t gap_end = gap_start + 200 * 84;
  {
    auto cut = c.prepare("DELETE FROM screen_activities WHERE start_at >= ?1 AND start_at < ?2");
    tesmo_bench::check(cut->bind(1, gap_start).bind(2, gap_end).run(), "cut");
  }
  const Uuid observation = Uuid::generate_v4();
  std::int64_t cursor = gap_start;
  std::vector<double> ms;
  for (auto _ : state) {
    if (cursor + 2 > gap_end) {
      state.SkipWithError("gap exhausted");
      break;
    }
    const auto begun = std::chrono::steady_clock::now();
    auto recorded = store->record_activity(editor_sample(cursor, observation), at(generated().history.today_start));
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begun).count());
    if (!recorded) state.SkipWithError(recorded.error().message().c_str());
    cursor += 2;
  }
  report_percentiles(state, ms);
}

// Saving a rule with reclassification for an application present on all 730 days. The generator gives each of
// its eight applications 75 rows a day (55k rows); the sparse variant first moves a quarter of one
// application's rows to an application of its own (about 19 rows a day, 14k rows).
void reclassify(benchmark::State& state, bool sparse) {
  auto store = generated().copy(sparse ? "rule-sparse.sqlite3" : "rule.sqlite3");
  std::string app = "com.tinyspeck.slackmacgap";
  if (sparse) {
    app = "org.example.Sparse";
    auto& c = tesmo_core::store::connection_of(*store);
    tesmo_bench::check(c.exec("UPDATE screen_activities SET app_id = 'org.example.Sparse', "
                              "app_name = 'Sparse' WHERE app_id = 'com.spotify.client' "
                              "AND rowid % 32 < 8"),
                       "sparse app");
  }
  bool focus = false;
  std::int64_t now = generated().history.today_start + 23 * 3600;
  for (auto _ : state) {
    focus = !focus;
    auto saved = store->save_user_app_rule(app, focus ? Category::Focus : Category::Distraction,
                                           ActivityCategory::Communication, at(now++), true);
    if (!saved) state.SkipWithError(saved.error().message().c_str());
  }
  auto counts = tesmo_core::store::connection_of(*store).prepare(
      "SELECT count(DISTINCT date_str), count(*) FROM screen_activities WHERE app_id = ?1");
  counts->bind(1, app);
  if (counts && counts->step_row()) {
    state.counters["app_days"] = static_cast<double>(counts->column_int64(0));
    state.counters["app_rows"] = static_cast<double>(counts->column_int64(1));
  }
}
void BM_SaveUserAppRuleReclassifyingEveryDay(benchmark::State& state) { reclassify(state, false); }
void BM_SaveUserAppRuleReclassifyingEveryDaySparseApp(benchmark::State& state) { reclassify(state, true); }

void BM_PurgeScreenActivitiesOfAYear(benchmark::State& state) {
  const std::int64_t cutoff = generated().history.today_start - 365 * kDay;
  for (auto _ : state) {
    state.PauseTiming();
    auto store = generated().copy("purge-screen.sqlite3");
    state.ResumeTiming();
    auto purged = store->purge_screen_activities_before(at(cutoff), at(generated().history.today_start));
    if (!purged) state.SkipWithError(purged.error().message().c_str());
    state.PauseTiming();
    if (purged) state.counters["rows"] = static_cast<double>(*purged);
    store.reset();
    state.ResumeTiming();
  }
}

void BM_PurgeFocusSessionsOfAYear(benchmark::State& state) {
  const std::int64_t cutoff = generated().history.today_start - 365 * kDay;
  for (auto _ : state) {
    state.PauseTiming();
    auto store = generated().copy("purge-focus.sqlite3");
    state.ResumeTiming();
    auto purged = store->purge_focus_sessions_before(at(cutoff), at(generated().history.today_start));
    if (!purged) state.SkipWithError(purged.error().message().c_str());
    state.PauseTiming();
    if (purged) state.counters["sessions"] = static_cast<double>(*purged);
    store.reset();
    state.ResumeTiming();
  }
}

void BM_FocusSessionsWindow366(benchmark::State& state) {
  static std::unique_ptr<Store> store = generated().copy("window.sqlite3");
  const Timestamp now = at(generated().history.today_start + 23 * 3600);
  std::size_t count = 0;
  for (auto _ : state) {
    auto sessions = store->focus_sessions_window(now, 366);
    if (!sessions) state.SkipWithError(sessions.error().message().c_str());
    count = sessions ? sessions->size() : 0;
  }
  state.counters["sessions"] = static_cast<double>(count);
}

}  // namespace

BENCHMARK(BM_SamplerStepExtendingCurrentRow)->Iterations(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SamplerStepExtendingCurrentRowWithoutFsync)->Iterations(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExtendingARowTwoYearsBackWithoutFsync)->Iterations(4000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OverlapAndCoverageToday)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OverlapAndCoverageOldestDay)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SaveUserAppRuleReclassifyingEveryDay)->Iterations(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveUserAppRuleReclassifyingEveryDaySparseApp)->Iterations(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PurgeScreenActivitiesOfAYear)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PurgeFocusSessionsOfAYear)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FocusSessionsWindow366)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
