#pragma once
// The ports the application runs against, gathered once ("the application handle"). The application never
// owns them: the Linux entry point or a test fixture does, and keeps them alive longer than the application.

#include "ports/chime.hpp"
#include "ports/clipboard.hpp"
#include "ports/clocks.hpp"
#include "ports/console.hpp"
#include "ports/device_use.hpp"
#include "ports/environment.hpp"
#include "ports/event_sink.hpp"
#include "ports/file_opener.hpp"
#include "ports/frontmost_app.hpp"
#include "ports/graphics_session.hpp"
#include "ports/app_icons.hpp"
#include "ports/idle_time.hpp"
#include "ports/island_window.hpp"
#include "ports/login_item.hpp"
#include "ports/main_thread.hpp"
#include "ports/notifier.hpp"
#include "ports/process_runner.hpp"
#include "ports/rest_presentation.hpp"
#include "ports/screens.hpp"
#include "ports/shortcuts.hpp"
#include "ports/sleep_source.hpp"
#include "ports/tray.hpp"
#include "ports/windows.hpp"

namespace tesmo {

struct Platform {
  MainThread& main_thread;
  EventSink& events;
  Clocks& clocks;
  Environment& environment;
  ProcessRunner& processes;
  SleepSource& sleep;
  Windows& windows;
  Tray& tray;
  Shortcuts& shortcuts;
  Notifier& notifier;
  Chime& chime;
  LoginItem& login_item;
  Console& console;
  RestPresentation& rest_presentation;
  IdleTime& idle;
  FileOpener& file_opener;
  FrontmostAppSource& frontmost;
  DeviceUse& devices;
  // The island: the screens it is placed on and its window's own form.
  Screens& screens;
  IslandWindow& island_window;
  Clipboard& clipboard;
  // Screen time: the session the sampler checks, the icons of the applications it lists.
  GraphicsSession& session;
  AppIcons& app_icons;
};

}  // namespace tesmo
