#pragma once
// The two-year database of a heavy user that the bootstrap benchmark and the start-up benchmark's idle figures
// run on: 5000 tasks with three tags each in 30 projects, about 20k focus sessions, 440k screen rows, 2000
// finished rests and 3000 completion notices (all presented).

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>

#include <fmt/format.h>

#include "history_generator.hpp"
#include "store_internals.hpp"
#include "task_data.hpp"

namespace tesmo_bench {

inline History write_heavy_database(const std::filesystem::path& path) {
  HistoryShape shape;
  shape.tasks = 5000;
  shape.focus_per_day = 27;
  shape.focus_spacing_sec = 1800;
  History history = generate_history(path, shape);
  TaskDataShape tasks;
  tasks.now = history.today_start;
  decorate_tasks(path, tasks);

  auto zone = tesmo_core::time::ReportZone::find("Asia/Shanghai");
  auto store = tesmo_core::store::Store::open(path, *zone);
  if (!store) throw std::runtime_error(store.error().message());
  auto& c = tesmo_core::store::connection_of(*store);
  check(c.exec("BEGIN IMMEDIATE"), "begin");
  for (int p = 1; p < 30; ++p) {
    auto insert = c.prepare_uncached("INSERT INTO projects (id, name, sort_order, created_at) VALUES (?1, ?2, ?3, 0)");
    if (!insert) throw std::runtime_error(insert.error().message());
    check(insert->bind(1, tesmo_core::new_id_text()).bind(2, fmt::format("Project {}", p)).bind(3, p).run(), "project");
  }
  auto meta = c.prepare_uncached("INSERT INTO tesmo_metadata (key, value) VALUES (?1, ?2)");
  if (!meta) throw std::runtime_error(meta.error().message());
  for (int i = 0; i < 2000; ++i) {
    const std::string id = tesmo_core::new_id_text();
    const std::int64_t started = history.today_start - static_cast<std::int64_t>(i) * 43200 + 15 * 3600;
    meta->reset();
    check(meta->bind(1, "rest_space_run:" + id)
              .bind(2, fmt::format(R"({{"id":"{}","kind":"eye","scene":"landscape","automatic":false,"holdToExit":true,)"
                                   R"("plannedSec":20,"elapsedSec":20,"startedAt":{},"end":"completed"}})",
                                   id, started))
              .run(),
          "rest");
  }
  for (int i = 0; i < 3000; ++i) {
    meta->reset();
    check(meta->bind(1, "completion_notice:" + tesmo_core::new_id_text()).bind(2, "presented").run(), "notice");
  }
  check(c.exec("COMMIT"), "commit");
  return history;
}

}  // namespace tesmo_bench
