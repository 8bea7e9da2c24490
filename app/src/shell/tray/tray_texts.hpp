#pragma once
// The tray's own texts after a language change: the menu rebuilt and the tooltip set in the new language.

#include "ports/platform.hpp"

namespace tesmo {

class SharedState;

// Posts the refresh to the main thread and returns at once (callers may hold the AppCore lock). When the tray
// icon exists the menu is rebuilt and installed (a failure keeps the old menu) and the tooltip becomes
// "Tesmo · Tasks & Focus" in the current language. Errors are dropped.
void refresh_tray_texts(Platform& platform, SharedState& state);

}  // namespace tesmo
