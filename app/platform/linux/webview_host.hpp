#pragma once
// The webviews of the program's windows on WebKitGTK 4.1. One shared, private (ephemeral) web context serves the
// embedded web application under the scheme "tesmo" (host "localhost"), registered secure and CORS-enabled, with the
// content-security policy sent as a response header; the views share one web process. Every webview gets its own user
// content manager, created with the window's label, so the label of a calling page comes from native code, never from
// the page. A document-start script installs the page's bridge (window.__TESMO_IPC__); calls arrive with a reply and go
// through the access check of the bridge; events are delivered by calling the page's callback with the payload passed
// as an argument, never spliced into script text. Main thread only, except where noted.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ports/main_thread.hpp"
#include "runtime/bridge.hpp"
#include "runtime/event_listeners.hpp"

typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitWebContext WebKitWebContext;

namespace tesmo::linux_platform {

class WebviewHost {
 public:
  struct Options {
    // Started by WebKitWebDriver for a test: the context accepts an automation session (never otherwise).
    bool automation = false;
    // The system's preferred languages as the native side reads them (i18n::preferred_languages), most wanted
    // first: the pages' navigator.language, so "system" resolves alike on both sides. Empty keeps WebKit's own.
    std::vector<std::string> preferred_languages;
  };

  WebviewHost(Options options, Bridge& bridge, EventListeners& listeners, MainThread& main_thread);
  ~WebviewHost();
  WebviewHost(const WebviewHost&) = delete;
  WebviewHost& operator=(const WebviewHost&) = delete;

  // A new webview bound to the label, with every policy installed, loading the page ("index.html?view=…").
  // The host keeps a reference until forget().
  // How the window around a view is drawn, which the page's own frame follows: a clear surface lets the page round
  // its corners over the desktop (only where a compositor runs); a title bar of the window manager's own means
  // the page draws no window buttons and keeps no room for them.
  struct Frame {
    bool transparent = false;
    bool system_title_bar = false;
  };
  WebKitWebView* create_view(const std::string& label, const std::string& page, Frame frame);
  void forget(const std::string& label);
  // While held, a new view waits with its page load; release starts the waiting loads in the order the views were
  // created (a view forgotten meanwhile is skipped). The first load spawns the web process.
  void hold_page_loads();
  void release_page_loads();
  WebKitWebView* view(std::string_view label) const;

  // Calls the page's callback for one subscription. Errors (a page without a bridge, a closed view) are dropped.
  void deliver(const Delivery& delivery, std::string_view event, std::string_view payload_json);
  // The view is on screen (mapped with its window); a label without a view is not.
  bool shown(std::string_view label) const;
  // Called on the main thread with the label each time a view comes on screen.
  void set_on_shown(std::function<void(const std::string& label)> shown);

  // Supplies the webview an automation session drives; called on the main thread.
  void set_automation_view(std::function<WebKitWebView*()> factory);
  // Under automation, a view's close request (the driver ending its session) closes its window through this.
  void set_automation_close(std::function<void(const std::string& label)> close);

 private:
  struct Binding;
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tesmo::linux_platform
