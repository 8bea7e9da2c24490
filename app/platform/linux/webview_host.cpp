#include "linux/webview_host.hpp"

#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <iostream>
#include <memory>

#include "linux/ascii_json.hpp"
#include "manifest/manifest.hpp"
#include "runtime/heap_release.hpp"
#include "windows/navigation_policy.hpp"

namespace tesmo::linux_platform {

namespace {

constexpr const char* kHandlerName = "tesmo";
// The desktop platform the pages are told they run on.
constexpr const char* kDesktopPlatform = "Linux";

// The page's side of the bridge. The message carries the command and its arguments as JSON text; the reply is
// the result as JSON text, or an error whose message is the plain error text. The delivery function is not
// enumerable and the bridge object is frozen, so the page cannot replace it.
constexpr std::string_view kBridgeScript = R"JS((() => {
  if (window.__TESMO_IPC__ || !window.webkit || !window.webkit.messageHandlers || !window.webkit.messageHandlers.tesmo) return;
  const channel = window.webkit.messageHandlers.tesmo;
  const callbacks = new Map();
  let nextCallback = 1;
  const bridge = {
    invoke(cmd, args, options) {
      let text;
      try {
        text = JSON.stringify(args === undefined || args === null ? {} : args);
      } catch (error) {
        return Promise.reject(String(error));
      }
      return channel.postMessage({ cmd: String(cmd), args: text }).then(
        (reply) => {
          if (typeof reply !== "string") throw "malformed bridge reply";
          return JSON.parse(reply);
        },
        (error) => {
          throw (error && typeof error.message === "string") ? error.message : String(error);
        });
    },
    registerCallback(fn) {
      const id = nextCallback++;
      callbacks.set(id, fn);
      return id;
    },
    unregisterCallback(id) {
      callbacks.delete(id);
    },
  };
  Object.defineProperty(bridge, "__deliver", {
    value(handler, event, id, payload) {
      const fn = callbacks.get(handler);
      if (fn) fn({ event, id, payload: JSON.parse(payload) });
    },
  });
  Object.freeze(bridge);
  Object.defineProperty(window, "__TESMO_IPC__", { value: bridge, writable: false, configurable: false });
})();)JS";

constexpr const char* kDeliverBody =
    "const bridge = window.__TESMO_IPC__;"
    "if (bridge && bridge.__deliver) bridge.__deliver(handler, event, id, payload);"
    "return null;";

// A page's string as its UTF-8 bytes over its full length: a NUL inside it stays part of the text, so a name
// such as "create_task\u0000zz" is compared as written (and is no command), never as its first part.
std::string js_string(JSCValue* value) {
  GBytes* bytes = jsc_value_to_string_as_bytes(value);
  if (bytes == nullptr) return {};
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  std::string text(data != nullptr ? data : "", data != nullptr ? size : 0);
  g_bytes_unref(bytes);
  return text;
}

// One call of the page, answered exactly once, on the main thread: with the result's text or with the error.
// The WebKit objects are let go in `finish`, not in the destructor, since the last copy of the answer may be
// dropped on a worker.
class PendingReply {
 public:
  PendingReply(WebKitScriptMessageReply* reply, JSCContext* js)
      : reply_(webkit_script_message_reply_ref(reply)), js_(JSC_CONTEXT(g_object_ref(js))) {}
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;

  void finish(CommandReply result) {
    if (reply_ == nullptr) return;
    if (result) {
      // One conversion into the page's string, from text that keeps it one byte per character. The text goes in
      // with its length, so JavaScriptCore takes it as ASCII at once; from a C string it would first widen it
      // all to two bytes a character (6 ms of a 2 MB snapshot, on the main thread).
      auto* ascii = new std::string(ascii_json(std::move(*result)));
      GBytes* bytes = g_bytes_new_with_free_func(
          ascii->data(), ascii->size(), [](gpointer text) { delete static_cast<std::string*>(text); }, ascii);
      JSCValue* text = jsc_value_new_string_from_bytes(js_, bytes);
      g_bytes_unref(bytes);
      webkit_script_message_reply_return_value(reply_, text);
      g_object_unref(text);
    } else {
      webkit_script_message_reply_return_error_message(reply_, result.error().c_str());
    }
    webkit_script_message_reply_unref(reply_);
    g_object_unref(js_);
    reply_ = nullptr;
    js_ = nullptr;
  }

