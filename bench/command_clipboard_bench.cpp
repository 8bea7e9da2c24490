// The clipboard history through the program's own bridge and dispatcher (access check, worker, body, reply text)
// on a database of 5,000 items with 100 images of 5 MB: list_clipboard_items of 300 for the window and a text
// search, end to end until the reply text is there; the watcher capturing 10 MiB PNG images, with the longest
// time a beat of another thread waited for the AppCore lock meanwhile (a probe takes the lock every millisecond, as
// the focus ticker's beat would); and the watcher's idle cost, its own thread's CPU time over 650 ms cycles while
// nothing is copied.
//
// Targets: list of 300 <= 30 ms with no image bytes read; a search <= 30 ms; a 10 MiB capture holds the lock
// <= 50 ms (reading and converting the image happen outside it, and so does folding the journal into the
// database afterwards), so a beat of the focus ticker never waits 100 ms for it; idle <= 0.1 % of one core.
//
// The database is built once per run in $TMPDIR (default /tmp) and removed at exit.

#include <benchmark/benchmark.h>
#include <pthread.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "clipboard/clipboard_commands.hpp"
#include "clipboard/clipboard_watcher.hpp"
#include "fake/fake_platform.hpp"
#include "runtime/app_core.hpp"
#include "runtime/bridge.hpp"
#include "runtime/dispatch.hpp"
#include "runtime/event_listeners.hpp"
#include "store_internals.hpp"
#include "tesmo_core/records.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kItems = 5000;
constexpr int kImages = 100;
constexpr std::size_t kImageBytes = 5 * 1000 * 1000;
constexpr std::int64_t kBase = 1'749'000'000;

void check(int rc, sqlite3* db, const char* what) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
    throw std::runtime_error(std::string(what) + ": " + sqlite3_errmsg(db));
  }
}

// The data folder with its database: the schema made by the program's own open, the rows put in directly.
struct Database {
  fs::path dir;
  fs::path db_path;

