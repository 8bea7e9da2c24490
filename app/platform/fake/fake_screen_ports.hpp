#pragma once
// The graphics session and the application icons as a test sets them.

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ports/app_icons.hpp"
#include "ports/graphics_session.hpp"

namespace tesmo::fake {

class FakeGraphicsSession final : public GraphicsSession {
 public:
  bool usable() override;
  void set(bool usable);

 private:
  std::mutex mutex_;
  bool usable_ = true;
};

class FakeAppIcons final : public AppIcons {
 public:
  std::optional<std::string> png_64(std::string_view app_id) override;
  void set(const std::string& app_id, std::string png);
  // Every id asked for, in order.
  std::vector<std::string> asked() const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::string> icons_;
  std::vector<std::string> asked_;
};

}  // namespace tesmo::fake
