#include "island/island_sync.hpp"

#include <cmath>
#include <thread>

#include "runtime/events.hpp"
#include "runtime/thread_name.hpp"

namespace tesmo::island {

namespace {

Rect rect_of(const ScreenFrame& f) { return Rect{f.x, f.y, f.width, f.height}; }
ScreenFrame frame_of(const Rect& r) { return ScreenFrame{r.x, r.y, r.width, r.height}; }

bool differs(const ScreenFrame& a, const Rect& b, double tolerance) {
  return std::abs(a.x - b.x) > tolerance || std::abs(a.y - b.y) > tolerance ||
         std::abs(a.width - b.width) > tolerance || std::abs(a.height - b.height) > tolerance;
}

void emit_pointer(EventSink& events, bool inside, bool yielding) {
  nlohmann::ordered_json payload;
  to_json(payload, IslandPointerDto{inside, yielding});
  emit_event_to(events, kWindowLabel, kPointerEvent, payload);
}

}  // namespace

void to_json(nlohmann::ordered_json& out, const IslandPointerDto& pointer) {
  out = nlohmann::ordered_json::object();
  out["inside"] = pointer.inside;
  out["menuBarYielding"] = pointer.menu_bar_yielding;
}

bool rest_running(SharedState& state, bool wait) {
  auto guard = wait ? state.core->lock() : state.core->try_lock();
  return guard && (**guard).rest_session.running();
}

IslandSync::IslandSync(Platform platform, IslandController controller)
    : platform_(platform), controller_(std::move(controller)) {}

std::optional<NativeGeometry> IslandSync::compute(bool rest_running, const std::string& material) {
  if (!platform_.main_thread.is_main_thread()) return std::nullopt;
  const std::optional<std::size_t> main = platform_.screens.read_screens(screens_);
  display_.screens.resize(screens_.size());
  for (std::size_t i = 0; i < screens_.size(); ++i) {
    const ScreenDescription& from = screens_[i];
    ScreenInfo& to = display_.screens[i];
    to.display_id = from.display_id;
    to.built_in = from.built_in;
    to.mirrored = from.mirrored;
    to.frame = rect_of(from.frame);
    to.visible_frame = rect_of(from.visible_frame);
    to.safe_area_top = from.safe_area_top;
    to.auxiliary_top_left = rect_of(from.auxiliary_top_left);
    to.auxiliary_top_right = rect_of(from.auxiliary_top_right);
  }
  display_.main_screen = main;
  pointer_ = platform_.screens.pointer();
  display_.pointer = pointer_ ? std::optional<Point>(Point{pointer_->x, pointer_->y}) : std::nullopt;
  display_.presentation_options = platform_.rest_presentation.presentation_options();
  const DisplayPreferences preferences = platform_.screens.preferences();
  display_.dark_appearance = preferences.dark_appearance;
  display_.reduce_transparency = preferences.reduce_transparency;
  display_.reduce_motion = preferences.reduce_motion;
  display_.increase_contrast = preferences.increase_contrast;
  display_.native_glass_available = preferences.native_glass_available;
  return compute_geometry(display_, rest_running, material);
}

std::expected<void, std::string> IslandSync::build_window(SharedState* state) {
  // The stored switch and material; the store is not opened here. AppCore first, then the material.
  if (state != nullptr) {
    if (auto core = state->core->lock()) {
      controller_.enabled->store((**core).island_enabled);
      if ((**core).store) {
        auto stored = (**core).store->get_metadata("island_material");
        if (stored && *stored && (**stored == "glass" || **stored == "obsidian")) {
          if (auto material = controller_.material->lock()) **material = **stored;
        }
      }
    }
  }
  WindowSpec spec;
  spec.label = std::string(kWindowLabel);
  spec.url = std::string(kWindowPage);
  spec.title = std::string(kWindowTitle);
  spec.width = kWindowWidth;
  spec.height = kWindowHeight;
  spec.visible = false;  // the pass shows it where it belongs
  spec.decorated = false;
  spec.resizable = false;
  spec.transparent = true;
  spec.always_on_top = true;
  spec.skip_taskbar = true;
  if (auto created = platform_.windows.create(spec); !created) return std::unexpected(created.error());

  if (!platform_.main_thread.is_main_thread()) return {};
  const std::string material = controller_.current_material();
  std::optional<NativeGeometry> native = compute(false, material);
  if (!native) return {};  // placed by the watcher's first pass
  if (!controller_.enabled->load()) native->geometry.visible = false;
  const IslandHitBox first = first_hit_box(native->geometry);
  if (auto box = controller_.hit_box->lock()) **box = first;
  if (auto last = controller_.last_geometry->lock()) **last = native->geometry;
  configure_window(*native, first);
  return {};
}

void IslandSync::configure_window(const NativeGeometry& native, const IslandHitBox& hit_box) {
  IslandWindow& window = platform_.island_window;
  if (!window.configure()) return;
  window.on_pointer_entered([this] { (void)post_pass(last_rest_); });
  const WindowLayout layout = frame_rule(native, hit_box);
  const std::optional<ScreenFrame> current = window.frame();
  if (!current || differs(*current, layout.frame, 0)) window.set_frame(frame_of(layout.frame));
  sync_backdrop(native, hit_box, layout);
  sync_pointer_area(native, hit_box);
  window.set_ignores_pointer(true);
  if (native.geometry.visible) {
    if (!window.visible()) window.set_visible(true);
  } else if (window.visible()) {
    window.set_visible(false);
  }
}

void IslandSync::sync_backdrop(const NativeGeometry& native, const IslandHitBox& hit_box, const WindowLayout& layout) {
  const BackdropPlan plan = plan_backdrop(native, hit_box, layout);
  // The outline is kept up to date also while the page draws the island itself: a display without a
  // compositor shapes the window to it.
  const OutlineKey key = outline_key(plan.has_notch, plan.frame.width, plan.frame.height, plan.shoulder, plan.radius);
  const std::uint8_t tint = tint_key(plan.tint_alpha);
  const bool changed = outline_key_ != key || tint_key_ != tint || translucent_ != plan.wanted ||
                       backdrop_frame_ != plan.frame;
  if (!changed) return;
  outline_key_ = key;
  tint_key_ = tint;
  translucent_ = plan.wanted;
  backdrop_frame_ = plan.frame;
  IslandBackdrop backdrop;
  backdrop.translucent = plan.wanted;
  backdrop.light = native.geometry.system_appearance == "light";
  backdrop.tint_alpha = plan.tint_alpha;
  backdrop.bottom_margin = plan.frame.y;
  backdrop.width = plan.frame.width;
  backdrop.height = plan.frame.height;
  backdrop.outline = outline_path(plan.has_notch, plan.frame.width, plan.frame.height, plan.shoulder, plan.radius);
  platform_.island_window.set_backdrop(backdrop);
}

void IslandSync::sync_pointer_area(const NativeGeometry& native, const IslandHitBox& hit_box) {
  const Rect area = hit_rect(native, hit_box);
  if (pointer_area_ == area) return;
  pointer_area_ = area;
  platform_.island_window.set_pointer_area(frame_of(area));
}

void IslandSync::pass(bool rest_running) {
  if (!platform_.main_thread.is_main_thread() || !platform_.windows.exists(kWindowLabel)) return;
  last_rest_ = rest_running;
  const std::string material = controller_.current_material();
  std::optional<NativeGeometry> native = compute(rest_running, material);
  if (!native) return;
  if (!controller_.enabled->load()) native->geometry.visible = false;
  IslandWindow& window = platform_.island_window;
  const std::optional<ScreenFrame> current = window.frame();
  if (!current) return;
  const IslandHitBox hit_box = controller_.current_hit_box();
  const WindowLayout layout = frame_rule(*native, hit_box);
  if (differs(*current, layout.frame, 0.5)) window.set_frame(frame_of(layout.frame));
  sync_backdrop(*native, hit_box, layout);
  sync_pointer_area(*native, hit_box);
  const bool visible = native->geometry.visible;
  if (visible) {
    if (!window.visible()) window.set_visible(true);
  } else if (window.visible()) {
    window.set_visible(false);
  }

  {
    auto last = controller_.last_geometry->lock();
    if (!last) return;  // no geometry event and no tracking behind a broken lock
    if (!(**last && ***last == native->geometry)) {
      **last = native->geometry;
      last->unlock();
      nlohmann::ordered_json payload;
      to_json(payload, native->geometry);
      emit_event_to(platform_.events, kWindowLabel, kGeometryEvent, payload);
    }
  }

  if (visible) {
    track_pointer(*native, hit_box);
    return;
  }
  const bool was_inside = controller_.pointer_inside->exchange(false);
  const bool was_yielding = controller_.menu_bar_yielding->exchange(false);
  if (was_inside || was_yielding) {
    window.set_ignores_pointer(true);
    emit_pointer(platform_.events, false, false);
  }
}

void IslandSync::track_pointer(const NativeGeometry& native, const IslandHitBox& hit_box) {
  // The reading the geometry was computed from: one pointer query per pass.
  const std::optional<PointerReading>& reading = pointer_;
  if (!reading) return;  // no pointer to follow on this display
  const PointerPlace place = island::track_pointer(Point{reading->x, reading->y}, native, hit_box);
  const bool was_inside = controller_.pointer_inside->exchange(place.inside);
  const bool was_yielding = controller_.menu_bar_yielding->exchange(place.yielding);
  if (place.inside != was_inside) platform_.island_window.set_ignores_pointer(!place.inside);
  if (place.inside != was_inside || place.yielding != was_yielding) {
    emit_pointer(platform_.events, place.inside, place.yielding);
  }
  const bool was_pressed = controller_.buttons_pressed->exchange(reading->buttons_pressed);
  if (!place.inside && hit_box.expanded && reading->buttons_pressed && !was_pressed) {
    emit_event_to(platform_.events, kWindowLabel, kDismissEvent, nullptr);
  }
}

bool IslandSync::post_pass(bool rest_running) {
  // The sync lives as long as the program (the application and the watcher hold it).
  return platform_.main_thread.post([this, rest_running] { pass(rest_running); });
}

std::chrono::milliseconds watcher_next_period(const IslandController& controller) {
  const bool enabled = controller.enabled->load();
  const bool near = controller.pointer_inside->load() || controller.menu_bar_yielding->load();
  bool expanded = false;
  if (enabled && !near) {
    if (auto box = controller.hit_box->try_lock()) expanded = (**box).expanded;
  }
  return watcher_period(true, enabled, near, expanded);
}

bool watcher_beat(const WatcherContext& context, bool enabled) {
  if (!enabled) return false;
  bool rest = false;
  if (context.core) {
    auto guard = context.core->try_lock();
    rest = guard && (**guard).rest_session.running();
  }
  return context.sync->post_pass(rest);
}

void run_watcher(const WatcherContext& context) {
  // The activity generation as the last beat's round began; absent before the first beat, which always runs.
  std::optional<std::uint64_t> seen;
  while (!context.shutdown->load(std::memory_order_acquire)) {
    // The switch is read before the sleep: a beat after the island was switched off posts nothing.
    bool enabled = context.sync->controller().enabled->load();
    const std::uint64_t now = context.activity ? context.activity->generation() : 0;
    if (context.activity && seen && now == *seen) {
      // Nothing happened since the last round began, and that round's pass saw the pointer and the screens as
      // they still are: beat again only when something happens (or at the quiet beat).
      if (context.wait) {
        context.wait(*seen);
      } else {
        (void)context.activity->wait(*seen, kQuietBeat);
      }
      enabled = context.sync->controller().enabled->load();
    } else {
      context.sleep(watcher_next_period(context.sync->controller()));
    }
    if (context.shutdown->load(std::memory_order_acquire)) break;
    // Activity from here on, during the sleep just ended included, is seen by the next round.
    seen = now;
    (void)watcher_beat(context, enabled);
  }
}

bool start_pointer_watcher(WatcherContext context, Screens* screens) {
  try {
    if (!context.sleep) context.sleep = [](std::chrono::milliseconds period) { std::this_thread::sleep_for(period); };
    if (screens != nullptr && !context.activity) {
      context.activity = std::make_shared<WakeSignal>();
      screens->on_activity([activity = context.activity] { activity->notify(); });
    }
    std::thread([context = std::move(context)] {
      set_current_thread_name("tesmo-island-watcher");
      run_watcher(context);
    }).detach();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace tesmo::island
