#pragma once
// The onboarding and readiness snapshot that the onboarding, language and login-item commands answer.

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "runtime/settings.hpp"

namespace tesmo {

struct ProductReadinessDto {
  bool onboarding_completed = false;
  std::uint32_t onboarding_step = 0;  // 0 to 3
  std::string language = "system";   // "zh", "en" or "system"
  bool launch_at_login = false;
  std::string app_version;
  std::int64_t schema_version = 0;
  friend bool operator==(const ProductReadinessDto&, const ProductReadinessDto&) = default;
};

// Keys in declaration order (found by nlohmann through ADL).
void to_json(nlohmann::ordered_json& out, const ProductReadinessDto& dto);

// Reads "app_onboarding_completed", "app_onboarding_step" and "app_language" in that order; never fails.
ProductReadinessDto product_readiness_from_metadata(const MetadataReader& read, bool launch_at_login);

}  // namespace tesmo
