#pragma once
// Turning a tray snapshot into what the icon shows (title, tooltip, which image), and applying it on the main
// thread only when something changed. Every redraw follows one pattern: take AppCore::tray_snapshot under the
// AppCore lock, release the lock, call update_tray_ui.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "ports/platform.hpp"
#include "runtime/guarded.hpp"
#include "runtime/tray_snapshot.hpp"

namespace tesmo {

class SharedState;

// What was last applied to the icon.
struct TrayPresentation {
  std::string tooltip;
  std::string title;  // may be empty
  bool active = false;     // the active image is wanted
  bool show_icon = true;   // an image is wanted at all
  friend bool operator==(const TrayPresentation&, const TrayPresentation&) = default;
};

// The image on the icon.
enum class TrayIconState : std::uint8_t { idle = 1, active = 2, none = 3 };

// What the apply step remembers between redraws. Used on the main thread only (icon_state is atomic all the
// same, as it is swapped).
struct TrayControls {
  Guarded<std::optional<TrayPresentation>> presentation;
  std::atomic<std::uint8_t> icon_state{static_cast<std::uint8_t>(TrayIconState::idle)};
};

// "mm:ss" up to 3599 s, "hh:mm:ss" from there on (hours unbounded); negative counts as 0.
std::string tray_time_text(std::int64_t seconds);

// The text itself when it has at most `limit` Unicode scalar values, else its first `limit` of them and "…".
std::string truncate_label(std::string_view text, std::size_t limit);

// The presentation of a snapshot in the current interface language: the title, tooltip and icon state that the
// apply step compares with the last one and shows.
TrayPresentation render_tray_presentation(const TrayRenderSnapshot& snapshot);

// The apply step; main thread only. Does nothing while the icon or the controls are missing, or when the new
// presentation equals the last one; swaps the image only when the wanted image changes.
void apply_tray_ui_on_main(Tray& tray, TrayControls* controls, const TrayRenderSnapshot& snapshot);

// Copies the snapshot and posts the apply step to the main thread (always posted, also from the main thread, so
// redraws keep their order); a failed post is dropped, the next redraw repairs the display.
void update_tray_ui(Platform& platform, std::shared_ptr<TrayControls> controls, TrayRenderSnapshot snapshot);
// The same with the controls registered in the shared state.
void update_tray_ui(Platform& platform, SharedState& state, TrayRenderSnapshot snapshot);

}  // namespace tesmo
