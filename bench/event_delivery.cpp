// What one event costs the web process, by the way it is handed into the page: a webview under Xvfb receives
// a timer-tick-sized event every 10 ms for a few seconds, and the CPU time of the program and of its web
// process is read from /proc around it.
//   call:  webkit_web_view_call_async_javascript_function with the payload as an argument (the bridge's way);
//   reply: the page keeps a request open through the message handler and each event answers it (the page asks
//          again at once), so no script is compiled per event.
// Run under Xvfb: xvfb-run -a event_delivery [events]
#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include "process_cpu.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using bench::children;
using bench::cpu_ticks;

const char* kPayload =
    R"({"logicalSessionId":"5b0c1f0e-2f4e-4c55-9d0a-1b2c3d4e5f60","taskId":null,"taskTitle":null,"status":"running",)"
    R"("elapsedSec":65,"needsRecoveryAck":false,"segments":[],"targetSec":null})";

const char* kPage = R"HTML(<!doctype html><html><body><p id="n">0</p><script>
window.received = 0;
window.deliver = (payload) => { JSON.parse(payload); window.received++; };
const channel = window.webkit.messageHandlers.events;
(async () => {
  channel.postMessage("ready");
  for (;;) {
    const payload = await channel.postMessage("next");
    if (payload === null) break;
    window.deliver(payload);
  }
})();
</script></body></html>)HTML";

struct State {
  WebKitWebView* view = nullptr;
  WebKitScriptMessageReply* waiting = nullptr;
  bool ready = false;
  std::string mode;
  int left = 0;
  GMainLoop* loop = nullptr;
};

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
  auto* state = static_cast<State*>(data);
  char* text = jsc_value_to_string(value);
  const std::string what = text;
  g_free(text);
  if (what == "ready") {
    state->ready = true;
    JSCValue* none = jsc_value_new_null(jsc_value_get_context(value));
    webkit_script_message_reply_return_value(reply, none);
    g_object_unref(none);
  } else {
    state->waiting = webkit_script_message_reply_ref(reply);
  }
  return TRUE;
}

gboolean send_one(gpointer data) {
  auto* state = static_cast<State*>(data);
  if (state->left-- <= 0) {
    g_main_loop_quit(state->loop);
    return G_SOURCE_REMOVE;
  }
  if (state->mode == "call") {
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&builder, "{sv}", "payload", g_variant_new_string(kPayload));
    webkit_web_view_call_async_javascript_function(state->view, "window.deliver(payload); return null;", -1,
                                                   g_variant_builder_end(&builder), nullptr, nullptr, nullptr,
                                                   nullptr, nullptr);
  } else if (state->waiting != nullptr) {
    // Any JS context of the page will do to make the string; the reply's own is not exposed, so use a new one.
    static JSCContext* js = jsc_context_new();
    JSCValue* text = jsc_value_new_string(js, kPayload);
    WebKitScriptMessageReply* reply = state->waiting;
    state->waiting = nullptr;
    webkit_script_message_reply_return_value(reply, text);
    webkit_script_message_reply_unref(reply);
    g_object_unref(text);
  }
  return G_SOURCE_CONTINUE;
}

void run(State& state, const std::string& mode, int events) {
  state.mode = mode;
  state.left = events;
  const auto web = children();
  long web_before = 0;
  for (pid_t pid : web) web_before += cpu_ticks(pid);
  const long own_before = cpu_ticks(getpid());
  const gint64 t0 = g_get_monotonic_time();
  g_timeout_add(10, send_one, &state);
  g_main_loop_run(state.loop);
  const double seconds = (g_get_monotonic_time() - t0) / 1e6;
  long web_after = 0;
  for (pid_t pid : web) web_after += cpu_ticks(pid);
  const double hz = sysconf(_SC_CLK_TCK);
  std::printf("%-5s %d events in %.1f s: web process %.3f ms per event, program %.3f ms per event\n", mode.c_str(),
              events, seconds, 1000.0 * (web_after - web_before) / hz / events,
              1000.0 * (cpu_ticks(getpid()) - own_before) / hz / events);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  const int events = argc > 1 ? std::atoi(argv[1]) : 500;
  gtk_init(&argc, &argv);
  State state;
  state.loop = g_main_loop_new(nullptr, FALSE);
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "events", nullptr);
  g_signal_connect(content, "script-message-with-reply-received::events", G_CALLBACK(on_message), &state);
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", webkit_web_context_new_ephemeral(), "user-content-manager", content, nullptr));
  state.view = WEBKIT_WEB_VIEW(view);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_container_add(GTK_CONTAINER(window), view);
  gtk_widget_show_all(window);
  webkit_web_view_load_html(state.view, kPage, "https://bench.invalid/");
  while (!state.ready) g_main_context_iteration(nullptr, TRUE);
  for (int round = 0; round < 2; ++round) {
    run(state, "call", events);
    run(state, "reply", events);
  }
  gtk_widget_destroy(window);
  return 0;
}