 private:
  WebKitScriptMessageReply* reply_;
  JSCContext* js_;
};

bool page_is_local(WebKitWebView* view) {
  const char* uri = webkit_web_view_get_uri(view);
  return uri != nullptr && platform::DesktopPlatform::allows_navigation(uri, false);
}

void serve_scheme_request(WebKitURISchemeRequest* request, gpointer) {
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  auto parsed = uri ? parse_url(uri) : std::nullopt;
  if (!parsed || !platform::DesktopPlatform::allows_navigation(*parsed, false)) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not one of the program's pages");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  const char* path = webkit_uri_scheme_request_get_path(request);
  auto served = manifest::serve_asset(path ? path : "");
  if (!served) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, served.error().c_str());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  const gssize size = static_cast<gssize>(served->bytes.size());
  GBytes* bytes = g_bytes_new(served->bytes.data(), served->bytes.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  g_bytes_unref(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
  g_object_unref(stream);
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  webkit_uri_scheme_response_set_content_type(response, served->media_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  if (served->policy) soup_message_headers_append(headers, "Content-Security-Policy", served->policy->c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

}  // namespace

struct WebviewHost::Binding {
  WebviewHost::Impl* impl;
  std::string label;
  std::string page;
  WebKitWebView* view = nullptr;
};

struct WebviewHost::Impl {
  Options options;
  Bridge& bridge;
  EventListeners& listeners;
  MainThread& main_thread;
  WebKitWebContext* context = nullptr;
  std::map<std::string, Binding*, std::less<>> bindings;
  std::function<WebKitWebView*()> automation_view;
  std::function<void(const std::string&)> automation_close;
  std::function<void(const std::string&)> on_shown;
  bool loads_held = false;
  std::vector<std::string> waiting_loads;  // labels, in the order their views were created

  Impl(Options o, Bridge& b, EventListeners& l, MainThread& m) : options(o), bridge(b), listeners(l), main_thread(m) {}

  static gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                             gpointer data) {
    auto* binding = static_cast<Binding*>(data);
    Impl* self = binding->impl;
    std::string command, args;
    if (jsc_value_is_object(value)) {
      JSCValue* cmd = jsc_value_object_get_property(value, "cmd");
      JSCValue* text = jsc_value_object_get_property(value, "args");
      if (jsc_value_is_string(cmd)) command = js_string(cmd);
      if (jsc_value_is_string(text)) args = js_string(text);
      g_object_unref(cmd);
      g_object_unref(text);
    }
    if (command.empty()) {
      webkit_script_message_reply_return_error_message(reply, "malformed bridge message");
      return TRUE;
    }
    auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(value));
    MainThread& main = self->main_thread;
    // The reply may come from a worker; WebKit objects are answered on the main thread only.
    auto answer = [pending, &main](CommandReply result) {
      auto finish = [pending, result = std::move(result)]() mutable { pending->finish(std::move(result)); };
      if (main.is_main_thread()) {
        finish();
      } else if (!main.post(std::move(finish))) {
        // The loop has ended; the page goes with it.
      }
    };
    self->bridge.handle(
        BridgeCall{std::move(command), std::move(args), binding->label, page_is_local(binding->view), answer});
    return TRUE;
  }

  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer) {
    switch (type) {
      case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
        auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
        WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
        WebKitURIRequest* request = webkit_navigation_action_get_request(action);
        const char* uri = webkit_uri_request_get_uri(request);
        if (uri == nullptr || !platform::DesktopPlatform::allows_navigation(uri, false)) {
          webkit_policy_decision_ignore(decision);
          return TRUE;
        }
        return FALSE;
      }
      case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
        webkit_policy_decision_ignore(decision);
        return TRUE;
      case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: {
        auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
        // Anything the view would not show itself would become a download: refused.
        if (!webkit_response_policy_decision_is_mime_type_supported(response)) {
          webkit_policy_decision_ignore(decision);
          return TRUE;
        }
        return FALSE;
      }
      default:
        return FALSE;
    }
  }

  static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

  static gboolean on_permission_request(WebKitWebView*, WebKitPermissionRequest* request, gpointer) {
    webkit_permission_request_deny(request);
    return TRUE;
  }

  static void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer) {
    webkit_download_cancel(download);
  }

  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    auto* binding = static_cast<Binding*>(data);
    // A new document holds none of the old page's callbacks.
    if (event == WEBKIT_LOAD_COMMITTED) binding->impl->listeners.drop_window(binding->label);
    // Serving a page decompresses its assets through large temporary buffers; once the page is in, the program
    // goes idle for a long time and the free heap they leave behind goes back to the system.
    if (event == WEBKIT_LOAD_FINISHED) {
      g_idle_add_full(G_PRIORITY_LOW, [](gpointer) -> gboolean {
        release_free_heap();
        return G_SOURCE_REMOVE;
      }, nullptr, nullptr);
    }
  }

  static void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason, gpointer data) {
    auto* binding = static_cast<Binding*>(data);
    binding->impl->listeners.drop_window(binding->label);
    webkit_web_view_load_uri(view, manifest::page_url(binding->page).c_str());
  }

  static void on_close(WebKitWebView*, gpointer data) {
    auto* binding = static_cast<Binding*>(data);
    auto close = binding->impl->automation_close;
    if (close) close(binding->label);
  }

  static void start_load(Binding* binding) {
    webkit_web_view_load_uri(binding->view, manifest::page_url(binding->page).c_str());
  }

  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, "tesmo");
    webkit_application_info_set_version(info, 0, 1, 2);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_automation_view), self);
  }

  static WebKitWebView* on_create_automation_view(WebKitAutomationSession*, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    return self->automation_view ? self->automation_view() : nullptr;
  }
};

