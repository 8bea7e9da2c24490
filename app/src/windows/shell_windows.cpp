#include "windows/shell_windows.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "runtime/command_prelude.hpp"
#include "runtime/core_errors.hpp"
#include "runtime/events.hpp"

namespace tesmo {

namespace {

constexpr const char* kMain = "main";
constexpr const char* kPanel = "panel";

std::int32_t trunc32(double v) {
  if (!std::isfinite(v)) return 0;
  v = std::trunc(v);
  v = std::clamp(v, -2147483648.0, 2147483647.0);
  return static_cast<std::int32_t>(v);
}

// Posts a window step and answers null at once; the step's own failures are dropped.
CommandResult hand_over(ShellWindowContext& context, std::function<void()> step) {
  if (!context.platform.main_thread.post(std::move(step))) return std::unexpected(main_thread_unavailable_error());
  return nlohmann::ordered_json(nullptr);
}

std::string percent_encode_component(std::string_view text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

std::expected<void, std::string> unminimize_show_focus(Windows& windows, std::string_view label) {
  if (auto r = windows.unminimize(label); !r) return r;
  if (auto r = windows.show(label); !r) return r;
  return windows.focus(label);
}

}  // namespace

std::string main_thread_unavailable_error() { return "the main thread is not accepting work"; }

PanelPlacement place_panel(const PanelAnchor& anchor, double scale, const std::optional<PixelRect>& monitor) {
  if (!std::isfinite(scale) || scale <= 0) scale = 1.0;
  const double factor = anchor.physical ? 1.0 : scale;
  const std::int64_t ax = trunc32(anchor.x * factor), ay = trunc32(anchor.y * factor);
  const std::int64_t aw = trunc32(anchor.width * factor), ah = trunc32(anchor.height * factor);
  const std::int64_t pw = trunc32(kPanelWidth * scale), ph = trunc32(kPanelHeight * scale);

  std::int64_t x = ax + aw / 2 - pw / 2;
  std::int64_t y = ay + ah + 6;
  if (monitor) {
    const std::int64_t mx = monitor->x, my = monitor->y, mw = monitor->width, mh = monitor->height;
    const std::int64_t min_x = mx + 8, max_x = std::max(min_x, mx + mw - pw - 8);
    x = std::min(std::max(x, min_x), max_x);
    const std::int64_t min_y = my + 8, max_y = my + mh - ph - 8;
    if (y > max_y) y = std::max(min_y, ay - ph - 6);
    y = std::min(std::max(y, min_y), std::max(min_y, max_y));
  }
  auto clamp32 = [](std::int64_t v) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
  };
  return {clamp32(x), clamp32(y)};
}

PanelPlacement place_unanchored_panel(double scale, const PixelRect& monitor) {
  if (!std::isfinite(scale) || scale <= 0) scale = 1.0;
  const std::int64_t pw = trunc32(kPanelWidth * scale), ph = trunc32(kPanelHeight * scale);
  const std::int64_t mx = monitor.x, my = monitor.y, mw = monitor.width, mh = monitor.height;
  const std::int64_t x = std::max(mx + 8, mx + (mw - pw) / 2);
  const std::int64_t y = std::max(my + 8, my + (mh - ph) / 2);
  auto clamp32 = [](std::int64_t v) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
  };
  return {clamp32(x), clamp32(y)};
}

std::string main_window_page(const std::optional<std::string>& section) {
  std::string page = "index.html?view=main";
  if (section && !section->empty()) page += "&section=" + percent_encode_component(*section);
  return page;
}

WindowSpec main_window_spec(const std::optional<std::string>& section) {
  WindowSpec spec;
  spec.label = kMain;
  spec.url = main_window_page(section);
  spec.title = "Tesmo";
  spec.width = 1060;
  spec.height = 700;
  spec.min_width = 840;
  spec.min_height = 560;
  spec.visible = true;
  spec.decorated = true;
  spec.resizable = true;
  spec.transparent = true;
  return spec;
}

WindowSpec panel_window_spec() {
  WindowSpec spec;
  spec.label = kPanel;
  spec.url = "index.html?view=panel";
  spec.title = "Tesmo";
  spec.width = kPanelWidth;
  spec.height = kPanelHeight;
  spec.visible = false;
  spec.decorated = false;
  spec.resizable = false;
  spec.transparent = true;
  spec.always_on_top = true;
  spec.skip_taskbar = true;
  return spec;
}

std::expected<void, std::string> open_main_with_section(ShellWindowContext& context,
                                                        const std::optional<std::string>& section) {
  Windows& windows = context.platform.windows;
  // Opening the main window always brings back its task-bar entry.
  context.platform.main_thread.post([&windows] { windows.set_taskbar_visible(true); });
  if (windows.exists(kMain)) {
    if (auto r = unminimize_show_focus(windows, kMain); !r) return r;
    if (section) emit_event(context.platform.events, "tesmo://navigate-main", *section);
    return {};
  }
  if (auto r = windows.create(main_window_spec(section)); !r) return r;
  windows.set_event_handler(kMain, [&context](WindowEvent event) { handle_main_window_event(context, event); });
  return windows.focus(kMain);
}

void handle_main_window_event(ShellWindowContext& context, WindowEvent event) {
  if (event != WindowEvent::close_requested) return;
  if (auto r = context.platform.windows.hide(kMain); !r) {
    context.platform.console.write("Tesmo could not hide main window: " + r.error() + "\n");
  }
  const bool hide = context.hide_dock_icon ? context.hide_dock_icon() : false;
  apply_dock_policy(context, hide);
}

