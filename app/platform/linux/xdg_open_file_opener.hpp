#pragma once
// Opens a file with the desktop's handler for it: "xdg-open <path>" started with an argument vector (no shell;
// the notices' file name has blanks), not waited for, and reaped by a detached waiter so no child is left behind
// as a zombie. The handler gets the environment without the graphics variables Tesmo set for itself
// (graphics_environment.hpp).

#include "ports/file_opener.hpp"

namespace tesmo::linux_platform {

class XdgOpenFileOpener final : public FileOpener {
 public:
  std::expected<void, std::string> open_file(const std::string& path) override;
};

}  // namespace tesmo::linux_platform
