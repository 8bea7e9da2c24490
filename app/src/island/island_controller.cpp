#include "island/island_controller.hpp"

namespace tesmo::island {

IslandHitBox IslandController::current_hit_box() const {
  auto guard = hit_box->lock();
  return guard ? **guard : IslandHitBox{};
}

std::string IslandController::current_material() const {
  auto guard = material->lock();
  return guard ? **guard : std::string("obsidian");
}

}  // namespace tesmo::island
