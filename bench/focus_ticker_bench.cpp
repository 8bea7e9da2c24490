// The focus ticker's timer pass on a heavy user's database, once a second while a stopwatch focus on a task
// runs: the clock sample, the focus tick (a checkpoint write every fifth beat), the read-out with the task's
// title, the tray snapshot and the tick event. Budget: 1 ms per beat. Then the notice check of an idle machine.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "fake/fake_platform.hpp"
#include "focus/focus_ticker.hpp"
#include "history_generator.hpp"
#include "runtime/app_core.hpp"
#include "task_data.hpp"

namespace {

constexpr std::uint64_t kSec = 1'000'000'000;

void BM_focus_ticker_timer_pass(benchmark::State& state) {
  tesmo_bench::TempFolder folder;
  const auto path = folder.path() / "tesmo.sqlite3";
  tesmo_bench::HistoryShape shape;
  shape.tasks = 5000;
  shape.focus_per_day = 10;
  auto history = tesmo_bench::generate_history(path, shape);
  {
    auto store = tesmo_core::store::Store::open(path, *tesmo_core::time::ReportZone::find("Asia/Shanghai"));
    if (!store) throw std::runtime_error(store.error().message());
    std::vector<tesmo_core::store::MetadataEntry> notices;
    for (int i = 0; i < 3000; ++i) notices.emplace_back("completion_notice:" + tesmo_core::new_id_text(), "presented");
    if (!store->set_metadata_entries(notices)) throw std::runtime_error("notices");
  }

  tesmo::fake::FakePlatform fakes;
  fakes.clocks.set_wall(history.today_start + 86400 + 3600);
  tesmo::SharedState shared(path, fakes.clocks, fakes.console);
  auto task = tesmo_core::Uuid::parse("00000000-0000-4000-8000-000000100007", "task id");
  {
    auto core = shared.core->lock();
    auto store = (*core)->ensure_open();
    if (!store) throw std::runtime_error(store.error());
    auto wall = tesmo::wall_now(fakes.clocks).value();
    auto started = (*core)->focus_timer.start(**store, *task, (*core)->sample_timer_clock(), wall);
    if (!started) throw std::runtime_error(started.error().message());
    (*core)->refresh_timer_running_flag();
  }
  tesmo::FocusTicker ticker(shared, fakes.platform(), std::make_shared<std::atomic<bool>>(false), {});

  std::vector<double> micros;
  for (auto _ : state) {
    fakes.clocks.advance_ns(kSec);
    auto begin = std::chrono::steady_clock::now();
    ticker.timer_pass();
    micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - begin).count());
    state.PauseTiming();
    fakes.events.clear();
    state.ResumeTiming();
  }
  std::sort(micros.begin(), micros.end());
  if (!micros.empty()) {
    state.counters["p50_us"] = micros[micros.size() / 2];
    state.counters["p95_us"] = micros[micros.size() * 95 / 100];
    state.counters["max_us"] = micros.back();
  }
  auto core = shared.core->lock();
  if (!(*core)->focus_timer.active() ||
      (*core)->focus_timer.active()->status != tesmo_core::ActiveFocusStatus::Running) {
    state.SkipWithError("the focus stopped running");
  }
}
BENCHMARK(BM_focus_ticker_timer_pass)->Unit(benchmark::kMicrosecond)->Iterations(3000);

// The notice check every five seconds on an idle machine with the reminders on: 5000 tasks with due dates (the
// overdue ones acknowledged), 3000 presented completion notices, nothing changing. `store_us` is what the two
// store questions cost when asked every time, `check_us` what one check costs with the answers kept.
void BM_focus_ticker_notice_check(benchmark::State& state) {
  tesmo_bench::TempFolder folder;
  const auto path = folder.path() / "tesmo.sqlite3";
  tesmo_bench::HistoryShape shape;
  shape.tasks = 5000;
  auto history = tesmo_bench::generate_history(path, shape);
  tesmo_bench::TaskDataShape tasks;
  tasks.now = history.today_start;
  tesmo_bench::decorate_tasks(path, tasks);
  {
    auto store = tesmo_core::store::Store::open(path, *tesmo_core::time::ReportZone::find("Asia/Shanghai"));
    if (!store) throw std::runtime_error(store.error().message());
    std::vector<tesmo_core::store::MetadataEntry> notices;
    for (int i = 0; i < 3000; ++i) notices.emplace_back("completion_notice:" + tesmo_core::new_id_text(), "presented");
    if (!store->set_metadata_entries(notices)) throw std::runtime_error("notices");
  }

  tesmo::fake::FakePlatform fakes;
  fakes.clocks.set_wall(history.today_start - 7200);  // before the first unacknowledged due date
  tesmo::SharedState shared(path, fakes.clocks, fakes.console);
  double store_us = 0;
  {
    auto core = shared.core->lock();
    if (!(*core)->ensure_open()) throw std::runtime_error("open");
    (*core)->wellness_config.enabled = true;
    (*core)->wellness_config.todo_remind = true;
    auto now = tesmo::wall_now(fakes.clocks).value();
    const auto begin = std::chrono::steady_clock::now();
    for (int i = 0; i < 20; ++i) {
      benchmark::DoNotOptimize((*core)->store->pending_completion_notice());
      benchmark::DoNotOptimize((*core)->store->next_due_reminder(now));
    }
    store_us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - begin).count() / 20;
  }
  tesmo::FocusTicker ticker(shared, fakes.platform(), std::make_shared<std::atomic<bool>>(false), {});
  ticker.notice_check();  // the first check reads the answers
  std::vector<double> micros;
  for (auto _ : state) {
    fakes.clocks.advance_ns(5 * kSec);
    const auto begin = std::chrono::steady_clock::now();
    ticker.notice_check();
    micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - begin).count());
  }
  std::sort(micros.begin(), micros.end());
  state.counters["store_us"] = store_us;
  if (!micros.empty()) {
    state.counters["check_p50_us"] = micros[micros.size() / 2];
    state.counters["check_max_us"] = micros.back();
  }
}
BENCHMARK(BM_focus_ticker_notice_check)->Unit(benchmark::kMicrosecond)->Iterations(500);

}  // namespace

BENCHMARK_MAIN();