namespace {

// How often a web process measures its own memory against the engine's limits. Each measurement reads the
// process's whole /proc/self/smaps (the kernel walks every mapped page): 20-30 ms of CPU at 5,000 tasks, which
// every 30 s (the engine's default) was most of what a page costs while its window is hidden. Our pages stay
// far below the engine's first threshold (a third of its limit of up to 3 GB), so checking every few minutes
// changes nothing for them; the system-wide memory pressure watch of the UI process is not affected.
constexpr double kMemoryPollIntervalSec = 300;

// Switches one of WebKit's named features; a name this WebKit does not have is left alone.
void set_feature(WebKitSettings* settings, std::string_view identifier, bool enabled) {
  WebKitFeatureList* features = webkit_settings_get_all_features();
  for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
    WebKitFeature* feature = webkit_feature_list_get(features, i);
    if (identifier == webkit_feature_get_identifier(feature)) {
      webkit_settings_set_feature_enabled(settings, feature, enabled);
    }
  }
  webkit_feature_list_unref(features);
}

// The ephemeral context of every view, with the memory poll above.
WebKitWebContext* new_web_context() {
  WebKitMemoryPressureSettings* memory = webkit_memory_pressure_settings_new();
  webkit_memory_pressure_settings_set_poll_interval(memory, kMemoryPollIntervalSec);
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new_ephemeral();
  auto* context = WEBKIT_WEB_CONTEXT(
      g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data, "memory-pressure-settings", memory, nullptr));
  g_object_unref(data);
  webkit_memory_pressure_settings_free(memory);
  return context;
}

}  // namespace

