#include "linux/gtk_clipboard.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtk/gtk.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <utility>

namespace tesmo::linux_platform {

struct GtkSelectionClipboard::Owned {
  bool image = false;
  std::string text;
  std::vector<std::uint8_t> png;
};

namespace {

constexpr guint kTextInfo = 1;
constexpr guint kPngInfo = 2;

GtkClipboard* clipboard_selection() { return gtk_clipboard_get(GDK_SELECTION_CLIPBOARD); }

// One answer handed from a main-thread callback to a waiting thread. The waiter may give up first; the callback
// then fills a value nobody reads, which the shared pointer frees.
template <class T>
struct Answer {
  std::mutex mutex;
  std::condition_variable done;
  bool answered = false;
  T value{};

  void give(T v) {
    std::lock_guard lock(mutex);
    value = std::move(v);
    answered = true;
    done.notify_all();
  }
  std::optional<T> wait(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex);
    if (!done.wait_for(lock, limit, [&] { return answered; })) return std::nullopt;
    return std::move(value);
  }
};

template <class T>
using AnswerPtr = std::shared_ptr<Answer<T>>;

// The heap box a GTK callback receives as its data: one reference to the answer, released by the callback.
template <class T>
AnswerPtr<T>* box(const AnswerPtr<T>& answer) {
  return new AnswerPtr<T>(answer);
}

template <class T>
AnswerPtr<T> unbox(gpointer data) {
  auto* boxed = static_cast<AnswerPtr<T>*>(data);
  AnswerPtr<T> answer = std::move(*boxed);
  delete boxed;
  return answer;
}

using Types = std::optional<std::vector<std::string>>;
using Text = std::optional<std::string>;
using Bytes = std::optional<std::vector<std::uint8_t>>;

void targets_received(GtkClipboard*, GdkAtom* atoms, gint n, gpointer data) {
  auto answer = unbox<Types>(data);
  if (atoms == nullptr || n <= 0) {
    answer->give(std::nullopt);
    return;
  }
  std::vector<std::string> names;
  names.reserve(static_cast<std::size_t>(n));
  for (gint i = 0; i < n; ++i) {
    gchar* name = gdk_atom_name(atoms[i]);
    if (name != nullptr) names.emplace_back(name);
    g_free(name);
  }
  answer->give(std::move(names));
}

void text_received(GtkClipboard*, const gchar* text, gpointer data) {
  auto answer = unbox<Text>(data);
  answer->give(text != nullptr ? Text(std::string(text)) : std::nullopt);
}

void contents_received(GtkClipboard*, GtkSelectionData* selection, gpointer data) {
  auto answer = unbox<Bytes>(data);
  const gint length = selection != nullptr ? gtk_selection_data_get_length(selection) : -1;
  const guchar* bytes = selection != nullptr ? gtk_selection_data_get_data(selection) : nullptr;
  if (length <= 0 || bytes == nullptr) {
    answer->give(std::nullopt);
    return;
  }
  answer->give(std::vector<std::uint8_t>(bytes, bytes + length));
}

// The media types gdk-pixbuf can read (image/bmp, image/jpeg, image/tiff, ...).
bool pixbuf_reads(const std::string& mime) {
  GSList* formats = gdk_pixbuf_get_formats();
  bool found = false;
  for (GSList* f = formats; f != nullptr && !found; f = f->next) {
    auto* format = static_cast<GdkPixbufFormat*>(f->data);
    gchar** types = gdk_pixbuf_format_get_mime_types(format);
    for (gchar** t = types; t != nullptr && *t != nullptr; ++t) {
      if (mime == *t) {
        found = true;
        break;
      }
    }
    g_strfreev(types);
  }
  g_slist_free(formats);
  return found;
}

// Decodes image bytes of any format gdk-pixbuf reads; null when they do not decode.
GdkPixbuf* decode(std::span<const std::uint8_t> bytes, const char* mime) {
  GError* error = nullptr;
  GdkPixbufLoader* loader =
      mime != nullptr ? gdk_pixbuf_loader_new_with_mime_type(mime, &error) : gdk_pixbuf_loader_new();
  if (loader == nullptr) {
    g_clear_error(&error);
    return nullptr;
  }
  const bool written = gdk_pixbuf_loader_write(loader, bytes.data(), bytes.size(), &error) != FALSE;
  g_clear_error(&error);
  const bool closed = gdk_pixbuf_loader_close(loader, &error) != FALSE;
  g_clear_error(&error);
  GdkPixbuf* pixbuf = written && closed ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
  if (pixbuf != nullptr) g_object_ref(pixbuf);
  g_object_unref(loader);
  return pixbuf;
}

Bytes to_png(std::span<const std::uint8_t> bytes, const std::string& mime) {
  GdkPixbuf* pixbuf = decode(bytes, mime.c_str());
  if (pixbuf == nullptr) return std::nullopt;
  gchar* buffer = nullptr;
  gsize size = 0;
  GError* error = nullptr;
  const bool saved = gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "png", &error, nullptr) != FALSE;
  g_clear_error(&error);
  g_object_unref(pixbuf);
  if (!saved || buffer == nullptr || size == 0) {
    g_free(buffer);
    return std::nullopt;
  }
  std::vector<std::uint8_t> png(reinterpret_cast<std::uint8_t*>(buffer), reinterpret_cast<std::uint8_t*>(buffer) + size);
  g_free(buffer);
  return png;
}

