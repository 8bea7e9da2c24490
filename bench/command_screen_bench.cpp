// Screen time on a heavy database: one year of history (about 250k screen rows, three applications taking
// turns, so one of them has over 80k rows) and a busy today of 2,000 rows.
//
//   ScreenSamplerBeat   one beat of the sampler (sample, today's status, its JSON, the tick) over 1,000 beats:
//                       p50/p99 of the beat, of the part that holds the AppCore lock (sample + reading today's
//                       report) and of the sample with the whole status built at once
//   ScreenStatusScope   get_screen_status for a month and for a 367-day range (report + JSON reply)
//   ScreenReclassify    set_app_category with history for the application with 80k+ rows
//   ScreenExportYear    export_screen_data of a 367-day range, CSV and JSON: total time, lock hold, file size
//
// Targets: beat p99 <= 25 ms with the lock held <= 10 ms; month <= 100 ms; 367 days <= 1 s; reclassify <= 1 s.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "fake/command_harness.hpp"
#include "history_generator.hpp"
#include "screen/screen_commands.hpp"
#include "screen/screen_sampler.hpp"
#include "screen/screen_export.hpp"

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::int64_t kDay = 86400;

struct ScreenDb {
  std::filesystem::path dir;
  std::unique_ptr<tesmo::fake::CommandHarness> h;
  tesmo_bench::History history;
  std::int64_t now = 0;
};

ScreenDb& db() {
  static ScreenDb* shared = [] {
    auto* d = new ScreenDb;
    d->dir = std::filesystem::temp_directory_path() / ("tesmo-screen-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(d->dir);
    tesmo_bench::HistoryShape shape;
    shape.days = 365;
    shape.screen_rows_per_day = 685;
    shape.focus_per_day = 2;
    shape.tasks = 200;
    shape.screen_apps = 3;
    d->history = tesmo_bench::generate_history(d->dir / "tesmo.sqlite3", shape);
    d->now = d->history.today_start + 23 * 3600;
    {
      // Today: 2,000 rows from midnight to 22:00 instead of the generator's day.
      auto zone = tesmo_core::time::ReportZone::find("Asia/Shanghai");
      auto store = tesmo_core::store::Store::open(d->dir / "tesmo.sqlite3", *zone);
      auto& c = tesmo_core::store::connection_of(*store);
      tesmo_bench::check(c.exec("BEGIN IMMEDIATE"), "begin");
      auto del = c.prepare("DELETE FROM screen_activities WHERE start_at >= ?1");
      tesmo_bench::check(del->bind(1, d->history.today_start).run(), "delete today");
      auto ins = c.prepare(
          "INSERT INTO screen_activities (id, date_str, start_at, end_at, continuity_id, app_id, app_name, category, "
          "is_afk, activity_category) VALUES (?1, '2026-12-18', ?2, ?3, ?4, ?5, ?5, 1, 0, 1)");
      const char* apps[] = {"com.microsoft.VSCode", "com.google.Chrome", "com.apple.Terminal", "md.obsidian"};
      for (int i = 0; i < 2000; ++i) {
        const std::int64_t start = d->history.today_start + i * 39;
        ins->reset();
        tesmo_bench::check(ins->bind(1, tesmo_core::new_id_text())
                               .bind(2, start)
                               .bind(3, start + 39)
                               .bind(4, "today-" + std::to_string(i))
                               .bind(5, apps[i % 4])
                               .run(),
                           "today row");
      }
      ins = tesmo_core::Result<tesmo_core::sqlite::Statement>{};
      del = tesmo_core::Result<tesmo_core::sqlite::Statement>{};
      tesmo_bench::check(c.exec("COMMIT"), "commit");
      tesmo_bench::check(store->rebuild_summaries(*tesmo_core::time::Timestamp::create(d->now)), "summaries");
    }
    d->h = std::make_unique<tesmo::fake::CommandHarness>(d->dir, [](tesmo::CommandRegistry& r) {
      tesmo::register_screen_commands(r);
    });
    d->h->fakes.clocks.set_wall(d->now);
    d->h->fakes.frontmost.set(tesmo::FrontmostApp{"com.microsoft.VSCode", "Code"});
    d->h->fakes.idle.set(1.0);
    // The year of history is some 75 MB; it goes with the run instead of piling up in the temporary folder.
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(db().dir, ignored);
    });
    return d;
  }();
  return *shared;
}

double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

