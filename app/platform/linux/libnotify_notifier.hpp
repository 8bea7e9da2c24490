#pragma once
// System notifications through libnotify (org.freedesktop.Notifications on the session bus). Every call to the
// notification server happens on one worker thread of this object, so a slow or hung server never holds up the
// caller (the GTK main thread). The body is escaped for the server's markup when the server announces
// "body-markup", so text such as "<b>" or "&" is shown as written. Without a server, nothing is shown.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "ports/notifier.hpp"

namespace tesmo::linux_platform {

// The body as a server that interprets markup must receive it to show `text` literally.
std::string escape_notification_markup(const std::string& text);

class LibnotifyNotifier final : public Notifier {
 public:
  // `app_name` names the sender to the server.
  explicit LibnotifyNotifier(std::string app_name = "Tesmo");
  ~LibnotifyNotifier() override;
  LibnotifyNotifier(const LibnotifyNotifier&) = delete;
  LibnotifyNotifier& operator=(const LibnotifyNotifier&) = delete;

  void notify(const std::string& title, const std::string& body) override;

  // Waits until every notification handed over so far was sent (or failed); for tests.
  void flush();
  // The same, for at most `limit`; true when nothing is left. The process calls it before it ends, since its
  // end takes the worker down with whatever it still holds (a second launch's last notice among it).
  bool flush_for(std::chrono::milliseconds limit);

 private:
  struct Item {
    std::string title;
    std::string body;
  };
  void run();

  std::string app_name_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Item> queue_;
  bool busy_ = false;
  bool stopping_ = false;
  std::thread worker_;
};

}  // namespace tesmo::linux_platform
