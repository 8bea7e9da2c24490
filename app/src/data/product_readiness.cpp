#include "data/product_readiness.hpp"

#include <algorithm>

#include "data/release_info.hpp"
#include "manifest/manifest.hpp"

namespace tesmo {

void to_json(nlohmann::ordered_json& j, const ProductReadinessDto& dto) {
  j = nlohmann::ordered_json::object();
  j["onboardingCompleted"] = dto.onboarding_completed;
  j["onboardingStep"] = dto.onboarding_step;
  j["language"] = dto.language;
  j["launchAtLogin"] = dto.launch_at_login;
  j["appVersion"] = dto.app_version;
  j["schemaVersion"] = dto.schema_version;
}

ProductReadinessDto product_readiness_from_metadata(const MetadataReader& read, bool launch_at_login) {
  ProductReadinessDto dto;
  dto.onboarding_completed = setting_is_one(read("app_onboarding_completed"));
  auto step_text = read("app_onboarding_step");
  auto step = step_text ? parse_u32_setting(*step_text) : std::nullopt;
  dto.onboarding_step = std::min<std::uint32_t>(step.value_or(0), 3);
  auto language = read("app_language");
  dto.language = language && (*language == "zh" || *language == "en") ? *language : "system";
  dto.launch_at_login = launch_at_login;
  dto.app_version = std::string(manifest::identity().version);
  dto.schema_version = kSchemaVersion;
  return dto;
}

}  // namespace tesmo