constexpr const char* kPortKey = "tesmo-clipboard-port";

// GTK hands the owner object to both callbacks; the port hangs on it.
void get_owned(GtkClipboard*, GtkSelectionData* selection, guint info, gpointer owner) {
  auto* port = static_cast<GtkSelectionClipboard*>(g_object_get_data(G_OBJECT(owner), kPortKey));
  const GtkSelectionClipboard::Owned* content = port != nullptr ? port->offered() : nullptr;
  if (content == nullptr) return;
  if (info == kTextInfo && !content->image) {
    gtk_selection_data_set_text(selection, content->text.data(), static_cast<gint>(content->text.size()));
  } else if (info == kPngInfo && content->image) {
    gtk_selection_data_set(selection, gdk_atom_intern_static_string("image/png"), 8, content->png.data(),
                           static_cast<gint>(content->png.size()));
  }
}

void clear_owned(GtkClipboard*, gpointer owner) {
  // The selection went to another program: what was offered is not needed any more.
  auto* port = static_cast<GtkSelectionClipboard*>(g_object_get_data(G_OBJECT(owner), kPortKey));
  if (port != nullptr) port->drop_offered();
}

}  // namespace

GtkSelectionClipboard::GtkSelectionClipboard(MainThread& main, std::chrono::milliseconds wait) : main_(main), wait_(wait) {
  owner_ = g_object_new(G_TYPE_OBJECT, nullptr);
  g_object_set_data(G_OBJECT(owner_), kPortKey, this);
  GtkClipboard* board = clipboard_selection();
  owner_change_handler_ = g_signal_connect(board, "owner-change", G_CALLBACK(on_owner_change), this);
  sees_owner_changes_ = gdk_display_supports_selection_notification(gdk_display_get_default()) != FALSE;
}

GtkSelectionClipboard::~GtkSelectionClipboard() {
  if (owner_change_handler_ != 0) g_signal_handler_disconnect(clipboard_selection(), owner_change_handler_);
  if (owner_ != nullptr) {
    // GTK calls the clear callback with the owner while the owner is being finalised when the selection is
    // still ours, and the object's data is gone by then: let go of the selection first, with this port alive.
    g_object_set_data(G_OBJECT(owner_), kPortKey, nullptr);
    GtkClipboard* board = clipboard_selection();
    if (gtk_clipboard_get_owner(board) == G_OBJECT(owner_)) gtk_clipboard_clear(board);
    g_object_unref(owner_);
  }
}

void GtkSelectionClipboard::on_owner_change(void* clipboard, void*, void* self) {
  auto* port = static_cast<GtkSelectionClipboard*>(self);
  // Our own write was counted when it was made.
  if (gtk_clipboard_get_owner(static_cast<GtkClipboard*>(clipboard)) == port->owner_) return;
  port->count_.fetch_add(1, std::memory_order_acq_rel);
  std::lock_guard lock(port->listener_mutex_);
  if (port->listener_) port->listener_();
}

std::int64_t GtkSelectionClipboard::change_count() { return count_.load(std::memory_order_acquire); }

void GtkSelectionClipboard::on_change(std::function<void()> changed) {
  std::lock_guard lock(listener_mutex_);
  listener_ = std::move(changed);
}

