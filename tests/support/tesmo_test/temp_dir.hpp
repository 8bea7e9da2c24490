#pragma once
// A fresh owner-only folder under the system temporary folder, removed with everything in it at the end. Shared
// by the tests of core/ and app/ (the library tesmo_test_common).

#include <filesystem>
#include <string>

namespace tesmo_test {

class TempDir {
 public:
  // Throws when the folder cannot be made.
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
  std::string str(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

}  // namespace tesmo_test
