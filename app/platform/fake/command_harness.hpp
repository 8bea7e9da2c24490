#pragma once
// The headless command harness: a SharedState over a data folder, every port as a fake, and a dispatcher with
// the commands a test registers. A test calls a command by name with its JSON arguments, exactly as a page does,
// and gets the reply the page would get:
//
//   fake::CommandHarness h(dir.path());                    // the shell's commands, store in dir/tesmo.sqlite3
//   auto reply = h.call("set_theme_mode", R"({"mode":"dark"})");
//   EXPECT_EQ(reply, CommandReply(R"("dark")"));            // success: the result's JSON text
//   EXPECT_EQ(h.call("set_theme_mode", R"({"mode":"Dark"})"),
//             CommandReply(std::unexpected("invalid:theme_mode")));  // failure: the error text
//   EXPECT_EQ(h.fakes.events.names(), ...);                 // what the windows received
//
// The test's own thread plays the main thread: while call() waits for the reply it runs the tasks that bodies
// post there, so a body that hands work to the main thread behaves as in the program. A reply that does not
// come in time is answered as the error "harness: no reply within <ms> ms" instead of hanging the test (a body
// that waits for the main thread while holding the AppCore lock ends up here).

#include <chrono>
#include <filesystem>
#include <functional>
#include <string_view>

#include "fake/fake_platform.hpp"
#include "runtime/app_core.hpp"
#include "runtime/dispatch.hpp"

namespace tesmo::fake {

class CommandHarness {
 public:
  using Registration = std::function<void(CommandRegistry&)>;

  // The database is data_dir/tesmo.sqlite3; nothing is opened until a command needs the store. Without a
  // registration the shell's own commands are registered.
  explicit CommandHarness(const std::filesystem::path& data_dir, Registration registration = {});
  // For commands whose registration needs the ports (they keep references to them): `ports()` is passed in.
  using PortsRegistration = std::function<void(CommandRegistry&, Platform&)>;
  CommandHarness(const std::filesystem::path& data_dir, PortsRegistration registration);
  ~CommandHarness();

  CommandReply call(std::string_view name, std::string_view args_json = "{}",
                    std::chrono::milliseconds timeout = std::chrono::seconds(5));

  // Waits until the commands that have replied have also done what their bodies left for after the reply,
  // serving the main thread meanwhile; false when that takes longer than `timeout`.
  bool settle(std::chrono::milliseconds timeout = std::chrono::seconds(5));

  // Runs f with AppCore locked (setting up or inspecting state between calls).
  template <class F>
  auto with_core(F f) {
    auto guard = state_->core->lock();
    if (!guard) throw std::runtime_error("AppCore lock is poisoned");
    return f(**guard);
  }

  SharedState& state() { return *state_; }
  // The fakes as one Platform value that lives as long as the harness.
  Platform& ports() { return ports_; }
  FakePlatform fakes;

 private:
  Platform ports_ = fakes.platform();
  std::unique_ptr<SharedState> state_;
  std::unique_ptr<Dispatcher> dispatcher_;
};

}  // namespace tesmo::fake
