#pragma once
// A stand-in org.freedesktop.Notifications on a given bus that records what it is sent, serving on a main loop
// of its own thread (so it answers while the test waits on something else, a child process among them).

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gio/gio.h>

namespace tesmo::testing {

class FakeNotificationServer {
 public:
  struct Received {
    std::string app_name, summary, body;
  };

  // `markup`: whether the server announces "body-markup".
  FakeNotificationServer(const std::string& address, bool markup);
  ~FakeNotificationServer();
  FakeNotificationServer(const FakeNotificationServer&) = delete;
  FakeNotificationServer& operator=(const FakeNotificationServer&) = delete;

  // True when it owns the name on the bus.
  bool ok() const { return owned_; }
  void set_markup(bool markup);
  std::vector<Received> received();

 private:
  static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                      GVariant* params, GDBusMethodInvocation* invocation, gpointer self_ptr);
  void run(const std::string& address);

  std::mutex mutex_;
  std::condition_variable ready_cv_;
  bool ready_ = false;
  bool owned_ = false;
  bool markup_;
  std::vector<Received> received_;
  GMainLoop* loop_ = nullptr;
  std::thread thread_;
};

}  // namespace tesmo::testing
