// How a large command reply best crosses from the program into the page: a webview under Xvfb asks a message
// handler for a bootstrap-sized JSON reply many times, and the page times each call until it holds the parsed
// value. The handler answers in one of three forms:
//   string: the JSON text as a JS string (jsc_value_new_string), parsed by JSON.parse in the page;
//   ascii:  the same with every non-ASCII character escaped, so the page's string is one byte a character;
//   sized:  the ASCII text handed over with its length (jsc_value_new_string_from_bytes), as the program does:
//           a C string is first widened to two bytes a character whatever it holds;
//   json:   a JS value built from the text on the program's side (jsc_value_new_from_json), nothing to parse;
//   bytes:  the UTF-8 text wrapped as an ArrayBuffer without a copy (jsc_value_new_array_buffer), decoded by a
//           TextDecoder and parsed in the page.
//   parse:  the ascii form fetched once, then only JSON.parse timed (what the page's parse costs by itself).
//   script: no result in the reply (null); the ASCII text goes ahead of it as a script
//           `__BENCH_IPC__.__settle({"i": <call>, "v": <text>})` (webkit_web_view_evaluate_javascript), which
//           JavaScriptCore reads with its literal parser straight into objects, nothing to parse in the page;
//   scriptfull: the same script behind a `void 0;`, so it goes through the full parser (shows that the literal
//           path is taken);
//   calltext: the ASCII text as a string argument of webkit_web_view_call_async_javascript_function, parsed by
//           JSON.parse in the page.
// In the program's own page (5,000 tasks, under WebDriver) the script form took the UI main thread 2.8 ms a call
// against 4.8 for the reply, but the web process 3-4 ms more (the literal parser builds objects more slowly than
// JSON.parse): the page received it no sooner, so the program answers every call in the sized form.
// The program's own time to build the answer is timed beside it. Run under Xvfb:
//   xvfb-run -a bridge_transport [tasks] [runs]
// BENCH_MODES picks the forms (a JSON array, e.g. '["parse","sized"]'); BENCH_REPLY_FILE answers with a saved
// reply (a real get_bootstrap text) instead of the generated one; BENCH_AUTOMATION marks the view as controlled by
// automation, as the program's views are under WebDriver.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// A snapshot shaped like get_bootstrap's: a task list with tags, notes and some non-ASCII titles.
std::string make_reply(int tasks) {
  std::string out = R"({"today":"2026-12-19","tasks":[)";
  for (int i = 0; i < tasks; ++i) {
    if (i > 0) out += ',';
    const bool cjk = i % 10 == 0;
    out += R"({"id":"00000000-0000-4000-8000-)" + std::to_string(100000000000 + i) + R"(","projectId":"p1",)";
    out += R"("title":")" + std::string(cjk ? "整理季度报告 " : "Write the quarterly report ") + std::to_string(i) +
           R"(","notes":)" + (i % 4 == 0 ? std::string(R"("Some notes about the task")") : std::string("null")) +
           R"(,"tags":["writing","work","q)" + std::to_string(i % 4) + R"("],"status":")" +
           (i % 5 == 0 ? "pending" : "completed") +
           R"(","dueDateLocal":null,"dueTimeLocal":null,"actualSec":1500,"estimatedSec":0,"completedAt":1797000000,)"
           R"("completedDateLocal":"2026-12-01","createdAt":1733011200,"updatedAt":1797000000,"sortOrder":)" +
           std::to_string(i) + "}";
  }
  out += R"(],"activeFocus":null,"pendingCompletionNotice":null,"pendingDueReminder":null})";
  return out;
}

// The same JSON with every non-ASCII character written as a \u escape (outside strings JSON is ASCII anyway).
std::string ascii_only(const std::string& text) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  char escape[16];
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    const int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : 1;
    unsigned code = c & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    i += extra + 1;
    if (code >= 0x10000) {
      code -= 0x10000;
      std::snprintf(escape, sizeof escape, "\\u%04x\\u%04x", 0xD800 + (code >> 10), 0xDC00 + (code & 0x3FF));
    } else {
      std::snprintf(escape, sizeof escape, "\\u%04x", code);
    }
    out += escape;
  }
  return out;
}

struct Bench {
  std::string reply;
  std::string ascii;
  std::map<std::string, std::vector<double>> native_ms;
  GMainLoop* loop = nullptr;
  GtkWidget* view = nullptr;
};

