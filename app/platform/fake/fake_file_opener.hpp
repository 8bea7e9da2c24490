#pragma once
// Records every file it is asked to open; fails when told to.

#include <mutex>
#include <optional>
#include <vector>

#include "ports/file_opener.hpp"

namespace tesmo::fake {

class FakeFileOpener final : public FileOpener {
 public:
  std::expected<void, std::string> open_file(const std::string& path) override;
  void fail_with(std::optional<std::string> error);
  std::vector<std::string> opened() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> opened_;
  std::optional<std::string> error_;
};

}  // namespace tesmo::fake
