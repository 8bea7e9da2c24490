// What Rest Space and the gentle reminders cost while nothing happens, on a heavy user's database: the focus
// ticker's Rest Space tick once a second with no break held, and one beat of "tesmo-wellness-gentle" every 30 s
// with the reminders on (the due-task query is its only store read). Each reports its share of one core at its
// own period ("core_pct"); the budget for both together is 0.05 %.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "fake/fake_platform.hpp"
#include "history_generator.hpp"
#include "task_data.hpp"
#include "rest/rest_window.hpp"
#include "rest/wellness_gentle.hpp"
#include "runtime/app_core.hpp"

namespace {

struct Heavy {
  Heavy() : history(make()), shared(folder.path() / "tesmo.sqlite3", fakes.clocks, fakes.console) {
    fakes.clocks.set_wall(history.today_start + 86400 + 3600);
    auto core = shared.core->lock();
    if (!(*core)->ensure_open()) throw std::runtime_error("store");
    (*core)->wellness_config = tesmo::WellnessConfigDto{true, 20, 45, 60, true};
  }
  tesmo_bench::History make() {
    tesmo_bench::HistoryShape shape;
    shape.tasks = 5000;
    return tesmo_bench::generate_history(folder.path() / "tesmo.sqlite3", shape);
  }
  tesmo_bench::TempFolder folder;
  tesmo_bench::History history;
  tesmo::fake::FakePlatform fakes;
  tesmo::SharedState shared;
};

template <class F>
void measure(benchmark::State& state, double period_sec, F step) {
  std::vector<double> micros;
  for (auto _ : state) {
    auto begin = std::chrono::steady_clock::now();
    step();
    micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - begin).count());
  }
  std::sort(micros.begin(), micros.end());
  if (micros.empty()) return;
  state.counters["p50_us"] = micros[micros.size() / 2];
  state.counters["p95_us"] = micros[micros.size() * 95 / 100];
  state.counters["core_pct"] = micros[micros.size() / 2] / (period_sec * 1e6) * 100.0;
}

void BM_rest_tick_without_a_break(benchmark::State& state) {
  Heavy heavy;
  auto control = std::make_shared<tesmo::rest_window::Control>(
      tesmo::rest_window::Control{heavy.fakes.platform(), &heavy.shared, {}, {}, {}});
  measure(state, 1.0, [&] {
    heavy.fakes.clocks.advance_ns(1'000'000'000);
    tesmo::rest_window::tick(control);
  });
}
BENCHMARK(BM_rest_tick_without_a_break)->Unit(benchmark::kMicrosecond)->Iterations(3000);

void BM_gentle_beat_present(benchmark::State& state) {
  Heavy heavy;
  tesmo::wellness::GentleThread gentle(heavy.shared, heavy.fakes.platform(), std::make_shared<std::atomic<bool>>(false));
  measure(state, 30.0, [&] {
    heavy.fakes.clocks.advance_ns(30'000'000'000);
    gentle.beat();
    heavy.fakes.main_thread.run_pending();
  });
}
BENCHMARK(BM_gentle_beat_present)->Unit(benchmark::kMicrosecond)->Iterations(500);

}  // namespace

BENCHMARK_MAIN();
