#pragma once
// Showing a file to the person in their usual application for it (a text editor for the notices). The call
// starts the opener and returns at once; an application that starts and fails later is not noticed.

#include <expected>
#include <string>

namespace tesmo {

class FileOpener {
 public:
  virtual ~FileOpener() = default;
  // The error is a text for diagnostics when the opener could not be started.
  virtual std::expected<void, std::string> open_file(const std::string& path) = 0;
};

}  // namespace tesmo