const char* kPage = R"HTML(<!doctype html><html><body><script>
(async () => {
  const channel = window.webkit.messageHandlers.bench;
  const decoder = new TextDecoder();
  const runs = RUNS;
  const results = {};
  const modes = MODES;
  if (modes.includes("parse")) {
    const text = await channel.postMessage("sized");
    const times = [];
    let value = null;
    for (let i = 0; i < runs; i++) {
      const t0 = performance.now();
      value = JSON.parse(text);
      times.push(performance.now() - t0);
    }
    results.parse = { times, count: value.tasks.length };
  }
  const pending = new Map();
  let nextId = 1;
  const bridge = {};
  Object.defineProperty(bridge, "__settle", { value(reply) { const r = pending.get(reply.i); pending.delete(reply.i); if (r) r(reply.v); } });
  Object.defineProperty(bridge, "__settleText", { value(i, text) { const r = pending.get(i); pending.delete(i); if (r) r(JSON.parse(text)); } });
  Object.freeze(bridge);
  Object.defineProperty(window, "__BENCH_IPC__", { value: bridge, writable: false, configurable: false });
  for (const mode of modes.filter((m) => m !== "parse")) {
    const times = [];
    let count = 0;
    for (let i = 0; i < runs; i++) {
      const t0 = performance.now();
      let reply;
      try {
        if (mode.startsWith("script") || mode === "calltext") {
          const id = nextId++;
          const settled = new Promise((resolve) => pending.set(id, resolve));
          channel.postMessage(mode + ":" + id);
          reply = await settled;
        } else
        reply = await channel.postMessage(mode);
      } catch (error) {
        await channel.postMessage("error:" + mode + ": " + error);
        return;
      }
      const value = mode.startsWith("script") || mode === "calltext" ? reply : mode === "string" || mode === "ascii" || mode === "sized" ? JSON.parse(reply) : mode === "bytes" ? JSON.parse(decoder.decode(reply)) : reply;
      times.push(performance.now() - t0);
      count = value.tasks.length;
    }
    results[mode] = { times, count };
  }
  await channel.postMessage("report:" + JSON.stringify(results));
})();
</script></body></html>)HTML";

