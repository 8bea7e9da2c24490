// get_bootstrap on a heavy user's two-year database: 5000 tasks with three tags each in 30 projects, about 20k
// focus sessions, 440k screen rows, 2000 finished rests and 3000 completion notices. Runs the registered command
// bodies as the dispatcher does (arguments decoded, body run, result turned into the reply text) and reports the
// 50th and 95th percentiles, in milliseconds, of the whole call up to the reply text and of its AppCore lock hold
// (up to the release, which the tray redraw hook marks: the body runs it right after unlocking), with the
// process's resident anonymous and private memory at the end and, for get_bootstrap, once the program's idle
// release has run, with the time of the call that comes after that. It also counts the replies whose text differs from the first one's, including one
// read after the kept completion-notice and due-reminder answers and the kept reads (task list, stored rests,
// session windows) were dropped (always 0 where what is kept is exact). Between the calls of get_bootstrap
// nothing is written, so its calls after the first take the kept reads; get_bootstrap_after_write writes a
// setting before every call, which the reads kept by their rows' stamps outlast.

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <expected>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "data/bootstrap.hpp"
#include "fake/fake_platform.hpp"
#include "heavy_database.hpp"
#include "history_generator.hpp"
#include "json/json_text.hpp"
#include "runtime/app_core.hpp"
#include "runtime/dispatch.hpp"
#include "runtime/heap_release.hpp"
#include "shell/allocator_tuning.hpp"
#include "store_internals.hpp"
#include "task_data.hpp"

namespace {

using Clock = std::chrono::steady_clock;

struct HeavyDatabase {
  tesmo_bench::TempFolder folder;
  std::filesystem::path path = folder.path() / "tesmo.sqlite3";
  tesmo_bench::History history;

  HeavyDatabase() : history(tesmo_bench::write_heavy_database(path)) {}
};

HeavyDatabase& database() {
  // Built once for every run and removed with its folder when the program ends (about 120 MB per run).
  static HeavyDatabase db;
  return db;
}

// Page faults of the calling thread so far: memory taken from the system again costs one each.
long minor_faults() {
  rusage usage{};
  ::getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_minflt;
}

// Times the calling thread was made to give up its core so far: on a shared core, where a slow call's time went.
long preemptions() {
  rusage usage{};
  ::getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_nivcsw;
}

// The CPU time the calling thread has used so far, in milliseconds.
double thread_cpu_ms() {
  timespec at{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &at);
  return static_cast<double>(at.tv_sec) * 1e3 + static_cast<double>(at.tv_nsec) / 1e6;
}

// The process's resident anonymous memory now, in MiB (RssAnon: the mapped database file is left out), 0 when it
// cannot be read.
double resident_mib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("RssAnon:", 0) == 0) return std::stod(line.substr(8)) / 1024.0;
  }
  return 0;
}

// The process's private memory now (smaps_rollup: Private_Clean + Private_Dirty), in MiB: the anonymous memory
// and the pages of the mapped database that no other mapping shares; 0 when it cannot be read.
double private_mib() {
  std::ifstream rollup("/proc/self/smaps_rollup");
  std::string line;
  double kib = 0;
  while (std::getline(rollup, line)) {
    if (line.rfind("Private_Clean:", 0) == 0) kib += std::stod(line.substr(14));
    if (line.rfind("Private_Dirty:", 0) == 0) kib += std::stod(line.substr(14));
  }
  return kib / 1024.0;
}

double percentile(std::vector<double> values, double p) {
  std::sort(values.begin(), values.end());
  const auto index = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
  return values[std::min(index, values.size() - 1)];
}

