#pragma once
// A fresh owner-only folder under the system temporary folder, removed with everything in it at the end.

#include <filesystem>
#include <string>

namespace tesmo_test {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

}  // namespace tesmo_test
