#pragma once
// One data folder, one running process. The owner holds an exclusive lock on ".tesmo-owner.lock" (0600,
// close-on-exec so no child keeps it, never written, never deleted) for its whole life; a second process drops
// an activation request ".tesmo-activate-<uuid>" into the folder and waits for the owner to show its panel and
// take the request away.

#include <atomic>
#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "ports/environment.hpp"
#include "ports/main_thread.hpp"

namespace tesmo::data_owner {

// A failure of ownership: the system error kind (would-block means another process holds the folder) and the text.
struct OwnerError {
  std::errc kind;
  std::string message;
};

inline constexpr const char* kLockName = ".tesmo-owner.lock";
inline constexpr const char* kRequestPrefix = ".tesmo-activate-";

class DataOwner {
 public:
  DataOwner(DataOwner&& other) noexcept;
  DataOwner& operator=(DataOwner&&) = delete;
  ~DataOwner();

  // Takes ownership: absolute path, folder created (0700) and made canonical, owned by the owner of HOME (read
  // from `environment`) and by this process's user, made 0700, lock file without following links, exclusive
  // lock without waiting.
  static std::expected<DataOwner, OwnerError> acquire(const std::filesystem::path& folder,
                                                      const Environment& environment);
  // Asks the owner to show its panel and waits up to `deadline` (4 s, checked every 50 ms) for it to take the
  // request.
  static std::expected<void, OwnerError> request_activation(
      const std::filesystem::path& folder, std::chrono::milliseconds deadline = std::chrono::seconds(4));
  // The request files in the folder, in directory order.
  static std::expected<std::vector<std::filesystem::path>, OwnerError> pending_activations(
      const std::filesystem::path& folder);
  // True when the name is an activation request's: ".tesmo-activate-" followed by a UUID.
  static bool is_request_name(std::string_view name);

  const std::filesystem::path& dir() const { return dir_; }
  int lock_fd() const { return fd_; }

 private:
  DataOwner(std::filesystem::path dir, int fd) : dir_(std::move(dir)), fd_(fd) {}
  std::filesystem::path dir_;
  int fd_ = -1;
};

// The main-thread steps the listener runs for each batch of requests (the activation step and the panel-ready
// step of the panel window).
struct ActivationSteps {
  std::function<std::optional<bool>(bool any_request_exists)> activate;
  std::function<bool()> panel_ready;
};

struct ActivationTiming {
  std::chrono::milliseconds poll{250};  // how soon the folder is looked at again when it has to be
  std::chrono::milliseconds answer{450};
  std::chrono::milliseconds confirm_delay{120};
  // The longest wait on the watched folder before `shutdown` is read. A request wakes the thread at once, and at
  // quit nothing waits for it, so it only bounds how long the thread outlives the flag.
  std::chrono::milliseconds watch{30000};
};

// Starts the thread "tesmo-panel-activation": watches the folder for requests (inotify; it looks at the folder
// when a request's name appears, one poll period after start, after a failed attempt or a listing error, and
// after every poll period where no watch can be had), shows the panel for a request (up to 3 attempts per
// look), confirms it is visible and focused, then deletes the requests. Ends at the first check after
// `shutdown`, within `watch`. The error is the system's text when the thread cannot be created.
std::expected<void, std::string> start_activation_listener(MainThread& main_thread, ActivationSteps steps,
                                                           std::shared_ptr<std::atomic<bool>> shutdown,
                                                           std::filesystem::path folder,
                                                           ActivationTiming timing = {});

}  // namespace tesmo::data_owner
