// Clipboard history on a real database file with synchronous=FULL: 5,000 unpinned and 300 pinned entries, 100 of
// them 5 MB PNG images spread evenly through the history (so about six of them are pinned and returned by a
// full listing), and texts of 20 to 2,000 bytes of which about one in fifty contains "abc".
//
// Targets: listing 300 entries for the window <= 20 ms; a text search <= 30 ms; capture plus prune <= 5 ms of
// work plus the commit's fsync (see the CPU column, which leaves out the time spent waiting for the disk, and
// BM_FsyncBaseline for one fsync on the same disk). clipboard_item(id) goes by primary key.
//
// The file is built once per run in $TMPDIR (default /tmp) and removed at exit.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "tesmo_core/clipboard.hpp"
#include "tesmo_core/store.hpp"

namespace {

using tesmo_core::Uuid;
using tesmo_core::clipboard::ClipboardCapture;
using tesmo_core::store::Store;
namespace fs = std::filesystem;

constexpr int kUnpinned = 5000;
constexpr int kPinned = 300;
constexpr int kTotal = kUnpinned + kPinned;
constexpr int kImages = 100;
constexpr std::size_t kImageBytes = 5 * 1024 * 1024;
constexpr std::int64_t kBase = 1'700'000'000;
constexpr std::int64_t kStep = 60;  // one entry a minute: the whole history lies within four days

tesmo_core::time::Timestamp at(std::int64_t seconds) { return tesmo_core::time::Timestamp::create(seconds).value(); }

void check(int rc, sqlite3* db, const char* what) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
    throw std::runtime_error(std::string(what) + ": " + sqlite3_errmsg(db));
  }
}

struct Fixture {
  fs::path dir;
  fs::path db_path;
  std::optional<Store> store;
  Uuid last_ranked_text;
  Uuid an_image;
  std::int64_t now = kBase + kTotal * kStep;
  std::uint64_t next_hash = 0;

