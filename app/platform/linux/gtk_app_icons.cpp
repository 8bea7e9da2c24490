#include "linux/gtk_app_icons.hpp"

#include <gio/gdesktopappinfo.h>
#include <gtk/gtk.h>

namespace tesmo::linux_platform {

namespace {

constexpr int kSize = 64;

GDesktopAppInfo* find_entry(const std::string& id) {
  if (GDesktopAppInfo* info = g_desktop_app_info_new((id + ".desktop").c_str())) return info;
  GDesktopAppInfo* found = nullptr;
  GList* all = g_app_info_get_all();
  for (GList* item = all; item != nullptr && found == nullptr; item = item->next) {
    if (!G_IS_DESKTOP_APP_INFO(item->data)) continue;
    const char* wm = g_desktop_app_info_get_startup_wm_class(G_DESKTOP_APP_INFO(item->data));
    if (wm != nullptr && id == wm) found = G_DESKTOP_APP_INFO(g_object_ref(item->data));
  }
  g_list_free_full(all, g_object_unref);
  return found;
}

// The icon centred on a transparent 64 × 64 canvas, scaled down first when it is larger.
GdkPixbuf* fit_64(GdkPixbuf* icon) {
  int w = gdk_pixbuf_get_width(icon), h = gdk_pixbuf_get_height(icon);
  if (w <= 0 || h <= 0) return nullptr;
  if (w == kSize && h == kSize) return GDK_PIXBUF(g_object_ref(icon));
  const double scale = std::min(1.0, std::min(static_cast<double>(kSize) / w, static_cast<double>(kSize) / h));
  const int sw = std::max(1, static_cast<int>(w * scale)), sh = std::max(1, static_cast<int>(h * scale));
  GdkPixbuf* canvas = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, kSize, kSize);
  if (canvas == nullptr) return nullptr;
  gdk_pixbuf_fill(canvas, 0x00000000);
  gdk_pixbuf_composite(icon, canvas, (kSize - sw) / 2, (kSize - sh) / 2, sw, sh, (kSize - sw) / 2.0,
                       (kSize - sh) / 2.0, scale, scale, GDK_INTERP_BILINEAR, 255);
  return canvas;
}

}  // namespace

GtkAppIcons::GtkAppIcons() : theme_(gtk_icon_theme_new()) {}

GtkAppIcons::~GtkAppIcons() {
  if (theme_ != nullptr) g_object_unref(theme_);
}

std::optional<std::string> GtkAppIcons::png_64(std::string_view app_id) {
  // The id becomes part of a file name: a folder separator or NUL never gets that far.
  if (app_id.empty() || app_id.find('/') != std::string_view::npos || app_id.find('\0') != std::string_view::npos) {
    return std::nullopt;
  }
  std::lock_guard lock(mutex_);
  if (theme_ == nullptr) return std::nullopt;
  GDesktopAppInfo* entry = find_entry(std::string(app_id));
  if (entry == nullptr) return std::nullopt;
  GIcon* gicon = g_app_info_get_icon(G_APP_INFO(entry));  // owned by the entry
  GdkPixbuf* loaded = nullptr;
  if (gicon != nullptr) {
    if (GtkIconInfo* info = gtk_icon_theme_lookup_by_gicon(theme_, gicon, kSize, GTK_ICON_LOOKUP_FORCE_SIZE)) {
      loaded = gtk_icon_info_load_icon(info, nullptr);
      g_object_unref(info);
    }
  }
  g_object_unref(entry);
  if (loaded == nullptr) return std::nullopt;
  GdkPixbuf* fitted = fit_64(loaded);
  g_object_unref(loaded);
  if (fitted == nullptr) return std::nullopt;
  gchar* buffer = nullptr;
  gsize size = 0;
  const gboolean saved = gdk_pixbuf_save_to_buffer(fitted, &buffer, &size, "png", nullptr, nullptr);
  g_object_unref(fitted);
  if (!saved || buffer == nullptr) return std::nullopt;
  std::string png(buffer, size);
  g_free(buffer);
  return png;
}

}  // namespace tesmo::linux_platform
