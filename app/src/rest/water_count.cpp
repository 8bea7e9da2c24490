#include "rest/water_count.hpp"

#include "runtime/settings.hpp"

namespace tesmo {

std::uint32_t read_water_count_for_day(tesmo_core::store::Store& store, std::string_view local_date) {
  auto date = store.get_metadata(kWaterCountDateKey);
  if (!date || !*date || **date != local_date) return 0;
  auto count = store.get_metadata(kWaterCountTodayKey);
  if (!count || !*count) return 0;
  return parse_u32_setting(**count).value_or(0);
}

}  // namespace tesmo