  Database() {
    const char* base = std::getenv("TMPDIR");
    std::string tmpl = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/tesmo-clip-cmd-XXXXXX";
    if (::mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    dir = tmpl;
    db_path = dir / "tesmo.sqlite3";
    {
      tesmo::fake::FakePlatform fakes;
      tesmo::SharedState state(db_path, fakes.clocks, fakes.console);
      auto core = tesmo::lock_core(state);
      if (!core || !(*core)->ensure_open()) throw std::runtime_error("the store did not open");
    }
    populate();
  }
  ~Database() {
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }

  void populate() {
    sqlite3* db = nullptr;
    check(sqlite3_open_v2(db_path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), db, "open");
    check(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), db, "begin");
    sqlite3_stmt* st = nullptr;
    check(sqlite3_prepare_v2(db,
                             "INSERT INTO clipboard_items (id, kind, content, image_png, content_hash, preview, "
                             "source_app_id, source_app_name, pinned, byte_size, created_at) "
                             "VALUES (?1, ?2, ?3, ?4, ?5, ?6, 'org.example.Editor', 'Editor', ?7, ?8, ?9)",
                             -1, &st, nullptr),
          db, "prepare");
    std::vector<std::uint8_t> png(kImageBytes);
    std::mt19937_64 random(7);
    for (auto& b : png) b = static_cast<std::uint8_t>(random());
    const char* words[] = {"meeting", "notes", "draft", "release", "invoice", "kernel", "garden", "review"};
    for (int i = 0; i < kItems; ++i) {
      const bool image = i % (kItems / kImages) == 0;
      const std::string id = tesmo_core::Uuid::generate_v4().text();
      const std::string hash = "bench-" + std::to_string(i);
      std::string content;
      sqlite3_bind_text(st, 1, id.c_str(), -1, SQLITE_TRANSIENT);
      if (image) {
        png[0] = static_cast<std::uint8_t>(i);
        png[1] = static_cast<std::uint8_t>(i >> 8);
        sqlite3_bind_text(st, 2, "image", -1, SQLITE_STATIC);
        sqlite3_bind_null(st, 3);
        sqlite3_bind_blob(st, 4, png.data(), static_cast<int>(png.size()), SQLITE_STATIC);
        sqlite3_bind_text(st, 6, "图片 · 4.8 MB", -1, SQLITE_STATIC);
        sqlite3_bind_int64(st, 8, static_cast<std::int64_t>(png.size()));
      } else {
        const std::size_t length = 20 + random() % 1981;
        while (content.size() < length) {
          content += words[random() % std::size(words)];
          content += ' ';
        }
        content.resize(length);
        if (i % 50 == 3) content.replace(length / 2, 3, "abc");
        sqlite3_bind_text(st, 2, "text", -1, SQLITE_STATIC);
        sqlite3_bind_text(st, 3, content.c_str(), static_cast<int>(content.size()), SQLITE_TRANSIENT);
        sqlite3_bind_null(st, 4);
        sqlite3_bind_text(st, 6, content.substr(0, 80).c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(st, 8, static_cast<std::int64_t>(content.size()));
      }
      sqlite3_bind_text(st, 5, hash.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int(st, 7, i % 800 == 0 ? 1 : 0);  // a few pinned, images among them
      sqlite3_bind_int64(st, 9, kBase + i * 60);
      check(sqlite3_step(st), db, "insert");
      sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    // Retention and limit as a heavy user sets them, so that pruning keeps the 5,000.
    check(sqlite3_exec(db,
                       "COMMIT; INSERT OR REPLACE INTO tesmo_metadata (key, value) VALUES "
                       "('clipboard_retention_days', '3650'), ('clipboard_max_items', '5000'); "
                       "PRAGMA wal_checkpoint(TRUNCATE)",
                       nullptr, nullptr, nullptr),
          db, "commit");
    sqlite3_close(db);
  }
};

// The program's command path on the fakes: bridge → dispatcher (workers) → body → reply text.
struct Program {
  Database db;
  tesmo::fake::FakePlatform fakes;
  tesmo::Platform platform = fakes.platform();
  std::unique_ptr<tesmo::SharedState> state;
  std::unique_ptr<tesmo::Dispatcher> dispatcher;
  tesmo::EventListeners listeners;
  std::unique_ptr<tesmo::Bridge> bridge;

  Program() {
    fakes.clocks.set_wall(kBase + kItems * 60 + 3600);
    state = std::make_unique<tesmo::SharedState>(db.db_path, fakes.clocks, fakes.console);
    {
      auto core = tesmo::lock_core(*state);
      if (!core || !(*core)->ensure_open()) throw std::runtime_error("the store did not open");
      (*core)->clipboard_enabled_flag->store(true);
    }
    tesmo::CommandRegistry registry;
    tesmo::register_clipboard_commands(registry);
    dispatcher = std::make_unique<tesmo::Dispatcher>(std::move(registry), state.get(), platform);
    bridge = std::make_unique<tesmo::Bridge>(
        [this](tesmo::CommandRequest request) { return dispatcher->dispatch_command(std::move(request)); }, listeners);
  }

  tesmo::CommandReply call(const std::string& name, const std::string& args) {
    std::mutex mutex;
    std::condition_variable done;
    std::optional<tesmo::CommandReply> reply;
    bridge->handle(tesmo::BridgeCall{name, args, "clipboard", true, [&](tesmo::CommandReply r) {
                                       std::lock_guard lock(mutex);
                                       reply = std::move(r);
                                       done.notify_all();
                                     }});
    std::unique_lock lock(mutex);
    done.wait(lock, [&] { return reply.has_value(); });
    return std::move(*reply);
  }
};

Program& program() {
  static Program p;
  return p;
}

double percentile(std::vector<double> values, double q) {
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, static_cast<std::size_t>(q * static_cast<double>(values.size())))];
}

void timed_call(benchmark::State& state, const std::string& name, const std::string& args) {
  Program& p = program();
  std::vector<double> ms;
  std::size_t bytes = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    auto reply = p.call(name, args);
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    if (!reply) {
      state.SkipWithError(reply.error().c_str());
      return;
    }
    bytes = reply->size();
  }
  state.counters["p50_ms"] = percentile(ms, 0.5);
  state.counters["p95_ms"] = percentile(ms, 0.95);
  state.counters["reply_MB"] = static_cast<double>(bytes) / 1e6;
}

