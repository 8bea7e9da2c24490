#pragma once
// A frontmost application a test sets by hand.

#include <mutex>
#include <optional>

#include "ports/frontmost_app.hpp"

namespace tesmo::fake {

class FakeFrontmostApp final : public FrontmostAppSource {
 public:
  std::optional<FrontmostApp> frontmost() override;
  void set(std::optional<FrontmostApp> app);
  int asked() const;

 private:
  mutable std::mutex mutex_;
  std::optional<FrontmostApp> app_;
  int asked_ = 0;
};

}  // namespace tesmo::fake