WebviewHost::WebviewHost(Options options, Bridge& bridge, EventListeners& listeners, MainThread& main_thread)
    : impl_(std::make_unique<Impl>(options, bridge, listeners, main_thread)) {
  impl_->context = new_web_context();
  const std::string scheme(manifest::asset_scheme());
  webkit_web_context_register_uri_scheme(impl_->context, scheme.c_str(), serve_scheme_request, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(impl_->context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
  g_signal_connect(impl_->context, "download-started", G_CALLBACK(Impl::on_download_started), nullptr);
  // Before any view exists, so the web process starts with them.
  if (!options.preferred_languages.empty()) {
    std::vector<const gchar*> languages;
    for (const auto& tag : options.preferred_languages) languages.push_back(tag.c_str());
    languages.push_back(nullptr);
    webkit_web_context_set_preferred_languages(impl_->context, languages.data());
  }
  if (options.automation) {
    webkit_web_context_set_automation_allowed(impl_->context, TRUE);
    g_signal_connect(impl_->context, "automation-started", G_CALLBACK(Impl::on_automation_started), impl_.get());
  }
}

WebviewHost::~WebviewHost() {
  // As forget() does for each: the handlers go before the binding they point to.
  while (!impl_->bindings.empty()) {
    const std::string label = impl_->bindings.begin()->first;
    forget(label);
  }
  if (impl_->context) g_object_unref(impl_->context);
}

WebKitWebView* WebviewHost::create_view(const std::string& label, const std::string& page, Frame frame) {
  forget(label);
  auto* binding = new Binding{impl_.get(), label, page, nullptr};

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  WebKitUserScript* script =
      webkit_user_script_new(std::string(kBridgeScript).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  // The frame marks go on the root element before the page's own script runs, so its first paint is right.
  // The platform mark tells the page the desktop it really runs on (the shell status keeps its fixed platform
  // constant), so that it writes shortcuts as this desktop does (web/src/lib/platform.ts).
  const std::string marks = std::string("document.documentElement.dataset.surface = \"") +
                            (frame.transparent ? "clear" : "opaque") + "\"; document.documentElement.dataset.titleBar = \"" +
                            (frame.system_title_bar ? "system" : "page") + "\"; document.documentElement.dataset.platform = \"" +
                            kDesktopPlatform + "\";";
  WebKitUserScript* frame_script = webkit_user_script_new(marks.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                          WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, frame_script);
  webkit_user_script_unref(frame_script);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, kHandlerName, nullptr);
  g_signal_connect(content, (std::string("script-message-with-reply-received::") + kHandlerName).c_str(),
                   G_CALLBACK(Impl::on_message), binding);

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
  webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
  // WebKit collects garbage in the idle time after every redraw. A running timer redraws every second, so that
  // woke the collector and its helper threads every second for pages that had made almost no garbage; the
  // collections its allocation counts ask for still run.
  set_feature(settings, "OpportunisticSweepingAndGarbageCollection", false);

  // Every page is the program's own and they share one data store, so one web process serves them all: a view
  // created next to a living one joins that view's process (and so its context) instead of starting another.
  const gboolean automated = impl_->options.automation ? TRUE : FALSE;
  GObject* object =
      impl_->bindings.empty()
          ? G_OBJECT(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", impl_->context, "user-content-manager",
                                  content, "settings", settings, "is-controlled-by-automation", automated, nullptr))
          : G_OBJECT(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", impl_->bindings.begin()->second->view,
                                  "user-content-manager", content, "settings", settings,
                                  "is-controlled-by-automation", automated, nullptr));
  auto* view = WEBKIT_WEB_VIEW(object);
  g_object_unref(content);
  g_object_unref(settings);
  g_object_ref_sink(view);
  binding->view = view;
  impl_->bindings[label] = binding;

  g_signal_connect(view, "decide-policy", G_CALLBACK(Impl::on_decide_policy), binding);
  g_signal_connect(view, "create", G_CALLBACK(Impl::on_create), binding);
  g_signal_connect(view, "permission-request", G_CALLBACK(Impl::on_permission_request), binding);
  g_signal_connect(view, "load-changed", G_CALLBACK(Impl::on_load_changed), binding);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(Impl::on_web_process_terminated), binding);
  if (impl_->options.automation) g_signal_connect(view, "close", G_CALLBACK(Impl::on_close), binding);
  g_signal_connect(view, "map", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                     auto* b = static_cast<Binding*>(data);
                     if (b->impl->on_shown) b->impl->on_shown(b->label);
                   }),
                   binding);
  gtk_drag_dest_unset(GTK_WIDGET(view));
  if (frame.transparent) {
    GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(view, &clear);
  }
  if (impl_->loads_held) {
    impl_->waiting_loads.push_back(label);
  } else {
    Impl::start_load(binding);
  }
  return view;
}

