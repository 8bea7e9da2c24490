#pragma once
// Builds a database holding two years of history, the size the store must stay fast at: about 600 screen
// rows a day (440k), 7 focus sessions a day (5k) bound to 3000 tasks, half of them completed, and the matching
// daily summaries. Rows are written straight into the tables (the triggers still check every one), in one
// transaction, in the report zone "Asia/Shanghai".

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>

#include <fmt/format.h>

#include "sqlite.hpp"
#include "store_internals.hpp"
#include "tesmo_core/records.hpp"
#include "tesmo_core/store.hpp"

namespace tesmo_bench {

struct HistoryShape {
  int days = 730;
  int screen_rows_per_day = 600;
  int focus_per_day = 7;
  int tasks = 3000;
  std::int64_t focus_spacing_sec = 5400;  // from one session's start to the next; each lasts 1500 s
  int screen_apps = 8;  // the first this many of the eight applications take turns
};

// The last generated day is the report day of `today_start` (its local midnight, as UTC seconds).
struct History {
  std::filesystem::path path;
  std::int64_t today_start = 0;  // first instant of the newest day
  std::int64_t oldest_start = 0;  // first instant of the oldest day
};

inline void check(const tesmo_core::Result<void>& done, const char* what) {
  if (!done) throw std::runtime_error(std::string(what) + ": " + done.error().message());
}

inline History generate_history(const std::filesystem::path& path, const HistoryShape& shape = {}) {
  using tesmo_core::store::Store;
  auto zone = tesmo_core::time::ReportZone::find("Asia/Shanghai");
  if (!zone) throw std::runtime_error("no Asia/Shanghai zone");
  auto opened = Store::open(path, *zone);
  if (!opened) throw std::runtime_error(opened.error().message());
  Store& store = *opened;
  auto& c = tesmo_core::store::connection_of(store);

  // 2026-12-18T00:00:00+08:00.
  constexpr std::int64_t kToday = 1797523200;
  constexpr std::int64_t kDay = 86400;
  History history{path, kToday, kToday - (shape.days - 1) * kDay};

  const char* apps[] = {"com.microsoft.VSCode", "com.google.Chrome", "com.tinyspeck.slackmacgap",
                        "com.apple.Terminal", "com.spotify.client", "md.obsidian", "com.figma.Desktop",
                        "org.mozilla.firefox"};
  const int categories[] = {1, 0, -1, 1, -1, 1, 1, 0};

  check(c.exec("BEGIN IMMEDIATE"), "begin");
  check(c.exec("INSERT INTO projects (id, name, created_at) VALUES ('00000000-0000-4000-8000-000000000001', "
               "'Inbox', 0)"),
        "project");
  auto task_id = [](int i) { return fmt::format("00000000-0000-4000-8000-{:012}", 100000 + i); };
  {
    auto insert = c.prepare(
        "INSERT INTO tasks (id, project_id, title, created_at, updated_at) "
        "VALUES (?1, '00000000-0000-4000-8000-000000000001', ?2, ?3, ?3)");
    if (!insert) throw std::runtime_error(insert.error().message());
    for (int i = 0; i < shape.tasks; ++i) {
      insert->reset();
      check(insert->bind(1, task_id(i)).bind(2, fmt::format("Task {}", i)).bind(3, history.oldest_start).run(),
            "task");
    }
  }
  auto screen = c.prepare(
      "INSERT INTO screen_activities (id, date_str, start_at, end_at, continuity_id, app_id, app_name, category, "
      "is_afk, activity_category) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?6, ?7, ?8, 8)");
  auto focus = c.prepare(
      "INSERT INTO focus_sessions (id, task_id, project_id, start_at, end_at, date_str, source, created_at) "
      "VALUES (?1, ?2, '00000000-0000-4000-8000-000000000001', ?3, ?4, ?5, 'timer', ?4)");
  auto complete = c.prepare(
      "UPDATE tasks SET status = 'completed', completed_at = ?2, updated_at = ?2 WHERE id = ?1");
  if (!screen || !focus || !complete) throw std::runtime_error("prepare");

  std::int64_t row = 0;
  int next_task = 0;
  for (int d = 0; d < shape.days; ++d) {
    const std::int64_t day_start = history.oldest_start + d * kDay;
    auto date = zone->format_local(*tesmo_core::time::Timestamp::create(day_start));
    const std::string date_text = date->date;
    // Screen time from 08:00 to 22:00 local, contiguous rows.
    const std::int64_t span = 14 * 3600 / shape.screen_rows_per_day;
    for (int i = 0; i < shape.screen_rows_per_day; ++i, ++row) {
      const std::int64_t start = day_start + 8 * 3600 + i * span;
      screen->reset();
      check(screen->bind(1, tesmo_core::new_id_text())
                .bind(2, date_text)
                .bind(3, start)
                .bind(4, start + span)
                .bind(5, fmt::format("continuity-{}", d))
                .bind(6, apps[row % shape.screen_apps])
                .bind(7, categories[row % shape.screen_apps])
                .bind(8, row % 10 == 9 ? 1 : 0)
                .run(),
            "screen row");
    }
    for (int i = 0; i < shape.focus_per_day; ++i) {
      const std::int64_t start = day_start + 9 * 3600 + i * shape.focus_spacing_sec;
      focus->reset();
      check(focus->bind(1, tesmo_core::new_id_text())
                .bind(2, task_id(next_task % shape.tasks))
                .bind(3, start)
                .bind(4, start + 1500)
                .bind(5, date_text)
                .run(),
            "focus session");
      ++next_task;
    }
    // About two tasks a day are completed, in the evening.
    for (int i = 0; i < 2; ++i) {
      const int t = (d * 2 + i) % shape.tasks;
      if (t * 2 >= shape.tasks) continue;
      complete->reset();
      check(complete->bind(1, task_id(t)).bind(2, day_start + 20 * 3600 + i * 60).run(), "completion");
    }
  }
  screen = tesmo_core::Result<tesmo_core::sqlite::Statement>{};
  focus = tesmo_core::Result<tesmo_core::sqlite::Statement>{};
  complete = tesmo_core::Result<tesmo_core::sqlite::Statement>{};
  check(c.exec("COMMIT"), "commit");
  check(store.rebuild_summaries(*tesmo_core::time::Timestamp::create(kToday)), "summaries");
  return history;
}

}  // namespace tesmo_bench
