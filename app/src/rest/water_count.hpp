#pragma once
// The day's water count as the store holds it.

#include <cstdint>
#include <string_view>

#include "tesmo_core/store.hpp"

namespace tesmo {

inline constexpr std::string_view kWaterCountDateKey = "water_count_date";
inline constexpr std::string_view kWaterCountTodayKey = "water_count_today";

// Glasses counted for the local date: "water_count_today" (an optional leading "+", digits only, within 32
// bits) when "water_count_date" equals the date, else 0. A read failure or a malformed value counts as 0.
std::uint32_t read_water_count_for_day(tesmo_core::store::Store& store, std::string_view local_date);

}  // namespace tesmo
