#pragma once
// The first-run guide and starting at login: get_product_readiness, set_onboarding_step, complete_onboarding,
// reset_onboarding and set_launch_at_login, each answering the readiness record.

#include "runtime/dispatch.hpp"

namespace tesmo {

void register_readiness_commands(CommandRegistry& registry);

}  // namespace tesmo
