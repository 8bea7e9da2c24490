// Task reads on a heavy user's database: the full task list with its tags (every task-list refresh of the web
// application) and the due-reminder lookup (called every second by the focus ticker and the reminder thread).

#include <benchmark/benchmark.h>

#include <memory>

#include "history_generator.hpp"
#include "task_data.hpp"

namespace {

using tesmo_bench::TaskDataShape;
using tesmo_bench::TempFolder;

struct TaskDatabase {
  TempFolder folder;
  std::vector<std::string> task_ids;
  std::optional<tesmo_core::store::Store> store;

  explicit TaskDatabase(const TaskDataShape& shape) {
    const auto path = folder.path() / "tesmo.sqlite3";
    task_ids = tesmo_bench::write_task_data(path, shape);
    auto opened = tesmo_core::store::Store::open(path, *tesmo_core::time::ReportZone::find("Asia/Shanghai"));
    if (!opened) throw std::runtime_error(opened.error().message());
    store.emplace(std::move(*opened));
  }
};

TaskDataShape shape_with(int tasks, int tags_per_task, double acknowledged_share = 1.0) {
  TaskDataShape shape;
  shape.tasks = tasks;
  shape.tags_per_task = tags_per_task;
  shape.acknowledged_share = acknowledged_share;
  return shape;
}

void BM_list_tasks(benchmark::State& state) {
  TaskDatabase db(shape_with(static_cast<int>(state.range(0)), static_cast<int>(state.range(1))));
  std::size_t tags = 0;
  for (auto _ : state) {
    auto tasks = db.store->list_tasks();
    if (!tasks) {
      state.SkipWithError(tasks.error().message().c_str());
      return;
    }
    tags = 0;
    for (const auto& task : *tasks) tags += task.tags.size();
    benchmark::DoNotOptimize(tasks);
  }
  state.counters["tags"] = static_cast<double>(tags);
}
BENCHMARK(BM_list_tasks)->Args({5000, 3})->Args({1000, 3})->Unit(benchmark::kMillisecond);

// Every overdue open task already acknowledged: the lookup has to look at all of them and finds nothing,
// which is the steady state while the user works.
void BM_next_due_reminder_all_acknowledged(benchmark::State& state) {
  TaskDatabase db(shape_with(static_cast<int>(state.range(0)), 3, 1.0));
  const auto now = *tesmo_core::time::Timestamp::create(TaskDataShape{}.now);
  for (auto _ : state) {
    auto reminder = db.store->next_due_reminder(now);
    if (!reminder) {
      state.SkipWithError(reminder.error().message().c_str());
      return;
    }
    benchmark::DoNotOptimize(reminder);
  }
}
BENCHMARK(BM_next_due_reminder_all_acknowledged)->Arg(5000)->Arg(20000)->Unit(benchmark::kMicrosecond);

// Half of the overdue open tasks still waiting: the lookup returns the earliest of them.
void BM_next_due_reminder_pending(benchmark::State& state) {
  TaskDatabase db(shape_with(static_cast<int>(state.range(0)), 3, 0.5));
  const auto now = *tesmo_core::time::Timestamp::create(TaskDataShape{}.now);
  for (auto _ : state) {
    auto reminder = db.store->next_due_reminder(now);
    if (!reminder || !*reminder) {
      state.SkipWithError("expected a pending reminder");
      return;
    }
    benchmark::DoNotOptimize(reminder);
  }
}
BENCHMARK(BM_next_due_reminder_pending)->Arg(5000)->Unit(benchmark::kMicrosecond);

// Acknowledging a reminder: one durable write transaction.
void BM_acknowledge_due_reminder(benchmark::State& state) {
  TaskDatabase db(shape_with(5000, 3, 0.0));
  const auto now = *tesmo_core::time::Timestamp::create(TaskDataShape{}.now);
  for (auto _ : state) {
    auto reminder = db.store->next_due_reminder(now);
    if (!reminder || !*reminder) {
      state.SkipWithError("ran out of pending reminders");
      return;
    }
    auto done = db.store->acknowledge_due_reminder((*reminder)->task_id, (*reminder)->due_revision, now);
    if (!done) {
      state.SkipWithError(done.error().message().c_str());
      return;
    }
  }
}
BENCHMARK(BM_acknowledge_due_reminder)->Iterations(200)->Unit(benchmark::kMillisecond);

// The same reads on the two-year history (440k screen rows, 5k focus sessions) with 5000 tasks carrying 15k
// tags, where the task pages compete with the rest of the file for the page cache.
struct HistoryDatabase {
  TempFolder folder;
  TaskDataShape shape;
  std::optional<tesmo_core::store::Store> store;

  HistoryDatabase() {
    const auto path = folder.path() / "tesmo.sqlite3";
    tesmo_bench::HistoryShape history_shape;
    history_shape.tasks = 5000;
    const auto history = tesmo_bench::generate_history(path, history_shape);
    shape.now = history.today_start + 12 * 3600;
    tesmo_bench::decorate_tasks(path, shape);
    auto opened = tesmo_core::store::Store::open(path, *tesmo_core::time::ReportZone::find("Asia/Shanghai"));
    if (!opened) throw std::runtime_error(opened.error().message());
    store.emplace(std::move(*opened));
  }
};

HistoryDatabase& history_database() {
  static HistoryDatabase db;
  return db;
}

void BM_list_tasks_two_year_history(benchmark::State& state) {
  auto& db = history_database();
  for (auto _ : state) {
    auto tasks = db.store->list_tasks();
    if (!tasks) {
      state.SkipWithError(tasks.error().message().c_str());
      return;
    }
    benchmark::DoNotOptimize(tasks);
  }
}
BENCHMARK(BM_list_tasks_two_year_history)->Unit(benchmark::kMillisecond);

void BM_next_due_reminder_two_year_history(benchmark::State& state) {
  auto& db = history_database();
  const auto now = *tesmo_core::time::Timestamp::create(db.shape.now);
  for (auto _ : state) {
    auto reminder = db.store->next_due_reminder(now);
    if (!reminder) {
      state.SkipWithError(reminder.error().message().c_str());
      return;
    }
    benchmark::DoNotOptimize(reminder);
  }
}
BENCHMARK(BM_next_due_reminder_two_year_history)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
