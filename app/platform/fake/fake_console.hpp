#pragma once
// A console that keeps what was written, in order, for the test to read.

#include <mutex>
#include <string>

#include "ports/console.hpp"

namespace tesmo::fake {

class FakeConsole final : public Console {
 public:
  void write(std::string_view text) override;
  // Everything written so far, joined.
  std::string text() const;
  void clear();

 private:
  mutable std::mutex mutex_;
  std::string text_;
};

}  // namespace tesmo::fake
