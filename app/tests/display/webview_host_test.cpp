// The webview host on a real X display (run under Xvfb): page loads held at start-up wait until they are released
// and then start in the order their views were created; a view forgotten meanwhile is not loaded.
#include <gtest/gtest.h>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>
#include <vector>

#include "linux/gtk_main_thread.hpp"
#include "linux/webview_host.hpp"
#include "manifest/manifest.hpp"
#include "runtime/bridge.hpp"
#include "runtime/event_listeners.hpp"

namespace tesmo::linux_platform {
namespace {

// The page a view was asked to load, empty before any load.
std::string uri_of(WebKitWebView* view) {
  const char* uri = webkit_web_view_get_uri(view);
  return uri != nullptr ? uri : "";
}

TEST(WebviewHostPageLoads, HeldLoadsStartOnReleaseInTheOrderTheViewsWereCreated) {
  if (gdk_display_get_default() == nullptr) gdk_set_allowed_backends("x11");
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no X display (run under xvfb-run)";
  GtkMainThread main_thread;
  EventListeners listeners;
  Bridge bridge([](CommandRequest) { return false; }, listeners);
  WebviewHost host(WebviewHost::Options{}, bridge, listeners, main_thread);

  std::vector<std::string> started;
  auto watch = [&started](WebKitWebView* view) {
    g_signal_connect(view, "notify::uri", G_CALLBACK(+[](GObject* object, GParamSpec*, gpointer data) {
                       static_cast<std::vector<std::string>*>(data)->push_back(uri_of(WEBKIT_WEB_VIEW(object)));
                     }),
                     &started);
    return view;
  };

  host.hold_page_loads();
  WebKitWebView* island = watch(host.create_view("island", "index.html?view=island", {}));
  WebKitWebView* gone = watch(host.create_view("clipboard", "index.html?view=clipboard", {}));
  g_object_ref(gone);  // outlives the host's reference, so that a late load of it would still be seen
  WebKitWebView* main = watch(host.create_view("main", "index.html?view=main", {}));
  host.forget("clipboard");
  EXPECT_EQ(uri_of(island), "");
  EXPECT_EQ(uri_of(main), "");
  EXPECT_TRUE(started.empty());

  host.release_page_loads();
  EXPECT_EQ(started, (std::vector<std::string>{manifest::page_url("index.html?view=island"),
                                               manifest::page_url("index.html?view=main")}));
  EXPECT_EQ(uri_of(gone), "") << "a forgotten view is not loaded";

  // Released, a new view loads at once; a second release starts nothing again.
  WebKitWebView* panel = host.create_view("panel", "index.html?view=panel", {});
  EXPECT_EQ(uri_of(panel), manifest::page_url("index.html?view=panel"));
  host.release_page_loads();
  EXPECT_EQ(started.size(), 2u);
  g_object_unref(gone);
  // The display tests share one connection: what the views raised is dispatched here, not in the next test.
  gdk_display_sync(gdk_display_get_default());
  while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
}

}  // namespace
}  // namespace tesmo::linux_platform