// One registered command run as Dispatcher::run runs it, on the calling thread.
class CommandRunner {
 public:
  explicit CommandRunner(HeavyDatabase& db) : shared_(db.path, fakes_.clocks, fakes_.console) {
    tesmo::use_one_heap();  // as the program does at its start
    fakes_.clocks.set_wall(db.history.today_start + 17 * 3600);  // late afternoon of the newest day
    tesmo::register_bootstrap_commands(registry_);
    tesmo::register_footprint_commands(registry_);
    shared_.take_tray_redraw = [this](tesmo::AppCore&) -> std::function<void()> {
      return [this] { released_ = Clock::now(); };
    };
  }

  // Every optional section switched on (the due reminder is looked up too) and the store opened.
  std::expected<void, std::string> prepare() {
    auto core = tesmo::lock_core(shared_);
    if (!core) return std::unexpected(core.error());
    // Opening reads the stored settings, so the switches are set after it.
    auto opened = (*core)->ensure_open();
    if (!opened) return std::unexpected(opened.error());
    (*core)->wellness_config.enabled = true;
    (*core)->wellness_config.todo_remind = true;
    return {};
  }

  tesmo::CommandReply call(const std::string& name, const std::string& args_json) {
    fakes_.clocks.advance_ns(1'000'000);
    const tesmo::CommandRegistry::Entry* entry = registry_.find(name);
    auto parsed = tesmo::parse_command_args(name, args_json);
    if (!parsed) return std::unexpected(parsed.error());
    tesmo::CommandArgs args(name, std::move(*parsed));
    tesmo::Platform platform = fakes_.platform();
    tesmo::CommandContext context{args, &shared_, platform, "main"};
    tesmo::CommandResult result = entry->body(context);
    after_reply_ = std::move(context.after_reply);
    if (!result) return std::unexpected(std::move(result.error()));
    return std::move(*result).reply_text();
  }

  // What the last body left for after its reply, which the dispatcher runs once the reply is on its way.
  void after_reply() {
    if (after_reply_) after_reply_();
    after_reply_ = nullptr;
  }

  // What the dispatcher has its workers do once no command has run for a while (the bodies ran on this thread).
  void release_idle_memory() {
    tesmo::release_idle_store(shared_);
    tesmo::release_free_heap();
  }

  // Drops the answers on the completion notice and the due reminder and the large reads that AppCore keeps, so
  // the next call reads them all from the store.
  void forget_kept_answers() {
    auto core = tesmo::lock_core(shared_);
    if (!core) return;
    (*core)->notice_answers = tesmo::NoticeAnswers{};
    (*core)->kept_reads = tesmo::KeptReads{};
  }

  // A write of a setting that changes nothing the calls read: the store's stamp moves, the stamps of the rows
  // that the kept reads and answers come from do not.
  std::expected<void, std::string> touch_store() {
    auto core = tesmo::lock_core(shared_);
    if (!core) return std::unexpected(core.error());
    auto written = (*core)->store->set_metadata("bench_touch", std::to_string(++touches_));
    if (!written) return std::unexpected(written.error().message());
    return {};
  }

  // When the last call released the AppCore lock (get_bootstrap only).
  Clock::time_point released() const { return released_; }

 private:
  tesmo::fake::FakePlatform fakes_;
  tesmo::SharedState shared_;
  tesmo::CommandRegistry registry_;
  Clock::time_point released_;
  int touches_ = 0;
  std::function<void()> after_reply_;
};