double quantile(std::vector<double> xs, double q) {
  std::sort(xs.begin(), xs.end());
  return xs.empty() ? 0 : xs[std::min(xs.size() - 1, static_cast<size_t>(q * xs.size()))];
}

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
  auto* bench = static_cast<Bench*>(data);
  char* text = jsc_value_to_string(value);
  std::string mode = text;
  g_free(text);
  JSCContext* js = jsc_value_get_context(value);
  if (mode.rfind("error:", 0) == 0) {
    std::printf("%s\n", mode.c_str());
    std::fflush(stdout);
    g_main_loop_quit(bench->loop);
    return TRUE;
  }
  if (mode.rfind("report:", 0) == 0) {
    JSCValue* results = jsc_value_new_from_json(js, mode.c_str() + 7);
    for (const char* name : {"string", "ascii", "sized", "json", "bytes", "parse", "script", "scriptfull", "calltext"}) {
      if (!jsc_value_object_has_property(results, name)) continue;
      JSCValue* entry = jsc_value_object_get_property(results, name);
      JSCValue* times = jsc_value_object_get_property(entry, "times");
      JSCValue* count = jsc_value_object_get_property(entry, "count");
      std::vector<double> page;
      JSCValue* length = jsc_value_object_get_property(times, "length");
      for (int i = 0; i < jsc_value_to_int32(length); ++i) {
        JSCValue* t = jsc_value_object_get_property_at_index(times, i);
        page.push_back(jsc_value_to_double(t));
        g_object_unref(t);
      }
      auto& native = bench->native_ms[name];
      std::printf("%-6s page p50 %7.1f ms  p95 %7.1f ms   program's side p50 %6.2f ms   (%d tasks)\n", name,
                  quantile(page, 0.5), quantile(page, 0.95), quantile(native, 0.5), jsc_value_to_int32(count));
      g_object_unref(length);
      g_object_unref(count);
      g_object_unref(times);
      g_object_unref(entry);
    }
    g_object_unref(results);
    JSCValue* done = jsc_value_new_null(js);
    webkit_script_message_reply_return_value(reply, done);
    g_object_unref(done);
    std::fflush(stdout);
    g_main_loop_quit(bench->loop);
    return TRUE;
  }
  if (std::getenv("BENCH_TRACE")) std::fprintf(stderr, "message %s\n", mode.c_str());
  const auto t0 = Clock::now();
  if (mode.rfind("script", 0) == 0 || mode.rfind("calltext", 0) == 0) {
    const auto colon = mode.find(':');
    const std::string name = mode.substr(0, colon), id = mode.substr(colon + 1);
    auto* view = WEBKIT_WEB_VIEW(bench->view);
    if (name == "calltext") {
      GVariantBuilder builder;
      g_variant_builder_init(&builder, G_VARIANT_TYPE_VARDICT);
      g_variant_builder_add(&builder, "{sv}", "i", g_variant_new_double(std::stod(id)));
      g_variant_builder_add(&builder, "{sv}", "t", g_variant_new_string(ascii_only(bench->reply).c_str()));
      webkit_web_view_call_async_javascript_function(view, "window.__BENCH_IPC__.__settleText(i, t); return null;", -1,
                                                     g_variant_builder_end(&builder), nullptr, nullptr, nullptr,
                                                     nullptr, nullptr);
    } else {
      // "script" is one call of a literal, which JavaScriptCore reads without compiling; "scriptfull" puts a
      // statement in front so the same text goes through the full parser.
      std::string script = name == "scriptfull" ? "void 0;" : "";
      script += "__BENCH_IPC__.__settle({\"i\":" + id + ",\"v\":" + ascii_only(bench->reply) + "})";
      webkit_web_view_evaluate_javascript(
          view, script.data(), static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
          [](GObject* source, GAsyncResult* result, gpointer) {
            GError* error = nullptr;
            JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
            if (error) {
              std::fprintf(stderr, "script: %s\n", error->message);
              g_error_free(error);
            }
            if (value) g_object_unref(value);
          },
          nullptr);
    }
    JSCValue* none = jsc_value_new_null(js);
    webkit_script_message_reply_return_value(reply, none);
    g_object_unref(none);
    bench->native_ms[name].push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    return TRUE;
  }
  JSCValue* answer = nullptr;
  if (mode == "string") {
    answer = jsc_value_new_string(js, bench->reply.c_str());
  } else if (mode == "ascii") {
    const std::string escaped = ascii_only(bench->reply);
    answer = jsc_value_new_string(js, escaped.c_str());
  } else if (mode == "sized") {
    auto* escaped = new std::string(ascii_only(bench->reply));
    GBytes* bytes = g_bytes_new_with_free_func(
        escaped->data(), escaped->size(), [](gpointer text) { delete static_cast<std::string*>(text); }, escaped);
    answer = jsc_value_new_string_from_bytes(js, bytes);
    g_bytes_unref(bytes);
  } else if (mode == "json") {
    answer = jsc_value_new_from_json(js, bench->reply.c_str());
  } else {
    JSCValue* buffer = jsc_value_new_array_buffer(js, bench->reply.data(), bench->reply.size(), nullptr, nullptr);
    answer = jsc_value_new_typed_array_with_buffer(buffer, JSC_TYPED_ARRAY_UINT8, 0, -1);
    g_object_unref(buffer);
  }
  webkit_script_message_reply_return_value(reply, answer);
  bench->native_ms[mode].push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
  g_object_unref(answer);
  return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
  const int tasks = argc > 1 ? std::atoi(argv[1]) : 5000;
  const int runs = argc > 2 ? std::atoi(argv[2]) : 30;
  gtk_init(&argc, &argv);
  Bench bench;
  bench.reply = make_reply(tasks);
  if (const char* file = std::getenv("BENCH_REPLY_FILE")) {
    gchar* contents = nullptr;
    gsize length = 0;
    if (!g_file_get_contents(file, &contents, &length, nullptr)) {
      std::fprintf(stderr, "cannot read %s\n", file);
      return 1;
    }
    bench.reply.assign(contents, length);
    g_free(contents);
  }
  bench.loop = g_main_loop_new(nullptr, FALSE);
  std::printf("reply of %zu KiB\n", bench.reply.size() / 1024);
  std::fflush(stdout);

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "bench", nullptr);
  g_signal_connect(content, "script-message-with-reply-received::bench", G_CALLBACK(on_message), &bench);
  WebKitWebContext* context = webkit_web_context_new_ephemeral();
  const gboolean automated = std::getenv("BENCH_AUTOMATION") ? TRUE : FALSE;
  if (automated) webkit_web_context_set_automation_allowed(context, TRUE);
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content, "is-controlled-by-automation", automated, nullptr));
  bench.view = view;
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_container_add(GTK_CONTAINER(window), view);
  gtk_widget_show_all(window);
  std::string page = kPage;
  page.replace(page.find("RUNS"), 4, std::to_string(runs));
  // With WebKitGTK 2.50 an ArrayBuffer (or typed array) reply never reaches the page: the promise stays open.
  // The bytes form is tried only when asked for, to show that.
  const char* modes = std::getenv("BENCH_MODES") ? std::getenv("BENCH_MODES")
                      : std::getenv("BENCH_BYTES") ? R"(["string","json","bytes"])"
                                                   : R"(["string","ascii","sized","json","string","ascii","sized"])";
  page.replace(page.find("MODES"), 5, modes);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), page.c_str(), "https://bench.invalid/");
  g_main_loop_run(bench.loop);
  gtk_widget_destroy(window);
  return 0;
}
