#pragma once
// A sleep source the test fires by hand.

#include <mutex>
#include <optional>

#include "ports/sleep_source.hpp"

namespace tesmo::fake {

class FakeSleepSource final : public SleepSource {
 public:
  std::expected<void, std::string> start(SleepHandlers handlers) override;
  void fire_will_sleep();
  void fire_did_wake();
  bool started() const;

 private:
  mutable std::mutex mutex_;
  std::optional<SleepHandlers> handlers_;
};

}  // namespace tesmo::fake
