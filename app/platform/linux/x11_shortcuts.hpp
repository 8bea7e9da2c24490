#pragma once
// Global shortcuts as key grabs on the X root window, through GDK's own X connection. Each accelerator is parsed
// (any spelling of the grammar) and kept by its modifiers and keysym, so it is found again however it is spelt.
// Every grab is made four times, with and without Caps Lock and Num Lock, so the shortcut fires whatever their
// state. A grab another program holds is refused by the X server with BadAccess; that refusal is the error text.
// Main thread only; press handlers run on the main thread from GDK's event filter.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ports/shortcuts.hpp"

namespace tesmo::linux_platform {

class X11Shortcuts final : public Shortcuts {
 public:
  X11Shortcuts();
  ~X11Shortcuts() override;
  X11Shortcuts(const X11Shortcuts&) = delete;
  X11Shortcuts& operator=(const X11Shortcuts&) = delete;

  std::expected<void, std::string> register_shortcut(const std::string& accelerator,
                                                     std::function<void()> on_press) override;
  std::expected<void, std::string> unregister_shortcut(const std::string& accelerator) override;
  bool is_registered(const std::string& accelerator) const override;

  // A key press seen by the event filter: runs the matching handler; true when the press was one of ours.
  bool handle_key_press(unsigned keycode, unsigned state);

 private:
  struct Grab {
    unsigned modifiers = 0;  // X modifier mask
    unsigned long keysym = 0;
    unsigned keycode = 0;
    std::string canonical;
    std::function<void()> on_press;
  };
  struct Resolved {
    unsigned modifiers = 0;
    unsigned long keysym = 0;
    unsigned keycode = 0;
    std::string canonical;
  };
  std::expected<Resolved, std::string> resolve(const std::string& accelerator) const;
  std::vector<Grab>::iterator find(unsigned modifiers, unsigned long keysym);
  void ungrab(const Grab& grab);

  std::vector<Grab> grabs_;
  bool filter_installed_ = false;
};

}  // namespace tesmo::linux_platform
