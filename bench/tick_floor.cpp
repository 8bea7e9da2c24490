// What one tick a second costs WebKit itself, with no Tesmo code in the page: a window of the compact island's
// size (216 x 32) shows a page with one text node, and for a stretch of seconds in each way:
//   still:   nothing changes (the floor of a shown page);
//   page:    the page's own one-second timer writes the next clock into the node (drawing only);
//   call:    the program hands each second's clock to the page with
//            webkit_web_view_call_async_javascript_function, as the bridge delivers an event, and the page writes
//            it into the node (an event and its drawing, the collapsed island's tick);
//   nodraw:  the same call each second, and the page keeps the node as it is (the event alone).
// The CPU of this program and of its web processes is read from /proc around each stretch, as % of one core.
// The ways alternate over two rounds. Run under Xvfb the way the program runs there:
//   WEBKIT_DISABLE_DMABUF_RENDERER=1 xvfb-run -a build/default/bench/tick_floor [seconds]
#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include "process_cpu.hpp"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

const char* kPage = R"HTML(<!doctype html><html><body style="margin:0;background:#000;color:#f5f3ee;
font:600 13px sans-serif"><span id="clock">00:00</span><script>
const node = document.getElementById("clock").firstChild;
let seconds = 0;
let timer = 0;
const clock = (s) => String(Math.floor(s / 60)).padStart(2, "0") + ":" + String(s % 60).padStart(2, "0");
window.follow = (on) => {
  clearInterval(timer);
  if (on) timer = setInterval(() => { node.data = clock(++seconds); }, 1000);
};
window.tick = (payload, draw) => {
  const tick = JSON.parse(payload);
  if (draw) node.data = clock(tick.elapsedSec);
};
</script></body></html>)HTML";

// This program and the processes it started (its web and network processes).
long tree_ticks() {
  long total = bench::cpu_ticks(getpid());
  for (pid_t pid : bench::children()) total += bench::cpu_ticks(pid);
  return total;
}

struct State {
  WebKitWebView* view = nullptr;
  std::string mode;
  int elapsed = 0;
  int left = 0;
  GMainLoop* loop = nullptr;
};

void call(WebKitWebView* view, const char* body, GVariant* arguments) {
  webkit_web_view_call_async_javascript_function(
      view, body, -1, arguments, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer) {
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
        if (value) g_object_unref(value);
        if (error) {
          std::fprintf(stderr, "tick_floor: %s\n", error->message);
          g_error_free(error);
        }
      },
      nullptr);
}

gboolean second(gpointer data) {
  auto* state = static_cast<State*>(data);
  if (state->left-- <= 0) {
    g_main_loop_quit(state->loop);
    return G_SOURCE_REMOVE;
  }
  if (state->mode == "call" || state->mode == "nodraw") {
    const std::string payload = "{\"status\":\"running\",\"elapsedSec\":" + std::to_string(++state->elapsed) + "}";
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&builder, "{sv}", "payload", g_variant_new_string(payload.c_str()));
    g_variant_builder_add(&builder, "{sv}", "draw", g_variant_new_double(state->mode == "call" ? 1 : 0));
    call(state->view, "window.tick(payload, draw); return null;", g_variant_builder_end(&builder));
  }
  return G_SOURCE_CONTINUE;
}

double run(State& state, const std::string& mode, int seconds) {
  state.mode = mode;
  state.left = seconds;
  call(state.view, mode == "page" ? "window.follow(true); return null;" : "window.follow(false); return null;",
       nullptr);
  // What the switch set going settles before the stretch is read.
  for (gint64 until = g_get_monotonic_time() + 2 * G_USEC_PER_SEC; g_get_monotonic_time() < until;) {
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(10000);
  }
  const long before = tree_ticks();
  const gint64 t0 = g_get_monotonic_time();
  g_timeout_add_seconds(1, second, &state);
  g_main_loop_run(state.loop);
  const double wall = (g_get_monotonic_time() - t0) / 1e6;
  return 100.0 * (tree_ticks() - before) / sysconf(_SC_CLK_TCK) / wall;
}

// The clock the page shows now, so that each way is seen to have done what it says.
std::string shown_clock(WebKitWebView* view) {
  std::string text;
  bool done = false;
  struct Read {
    std::string* text;
    bool* done;
  } read{&text, &done};
  webkit_web_view_call_async_javascript_function(
      view, "return document.getElementById('clock').textContent;", -1, nullptr, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* read = static_cast<Read*>(data);
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
        if (value) {
          char* string = jsc_value_to_string(value);
          *read->text = string;
          g_free(string);
          g_object_unref(value);
        }
        *read->done = true;
      },
      &read);
  while (!done) g_main_context_iteration(nullptr, TRUE);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 30;
  gtk_init(&argc, &argv);
  State state;
  state.loop = g_main_loop_new(nullptr, FALSE);
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", webkit_web_context_new_ephemeral(), nullptr));
  state.view = WEBKIT_WEB_VIEW(view);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 216, 32);
  gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
  gtk_container_add(GTK_CONTAINER(window), view);
  gtk_widget_show_all(window);
  bool loaded = false;
  g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer done) {
                     if (event == WEBKIT_LOAD_FINISHED) *static_cast<bool*>(done) = true;
                   }),
                   &loaded);
  webkit_web_view_load_html(state.view, kPage, "https://bench.invalid/");
  while (!loaded) g_main_context_iteration(nullptr, TRUE);

  const std::array<const char*, 4> modes = {"still", "page", "call", "nodraw"};
  std::map<std::string, std::vector<double>> figures;
  for (int round = 0; round < 2; ++round) {
    for (const char* mode : modes) {
      const double cpu = run(state, mode, seconds);
      figures[mode].push_back(cpu);
      std::printf("round %d %-6s %.2f %% of one core, the page shows %s\n", round + 1, mode, cpu,
                  shown_clock(state.view).c_str());
      std::fflush(stdout);
    }
  }
  std::printf("\n| way | CPU %% of one core, %d s, two rounds |\n|---|---|\n", seconds);
  for (const char* mode : modes) {
    std::printf("| %s | %.2f / %.2f |\n", mode, figures[mode][0], figures[mode][1]);
  }
  gtk_widget_destroy(window);
  return 0;
}