// Calls one command with {"days": <range>} once per iteration and reports the whole call's percentiles, the reply
// size and the page faults per call; with `hold` also the percentiles of the AppCore lock hold (get_bootstrap
// only: the release is marked by its tray redraw).
void measure_command(benchmark::State& state, const std::string& name, bool hold, bool write_before = false) {
  HeavyDatabase& db = database();
  CommandRunner runner(db);
  if (auto prepared = runner.prepare(); !prepared) {
    state.SkipWithError(prepared.error().c_str());
    return;
  }
  const std::string args = fmt::format(R"({{"days":{}}})", state.range(0));
  std::vector<double> hold_ms;
  std::vector<double> total_ms;
  std::vector<double> cpu_ms;
  std::size_t bytes = 0;
  long faults = 0;
  long preempted = 0;
  // Every reply is the first one's text: nothing the calls read changes between them, and the answers kept from
  // one call must give the next exactly what reading them again gives.
  std::string first_reply;
  std::size_t differing = 0;
  for (auto _ : state) {
    if (write_before) {
      state.PauseTiming();
      if (auto touched = runner.touch_store(); !touched) {
        state.SkipWithError(touched.error().c_str());
        return;
      }
      state.ResumeTiming();
    }
    const long faults_before = minor_faults();
    const long preempted_before = preemptions();
    const double cpu_before = thread_cpu_ms();
    const auto start = Clock::now();
    auto reply = runner.call(name, args);
    const auto done = Clock::now();
    cpu_ms.push_back(thread_cpu_ms() - cpu_before);
    runner.after_reply();
    faults += minor_faults() - faults_before;
    preempted += preemptions() - preempted_before;
    if (!reply) {
      state.SkipWithError(reply.error().c_str());
      return;
    }
    bytes = reply->size();
    if (first_reply.empty()) first_reply = *reply;
    if (*reply != first_reply) ++differing;
    if (hold) hold_ms.push_back(std::chrono::duration<double, std::milli>(runner.released() - start).count());
    total_ms.push_back(std::chrono::duration<double, std::milli>(done - start).count());
  }
  if (hold) {
    state.counters["hold_p50_ms"] = percentile(hold_ms, 0.50);
    state.counters["hold_p95_ms"] = percentile(hold_ms, 0.95);
  }
  state.counters["total_p50_ms"] = percentile(total_ms, 0.50);
  state.counters["total_p95_ms"] = percentile(total_ms, 0.95);
  state.counters["reply_bytes"] = static_cast<double>(bytes);
  // A reply read with no kept answers must also be the first one's text.
  runner.forget_kept_answers();
  if (auto fresh = runner.call(name, args); !fresh || *fresh != first_reply) ++differing;
  runner.after_reply();
  state.counters["replies_differing"] = static_cast<double>(differing);
  state.counters["faults_per_call"] = static_cast<double>(faults) / static_cast<double>(state.iterations());
  // The calling thread's own CPU time per call: where its p95 stays near its p50 while the total's does not, the
  // slow calls waited for the core rather than did more work.
  state.counters["cpu_p50_ms"] = percentile(cpu_ms, 0.50);
  state.counters["cpu_p95_ms"] = percentile(cpu_ms, 0.95);
  state.counters["preempted_per_call"] = static_cast<double>(preempted) / static_cast<double>(state.iterations());
  state.counters["anon_mib"] = resident_mib();
  state.counters["private_mib"] = private_mib();
  if (hold) {
    // Once the store and the heap have done what the program's workers do when no command came for a while, as
    // an idle program holds it.
    runner.release_idle_memory();
    state.counters["idle_private_mib"] = private_mib();
    // The first call after that takes back from the system what the idle program handed back.
    const auto start = Clock::now();
    if (auto reply = runner.call(name, args); reply) {
      const auto done = Clock::now();
      const auto ms = [&](Clock::time_point end) {
        return std::chrono::duration<double, std::milli>(end - start).count();
      };
      state.counters["after_idle_hold_ms"] = ms(runner.released());
      state.counters["after_idle_total_ms"] = ms(done);
    }
  }
}

void BM_get_bootstrap(benchmark::State& state) { measure_command(state, "get_bootstrap", true); }
BENCHMARK(BM_get_bootstrap)->Arg(7)->Arg(90)->Iterations(200)->Unit(benchmark::kMillisecond);

// The same, each call right after a settings write (untimed), as on the first snapshot after a setting changed:
// what the call before kept still holds, since no read it kept depends on that setting.
void BM_get_bootstrap_after_write(benchmark::State& state) { measure_command(state, "get_bootstrap", true, true); }
BENCHMARK(BM_get_bootstrap_after_write)->Arg(7)->Arg(90)->Iterations(200)->Unit(benchmark::kMillisecond);

