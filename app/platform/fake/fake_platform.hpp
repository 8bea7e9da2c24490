#pragma once
// Every port as a fake, owned together, and the Platform that refers to them.

#include "fake/fake_clipboard.hpp"
#include "fake/fake_clocks.hpp"
#include "fake/fake_console.hpp"
#include "fake/fake_device_use.hpp"
#include "fake/fake_environment.hpp"
#include "fake/fake_file_opener.hpp"
#include "fake/fake_frontmost_app.hpp"
#include "fake/fake_island_window.hpp"
#include "fake/fake_main_thread.hpp"
#include "fake/fake_process_runner.hpp"
#include "fake/fake_rest_presentation.hpp"
#include "fake/fake_screens.hpp"
#include "fake/fake_screen_ports.hpp"
#include "fake/fake_shell_ports.hpp"
#include "fake/fake_sleep_source.hpp"
#include "fake/recording_event_sink.hpp"
#include "ports/platform.hpp"
#include "runtime/core_errors.hpp"

namespace tesmo::fake {

struct FakePlatform {
  FakeMainThread main_thread;
  RecordingEventSink events;
  FakeClocks clocks;
  FakeEnvironment environment;
  FakeProcessRunner processes;
  FakeSleepSource sleep;
  FakeWindows windows;
  FakeTray tray;
  FakeShortcuts shortcuts;
  FakeNotifier notifier;
  FakeChime chime;
  FakeLoginItem login_item;
  FakeFileOpener file_opener;
  FakeConsole console;
  // The storage-error line of map_core_err lands in `console` too while this platform lives.
  StorageErrorConsole storage_errors{console};
  FakeRestPresentation rest_presentation;
  FakeIdleTime idle;
  FakeFrontmostApp frontmost;
  FakeDeviceUse devices;
  FakeScreens screens;
  FakeIslandWindow island_window;
  FakeClipboard clipboard;
  FakeGraphicsSession session;
  FakeAppIcons app_icons;

  Platform platform() {
    return Platform{main_thread, events,  clocks,    environment, processes,  sleep,
                    windows,     tray,    shortcuts, notifier,    chime,      login_item,
                    console,     rest_presentation, idle, file_opener, frontmost,
                    devices,     screens,     island_window, clipboard, session, app_icons};
  }
};

}  // namespace tesmo::fake