double ms_since(Clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

void ScreenSamplerBeat(benchmark::State& state) {
  ScreenDb& d = db();
  auto on = d.h->call("set_screen_tracking", R"({"enabled":true})");
  if (!on) state.SkipWithError(on.error().c_str());
  tesmo::ScreenSampler sampler(d.h->state(), d.h->ports());
  std::vector<double> beats, holds, whole;
  std::size_t payload = 0;
  for (auto _ : state) {
    beats.clear();
    holds.clear();
    whole.clear();
    for (int i = 0; i < 1000; ++i) {
      d.h->fakes.clocks.advance_ns(2'000'000'000);
      d.h->fakes.events.clear();
      auto t0 = Clock::now();
      sampler.beat();
      beats.push_back(ms_since(t0));
      auto events = d.h->fakes.events.events();
      if (!events.empty()) payload = events.back().payload_json.size();
    }
    // The lock's share of a beat, as the sampler holds it: the sample and the reading of today's report
    // (the status is built from what was read after the lock is released).
    for (int i = 0; i < 200; ++i) {
      d.h->fakes.clocks.advance_ns(2'000'000'000);
      auto now = tesmo::wall_now(d.h->fakes.clocks);
      d.h->with_core([&](tesmo::AppCore& core) {
        auto t0 = Clock::now();
        core.screen_tracker.poll_and_record(*core.store, now->seconds(), tesmo::screen_activity::screen_probes(d.h->ports()));
        auto read = core.screen_tracker.read_report_for_scope(*core.store, now->seconds(), "today");
        holds.push_back(ms_since(t0));
        benchmark::DoNotOptimize(tesmo::screen_activity::finish_report(std::move(read)));
      });
    }
    // The sample and the whole status in one go, as build_dto_for_scope makes it for the other callers.
    for (int i = 0; i < 200; ++i) {
      d.h->fakes.clocks.advance_ns(2'000'000'000);
      auto now = tesmo::wall_now(d.h->fakes.clocks);
      d.h->with_core([&](tesmo::AppCore& core) {
        auto t0 = Clock::now();
        core.screen_tracker.poll_and_record(*core.store, now->seconds(), tesmo::screen_activity::screen_probes(d.h->ports()));
        auto status = core.screen_tracker.build_dto_for_scope(*core.store, now->seconds(), "today");
        benchmark::DoNotOptimize(status);
        whole.push_back(ms_since(t0));
      });
    }
  }
  state.counters["beat_p50_ms"] = percentile(beats, 0.50);
  state.counters["beat_p99_ms"] = percentile(beats, 0.99);
  state.counters["lock_p50_ms"] = percentile(holds, 0.50);
  state.counters["lock_p99_ms"] = percentile(holds, 0.99);
  state.counters["sample_status_p50_ms"] = percentile(whole, 0.50);
  state.counters["sample_status_p99_ms"] = percentile(whole, 0.99);
  state.counters["tick_bytes"] = static_cast<double>(payload);
}
BENCHMARK(ScreenSamplerBeat)->Iterations(1)->Unit(benchmark::kMillisecond);

void ScreenStatusScope(benchmark::State& state, const char* scope) {
  ScreenDb& d = db();
  const std::string args = std::string(R"({"scope":")") + scope + "\"}";
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto reply = d.h->call("get_screen_status", args, std::chrono::seconds(60));
    if (!reply) state.SkipWithError(reply.error().c_str());
    bytes = reply->size();
  }
  state.counters["reply_bytes"] = static_cast<double>(bytes);
}
BENCHMARK_CAPTURE(ScreenStatusScope, month, "month:2026-11")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ScreenStatusScope, range_367_days, "range:2025-12-17:2026-12-18")->Unit(benchmark::kMillisecond);

void ScreenReclassify(benchmark::State& state) {
  ScreenDb& d = db();
  bool focus = false;
  for (auto _ : state) {
    focus = !focus;
    auto reply = d.h->call("set_app_category",
                           std::string(R"({"appId":"com.google.Chrome","category":")") +
                               (focus ? "focus" : "distraction") + "\"}",
                           std::chrono::seconds(60));
    if (!reply) state.SkipWithError(reply.error().c_str());
  }
}
BENCHMARK(ScreenReclassify)->Unit(benchmark::kMillisecond)->Iterations(4);

void ScreenExportYear(benchmark::State& state, const char* format) {
  ScreenDb& d = db();
  const std::string scope = "range:2025-12-17:2026-12-18";
  double lock_ms = 0;
  std::uintmax_t size = 0;
  for (auto _ : state) {
    auto reply = d.h->call("export_screen_data", std::string(R"({"scope":")") + scope + R"(","format":")" + format +
                                                     "\"}",
                           std::chrono::seconds(120));
    if (!reply) {
      state.SkipWithError(reply.error().c_str());
      break;
    }
    auto path = nlohmann::json::parse(*reply).get<std::string>();
    size = std::filesystem::file_size(path);
    std::filesystem::remove(path);
    // The lock is held while the report is built; the rest works on its copy.
    state.PauseTiming();
    auto now = tesmo::wall_now(d.h->fakes.clocks);
    d.h->with_core([&](tesmo::AppCore& core) {
      auto t0 = Clock::now();
      auto report = core.screen_tracker.build_dto_for_scope(*core.store, now->seconds(), scope);
      benchmark::DoNotOptimize(report);
      lock_ms = ms_since(t0);
    });
    state.ResumeTiming();
  }
  state.counters["lock_ms"] = lock_ms;
  state.counters["file_bytes"] = static_cast<double>(size);
}
BENCHMARK_CAPTURE(ScreenExportYear, csv, "csv")->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_CAPTURE(ScreenExportYear, json, "json")->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
