#pragma once
// The application whose window has the input focus: its stable id and its display name, nothing else. Window
// titles, documents and URLs are never read. Callable from any thread (the screen sampler and the clipboard
// watcher both ask).

#include <optional>
#include <string>

namespace tesmo {

struct FrontmostApp {
  std::string app_id;  // desktop-file id where one is known, else the window's class
  std::string name;    // the name a person sees for it
};

class FrontmostAppSource {
 public:
  virtual ~FrontmostAppSource() = default;
  // Absent when no window has the focus, the display cannot be asked, or the window names no application.
  virtual std::optional<FrontmostApp> frontmost() = 0;
};

}  // namespace tesmo