void BM_ListWindow300ThroughBridge(benchmark::State& state) {
  timed_call(state, "list_clipboard_items", R"({"query":null,"kind":null,"pinnedOnly":false})");
  // What a listing reads of the images: their bytes never come out of the store.
  auto core = tesmo::lock_core(*program().state);
  auto items = (*core)->store->clipboard_items(std::nullopt, std::nullopt, false, 300);
  std::size_t images = 0, image_bytes = 0;
  for (const auto& item : *items) {
    if (item.has_image) ++images;
    if (item.image_png) image_bytes += item.image_png->size();
  }
  state.counters["images_listed"] = static_cast<double>(images);
  state.counters["image_bytes_read"] = static_cast<double>(image_bytes);
}
BENCHMARK(BM_ListWindow300ThroughBridge)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_SearchThroughBridge(benchmark::State& state) {
  timed_call(state, "list_clipboard_items", R"({"query":"abc","kind":null,"pinnedOnly":false})");
}
BENCHMARK(BM_SearchThroughBridge)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// A search as the first letters of a word are typed: most texts match, the reply holds the first 300.
void BM_SearchBroadThroughBridge(benchmark::State& state) {
  timed_call(state, "list_clipboard_items", R"({"query":"ee","kind":null,"pinnedOnly":false})");
}
BENCHMARK(BM_SearchBroadThroughBridge)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// A search whose matches are the 100 images (their previews end in "MB").
void BM_SearchImagesThroughBridge(benchmark::State& state) {
  timed_call(state, "list_clipboard_items", R"({"query":"MB","kind":null,"pinnedOnly":false})");
}
BENCHMARK(BM_SearchImagesThroughBridge)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_SearchNoMatchThroughBridge(benchmark::State& state) {
  timed_call(state, "list_clipboard_items", R"({"query":"zzqx","kind":null,"pinnedOnly":false})");
}
BENCHMARK(BM_SearchNoMatchThroughBridge)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// A thread that takes the AppCore lock every millisecond, as the focus ticker's beat would, and keeps the longest
// time it had to wait for it.
class LockProbe {
 public:
  explicit LockProbe(Program& p)
      : thread_([this, &p] {
          while (!stop_.load()) {
            const auto asked = Clock::now();
            {
              auto guard = p.state->core->lock();
              const double waited = std::chrono::duration<double, std::milli>(Clock::now() - asked).count();
              if (waited > worst_ms_.load()) worst_ms_.store(waited);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
          }
        }) {}
  ~LockProbe() { (void)stop(); }

  // The longest wait, in milliseconds.
  double stop() {
    stop_.store(true);
    if (thread_.joinable()) thread_.join();
    return worst_ms_.load();
  }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<double> worst_ms_{0};
  std::thread thread_;
};

// A watcher cycle that captures a new 10 MiB PNG, while a probe thread takes the AppCore lock every millisecond and
// records how long it had to wait.
void BM_CaptureTenMiBImageLockWait(benchmark::State& state) {
  Program& p = program();
  tesmo::clipboard::WatcherThread watcher(*p.state, p.platform);
  watcher.start();
  watcher.cycle();  // the baseline of the first active cycle
  std::vector<std::uint8_t> png(tesmo::clipboard::kMaxImageBytes);
  std::mt19937_64 random(11);
  for (auto& b : png) b = static_cast<std::uint8_t>(random());

  LockProbe probe(p);
  std::vector<double> cycle_ms;
  std::uint32_t n = 0;
  for (auto _ : state) {
    ++n;
    std::copy(reinterpret_cast<const std::uint8_t*>(&n), reinterpret_cast<const std::uint8_t*>(&n) + 4, png.begin());
    p.fakes.clipboard.set_content({{"image/png"}, std::nullopt, png});
    const auto start = Clock::now();
    watcher.cycle();
    cycle_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  const double worst_wait_ms = probe.stop();
  state.counters["cycle_p50_ms"] = percentile(cycle_ms, 0.5);
  state.counters["cycle_p95_ms"] = percentile(cycle_ms, 0.95);
  state.counters["worst_lock_wait_ms"] = worst_wait_ms;
}
BENCHMARK(BM_CaptureTenMiBImageLockWait)->Unit(benchmark::kMillisecond)->Iterations(20);

// A 10 MiB image capture whose first bytes and hash carry the iteration, so no two are the same item.
tesmo_core::clipboard::ClipboardCapture ten_mib_capture(std::vector<std::uint8_t>& png, std::uint32_t n,
                                                        const std::string& hash_prefix) {
  tesmo_core::clipboard::ClipboardCapture capture;
  capture.kind = "image";
  std::copy(reinterpret_cast<const std::uint8_t*>(&n), reinterpret_cast<const std::uint8_t*>(&n) + 4, png.begin());
  capture.image_png = png;
  capture.content_hash = hash_prefix + std::to_string(n);
  capture.preview = "图片 · 10.0 MB";
  capture.byte_size = png.size();
  return capture;
}

// A plain capture_clipboard of a 10 MiB image on its own: the insert and its flushed commit, with the automatic
// checkpoint that commit sets off.
void BM_StoreCaptureTenMiB(benchmark::State& state) {
  Program& p = program();
  std::vector<std::uint8_t> png(tesmo::clipboard::kMaxImageBytes, 0x5a);
  std::uint32_t n = 1u << 20;
  std::vector<double> ms;
  for (auto _ : state) {
    ++n;
    const tesmo_core::clipboard::ClipboardCapture capture = ten_mib_capture(png, n, "bench-direct-");
    auto core = tesmo::lock_core(*p.state);
    const auto start = Clock::now();
    auto stored = (*core)->store->capture_clipboard(capture, tesmo_core::time::Timestamp::create(kBase + kItems * 60 + 3600).value());
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    if (!stored) state.SkipWithError("capture failed");
  }
  state.counters["p50_ms"] = percentile(ms, 0.5);
}
BENCHMARK(BM_StoreCaptureTenMiB)->Unit(benchmark::kMillisecond)->Iterations(20);

// The store's part of a watcher cycle as the watcher runs it: capture and prune under a checkpoint deferral, which
// is what the lock is held for (the flushed commits included), and then the fold outside the lock.
// With `prune_images`, the history is full and its oldest unpinned entries are 10 MiB images, so that each cycle's
// pruning overwrites one of them (secure deletion) on top of writing the new one: the worst a cycle holds the lock.
void store_cycles(benchmark::State& state, bool prune_images) {
  Program& p = program();
  std::vector<std::uint8_t> png(tesmo::clipboard::kMaxImageBytes, 0x5a);
  std::uint32_t n = prune_images ? 1u << 25 : 1u << 24;
  std::vector<double> locked_ms, capture_ms, prune_ms, fold_ms;
  const auto now = tesmo_core::time::Timestamp::create(kBase + kItems * 60 + 3600).value();
  if (prune_images) {
    auto core = tesmo::lock_core(*p.state);
    tesmo_core::store::Store& store = *(*core)->store;
    // 5,000 unpinned entries, as many of them old images as there are iterations.
    const auto old_images = static_cast<std::int64_t>(state.max_iterations);
    (void)store.prune_clipboard(now, 3650, static_cast<std::uint32_t>(kItems));
    auto drop = tesmo_core::store::connection_of(store).prepare_uncached(
        "DELETE FROM clipboard_items WHERE id IN (SELECT id FROM clipboard_items WHERE pinned = 0 AND "
        "kind <> 'image' ORDER BY created_at DESC LIMIT ?1)");
    if (!drop || !drop->bind(1, old_images).run()) {
      state.SkipWithError("making room");
      return;
    }
    for (std::int64_t i = 0; i < old_images; ++i) {
      tesmo_core::clipboard::ClipboardCapture old;
      old.kind = "image";
      png[0] = static_cast<std::uint8_t>(i);
      old.image_png = png;
      old.content_hash = "bench-old-image-" + std::to_string(i);
      old.preview = "图片 · 10.0 MB";
      old.byte_size = png.size();
      if (!store.capture_clipboard(old, tesmo_core::time::Timestamp::create(kBase - 1000 + i).value())) {
        state.SkipWithError("old image");
        return;
      }
    }
    (void)store.checkpoint_wal();
  }
  LockProbe probe(p);
  for (auto _ : state) {
    ++n;
    const tesmo_core::clipboard::ClipboardCapture capture = ten_mib_capture(png, n, "bench-cycle-");
    std::optional<fs::path> fold;
    {
      auto core = tesmo::lock_core(*p.state);
      tesmo_core::store::Store& store = *(*core)->store;
      const auto start = Clock::now();
      {
        const tesmo_core::store::CheckpointDeferral deferral(store);
        if (!store.capture_clipboard(capture, now)) state.SkipWithError("capture failed");
        const auto captured = Clock::now();
        (void)store.prune_clipboard(now, 3650, 5000);
        capture_ms.push_back(std::chrono::duration<double, std::milli>(captured - start).count());
        prune_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - captured).count());
        if (deferral.fold_due()) fold = store.path();
      }
      locked_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    const auto start = Clock::now();
    if (fold) (void)tesmo_core::store::checkpoint_database_file(*fold);
    fold_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  state.counters["worst_lock_wait_ms"] = probe.stop();
  state.counters["locked_p50_ms"] = percentile(locked_ms, 0.5);
  state.counters["locked_p95_ms"] = percentile(locked_ms, 0.95);
  // The two halves of the locked time: the capture's commit, and the pruning's (the secure deletion of an image).
  state.counters["capture_p50_ms"] = percentile(capture_ms, 0.5);
  state.counters["prune_p50_ms"] = percentile(prune_ms, 0.5);
  state.counters["fold_p50_ms"] = percentile(fold_ms, 0.5);
}

void BM_StoreCycleTenMiB(benchmark::State& state) { store_cycles(state, false); }
BENCHMARK(BM_StoreCycleTenMiB)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_StoreCycleTenMiBPruningTenMiB(benchmark::State& state) { store_cycles(state, true); }
BENCHMARK(BM_StoreCycleTenMiBPruningTenMiB)->Unit(benchmark::kMillisecond)->Iterations(20);

// The watcher's own thread over 13 s with nothing copied: its CPU time against one core.
void BM_WatcherIdle(benchmark::State& state) {
  Program& p = program();
  for (auto _ : state) {
    auto shutdown = p.state->shutdown;
    shutdown->store(false);
    tesmo::clipboard::WatcherThread watcher(*p.state, p.platform);
    double cpu_ms = 0;
    const auto start = Clock::now();
    std::thread thread([&] {
      std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::seconds(13));
        shutdown->store(true);
        watcher.wake();
      });
      watcher.run();
      timespec cpu{};
      clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
      cpu_ms = static_cast<double>(cpu.tv_sec) * 1e3 + static_cast<double>(cpu.tv_nsec) / 1e6;
      stopper.join();
    });
    thread.join();
    const double wall_ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    shutdown->store(false);
    state.counters["thread_cpu_ms"] = cpu_ms;
    state.counters["core_percent"] = 100.0 * cpu_ms / wall_ms;
  }
}
BENCHMARK(BM_WatcherIdle)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