std::expected<void, std::string> show_panel_anchored(ShellWindowContext& context,
                                                     const std::optional<PanelAnchor>& anchor) {
  Windows& windows = context.platform.windows;
  if (!windows.exists(kPanel)) {
    if (auto r = windows.create(panel_window_spec()); !r) return r;
    windows.set_event_handler(kPanel, [&context](WindowEvent event) { handle_panel_event(context, event); });
  }
  std::optional<PanelAnchor> chosen = anchor;
  if (context.panel != nullptr && context.panel->anchor) {
    if (auto guard = context.panel->anchor->lock()) {
      if (anchor) {
        // Remembered in physical pixels: a logical anchor is converted with the panel's scale.
        const double factor = anchor->physical ? 1.0 : windows.scale_factor(kPanel).value_or(1.0);
        **guard = ScreenRect{anchor->x * factor, anchor->y * factor, anchor->width * factor, anchor->height * factor};
      } else if ((*guard)->has_value()) {
        const ScreenRect& r = ***guard;
        chosen = PanelAnchor{r.x, r.y, r.width, r.height, true};
      }
    }
  }
  const double scale = windows.scale_factor(kPanel).value_or(1.0);
  std::optional<PixelRect> monitor;
  if (auto frame = windows.monitor_frame(kPanel)) {
    monitor = PixelRect{trunc32(frame->x), trunc32(frame->y), trunc32(frame->width), trunc32(frame->height)};
  }
  if (chosen) {
    const PanelPlacement at = place_panel(*chosen, scale, monitor);
    (void)windows.set_position(kPanel, at.x, at.y);
  } else if (monitor) {
    const PanelPlacement at = place_unanchored_panel(scale, *monitor);
    (void)windows.set_position(kPanel, at.x, at.y);
  }
  return unminimize_show_focus(windows, kPanel);
}

std::expected<void, std::string> toggle_panel(ShellWindowContext& context, const std::optional<PanelAnchor>& anchor) {
  Windows& windows = context.platform.windows;
  if (windows.exists(kPanel)) {
    auto visible = windows.is_visible(kPanel);
    if (visible && *visible) return windows.hide(kPanel);
  }
  return show_panel_anchored(context, anchor);
}

void handle_panel_event(ShellWindowContext& context, WindowEvent event) {
  if (event == WindowEvent::focus_lost) {
    const bool modal = context.panel != nullptr && context.panel->modal_open && context.panel->modal_open->load();
    if (!modal) (void)context.platform.windows.hide(kPanel);
  } else if (event == WindowEvent::close_requested) {
    (void)context.platform.windows.hide(kPanel);
  }
}

std::optional<bool> activation_step(ShellWindowContext& context, bool any_request_exists) {
  if (!any_request_exists) return std::nullopt;
  context.platform.windows.activate_application();
  return show_panel_anchored(context, std::nullopt).has_value();
}

bool panel_ready_step(ShellWindowContext& context) {
  Windows& windows = context.platform.windows;
  if (!windows.exists(kPanel)) return false;
  auto visible = windows.is_visible(kPanel);
  auto focused = windows.is_focused(kPanel);
  return visible && *visible && focused && *focused;
}

void apply_dock_policy(ShellWindowContext& context, bool hide_dock_icon) {
  Windows& windows = context.platform.windows;
  // The visibility is read on the main thread with the change, since windows live there only.
  context.platform.main_thread.run_or_post([&windows, hide_dock_icon] {
    bool main_hidden = true;
    if (windows.exists(kMain)) {
      auto visible = windows.is_visible(kMain);
      main_hidden = !visible || !*visible;
    }
    windows.set_taskbar_visible(!(hide_dock_icon && main_hidden));
  });
}

void register_window_commands(CommandRegistry& registry, ShellWindowContext& context) {
  registry.add("open_main_window", [&context](CommandContext& call) -> CommandResult {
    auto section = call.args.optional_string("section");
    if (!section) return std::unexpected(section.error());
    return hand_over(context, [&context, s = *section] { (void)open_main_with_section(context, s); });
  });
  registry.add("start_main_window_drag", [&context](CommandContext&) -> CommandResult {
    return hand_over(context, [&context] {
      if (context.platform.windows.exists(kMain)) (void)context.platform.windows.start_drag(kMain);
    });
  });
  registry.add("toggle_main_window_maximize", [&context](CommandContext&) -> CommandResult {
    return hand_over(context, [&context] {
      if (context.platform.windows.exists(kMain)) (void)context.platform.windows.toggle_maximize(kMain);
    });
  });
  registry.add("hide_panel_window", [&context](CommandContext&) -> CommandResult {
    return hand_over(context, [&context] {
      if (context.platform.windows.exists(kPanel)) (void)context.platform.windows.hide(kPanel);
    });
  });
  registry.add("set_hide_dock_icon", [&context](CommandContext& call) -> CommandResult {
    auto enabled = call.args.required_bool("enabled");
    if (!enabled) return std::unexpected(enabled.error());
    auto opened = open_core(call);
    if (!opened) return std::unexpected(opened.error());
    if (auto written = opened->store.set_metadata("hide_dock_icon", *enabled ? "1" : "0"); !written) {
      return std::unexpected(map_core_err(written.error()));
    }
    opened->core->hide_dock_icon = *enabled;
    opened->core.unlock();
    // The visibility of the main window is read on the main thread, with the change.
    (void)context.platform.main_thread.post([&context, hide = *enabled] { apply_dock_policy(context, hide); });
    notify_windows(context.platform.events);
    return *enabled;
  });
  registry.add("set_panel_modal_open", [&context](CommandContext& call) -> CommandResult {
    auto open = call.args.required_bool("open");
    if (!open) return std::unexpected(open.error());
    if (context.panel != nullptr && context.panel->modal_open) context.panel->modal_open->store(*open);
    return nlohmann::ordered_json(nullptr);
  });
}

}  // namespace tesmo
