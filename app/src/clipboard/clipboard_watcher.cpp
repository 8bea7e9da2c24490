#include "clipboard/clipboard_watcher.hpp"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <utility>

#include "clipboard/clipboard_settings.hpp"
#include "clipboard/clipboard_text.hpp"
#include "json/text.hpp"
#include "manifest/manifest.hpp"
#include "runtime/clock_reading.hpp"
#include "runtime/events.hpp"
#include "runtime/thread_name.hpp"

namespace tesmo::clipboard {

std::atomic<std::int64_t> SUPPRESS_CHANGE_COUNT{kSuppressEmpty};

namespace {

bool ascii_equal_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && ascii_lower(a) == ascii_lower(b);
}

bool has_marker(const std::vector<std::string>& types) {
  return std::any_of(types.begin(), types.end(), [](const std::string& type) {
    return std::find(kMarkerTypes.begin(), kMarkerTypes.end(), type) != kMarkerTypes.end();
  });
}

}  // namespace

tesmo_core::clipboard::ClipboardCapture to_capture(ClipboardSample sample) {
  tesmo_core::clipboard::ClipboardCapture capture;
  capture.kind = std::move(sample.kind);
  capture.content = std::move(sample.content);
  capture.image_png = std::move(sample.image);
  capture.content_hash = std::move(sample.content_hash);
  capture.preview = std::move(sample.preview);
  capture.source_app_id = std::move(sample.source_app_id);
  capture.source_app_name = std::move(sample.source_app_name);
  capture.byte_size = sample.byte_size;
  return capture;
}

ClipboardWatcher::ClipboardWatcher(Clipboard& board, FrontmostAppSource& frontmost, std::string own_app_id)
    : board_(&board), frontmost_(&frontmost), own_app_id_(std::move(own_app_id)) {}

std::optional<ClipboardSample> ClipboardWatcher::poll(std::span<const std::string> excluded_app_ids) {
  const std::int64_t count = board_->change_count();
  if (count == last_change_count) return std::nullopt;
  last_change_count = count;

  // Taken whether or not it matches: a count is matched once or discarded.
  const std::int64_t own = SUPPRESS_CHANGE_COUNT.exchange(kSuppressEmpty, std::memory_order_acq_rel);
  if (own == count) return std::nullopt;

  auto types = board_->types();
  if (!types || types->empty() || has_marker(*types)) return std::nullopt;

  std::optional<FrontmostApp> source = frontmost_->frontmost();
  if (source && (source->app_id.empty() || source->name.empty() || source->app_id == own_app_id_)) source.reset();
  if (source) {
    for (const auto& excluded : excluded_app_ids) {
      if (ascii_equal_ignoring_case(excluded, source->app_id)) return std::nullopt;
    }
  } else if (!excluded_app_ids.empty()) {
    // An exclusion cannot be checked without knowing who copied: nothing is kept then.
    return std::nullopt;
  }

  ClipboardSample sample;
  if (source) {
    sample.source_app_id = source->app_id;
    sample.source_app_name = source->name;
  }

  if (auto text = board_->text(); text && !trim_unicode_space(*text).empty()) {
    // A text over the limit is not kept, and the image beside it is not tried either.
    if (text->size() > kMaxTextBytes) return std::nullopt;
    sample.kind = is_link(*text) ? std::string(tesmo_core::clipboard::kKindLink)
                                 : std::string(tesmo_core::clipboard::kKindText);
    sample.preview = preview_text(*text);
    sample.content_hash = hash_bytes(sample.kind, *text);
    sample.byte_size = text->size();
    sample.content = std::move(*text);
    return sample;
  }

  auto png = board_->png();
  if (!png || png->empty() || png->size() > kMaxImageBytes) return std::nullopt;
  sample.kind = std::string(tesmo_core::clipboard::kKindImage);
  sample.preview = "图片 · " + human_bytes(png->size());
  sample.content_hash = hash_bytes(sample.kind, std::span<const std::uint8_t>(*png));
  sample.byte_size = png->size();
  sample.image = std::move(*png);
  return sample;
}

bool copy_text(Clipboard& board, std::string_view text) {
  auto count = board.write_text(text);
  if (!count) return false;
  SUPPRESS_CHANGE_COUNT.store(*count, std::memory_order_release);
  return true;
}

bool copy_image(Clipboard& board, std::span<const std::uint8_t> png) {
  if (png.empty()) return false;
  auto count = board.write_png(png);
  if (!count) return false;
  SUPPRESS_CHANGE_COUNT.store(*count, std::memory_order_release);
  return true;
}