  Fixture() {
    const char* base = std::getenv("TMPDIR");
    std::string tmpl = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/tesmo-clip-bench-XXXXXX";
    if (::mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    dir = tmpl;
    db_path = dir / "tesmo.sqlite3";
    auto zone = tesmo_core::time::ReportZone::find("Asia/Shanghai");
    {
      auto opened = Store::open(db_path, *zone);
      if (!opened) throw std::runtime_error(opened.error().message());
    }
    populate();
    auto opened = Store::open(db_path, *zone);
    if (!opened) throw std::runtime_error(opened.error().message());
    store.emplace(std::move(*opened));
  }

  ~Fixture() {
    store.reset();
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }

  // Rows go in through a second connection in one transaction: building 500 MB with one commit per capture
  // would only measure the disk.
  void populate() {
    sqlite3* db = nullptr;
    check(sqlite3_open_v2(db_path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), db, "open");
    check(sqlite3_exec(db, "PRAGMA secure_delete = ON; BEGIN IMMEDIATE", nullptr, nullptr, nullptr), db, "begin");
    sqlite3_stmt* st = nullptr;
    check(sqlite3_prepare_v2(db,
                             "INSERT INTO clipboard_items (id, kind, content, image_png, content_hash, preview, "
                             "source_app_id, source_app_name, pinned, byte_size, created_at) "
                             "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)",
                             -1, &st, nullptr),
          db, "prepare");
    std::vector<std::uint8_t> png(kImageBytes);
    std::mt19937_64 random(42);
    for (auto& b : png) b = static_cast<std::uint8_t>(random());
    const std::uint8_t signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    std::copy(std::begin(signature), std::end(signature), png.begin());
    const char* words[] = {"meeting", "notes", "draft", "release", "token", "invoice", "kernel", "garden",
                           "review", "budget", "coffee", "planning", "server", "window", "pencil"};
    std::int64_t lowest_text_time = INT64_MAX;
    for (int i = 0; i < kTotal; ++i) {
      const bool image = i % (kTotal / kImages) == 0 && i / (kTotal / kImages) < kImages;
      // Pinned entries are scattered over the history (a permutation of the row numbers picks exactly 300), so
      // most are older than most unpinned ones and a few of them are images.
      const bool pinned = (static_cast<std::int64_t>(i) * 7919) % kTotal < kPinned;
      const Uuid id = Uuid::generate_v4();
      const std::string id_text = id.text();
      const std::string hash = "bench-" + std::to_string(i);
      const std::int64_t created = kBase + i * kStep;
      sqlite3_bind_text(st, 1, id_text.c_str(), -1, SQLITE_TRANSIENT);
      std::string content;
      std::string preview;
      if (image) {
        png[8] = static_cast<std::uint8_t>(i);
        png[9] = static_cast<std::uint8_t>(i >> 8);
        sqlite3_bind_text(st, 2, "image", -1, SQLITE_STATIC);
        sqlite3_bind_null(st, 3);
        sqlite3_bind_blob(st, 4, png.data(), static_cast<int>(png.size()), SQLITE_STATIC);
        preview = "Image 1920 x 1080";
        sqlite3_bind_int64(st, 10, static_cast<std::int64_t>(png.size()));
        if (!pinned) an_image = id;
      } else {
        const std::size_t length = 20 + random() % 1981;
        while (content.size() < length) {
          content += words[random() % std::size(words)];
          content += ' ';
        }
        content.resize(length);
        if (i % 50 == 3) content.replace(length / 2, 3, "abc");
        preview = content.substr(0, 80);
        sqlite3_bind_text(st, 2, "text", -1, SQLITE_STATIC);
        sqlite3_bind_text(st, 3, content.c_str(), static_cast<int>(content.size()), SQLITE_TRANSIENT);
        sqlite3_bind_null(st, 4);
        sqlite3_bind_int64(st, 10, static_cast<std::int64_t>(content.size()));
        if (!pinned && created < lowest_text_time) {
          lowest_text_time = created;
          last_ranked_text = id;
        }
      }
      sqlite3_bind_text(st, 5, hash.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(st, 6, preview.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(st, 7, i % 3 == 0 ? "org.example.Editor" : "org.example.Browser", -1, SQLITE_STATIC);
      sqlite3_bind_text(st, 8, i % 3 == 0 ? "Editor" : "Browser", -1, SQLITE_STATIC);
      sqlite3_bind_int(st, 9, pinned ? 1 : 0);
      sqlite3_bind_int64(st, 11, created);
      check(sqlite3_step(st), db, "insert");
      sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    check(sqlite3_exec(db, "COMMIT; PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr), db, "commit");
    sqlite3_close(db);
  }

  ClipboardCapture new_text() {
    ClipboardCapture c;
    c.kind = "text";
    c.content = "freshly copied text number " + std::to_string(next_hash) + " with some words after it";
    c.content_hash = "bench-new-" + std::to_string(next_hash++);
    c.preview = c.content->substr(0, 60);
    c.source_app_id = "org.example.Editor";
    c.source_app_name = "Editor";
    c.byte_size = c.content->size();
    return c;
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

// Percentiles of the iteration times, next to Google Benchmark's mean.
class Percentiles {
 public:
  void add(std::chrono::steady_clock::duration d) {
    samples_.push_back(std::chrono::duration<double, std::milli>(d).count());
  }
  void report(benchmark::State& state) {
    if (samples_.empty()) return;
    std::sort(samples_.begin(), samples_.end());
    auto at = [&](double q) { return samples_[std::min(samples_.size() - 1, std::size_t(q * samples_.size()))]; };
    state.counters["p50_ms"] = at(0.50);
    state.counters["p99_ms"] = at(0.99);
    state.counters["max_ms"] = samples_.back();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
  }

 private:
  std::vector<double> samples_;
};

template <class Body>
void timed(benchmark::State& state, Body body) {
  Percentiles p;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    body();
    p.add(std::chrono::steady_clock::now() - start);
  }
  p.report(state);
}

void BM_ListWindow300(benchmark::State& state) {
  Store& store = *fixture().store;
  std::size_t images = 0;
  std::size_t bytes = 0;
  timed(state, [&] {
    auto items = store.clipboard_items(std::nullopt, std::nullopt, false, 300);
    if (!items || items->size() != 300) state.SkipWithError("listing failed");
    images = 0;
    bytes = 0;
    for (const auto& item : *items) {
      if (item.has_image) ++images;
      if (item.image_png) bytes += item.image_png->size();
    }
    benchmark::DoNotOptimize(items);
  });
  state.counters["images_returned"] = static_cast<double>(images);
  state.counters["image_MB_returned"] = static_cast<double>(bytes) / 1e6;
}
BENCHMARK(BM_ListWindow300)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_ListTextKind300(benchmark::State& state) {
  Store& store = *fixture().store;
  timed(state, [&] {
    auto items = store.clipboard_items(std::nullopt, "text", false, 300);
    if (!items || items->size() != 300) state.SkipWithError("listing failed");
    benchmark::DoNotOptimize(items);
  });
}
BENCHMARK(BM_ListTextKind300)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_SearchText(benchmark::State& state) {
  Store& store = *fixture().store;
  std::size_t hits = 0;
  timed(state, [&] {
    auto items = store.clipboard_items("abc", std::nullopt, false, 300);
    if (!items) state.SkipWithError("search failed");
    hits = items->size();
    benchmark::DoNotOptimize(items);
  });
  state.counters["hits"] = static_cast<double>(hits);
}
BENCHMARK(BM_SearchText)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_SearchNoMatch(benchmark::State& state) {
  Store& store = *fixture().store;
  timed(state, [&] {
    auto items = store.clipboard_items("zzqx", std::nullopt, false, 300);
    if (!items || !items->empty()) state.SkipWithError("search failed");
    benchmark::DoNotOptimize(items);
  });
}
BENCHMARK(BM_SearchNoMatch)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_ItemLastRankedText(benchmark::State& state) {
  Fixture& f = fixture();
  timed(state, [&] {
    auto item = f.store->clipboard_item(f.last_ranked_text);
    if (!item) state.SkipWithError("lookup failed");
    benchmark::DoNotOptimize(item);
  });
}
BENCHMARK(BM_ItemLastRankedText)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

void BM_ItemImage(benchmark::State& state) {
  Fixture& f = fixture();
  timed(state, [&] {
    auto item = f.store->clipboard_item(f.an_image);
    if (!item || !item->image_png) state.SkipWithError("lookup failed");
    benchmark::DoNotOptimize(item);
  });
}
BENCHMARK(BM_ItemImage)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// What the watcher does on every pasteboard change: capture, then prune with the default retention (7 days)
// and the largest count (5,000), so every new entry pushes the oldest unpinned one out, images included.
void BM_CapturePruneNew(benchmark::State& state) {
  Fixture& f = fixture();
  std::uint64_t deleted = 0;
  timed(state, [&] {
    f.now += kStep;
    auto stored = f.store->capture_clipboard(f.new_text(), at(f.now));
    auto pruned = f.store->prune_clipboard(at(f.now), 7, 5000);
    if (!stored || !*stored || !pruned) state.SkipWithError("capture failed");
    deleted += *pruned;
  });
  state.counters["pruned_per_capture"] = static_cast<double>(deleted) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_CapturePruneNew)->Unit(benchmark::kMillisecond)->Iterations(300);

void BM_CapturePruneDuplicate(benchmark::State& state) {
  Fixture& f = fixture();
  ClipboardCapture again = f.new_text();
  timed(state, [&] {
    f.now += kStep;
    auto stored = f.store->capture_clipboard(again, at(f.now));
    auto pruned = f.store->prune_clipboard(at(f.now), 7, 5000);
    if (!stored || !pruned) state.SkipWithError("capture failed");
  });
}
BENCHMARK(BM_CapturePruneDuplicate)->Unit(benchmark::kMillisecond)->Iterations(300);

// One small write and fsync on the same disk, to read the capture figures against.
void BM_FsyncBaseline(benchmark::State& state) {
  Fixture& f = fixture();
  const fs::path path = f.dir / "fsync-probe";
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  char block[4096] = {};
  timed(state, [&] {
    if (::pwrite(fd, block, sizeof block, 0) != static_cast<ssize_t>(sizeof block) || ::fsync(fd) != 0) {
      state.SkipWithError("fsync failed");
    }
  });
  ::close(fd);
}
BENCHMARK(BM_FsyncBaseline)->Unit(benchmark::kMillisecond)->Iterations(300);

}  // namespace

BENCHMARK_MAIN();