std::optional<std::vector<std::string>> GtkSelectionClipboard::request_targets() {
  if (main_.is_main_thread()) return std::nullopt;  // waiting here would block the answer itself
  auto answer = std::make_shared<Answer<Types>>();
  if (!main_.post([answer] { gtk_clipboard_request_targets(clipboard_selection(), targets_received, box(answer)); })) {
    return std::nullopt;
  }
  auto got = answer->wait(wait_);
  return got ? std::move(*got) : std::nullopt;
}

std::optional<std::vector<std::uint8_t>> GtkSelectionClipboard::request_contents(const std::string& target) {
  if (main_.is_main_thread()) return std::nullopt;
  auto answer = std::make_shared<Answer<Bytes>>();
  if (!main_.post([answer, target] {
        gtk_clipboard_request_contents(clipboard_selection(), gdk_atom_intern(target.c_str(), FALSE),
                                       contents_received, box(answer));
      })) {
    return std::nullopt;
  }
  auto got = answer->wait(wait_);
  return got ? std::move(*got) : std::nullopt;
}

std::optional<std::vector<std::string>> GtkSelectionClipboard::types() { return request_targets(); }

std::optional<std::string> GtkSelectionClipboard::text() {
  if (main_.is_main_thread()) return std::nullopt;
  auto answer = std::make_shared<Answer<Text>>();
  if (!main_.post([answer] { gtk_clipboard_request_text(clipboard_selection(), text_received, box(answer)); })) {
    return std::nullopt;
  }
  auto got = answer->wait(wait_);
  return got ? std::move(*got) : std::nullopt;
}

std::optional<std::vector<std::uint8_t>> GtkSelectionClipboard::png() {
  auto targets = request_targets();
  if (!targets) return std::nullopt;
  for (const auto& target : *targets) {
    if (target == "image/png") return request_contents(target);
  }
  for (const auto& target : *targets) {
    if (!target.starts_with("image/") || !pixbuf_reads(target)) continue;
    auto bytes = request_contents(target);
    if (!bytes) return std::nullopt;
    return to_png(*bytes, target);
  }
  return std::nullopt;
}

std::optional<std::int64_t> GtkSelectionClipboard::write(std::shared_ptr<Owned> owned) {
  auto result = main_.post_and_wait(
      [this, owned]() -> std::optional<std::int64_t> {
        GtkTargetList* list = gtk_target_list_new(nullptr, 0);
        if (owned->image) {
          gtk_target_list_add(list, gdk_atom_intern_static_string("image/png"), 0, kPngInfo);
        } else {
          gtk_target_list_add_text_targets(list, kTextInfo);
        }
        gint n = 0;
        GtkTargetEntry* entries = gtk_target_table_new_from_list(list, &n);
        gtk_target_list_unref(list);
        GtkClipboard* board = clipboard_selection();
        // Owned through our own object, so that the owner-change GTK reports for this write is known as ours.
        const bool set = gtk_clipboard_set_with_owner(board, entries, static_cast<guint>(n),
                                                      get_owned, clear_owned,
                                                      G_OBJECT(owner_)) != FALSE;
        gtk_target_table_free(entries, n);
        if (!set) return std::nullopt;
        owned_ = owned;
        gtk_clipboard_set_can_store(board, nullptr, 0);
        return count_.fetch_add(1, std::memory_order_acq_rel) + 1;
      },
      wait_);
  if (!result) return std::nullopt;
  return *result;
}

std::optional<std::int64_t> GtkSelectionClipboard::write_text(std::string_view text) {
  auto owned = std::make_shared<Owned>();
  owned->text = std::string(text);
  return write(std::move(owned));
}

std::optional<std::int64_t> GtkSelectionClipboard::write_png(std::span<const std::uint8_t> png) {
  // Only bytes that decode as an image replace the content.
  GdkPixbuf* pixbuf = decode(png, "image/png");
  if (pixbuf == nullptr) return std::nullopt;
  g_object_unref(pixbuf);
  auto owned = std::make_shared<Owned>();
  owned->image = true;
  owned->png.assign(png.begin(), png.end());
  return write(std::move(owned));
}

void GtkSelectionClipboard::hand_over() {
  if (!owned_) return;
  gtk_clipboard_store(clipboard_selection());
}

}  // namespace tesmo::linux_platform
