#include "linux/libnotify_notifier.hpp"

#include <glib.h>
#include <libnotify/notify.h>

#include "runtime/thread_name.hpp"

namespace tesmo::linux_platform {

namespace {

// Notifications waiting behind a hung server are bounded: the oldest are dropped first.
constexpr std::size_t kMaxQueued = 32;

bool server_interprets_markup() {
  GList* caps = notify_get_server_caps();
  bool markup = false;
  for (GList* it = caps; it != nullptr; it = it->next) {
    if (g_strcmp0(static_cast<const char*>(it->data), "body-markup") == 0) markup = true;
  }
  g_list_free_full(caps, g_free);
  return markup;
}

}  // namespace

std::string escape_notification_markup(const std::string& text) {
  gchar* escaped = g_markup_escape_text(text.c_str(), static_cast<gssize>(text.size()));
  std::string out(escaped);
  g_free(escaped);
  return out;
}

LibnotifyNotifier::LibnotifyNotifier(std::string app_name) : app_name_(std::move(app_name)) {
  worker_ = std::thread([this] { run(); });
}

LibnotifyNotifier::~LibnotifyNotifier() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  worker_.join();
}

void LibnotifyNotifier::notify(const std::string& title, const std::string& body) {
  {
    std::lock_guard lock(mutex_);
    if (queue_.size() >= kMaxQueued) queue_.pop_front();
    queue_.push_back({title, body});
  }
  changed_.notify_all();
}

void LibnotifyNotifier::flush() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return queue_.empty() && !busy_; });
}

bool LibnotifyNotifier::flush_for(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, limit, [&] { return queue_.empty() && !busy_; });
}

void LibnotifyNotifier::run() {
  set_current_thread_name("tesmo-notifier");
  bool initialised = false;
  std::unique_lock lock(mutex_);
  while (true) {
    changed_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
    if (queue_.empty()) break;  // stopping, nothing left
    Item item = std::move(queue_.front());
    queue_.pop_front();
    busy_ = true;
    lock.unlock();
    if (!initialised) initialised = notify_init(app_name_.c_str());
    if (initialised) {
      const std::string body = server_interprets_markup() ? escape_notification_markup(item.body) : item.body;
      NotifyNotification* n = notify_notification_new(item.title.c_str(), body.c_str(), nullptr);
      GError* error = nullptr;
      // A missing server answers at once with an error; nothing is reported.
      (void)notify_notification_show(n, &error);
      if (error != nullptr) g_error_free(error);
      g_object_unref(n);
    }
    lock.lock();
    busy_ = false;
    changed_.notify_all();
  }
  lock.unlock();
  if (initialised) notify_uninit();
}

}  // namespace tesmo::linux_platform