WatcherThread::WatcherThread(SharedState& state, Platform platform)
    : core_(state.core),
      platform_(platform),
      shutdown_(state.shutdown),
      watcher_(platform.clipboard, platform.frontmost, std::string(manifest::identity().identifier)) {
  // The switch objects are shared and never replaced, so they are read without the lock from here on.
  if (auto guard = core_->lock()) {
    enabled_ = (*guard)->clipboard_enabled_flag;
    paused_ = (*guard)->clipboard_paused_flag;
    wake_ = (*guard)->clipboard_wake;
  }
}

void WatcherThread::start() {
  watcher_.last_change_count = platform_.clipboard.change_count();
  armed_ = false;
}

void WatcherThread::run() {
  // Listening first: a copy made between the baseline and the first wait still wakes the loop.
  platform_.clipboard.on_change([wake = wake_] { wake->notify(); });
  std::uint64_t seen = wake_->generation();
  start();
  bool first = true;
  while (!shutdown_->load(std::memory_order_acquire)) {
    // The first pass runs at once, so history that is on is armed from the start.
    if (!first) seen = wake_->wait(seen, kShutdownCheck);
    first = false;
    if (shutdown_->load(std::memory_order_acquire)) break;
    try {
      cycle();
    } catch (const std::exception&) {
      // Never the content: only that a cycle failed.
      platform_.console.write("Tesmo clipboard watcher: a capture cycle failed\n");
    }
    if (after_cycle) after_cycle();
  }
  platform_.clipboard.on_change({});
}

void WatcherThread::cycle() {
  const bool active = enabled_ && paused_ && enabled_->load(std::memory_order_acquire) &&
                      !paused_->load(std::memory_order_acquire);
  if (!active || !armed_) {
    // Off, paused, or the first active cycle: only follow the count, so a copy made before this cycle is never
    // taken in.
    watcher_.last_change_count = platform_.clipboard.change_count();
    armed_ = active;
    return;
  }
  if (platform_.clipboard.change_count() == watcher_.last_change_count) return;

  std::vector<std::string> excluded;
  {
    auto guard = core_->lock();
    // A broken lock or a closed store leaves the change for the next cycle; the watcher never opens the store.
    if (!guard || !(*guard)->store) return;
    excluded = stored_excluded_apps(*(*guard)->store);
  }
  const std::int64_t count_before = watcher_.last_change_count;
  auto sample = watcher_.poll(excluded);
  if (!sample) return;
  capture(std::move(*sample), count_before);
}

void WatcherThread::capture(ClipboardSample sample, std::int64_t count_before) {
  // Made and, with its image, freed outside the lock.
  const tesmo_core::clipboard::ClipboardCapture content = to_capture(std::move(sample));
  std::optional<std::filesystem::path> fold;
  {
    auto guard = core_->lock();
    if (!guard || !(*guard)->store) {
      // The store went away while the content was read: look at the same change again next cycle.
      watcher_.last_change_count = count_before;
      return;
    }
    auto now = wall_now(platform_.clocks);
    if (!now) return;
    tesmo_core::store::Store& store = *(*guard)->store;
    // Folding a large image's pages into the database would take as long as writing them: it waits until the
    // lock is released.
    const tesmo_core::store::CheckpointDeferral deferral(store);
    auto stored = store.capture_clipboard(content, *now);
    (void)store.prune_clipboard(*now, stored_u32_or(store, kClipboardRetentionDaysKey, kDefaultRetentionDays),
                                stored_u32_or(store, kClipboardMaxItemsKey, kDefaultMaxItems));
    if (stored) {
      // Emitting only queues the delivery on the main thread, so it may run under the lock.
      emit_event(platform_.events, "tesmo://clipboard-changed", nullptr);
      if (copy_feedback_on(store)) emit_event(platform_.events, "tesmo://external-copy", nullptr);
    }
    if (deferral.fold_due()) fold = store.path();
  }
  // A fold that fails or finds the journal busy leaves it to a later commit.
  if (fold) (void)tesmo_core::store::checkpoint_database_file(*fold);
}

bool start_clipboard_watcher(SharedState& state, Platform platform) {
  try {
    auto thread = std::make_shared<WatcherThread>(state, platform);
    std::thread([thread] {
      set_current_thread_name("tesmo-clipboard-watcher");
      thread->run();
    }).detach();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace tesmo::clipboard
