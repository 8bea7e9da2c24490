#pragma once
// The island's shared state: the content size its page last asked for, the material and the switch in force,
// the geometry last sent, and what the pointer did at the last pass. The commands, the island window and its
// pointer watcher share one controller; each member has its own lock, held only to copy or replace the value.
// A reader that finds a lock broken takes the member's default; a writer skips the write.

#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "island/model/island_geometry.hpp"
#include "island/model/island_layout.hpp"
#include "runtime/guarded.hpp"

namespace tesmo::island {

struct IslandController {
  std::shared_ptr<Guarded<IslandHitBox>> hit_box = std::make_shared<Guarded<IslandHitBox>>();
  std::shared_ptr<Guarded<std::string>> material = std::make_shared<Guarded<std::string>>(std::string("obsidian"));
  std::shared_ptr<std::atomic<bool>> enabled = std::make_shared<std::atomic<bool>>(true);
  std::shared_ptr<Guarded<std::optional<IslandGeometryDto>>> last_geometry =
      std::make_shared<Guarded<std::optional<IslandGeometryDto>>>();
  std::shared_ptr<std::atomic<bool>> pointer_inside = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<std::atomic<bool>> menu_bar_yielding = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<std::atomic<bool>> buttons_pressed = std::make_shared<std::atomic<bool>>(false);

  // The values in force, or the defaults behind a broken lock.
  IslandHitBox current_hit_box() const;
  std::string current_material() const;
};

}  // namespace tesmo::island
