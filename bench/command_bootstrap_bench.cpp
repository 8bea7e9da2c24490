// get_bootstrap on a heavy user's two-year database: 5000 tasks with three tags each in 30 projects, about 20k
// focus sessions, 440k screen rows, 2000 finished rests and 3000 completion notices. Measures every call's
// AppCore lock hold (gathering the snapshot) and its total time (the hold plus building and writing the JSON
// after the lock is released), and reports their 50th and 95th percentiles in milliseconds.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include <fmt/format.h>

#include "data/bootstrap.hpp"
#include "data/json_text.hpp"
#include "fake/fake_clocks.hpp"
#include "history_generator.hpp"
#include "shell/app_core.hpp"
#include "task_data.hpp"

namespace {

using Clock = std::chrono::steady_clock;

struct HeavyDatabase {
  tesmo_bench::TempFolder folder;
  std::filesystem::path path = folder.path() / "tesmo.sqlite3";
  tesmo_bench::History history;

  HeavyDatabase() {
    tesmo_bench::HistoryShape shape;
    shape.tasks = 5000;
    shape.focus_per_day = 27;
    shape.focus_spacing_sec = 1800;
    history = tesmo_bench::generate_history(path, shape);
    tesmo_bench::TaskDataShape tasks;
    tasks.now = history.today_start;
    tesmo_bench::decorate_tasks(path, tasks);

    auto zone = tesmo_core::time::ReportZone::find("Asia/Shanghai");
    auto store = tesmo_core::store::Store::open(path, *zone);
    if (!store) throw std::runtime_error(store.error().message());
    auto& c = store->connection();
    tesmo_bench::check(c.exec("BEGIN IMMEDIATE"), "begin");
    for (int p = 1; p < 30; ++p) {
      auto insert = c.prepare_uncached("INSERT INTO projects (id, name, sort_order, created_at) VALUES (?1, ?2, ?3, 0)");
      if (!insert) throw std::runtime_error(insert.error().message());
      tesmo_bench::check(insert->bind(1, tesmo_core::new_id_text()).bind(2, fmt::format("Project {}", p)).bind(3, p).run(),
                         "project");
    }
    auto meta = c.prepare_uncached("INSERT INTO tesmo_metadata (key, value) VALUES (?1, ?2)");
    if (!meta) throw std::runtime_error(meta.error().message());
    for (int i = 0; i < 2000; ++i) {
      const std::string id = tesmo_core::new_id_text();
      const std::int64_t started = history.today_start - static_cast<std::int64_t>(i) * 43200 + 15 * 3600;
      meta->reset();
      tesmo_bench::check(
          meta->bind(1, "rest_space_run:" + id)
              .bind(2, fmt::format(R"({{"id":"{}","kind":"eye","scene":"landscape","automatic":false,"holdToExit":true,)"
                                   R"("plannedSec":20,"elapsedSec":20,"startedAt":{},"end":"completed"}})",
                                   id, started))
              .run(),
          "rest");
    }
    for (int i = 0; i < 3000; ++i) {
      meta->reset();
      tesmo_bench::check(meta->bind(1, "completion_notice:" + tesmo_core::new_id_text()).bind(2, "presented").run(),
                         "notice");
    }
    tesmo_bench::check(c.exec("COMMIT"), "commit");
  }
};

HeavyDatabase& database() {
  static HeavyDatabase* db = new HeavyDatabase();  // built once for every run, kept to the end
  return *db;
}

double percentile(std::vector<double> values, double p) {
  std::sort(values.begin(), values.end());
  const auto index = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
  return values[std::min(index, values.size() - 1)];
}

void BM_get_bootstrap(benchmark::State& state) {
  HeavyDatabase& db = database();
  tesmo::fake::FakeClocks clocks;
  clocks.set_wall(db.history.today_start + 17 * 3600);  // late afternoon of the newest day
  tesmo::SharedState shared(db.path, clocks);
  {
    auto core = tesmo::lock_core(shared);
    // Every optional section switched on: the due reminder is looked up too.
    (*core)->wellness_config.enabled = true;
    (*core)->wellness_config.todo_remind = true;
    if (auto opened = (*core)->ensure_open(); !opened) {
      state.SkipWithError(opened.error().c_str());
      return;
    }
  }
  const auto days = static_cast<std::uint32_t>(state.range(0));
  std::vector<double> hold_ms;
  std::vector<double> total_ms;
  std::size_t bytes = 0;
  for (auto _ : state) {
    clocks.advance_ns(1'000'000);
    const auto start = Clock::now();
    auto core = tesmo::lock_core(shared);
    auto bootstrap = tesmo::build_bootstrap(**core, clocks, days);
    core->unlock();
    const auto released = Clock::now();
    if (!bootstrap) {
      state.SkipWithError(bootstrap.error().c_str());
      return;
    }
    auto text = tesmo::dump_compact(tesmo::bootstrap_to_json(*bootstrap));
    const auto done = Clock::now();
    if (!text) {
      state.SkipWithError(text.error().c_str());
      return;
    }
    bytes = text->size();
    hold_ms.push_back(std::chrono::duration<double, std::milli>(released - start).count());
    total_ms.push_back(std::chrono::duration<double, std::milli>(done - start).count());
  }
  state.counters["hold_p50_ms"] = percentile(hold_ms, 0.50);
  state.counters["hold_p95_ms"] = percentile(hold_ms, 0.95);
  state.counters["total_p50_ms"] = percentile(total_ms, 0.50);
  state.counters["total_p95_ms"] = percentile(total_ms, 0.95);
  state.counters["reply_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_get_bootstrap)->Arg(7)->Arg(90)->Iterations(200)->Unit(benchmark::kMillisecond);

// The reads that make up the hold, one by one, on the same database (milliseconds per call, mean).
void BM_bootstrap_parts(benchmark::State& state) {
  HeavyDatabase& db = database();
  auto zone = tesmo_core::time::ReportZone::find("Asia/Shanghai");
  auto store = tesmo_core::store::Store::open(db.path, *zone);
  if (!store) {
    state.SkipWithError(store.error().message().c_str());
    return;
  }
  const auto now = *tesmo_core::time::Timestamp::create(db.history.today_start + 17 * 3600);
  double tasks_json_ms = 0, footprint_convert_ms = 0;
  double rests_ms = 0, heatmap_ms = 0, sessions_ms = 0, summaries_ms = 0;
  double tasks_ms = 0, convert_ms = 0, footprint_ms = 0, notice_ms = 0, due_ms = 0, countdowns_ms = 0;
  auto since = [](Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  };
  for (auto _ : state) {
    auto t0 = Clock::now();
    auto tasks = store->list_tasks();
    tasks_ms += since(t0);
    t0 = Clock::now();
    std::vector<tesmo::TaskDto> dtos;
    for (auto& task : *tasks) dtos.push_back(tesmo::task_to_dto(std::move(task), store->zone()));
    convert_ms += since(t0);
    t0 = Clock::now();
    nlohmann::ordered_json tasks_json = dtos;
    auto tasks_text = tesmo::dump_compact(tasks_json);
    benchmark::DoNotOptimize(tasks_text);
    tasks_json_ms += since(t0);
    t0 = Clock::now();
    auto parts = tesmo::read_footprint(*store, now, 7);
    footprint_ms += since(t0);
    t0 = Clock::now();
    benchmark::DoNotOptimize(tesmo::footprint_from_parts(std::move(*parts), store->zone()));
    footprint_convert_ms += since(t0);
    t0 = Clock::now();
    benchmark::DoNotOptimize(store->metadata_with_prefix("rest_space_run:"));
    rests_ms += since(t0);
    t0 = Clock::now();
    benchmark::DoNotOptimize(store->heatmap_84_days(now));
    heatmap_ms += since(t0);
    t0 = Clock::now();
    benchmark::DoNotOptimize(store->focus_sessions_window(now, 7));
    sessions_ms += since(t0);
    t0 = Clock::now();
    benchmark::DoNotOptimize(store->summaries_window(now, 7));
    summaries_ms += since(t0);
    t0 = Clock::now();
    benchmark::DoNotOptimize(store->pending_completion_notice());
    notice_ms += since(t0);
    t0 = Clock::now();
    benchmark::DoNotOptimize(store->next_due_reminder(now));
    due_ms += since(t0);
    t0 = Clock::now();
    benchmark::DoNotOptimize(store->completed_countdowns_today(now));
    countdowns_ms += since(t0);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["list_tasks_ms"] = tasks_ms / n;
  state.counters["task_dtos_ms"] = convert_ms / n;
  state.counters["footprint7_reads_ms"] = footprint_ms / n;
  state.counters["footprint7_convert_ms"] = footprint_convert_ms / n;
  state.counters["tasks_json_ms"] = tasks_json_ms / n;
  state.counters["notice_ms"] = notice_ms / n;
  state.counters["rest_rows_ms"] = rests_ms / n;
  state.counters["heatmap_ms"] = heatmap_ms / n;
  state.counters["sessions7_ms"] = sessions_ms / n;
  state.counters["summaries7_ms"] = summaries_ms / n;
  state.counters["due_ms"] = due_ms / n;
  state.counters["countdowns_ms"] = countdowns_ms / n;
}
BENCHMARK(BM_bootstrap_parts)->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
