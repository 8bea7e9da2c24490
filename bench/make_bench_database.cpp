// Writes a database of a heavy user for the benchmarks of the real program (bench/web_scale.sh):
//   make_bench_database <data folder> <task count>
// Two years of history (screen time, focus sessions, daily summaries) as history_generator.hpp builds it, the
// task-list shape of task_data.hpp (tags, due dates, reminder receipts), and then 80 % of the tasks completed,
// at instants spread between their creation and the newest day.

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <string>

#include "history_generator.hpp"
#include "store_internals.hpp"
#include "task_data.hpp"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: make_bench_database <data folder> <task count>\n";
    return 2;
  }
  try {
    const std::filesystem::path folder = argv[1];
    const int count = std::stoi(argv[2]);
    if (count < 1) throw std::invalid_argument("the task count must be at least 1");
    std::filesystem::create_directories(folder);
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
    const auto path = folder / "tesmo.sqlite3";
    if (std::filesystem::exists(path)) throw std::invalid_argument(path.string() + " exists already");

    tesmo_bench::HistoryShape shape;
    shape.tasks = count;
    const auto history = tesmo_bench::generate_history(path, shape);
    tesmo_bench::TaskDataShape tasks;
    tasks.now = history.today_start;
    tesmo_bench::decorate_tasks(path, tasks);

    auto zone = tesmo_core::time::ReportZone::find("Asia/Shanghai");
    auto store = tesmo_core::store::Store::open(path, *zone);
    if (!store) throw std::runtime_error(store.error().message());
    auto& c = tesmo_core::store::connection_of(*store);
    tesmo_bench::check(c.exec("BEGIN IMMEDIATE"), "begin");
    auto complete = c.prepare_uncached(
        "UPDATE tasks SET status = 'completed', "
        "completed_at = created_at + abs(random()) % max(1, ?1 - created_at), updated_at = ?1 "
        "WHERE id IN (SELECT id FROM tasks WHERE status <> 'completed' ORDER BY id "
        "LIMIT max(0, ?2 - (SELECT count(*) FROM tasks WHERE status = 'completed')))");
    if (!complete) throw std::runtime_error(complete.error().message());
    tesmo_bench::check(complete->bind(1, history.today_start).bind(2, count * 8 / 10).run(), "completions");
    tesmo_bench::check(c.exec("COMMIT"), "commit");
    tesmo_bench::check(store->rebuild_summaries(*tesmo_core::time::Timestamp::create(history.today_start)),
                       "summaries");
    std::cout << path.string() << "\n";
    return 0;
  } catch (const std::exception& error) {
    std::cerr << "make_bench_database: " << error.what() << "\n";
    return 1;
  }
}
