#include "shell/data_owner.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "json/uuid_text.hpp"
#include "runtime/thread_name.hpp"
#include "tesmo_core/records.hpp"

namespace tesmo::data_owner {

namespace fs = std::filesystem;

namespace {

OwnerError system_error(int err, const std::string& what) {
  return {static_cast<std::errc>(err), what + ": " + std::strerror(err)};
}

bool lexists(const fs::path& path, int* err) {
  struct stat st;
  if (::lstat(path.c_str(), &st) == 0) return true;
  *err = errno;
  return false;
}

bool any_exists(const std::vector<fs::path>& files) {
  for (const auto& f : files) {
    int err = 0;
    if (lexists(f, &err)) return true;
  }
  return false;
}

// Tells the listener when an activation request may have arrived: inotify reports every name created in or moved
// into the folder, so the thread sleeps until then instead of listing the folder four times a second. Events lost
// to an overflow count as an arrival. Where inotify cannot be had (no instance, no watch, the watch lost with the
// folder) the listener looks at the folder after every poll period, as it did before it watched.
class FolderWatch {
 public:
  explicit FolderWatch(const fs::path& folder) {
    fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ < 0) return;
    if (::inotify_add_watch(fd_, folder.c_str(), IN_CREATE | IN_MOVED_TO | IN_ONLYDIR) < 0) close_watch();
  }
  ~FolderWatch() { close_watch(); }
  FolderWatch(const FolderWatch&) = delete;
  FolderWatch& operator=(const FolderWatch&) = delete;

  bool watching() const { return fd_ >= 0; }

  // Waits up to `limit`; true when a name that could be a request appeared (or could have: events were lost).
  // Without a watch it sleeps the whole time and answers true.
  bool wait(std::chrono::milliseconds limit) {
    if (fd_ < 0) {
      std::this_thread::sleep_for(limit);
      return true;
    }
    pollfd ready{fd_, POLLIN, 0};
    const int polled = ::poll(&ready, 1, static_cast<int>(limit.count()));
    if (polled < 0 && errno != EINTR) {
      close_watch();
      return true;
    }
    return polled > 0 && take_events();
  }

 private:
  bool take_events() {
    alignas(inotify_event) char buffer[4096];
    bool request = false;
    for (;;) {
      const ssize_t got = ::read(fd_, buffer, sizeof buffer);
      if (got < 0) {
        if (errno == EINTR) continue;
        if (errno != EAGAIN) {
          close_watch();
          return true;
        }
        return request;
      }
      for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        if (event->mask & IN_Q_OVERFLOW) request = true;
        if (event->mask & IN_IGNORED) {
          // The folder went away or was replaced: only looking at it again can tell.
          close_watch();
          return true;
        }
        if (event->len > 0 && DataOwner::is_request_name(std::string_view(event->name))) request = true;
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
  }

  void close_watch() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

  int fd_ = -1;
};

}  // namespace

DataOwner::DataOwner(DataOwner&& other) noexcept : dir_(std::move(other.dir_)), fd_(std::exchange(other.fd_, -1)) {}

DataOwner::~DataOwner() {
  if (fd_ >= 0) ::close(fd_);
}

std::expected<DataOwner, OwnerError> DataOwner::acquire(const fs::path& folder, const Environment& environment) {
  if (!folder.is_absolute()) return std::unexpected(OwnerError{std::errc::invalid_argument, "data directory must be absolute"});
  // Missing parents get the usual mode under the user's umask: they are shared places such as ~/.local/share.
  // The data folder itself is created private from the start, so it is never readable by others until the chmod
  // below.
  std::error_code ec;
  {
    fs::path partial;
    const fs::path leaf = folder.lexically_normal();
    for (const auto& part : leaf) {
      partial /= part;
      const mode_t mode = partial == leaf ? 0700 : 0777;
      if (::mkdir(partial.c_str(), mode) != 0 && errno != EEXIST) return std::unexpected(system_error(errno, partial.string()));
    }
  }
  fs::path canonical = fs::canonical(folder, ec);
  if (ec) return std::unexpected(OwnerError{static_cast<std::errc>(ec.value()), folder.string() + ": " + ec.message()});
  struct stat dir_stat;
  if (::stat(canonical.c_str(), &dir_stat) != 0) return std::unexpected(system_error(errno, canonical.string()));
  const std::optional<std::string> home = environment.get("HOME");
  if (!home) return std::unexpected(OwnerError{std::errc::invalid_argument, "missing home"});
  struct stat home_stat;
  if (::stat(home->c_str(), &home_stat) != 0) return std::unexpected(system_error(errno, *home));
  // Also the running user: a process run as another user (root with someone's HOME) must not create files there.
  if (dir_stat.st_uid != home_stat.st_uid || dir_stat.st_uid != ::geteuid()) {
    return std::unexpected(OwnerError{std::errc::permission_denied, "data directory owner mismatch"});
  }
  if (::chmod(canonical.c_str(), 0700) != 0) return std::unexpected(system_error(errno, canonical.string()));

  const fs::path lock_path = canonical / kLockName;
  struct stat lock_stat;
  if (::lstat(lock_path.c_str(), &lock_stat) == 0 && S_ISLNK(lock_stat.st_mode)) {
    return std::unexpected(OwnerError{std::errc::operation_not_permitted, "unsafe lock path"});
  }
  // O_NOFOLLOW closes the gap between the check above and the open; O_CLOEXEC keeps children from holding it.
  int fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    if (errno == ELOOP) return std::unexpected(OwnerError{std::errc::operation_not_permitted, "unsafe lock path"});
    return std::unexpected(system_error(errno, lock_path.string()));
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    int err = errno;
    ::close(fd);
    if (err == EWOULDBLOCK) {
      return std::unexpected(OwnerError{std::errc::operation_would_block, "the data directory is in use by another Tesmo"});
    }
    return std::unexpected(system_error(err, lock_path.string()));
  }
  return DataOwner(std::move(canonical), fd);
}

