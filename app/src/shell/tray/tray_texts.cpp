#include "shell/tray/tray_texts.hpp"

#include "i18n/i18n.hpp"
#include "runtime/app_core.hpp"

namespace tesmo {

void refresh_tray_texts(Platform& platform, SharedState& state) {
  Tray& tray = platform.tray;
  auto build_menu = state.build_tray_menu;
  (void)platform.main_thread.post([&tray, build_menu] {
    if (!tray.exists()) return;
    if (build_menu) (void)tray.set_menu(build_menu());
    tray.set_tooltip(i18n::tr(i18n::current_is_english(), "Tesmo · Tasks & Focus"));
  });
}

}  // namespace tesmo
