// The data storage commands on large data, run as the dispatcher runs their bodies (arguments decoded, body run,
// reply written, then what the body left for after the reply). The hold is measured by a second thread that
// keeps taking the lock while the body and that work run: the longest it had to wait is the longest stretch the
// body kept AppCore from the rest of the program.
//   - get_data_storage with 25 backups of 100 MB: the first listing (every backup inspected, integrity check
//     included) and a repeated one (unchanged backups keep their verdict);
//   - create_data_backup of a 300 MB database holding 20,000 clipboard items (5,000 of them 50 KB images), which
//     the backup leaves out (copy, then strip and compact);
//   - purge_historical_data(30 days, both kinds) on three years of history, and run_storage_maintenance on it;
//   - purge_historical_data(365 days, screen rows only) on two years.
// Every figure is one call, in milliseconds.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <expected>
#include <filesystem>
#include <mutex>
#include <optional>
#include <random>
#include <thread>

#include <fmt/format.h>

#include "data/data_storage.hpp"
#include "fake/fake_platform.hpp"
#include "history_generator.hpp"
#include "runtime/app_core.hpp"
#include "task_data.hpp"
#include "tesmo_core/records.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double ms_between(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

// One call's total time and how long the AppCore lock stayed taken from its start.
struct Timing {
  double total_ms = 0;
  double hold_ms = 0;
  std::string error;
  std::optional<double> after_reply_ms;  // what the body left for after its reply, when it left any
};

class Runner {
 public:
  Runner(const fs::path& db, std::int64_t now) : shared_(db, fakes_.clocks, fakes_.console) {
    fakes_.clocks.set_wall(now);
    tesmo::register_data_storage_commands(registry_);
    auto core = tesmo::lock_core(shared_);
    if (auto opened = (*core)->ensure_open(); !opened) throw std::runtime_error(opened.error());
  }