// get_footprint alone, the same way (it has no tray hook, so no hold figure).
void BM_get_footprint(benchmark::State& state) { measure_command(state, "get_footprint", false); }
BENCHMARK(BM_get_footprint)->Arg(7)->Arg(90)->Iterations(200)->Unit(benchmark::kMillisecond);

// The reads that make up the hold and the writing after it, one by one, on the same database (milliseconds per
// call, mean): tasks_text and footprint7_text are what the reply spends on them after the release, rests_parse
// the part of footprint7_text that reads the stored rests; footprint90_reads and sessions90 are the reads of the
// longest window, sessions90_titled the same sessions with their task titles taken from a task list read before
// (as the store reading alone does in a snapshot).
void BM_bootstrap_parts(benchmark::State& state) {
  HeavyDatabase& db = database();
  auto zone = tesmo_core::time::ReportZone::find("Asia/Shanghai");
  auto store = tesmo_core::store::Store::open(db.path, *zone);
  if (!store) {
    state.SkipWithError(store.error().message().c_str());
    return;
  }
  const auto now = *tesmo_core::time::Timestamp::create(db.history.today_start + 17 * 3600);
  double tasks_text_ms = 0, footprint_text_ms = 0, rests_parse_ms = 0;
  double rests_ms = 0, heatmap_ms = 0, sessions_ms = 0, summaries_ms = 0;
  double tasks_ms = 0, footprint_ms = 0, notice_ms = 0, due_ms = 0, countdowns_ms = 0;
  double footprint90_ms = 0, sessions90_ms = 0, sessions90_titled_ms = 0;
  auto since = [](Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  };
  for (auto _ : state) {
    auto t0 = Clock::now();
    auto tasks = store->list_tasks();
    tasks_ms += since(t0);
    t0 = Clock::now();
    {
      std::string text;
      tesmo::JsonWriter out(text);
      out.begin_array();
      for (const auto& task : *tasks) tesmo::write_object(out, task, store->zone());
      out.end_array();
      out.finish();
      benchmark::DoNotOptimize(text);
    }
    tasks_text_ms += since(t0);
    t0 = Clock::now();
    auto parts = tesmo::read_footprint(*store, now, 7);
    footprint_ms += since(t0);
    t0 = Clock::now();
    benchmark::DoNotOptimize(tesmo::footprint_json_text(*parts, store->zone()));
    footprint_text_ms += since(t0);
    t0 = Clock::now();
    benchmark::DoNotOptimize(tesmo::footprint_rests(*parts->rest_runs, parts->rest_window, store->zone()));
    rests_parse_ms += since(t0);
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
    benchmark::DoNotOptimize(tesmo::read_footprint(*store, now, 90));
    footprint90_ms += since(t0);
    t0 = Clock::now();
    benchmark::DoNotOptimize(store->focus_sessions_window(now, 90));
    sessions90_ms += since(t0);
    {
      tesmo_core::store::TaskListRead read;
      read.read(*store);
      auto titles = read.titles();
      t0 = Clock::now();
      benchmark::DoNotOptimize(store->focus_sessions_window(now, 90, titles ? &*titles : nullptr));
      sessions90_titled_ms += since(t0);
    }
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
  state.counters["tasks_text_ms"] = tasks_text_ms / n;
  state.counters["footprint7_reads_ms"] = footprint_ms / n;
  state.counters["footprint7_text_ms"] = footprint_text_ms / n;
  state.counters["footprint90_reads_ms"] = footprint90_ms / n;
  state.counters["sessions90_ms"] = sessions90_ms / n;
  state.counters["sessions90_titled_ms"] = sessions90_titled_ms / n;
  state.counters["rests_parse_ms"] = rests_parse_ms / n;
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