void WebviewHost::hold_page_loads() { impl_->loads_held = true; }

void WebviewHost::release_page_loads() {
  impl_->loads_held = false;
  std::vector<std::string> waiting;
  waiting.swap(impl_->waiting_loads);
  for (const std::string& label : waiting) {
    auto it = impl_->bindings.find(label);
    if (it != impl_->bindings.end()) Impl::start_load(it->second);
  }
}

void WebviewHost::forget(const std::string& label) {
  auto it = impl_->bindings.find(label);
  if (it == impl_->bindings.end()) return;
  Binding* binding = it->second;
  impl_->bindings.erase(it);
  std::erase(impl_->waiting_loads, label);
  impl_->listeners.drop_window(label);
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(binding->view);
  g_signal_handlers_disconnect_by_data(content, binding);
  g_signal_handlers_disconnect_by_data(binding->view, binding);
  g_object_unref(binding->view);
  delete binding;
}

WebKitWebView* WebviewHost::view(std::string_view label) const {
  auto it = impl_->bindings.find(label);
  return it == impl_->bindings.end() ? nullptr : it->second->view;
}

void WebviewHost::deliver(const Delivery& delivery, std::string_view event, std::string_view payload_json) {
  WebKitWebView* target = view(delivery.window_label);
  if (target == nullptr) return;
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&builder, "{sv}", "handler", g_variant_new_double(delivery.handler));
  g_variant_builder_add(&builder, "{sv}", "id", g_variant_new_double(static_cast<double>(delivery.event_id)));
  g_variant_builder_add(&builder, "{sv}", "event", g_variant_new_string(std::string(event).c_str()));
  g_variant_builder_add(&builder, "{sv}", "payload", g_variant_new_string(std::string(payload_json).c_str()));
  webkit_web_view_call_async_javascript_function(
      target, kDeliverBody, -1, g_variant_builder_end(&builder), nullptr, "tesmo://localhost/__bridge", nullptr,
      [](GObject* source, GAsyncResult* result, gpointer) {
        GError* error = nullptr;
        JSCValue* value =
            webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
        if (value) g_object_unref(value);
        if (error) g_error_free(error);
      },
      nullptr);
}

bool WebviewHost::shown(std::string_view label) const {
  WebKitWebView* target = view(label);
  return target != nullptr && gtk_widget_get_mapped(GTK_WIDGET(target));
}

void WebviewHost::set_on_shown(std::function<void(const std::string& label)> shown) {
  impl_->on_shown = std::move(shown);
}

void WebviewHost::set_automation_view(std::function<WebKitWebView*()> factory) {
  impl_->automation_view = std::move(factory);
}

void WebviewHost::set_automation_close(std::function<void(const std::string& label)> close) {
  impl_->automation_close = std::move(close);
}

}  // namespace tesmo::linux_platform
