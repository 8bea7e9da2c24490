#include "fake/command_harness.hpp"

#include <fmt/format.h>

#include <future>
#include <thread>

#include "shell/shell_commands.hpp"

namespace tesmo::fake {

CommandHarness::CommandHarness(const std::filesystem::path& data_dir, Registration registration)
    : state_(std::make_unique<SharedState>(data_dir / std::string(kDatabaseFileName), fakes.clocks, fakes.console)) {
  CommandRegistry registry;
  if (registration) {
    registration(registry);
  } else {
    register_shell_commands(registry);
  }
  dispatcher_ = std::make_unique<Dispatcher>(std::move(registry), state_.get(), fakes.platform());
}

CommandHarness::CommandHarness(const std::filesystem::path& data_dir, PortsRegistration registration)
    : state_(std::make_unique<SharedState>(data_dir / std::string(kDatabaseFileName), fakes.clocks, fakes.console)) {
  CommandRegistry registry;
  registration(registry, ports_);
  dispatcher_ = std::make_unique<Dispatcher>(std::move(registry), state_.get(), fakes.platform());
}

CommandHarness::~CommandHarness() {
  // Bodies still running may post to the main thread; keep serving it until the workers are gone.
  std::atomic<bool> stopped{false};
  std::thread stopper([&] {
    dispatcher_.reset();
    stopped = true;
  });
  while (!stopped) {
    fakes.main_thread.run_pending();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  stopper.join();
  fakes.main_thread.run_pending();
}

CommandReply CommandHarness::call(std::string_view name, std::string_view args_json,
                                  std::chrono::milliseconds timeout) {
  auto promise = std::make_shared<std::promise<CommandReply>>();
  auto future = promise->get_future();
  auto replies = std::make_shared<std::atomic<int>>(0);
  CommandRequest request{std::string(name), std::string(args_json), "main", [promise, replies](CommandReply r) {
                           // A second reply would be a fault of the body; the first one counts.
                           if (replies->fetch_add(1) == 0) promise->set_value(std::move(r));
                         }};
  if (!dispatcher_->dispatch_command(std::move(request))) return std::unexpected(unknown_command_error(name));
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (future.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) {
    fakes.main_thread.run_pending();
    if (std::chrono::steady_clock::now() >= deadline) {
      return std::unexpected(fmt::format("harness: no reply within {} ms", timeout.count()));
    }
  }
  fakes.main_thread.run_pending();
  return future.get();
}

bool CommandHarness::settle(std::chrono::milliseconds timeout) {
  // Each worker counts down once the task it runs now is finished.
  auto running = std::make_shared<std::atomic<std::size_t>>(dispatcher_->workers());
  if (!dispatcher_->run_on_each([running] { running->fetch_sub(1); })) return false;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (running->load() != 0) {
    fakes.main_thread.run_pending();
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  fakes.main_thread.run_pending();
  return true;
}

}  // namespace tesmo::fake
