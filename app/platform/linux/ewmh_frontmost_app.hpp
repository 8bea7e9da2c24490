#pragma once
// The frontmost application on an X display with an EWMH window manager: the root window's
// _NET_ACTIVE_WINDOW, then that window's _NET_WM_PID and WM_CLASS, then the desktop entry that launched it or
// that names the class (GIO's desktop-file index). The id is the desktop-file id without ".desktop", else the
// window's class; the name is the entry's localised Name, else the class. Window titles are never read.
//
// It talks to the display over an xcb connection of its own (errors come back as values; the toolkit's
// connection and its error handler are never involved), so any thread may ask; calls are serialised.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "ports/frontmost_app.hpp"

struct xcb_connection_t;

namespace tesmo::linux_platform {

// Whether `pid` is `ancestor` or a process it started (a few generations down), by the parent fields of the
// stat files under `proc_root`.
bool started_by(const std::string& proc_root, std::uint32_t pid, std::uint32_t ancestor);

class EwmhFrontmostApp final : public FrontmostAppSource {
 public:
  // An empty display name means $DISPLAY. `proc_root` is where /proc is (tests pass a fixture tree). A window of
  // this very process or of a process it started (the web engine's) is reported as `own` when given: the
  // clipboard watcher and the screen tracker know the program by its identifier, not by whatever class the
  // toolkit gave its windows.
  explicit EwmhFrontmostApp(std::string display_name = {}, std::string proc_root = "/proc",
                            std::optional<FrontmostApp> own = std::nullopt);
  ~EwmhFrontmostApp() override;
  EwmhFrontmostApp(const EwmhFrontmostApp&) = delete;
  EwmhFrontmostApp& operator=(const EwmhFrontmostApp&) = delete;

  std::optional<FrontmostApp> frontmost() override;

 private:
  bool connect();
  std::optional<FrontmostApp> resolve(std::uint32_t pid, const std::string& instance, const std::string& klass);

  std::mutex mutex_;
  std::string display_name_;
  std::string proc_root_;
  std::optional<FrontmostApp> own_;
  xcb_connection_t* connection_ = nullptr;
  std::uint32_t root_ = 0;
  std::uint32_t atom_active_ = 0;
  std::uint32_t atom_pid_ = 0;
  // The last window asked about and its answer: an unchanged focus costs three property reads, no file access.
  struct Seen {
    std::uint32_t window = 0;
    std::uint32_t pid = 0;
    std::string klass;
    std::optional<FrontmostApp> app;
  };
  std::optional<Seen> last_;
  std::int64_t next_connect_ns_ = 0;
};

}  // namespace tesmo::linux_platform