  Timing call(const std::string& name, const std::string& args = "{}") {
    const tesmo::CommandRegistry::Entry* entry = registry_.find(name);
    auto parsed = tesmo::parse_command_args(name, args);
    tesmo::CommandArgs decoded(name, std::move(*parsed));
    tesmo::Platform platform = fakes_.platform();
    tesmo::CommandContext context{decoded, &shared_, platform, "main"};

    // A background thread that keeps asking for the lock while the body runs, as the ticker and the watchers
    // do: the longest it waited is the longest the body kept the lock from others, however many times it
    // took and released it.
    std::atomic<bool> started{false}, finished{false};
    Clock::time_point start;
    double longest_wait_ms = 0;
    std::thread waiter([&] {
      while (!started.load()) std::this_thread::yield();
      // Let the body take the lock first, then queue behind it.
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      while (!finished.load()) {
        const auto asked = Clock::now();
        {
          auto core = tesmo::lock_core(shared_);
          longest_wait_ms = std::max(longest_wait_ms, ms_between(asked, Clock::now()));
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
    });
    start = Clock::now();
    started = true;
    tesmo::CommandResult result = entry->body(context);
    std::string reply = result ? std::move(*result).reply_text() : std::string();
    const auto done = Clock::now();
    // What the body left for after its reply runs as the dispatcher runs it; the caller has its answer, but any
    // lock it takes still counts in the hold.
    const bool left_work = static_cast<bool>(context.after_reply);
    if (left_work) context.after_reply();
    const auto after = Clock::now();
    finished = true;
    waiter.join();
    Timing t{ms_between(start, done), longest_wait_ms, result ? "" : result.error(),
             left_work ? std::optional<double>(ms_between(done, after)) : std::nullopt};
    return t;
  }

 private:
  tesmo::fake::FakePlatform fakes_;
  tesmo::SharedState shared_;
  tesmo::CommandRegistry registry_;
};

void report(benchmark::State& state, const char* what, const Timing& t) {
  if (!t.error.empty()) {
    state.SkipWithError(t.error.c_str());
    return;
  }
  state.counters[std::string(what) + "_total_ms"] = t.total_ms;
  state.counters[std::string(what) + "_hold_ms"] = t.hold_ms;
  if (t.after_reply_ms) state.counters[std::string(what) + "_after_reply_ms"] = *t.after_reply_ms;
}

// A database of about `megabytes` MB of settings rows, the store's ordinary tables left as they are.
void fill(tesmo_core::store::Store& store, int megabytes) {
  auto& c = tesmo_core::store::connection_of(store);
  tesmo_bench::check(c.exec("BEGIN IMMEDIATE"), "begin");
  auto insert = c.prepare_uncached("INSERT INTO tesmo_metadata (key, value) VALUES (?1, ?2)");
  if (!insert) throw std::runtime_error(insert.error().message());
  std::mt19937 random(7);
  std::string value(1 << 20, 'x');
  for (int i = 0; i < megabytes; ++i) {
    for (char& ch : value) ch = static_cast<char>('a' + random() % 26);
    insert->reset();
    tesmo_bench::check(insert->bind(1, fmt::format("bench_filler:{}", i)).bind(2, value).run(), "filler");
  }
  tesmo_bench::check(c.exec("COMMIT"), "commit");
}

void BM_get_data_storage_25x100MB(benchmark::State& state) {
  tesmo_bench::TempFolder folder;
  const fs::path db = folder.path() / "tesmo.sqlite3";
  {
    auto zone = tesmo_core::time::ReportZone::find("Asia/Shanghai");
    auto store = tesmo_core::store::Store::open(db, *zone);
    fill(*store, 100);
    fs::create_directory(folder.path() / "backups");
    const fs::path first = folder.path() / "backups" / "tesmo-backup-1797523200-0.sqlite3";
    if (auto copied = store->backup_to(first); !copied) throw std::runtime_error(copied.error().message());
    for (int i = 1; i < 25; ++i) {
      fs::copy_file(first, folder.path() / "backups" / fmt::format("tesmo-backup-{}-{}.sqlite3", 1797523200 + i, i));
    }
  }
  Runner runner(db, 1797523200 + 3600);
  for (auto _ : state) {
    report(state, "first", runner.call("get_data_storage"));
    report(state, "repeated", runner.call("get_data_storage"));
  }
}
BENCHMARK(BM_get_data_storage_25x100MB)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_create_data_backup_300MB_clipboard(benchmark::State& state) {
  tesmo_bench::TempFolder folder;
  const fs::path db = folder.path() / "tesmo.sqlite3";
  {
    auto zone = tesmo_core::time::ReportZone::find("Asia/Shanghai");
    auto store = tesmo_core::store::Store::open(db, *zone);
    auto& c = tesmo_core::store::connection_of(*store);
    tesmo_bench::check(c.exec("BEGIN IMMEDIATE"), "begin");
    auto insert = c.prepare_uncached(
        "INSERT INTO clipboard_items (id, kind, content, image_png, content_hash, preview, byte_size, created_at) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
    std::mt19937 random(11);
    std::vector<std::uint8_t> image(50 * 1024);
    for (int i = 0; i < 20000; ++i) {
      insert->reset();
      const bool is_image = i % 4 == 0;
      insert->bind(1, tesmo_core::new_id_text()).bind(2, is_image ? "image" : "text").bind(5, fmt::format("h{}", i));
      insert->bind(6, fmt::format("item {}", i)).bind(8, 1797523200 - i);
      if (is_image) {
        for (auto& byte : image) byte = static_cast<std::uint8_t>(random());
        insert->bind_null(3).bind_blob(4, image).bind(7, static_cast<std::int64_t>(image.size()));
      } else {
        insert->bind(3, fmt::format("copied text number {} with some words in it", i)).bind_null(4).bind(7, 48);
      }
      tesmo_bench::check(insert->run(), "clip");
    }
    tesmo_bench::check(c.exec("COMMIT"), "commit");
    fill(*store, 50);
    tesmo_bench::check(store->checkpoint_wal(), "checkpoint");
  }
  state.counters["db_mb"] = static_cast<double>(fs::file_size(db)) / 1e6;
  Runner runner(db, 1797523200 + 3600);
  for (auto _ : state) report(state, "backup", runner.call("create_data_backup"));
}
BENCHMARK(BM_create_data_backup_300MB_clipboard)->Iterations(1)->Unit(benchmark::kMillisecond);

// A generated history of `days` days in a folder of its own, and the afternoon of its last day that the
// purge benchmarks run at.
struct GeneratedHistory {
  explicit GeneratedHistory(int days) : history(generate(db, days)), now(history.today_start + 17 * 3600) {}

  tesmo_bench::TempFolder folder;
  const fs::path db = folder.path() / "tesmo.sqlite3";
  const tesmo_bench::History history;
  const std::int64_t now;

 private:
  static tesmo_bench::History generate(const fs::path& db, int days) {
    tesmo_bench::HistoryShape shape;
    shape.days = days;
    return tesmo_bench::generate_history(db, shape);
  }
};

void BM_purge_and_maintenance_3_years(benchmark::State& state) {
  GeneratedHistory generated(1095);
  const fs::path& db = generated.db;
  state.counters["db_mb"] = static_cast<double>(fs::file_size(db)) / 1e6;
  Runner runner(db, generated.now);
  for (auto _ : state) {
    // Maintenance first: after the purge only a month of facts would be left to rebuild.
    report(state, "maintenance", runner.call("run_storage_maintenance"));
    report(state, "purge", runner.call("purge_historical_data", R"({"days":30,"includeScreen":true,"includeFocus":true})"));
  }
}
BENCHMARK(BM_purge_and_maintenance_3_years)->Iterations(1)->Unit(benchmark::kMillisecond);

// A year of screen rows out of two purged by the command (safety copy included): half the rows stay, so they
// are deleted row by row rather than the table emptied and the rest put back.
void BM_purge_screen_year_of_2_years(benchmark::State& state) {
  GeneratedHistory generated(730);
  const fs::path& db = generated.db;
  state.counters["db_mb"] = static_cast<double>(fs::file_size(db)) / 1e6;
  Runner runner(db, generated.now);
  for (auto _ : state) {
    report(state, "purge", runner.call("purge_historical_data", R"({"days":365,"includeScreen":true,"includeFocus":false})"));
  }
}
BENCHMARK(BM_purge_screen_year_of_2_years)->Iterations(1)->Unit(benchmark::kMillisecond);

// The year purge's two halves apart, each on its own copy of the same two years: the safety copy alone
// (written and flushed) and the store's purge alone (rows, summaries, commit).
void BM_purge_screen_year_phases_2_years(benchmark::State& state) {
  GeneratedHistory generated(730);
  const fs::path& db = generated.db;
  auto zone = tesmo_core::time::ReportZone::find("Asia/Shanghai");
  const std::int64_t now = generated.now;
  const auto cutoff = *tesmo_core::time::Timestamp::create(now - 365 * 86400);
  const auto at = *tesmo_core::time::Timestamp::create(now);
  for (auto _ : state) {
    auto store = tesmo_core::store::Store::open(db, *zone);
    auto t0 = Clock::now();
    auto copy = tesmo_core::store::Store::start_backup_of_file(db, generated.folder.path() / "safety.sqlite3");
    if (!copy || !copy->finish()) throw std::runtime_error("copy");
    auto t1 = Clock::now();
    auto screen = store->purge_screen_activities_before(cutoff, at);
    auto t2 = Clock::now();
    if (!screen) throw std::runtime_error(screen.error().message());
    state.counters["copy_ms"] = ms_between(t0, t1);
    state.counters["screen_ms"] = ms_between(t1, t2);
    state.counters["screen_rows"] = static_cast<double>(*screen);
    state.counters["wal_mb"] = static_cast<double>(fs::file_size(fs::path(db.native() + "-wal"))) / 1e6;
  }
}
BENCHMARK(BM_purge_screen_year_phases_2_years)->Iterations(1)->Unit(benchmark::kMillisecond);

// The purge's phases one by one on the same three years, straight on the store: the safety copy, the screen
// purge and the focus purge (with every task's focused time recomputed).
void BM_purge_phases_3_years(benchmark::State& state) {
  GeneratedHistory generated(1095);
  const fs::path& db = generated.db;
  auto zone = tesmo_core::time::ReportZone::find("Asia/Shanghai");
  auto store = tesmo_core::store::Store::open(db, *zone);
  const std::int64_t now = generated.now;
  const auto cutoff = *tesmo_core::time::Timestamp::create(now - 30 * 86400);
  const auto at = *tesmo_core::time::Timestamp::create(now);
  for (auto _ : state) {
    auto t0 = Clock::now();
    if (auto copied = store->backup_to(generated.folder.path() / "safety.sqlite3"); !copied) throw std::runtime_error("copy");
    auto t1 = Clock::now();
    auto screen = store->purge_screen_activities_before(cutoff, at);
    auto t2 = Clock::now();
    auto focus = store->purge_focus_sessions_before(cutoff, at);
    auto t3 = Clock::now();
    if (!screen || !focus) throw std::runtime_error("purge");
    state.counters["copy_ms"] = ms_between(t0, t1);
    state.counters["screen_ms"] = ms_between(t1, t2);
    state.counters["focus_ms"] = ms_between(t2, t3);
    state.counters["screen_rows"] = static_cast<double>(*screen);
    state.counters["focus_rows"] = static_cast<double>(*focus);
  }
}
BENCHMARK(BM_purge_phases_3_years)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