bool DataOwner::is_request_name(std::string_view name) {
  const std::string_view prefix = kRequestPrefix;
  if (name.size() < 16 || !name.starts_with(prefix)) return false;
  return parse_uuid_forms(name.substr(prefix.size())).has_value();
}

std::expected<void, OwnerError> DataOwner::request_activation(const fs::path& folder, std::chrono::milliseconds deadline) {
  std::error_code ec;
  fs::path canonical = fs::canonical(folder, ec);
  if (ec) return std::unexpected(OwnerError{static_cast<std::errc>(ec.value()), folder.string() + ": " + ec.message()});
  const fs::path request = canonical / (std::string(kRequestPrefix) + tesmo_core::Uuid::generate_v4().text());
  int fd = ::open(request.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return std::unexpected(system_error(errno, request.string()));
  ::close(fd);
  // The wait is counted in polls, not read from a clock: the deadline is a budget of sleeps.
  constexpr std::chrono::milliseconds kPoll{50};
  auto polls_left = (std::max(deadline, std::chrono::milliseconds(0)) + kPoll - std::chrono::milliseconds(1)) / kPoll;
  for (;;) {
    int err = 0;
    if (!lexists(request, &err)) {
      if (err == ENOENT) return {};
      return std::unexpected(system_error(err, request.string()));
    }
    if (polls_left > 0) {
      --polls_left;
      std::this_thread::sleep_for(kPoll);
      continue;
    }
    if (::unlink(request.c_str()) == 0) {
      return std::unexpected(OwnerError{std::errc::timed_out, "existing Tesmo instance did not confirm panel activation"});
    }
    if (errno == ENOENT) return {};
    return std::unexpected(system_error(errno, request.string()));
  }
}

std::expected<std::vector<fs::path>, OwnerError> DataOwner::pending_activations(const fs::path& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return std::unexpected(system_error(errno, folder.string()));
  std::vector<fs::path> out;
  errno = 0;
  while (struct dirent* entry = ::readdir(dir)) {
    std::string_view name = entry->d_name;
    if (!is_request_name(name)) continue;
    struct stat st;
    const fs::path path = folder / std::string(name);
    if (::lstat(path.c_str(), &st) != 0) {
      if (errno == ENOENT) continue;  // taken away meanwhile
      int err = errno;
      ::closedir(dir);
      return std::unexpected(system_error(err, path.string()));
    }
    // Only the user's own regular files count; the folder is 0700, so this costs nothing.
    if (S_ISREG(st.st_mode) && st.st_uid == ::geteuid()) out.push_back(path);
    errno = 0;
  }
  int err = errno;
  ::closedir(dir);
  if (err != 0) return std::unexpected(system_error(err, folder.string()));
  return out;
}

std::expected<void, std::string> start_activation_listener(MainThread& main_thread, ActivationSteps steps,
                                                           std::shared_ptr<std::atomic<bool>> shutdown,
                                                           fs::path folder, ActivationTiming timing) {
  auto body = [&main_thread, steps = std::move(steps), shutdown, folder = std::move(folder), timing] {
    set_current_thread_name("tesmo-panel-activation");
    // The watch starts before the first look, so a request made in between still wakes the thread.
    FolderWatch watch(folder);
    // Requests can already be waiting (left by a second process that was killed), and requests that could not
    // be confirmed stay for another try: in both cases the folder is looked at after one poll period.
    bool look = true;
    while (!shutdown->load()) {
      const bool arrived = watch.wait(look || !watch.watching() ? timing.poll : timing.watch);
      if (shutdown->load()) return;
      if (!arrived && !look) continue;
      look = false;
      auto pending = DataOwner::pending_activations(folder);
      if (!pending) {
        look = true;  // a listing error is dropped and the folder looked at again
        continue;
      }
      if (pending->empty()) continue;
      bool settled = false;
      for (int attempt = 0; attempt < 3 && !settled; ++attempt) {
        if (shutdown->load()) return;
        if (!any_exists(*pending)) {
          settled = true;
          break;
        }
        // Tasks own copies: a late finish after a timed-out wait must not touch this thread's locals.
        auto shown = main_thread.post_and_wait(
            [activate = steps.activate, files = *pending] { return activate(any_exists(files)); }, timing.answer);
        if (!shown || !shown->has_value() || !**shown) continue;
        std::this_thread::sleep_for(timing.confirm_delay);
        auto ready = main_thread.post_and_wait([ready_step = steps.panel_ready] { return ready_step(); }, timing.answer);
        if (ready && *ready) {
          for (const auto& f : *pending) ::unlink(f.c_str());
          settled = true;
        }
      }
      if (!settled) look = true;
    }
  };
  try {
    std::thread(std::move(body)).detach();
  } catch (const std::system_error& e) {
    return std::unexpected(std::string(e.what()));
  }
  return {};
}

}  // namespace tesmo::data_owner
