#include "shell/tray/tray_menu.hpp"

#include "i18n/i18n.hpp"
#include "runtime/app_core.hpp"
#include "runtime/events.hpp"
#include "shell/tray/tray_icons.hpp"
#include "shell/tray/tray_render.hpp"

namespace tesmo {
namespace {

constexpr std::string_view kFocusNewTodo = "tesmo://focus-new-todo";

TrayMenuItem item(std::string id, std::string_view english, const tray_icons::Canvas* icon) {
  TrayMenuItem entry;
  entry.id = std::move(id);
  entry.label = i18n::tr(i18n::current_is_english(), english);
  if (icon != nullptr) entry.icon_png = icon->png();
  return entry;
}

TrayMenuItem separator() {
  TrayMenuItem entry;
  entry.separator = true;
  return entry;
}

void new_todo(ShellWindowContext& context) {
  const bool panel_existed = context.platform.windows.exists("panel");
  (void)show_panel_anchored(context, std::nullopt);
  EventSink& events = context.platform.events;
  if (panel_existed) {
    emit_event(events, kFocusNewTodo, nullptr);
    return;
  }
  // The panel was just created and its page is still loading: ask it a little later.
  if (!context.platform.main_thread.post_after(kNewTodoFocusDelay,
                                               [&events] { emit_event(events, kFocusNewTodo, nullptr); })) {
    // No loop to wait on: ask at once; a page that is ready by then still takes it.
    emit_event(events, kFocusNewTodo, nullptr);
  }
}

}  // namespace

std::vector<TrayMenuItem> build_tray_menu() {
  const tray_icons::Canvas plus = tray_icons::icon_plus(), window = tray_icons::icon_window(),
                           gear = tray_icons::icon_gear(), pulse = tray_icons::icon_diagnostics(),
                           update = tray_icons::icon_update(), info = tray_icons::icon_info(),
                           power = tray_icons::icon_quit();
  // No entry shows a key. A tray host draws a menu item's shortcut as text only: nothing reads keys while the
  // menu is open, and the only keys Tesmo grabs are its three global shortcuts, none of which does what an entry
  // here does (quick capture opens the main window, "New Task" the panel). A key beside an entry would be one
  // that does nothing.
  std::vector<TrayMenuItem> menu;
  menu.push_back(item("new_todo", "New Task", &plus));
  menu.push_back(item("open", "Open Tesmo", &window));
  menu.push_back(separator());
  menu.push_back(item("app_settings", "App Settings…", &gear));
  menu.push_back(item("start_rest_space", "Start Full-Screen Rest", nullptr));
  menu.push_back(separator());
  menu.push_back(item("diagnostics", "Run Diagnostics", &pulse));
  menu.push_back(item("check_update", "Version & Licenses", &update));
  menu.push_back(item("about", "About Tesmo", &info));
  menu.push_back(separator());
  menu.push_back(item("quit", "Quit Tesmo", &power));
  return menu;
}

void handle_tray_menu(ShellWindowContext& context, const TrayMenuActions& actions, std::string_view id) {
  auto open = [&](std::string section) { (void)open_main_with_section(context, std::move(section)); };
  if (id == "new_todo") {
    new_todo(context);
  } else if (id == "open") {
    open("tasks");
  } else if (id == "app_settings") {
    open("settings:general");
  } else if (id == "diagnostics") {
    open("settings:storage");
  } else if (id == "check_update" || id == "about") {
    open("settings:about");
  } else if (id == "start_rest_space") {
    if (actions.start_rest_space) actions.start_rest_space();
  } else if (id == "quit") {
    if (actions.quit) actions.quit();
  }
}

void handle_tray_icon_click(ShellWindowContext& context, const ScreenRect& icon) {
  (void)toggle_panel(context, PanelAnchor{icon.x, icon.y, icon.width, icon.height, true});
}

std::expected<std::shared_ptr<TrayControls>, std::string> build_tray_icon(ShellWindowContext& context,
                                                                          SharedState* state,
                                                                          TrayMenuActions actions) {
  Tray& tray = context.platform.tray;
  std::vector<TrayMenuItem> menu = build_tray_menu();
  const std::vector<std::uint8_t>& image = tray_icons::idle_image_png();
  if (image.empty()) return std::unexpected(std::string("the tray image could not be made"));

  TrayHandlers handlers;
  handlers.menu_activated = [&context, actions = std::move(actions)](const std::string& id) {
    handle_tray_menu(context, actions, id);
  };
  handlers.icon_clicked = [&context](double x, double y, double width, double height) {
    handle_tray_icon_click(context, ScreenRect{x, y, width, height});
  };
  const std::string tooltip = i18n::tr(i18n::current_is_english(), kTrayTooltip);
  if (auto built = tray.build(std::string(kTrayIconId), image, tooltip, std::move(handlers)); !built) {
    return std::unexpected(built.error());
  }
  if (auto set = tray.set_menu(menu); !set) return std::unexpected(set.error());

  auto controls = std::make_shared<TrayControls>();
  if (state != nullptr) {
    state->build_tray_menu = build_tray_menu;
    state->tray_controls = controls;
    Platform& platform = context.platform;
    state->take_tray_redraw = [&platform, controls](AppCore& core) -> std::function<void()> {
      TrayRenderSnapshot snapshot = core.tray_snapshot();
      return [&platform, controls, snapshot = std::move(snapshot)] { update_tray_ui(platform, controls, snapshot); };
    };
  }
  return controls;
}

}  // namespace tesmo
