#include "linux/linux_tray.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cctype>

namespace tesmo::linux_platform {
namespace {

constexpr const char* kMenuPath = "/MenuBar";
// SNI hosts send a point; the panel is anchored at an icon-sized rectangle centred on it.
constexpr int kPointAnchorSize = 24;

GdkPixbuf* decode_png(const std::vector<std::uint8_t>& png) {
  if (png.empty()) return nullptr;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
  if (loader == nullptr) return nullptr;
  GdkPixbuf* pixbuf = nullptr;
  if (gdk_pixbuf_loader_write(loader, png.data(), png.size(), nullptr) && gdk_pixbuf_loader_close(loader, nullptr)) {
    pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
    if (pixbuf != nullptr) g_object_ref(pixbuf);
  } else {
    gdk_pixbuf_loader_close(loader, nullptr);
  }
  g_object_unref(loader);
  return pixbuf;
}

SniPixmap argb_of(GdkPixbuf* pixbuf, bool white) {
  SniPixmap out;
  out.width = gdk_pixbuf_get_width(pixbuf);
  out.height = gdk_pixbuf_get_height(pixbuf);
  const int channels = gdk_pixbuf_get_n_channels(pixbuf), stride = gdk_pixbuf_get_rowstride(pixbuf);
  const bool alpha = gdk_pixbuf_get_has_alpha(pixbuf);
  const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
  out.argb.reserve(static_cast<std::size_t>(out.width * out.height * 4));
  for (int y = 0; y < out.height; ++y) {
    for (int x = 0; x < out.width; ++x) {
      const guchar* p = pixels + y * stride + x * channels;
      out.argb.push_back(alpha ? p[3] : 255);
      for (int c = 0; c < 3; ++c) out.argb.push_back(white ? static_cast<guchar>(255 - p[c]) : p[c]);
    }
  }
  return out;
}

GdkPixbuf* tinted(GdkPixbuf* pixbuf, bool white) {
  GdkPixbuf* copy = gdk_pixbuf_copy(pixbuf);
  if (copy == nullptr || !white) return copy;
  const int channels = gdk_pixbuf_get_n_channels(copy), stride = gdk_pixbuf_get_rowstride(copy);
  guchar* pixels = gdk_pixbuf_get_pixels(copy);
  for (int y = 0; y < gdk_pixbuf_get_height(copy); ++y) {
    for (int x = 0; x < gdk_pixbuf_get_width(copy); ++x) {
      guchar* p = pixels + y * stride + x * channels;
      for (int c = 0; c < 3; ++c) p[c] = static_cast<guchar>(255 - p[c]);
    }
  }
  return copy;
}

// A menu item showing its label and, at the right, its accelerator exactly as the menu writes it
// ("Super+Shift+D"): GTK's own accelerator label would reorder the modifiers ("Shift+Super+D").
GtkWidget* menu_item_with_accelerator(const std::string& label, const std::string& accelerator) {
  if (accelerator.empty()) return gtk_menu_item_new_with_label(label.c_str());
  GtkWidget* item = gtk_menu_item_new();
  GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 24);
  GtkWidget* name = gtk_label_new(label.c_str());
  gtk_label_set_xalign(GTK_LABEL(name), 0.0f);
  gtk_widget_set_hexpand(name, TRUE);
  GtkWidget* keys = gtk_label_new(accelerator.c_str());
  gtk_style_context_add_class(gtk_widget_get_style_context(keys), "dim-label");
  gtk_widget_set_name(keys, "tesmo-accelerator");
  gtk_box_pack_start(GTK_BOX(row), name, TRUE, TRUE, 0);
  gtk_box_pack_end(GTK_BOX(row), keys, FALSE, FALSE, 0);
  gtk_widget_show_all(row);
  gtk_container_add(GTK_CONTAINER(item), row);
  return item;
}

}  // namespace

LinuxTray::LinuxTray() : LinuxTray(Options{}) {}
LinuxTray::LinuxTray(Options options) : options_(std::move(options)) {}

LinuxTray::~LinuxTray() {
  item_.reset();
  menu_.reset();
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  if (status_icon_ != nullptr) g_object_unref(status_icon_);
  G_GNUC_END_IGNORE_DEPRECATIONS
  if (gtk_menu_ != nullptr) gtk_widget_destroy(gtk_menu_);
  if (connection_ != nullptr) g_object_unref(connection_);
}

std::vector<SniPixmap> LinuxTray::pixmaps_of_png(const std::vector<std::uint8_t>& png, bool white) {
  std::vector<SniPixmap> out;
  GdkPixbuf* pixbuf = decode_png(png);
  if (pixbuf == nullptr) return out;
  out.push_back(argb_of(pixbuf, white));
  if (gdk_pixbuf_get_width(pixbuf) > 22) {
    if (GdkPixbuf* small = gdk_pixbuf_scale_simple(pixbuf, 22, 22, GDK_INTERP_HYPER)) {
      out.push_back(argb_of(small, white));
      g_object_unref(small);
    }
  }
  g_object_unref(pixbuf);
  return out;
}

bool LinuxTray::dark_theme() const {
  GtkSettings* settings = gtk_settings_get_default();
  if (settings == nullptr) return false;
  gboolean prefer_dark = FALSE;
  gchar* theme = nullptr;
  g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name", &theme, nullptr);
  std::string name = theme != nullptr ? theme : "";
  g_free(theme);
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
  return prefer_dark || name.find("dark") != std::string::npos;
}

std::expected<void, std::string> LinuxTray::build(const std::string& id, const std::vector<std::uint8_t>& icon_png,
                                                  const std::string& tooltip, TrayHandlers handlers) {
  if (built_) return std::unexpected(std::string("the tray icon exists already"));
  handlers_ = std::move(handlers);
  icon_png_ = icon_png;
  tooltip_ = tooltip;
  if (!context_menu_) context_menu_ = [this](int x, int y) { popup_menu(x, y, false); };

  GError* error = nullptr;
  if (options_.bus_address.empty()) {
    connection_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  } else {
    connection_ = g_dbus_connection_new_for_address_sync(
        options_.bus_address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
  }
  if (connection_ == nullptr) {
    // No session bus: no status-notifier host can exist, so the XEmbed icon is the only one.
    if (error != nullptr) g_error_free(error);
    built_ = true;
    show_fallback(true);
    return {};
  }
  if (options_.bus_address.empty()) g_dbus_connection_set_exit_on_close(connection_, FALSE);

  menu_ = std::make_unique<DbusMenu>(connection_, kMenuPath);
  if (auto exported = menu_->export_menu([this](const std::string& item) {
        if (handlers_.menu_activated) handlers_.menu_activated(item);
      });
      !exported) {
    return std::unexpected(exported.error());
  }
  item_ = std::make_unique<StatusNotifierItem>(connection_, id, "Tesmo", kMenuPath);
  item_->set_tooltip(tooltip);
  item_->set_icon(pixmaps_of_png(icon_png, dark_theme()));
  SniHandlers sni;
  sni.activate = [this](int x, int y) {
    if (handlers_.icon_clicked) {
      handlers_.icon_clicked(x - kPointAnchorSize / 2.0, y - kPointAnchorSize / 2.0, kPointAnchorSize,
                             kPointAnchorSize);
    }
  };
  sni.context_menu = [this](int x, int y) {
    if (context_menu_) context_menu_(x, y);
  };
  sni.host_changed = [this](bool hosted) { show_fallback(!hosted); };
  if (auto started = item_->start(std::move(sni)); !started) return std::unexpected(started.error());
  built_ = true;
  return {};
}

std::expected<void, std::string> LinuxTray::set_menu(const std::vector<TrayMenuItem>& items) {
  if (!built_) return std::unexpected(std::string("the tray icon does not exist"));
  items_ = items;
  if (menu_) menu_->set_items(items);
  if (gtk_menu_ != nullptr) rebuild_gtk_menu();
  return {};
}

void LinuxTray::set_title(const std::string& title) {
  if (item_) item_->set_label(title);
  // An XEmbed icon has no room for a title.
}

void LinuxTray::set_tooltip(const std::string& tooltip) {
  tooltip_ = tooltip;
  if (item_) item_->set_tooltip(tooltip);
  // GTK asks the X server where the pointer is (under a server grab) after every tooltip change. An icon that no
  // tray embeds shows nothing, so it gets its tooltip when a tray takes it (on_status_icon_embedded).
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  if (status_icon_ != nullptr && gtk_status_icon_is_embedded(status_icon_)) {
    gtk_status_icon_set_tooltip_text(status_icon_, tooltip.c_str());
  }
  G_GNUC_END_IGNORE_DEPRECATIONS
}

void LinuxTray::set_icon(const std::vector<std::uint8_t>& icon_png) {
  icon_png_ = icon_png;
  has_icon_ = true;
  const bool white = dark_theme();
  if (item_) item_->set_icon(pixmaps_of_png(icon_png, white));
  if (status_icon_ != nullptr) {
    if (GdkPixbuf* pixbuf = decode_png(icon_png)) {
      GdkPixbuf* shown = tinted(pixbuf, white);
      G_GNUC_BEGIN_IGNORE_DEPRECATIONS
      if (shown != nullptr) gtk_status_icon_set_from_pixbuf(status_icon_, shown);
      G_GNUC_END_IGNORE_DEPRECATIONS
      if (shown != nullptr) g_object_unref(shown);
      g_object_unref(pixbuf);
    }
  }
}

void LinuxTray::remove_icon() {
  has_icon_ = false;
  if (item_) item_->set_icon({});
  // An XEmbed icon shows no title, so it keeps its last image rather than vanish from the tray.
}

void LinuxTray::show_fallback(bool show) {
  if (!options_.status_icon_fallback) return;
  if (gdk_display_get_default() == nullptr) return;
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  if (status_icon_ == nullptr) {
    if (!show) return;
    status_icon_ = gtk_status_icon_new();
    gtk_status_icon_set_name(status_icon_, "tesmo");
    gtk_status_icon_set_title(status_icon_, "Tesmo");
    gtk_status_icon_set_tooltip_text(status_icon_, tooltip_.c_str());
    g_signal_connect(status_icon_, "button-release-event", G_CALLBACK(on_status_icon_release), this);
    g_signal_connect(status_icon_, "popup-menu", G_CALLBACK(on_status_icon_menu), this);
    g_signal_connect(status_icon_, "notify::embedded", G_CALLBACK(on_status_icon_embedded), this);
    const std::vector<std::uint8_t> png = icon_png_;
    set_icon(png);
  }
  gtk_status_icon_set_visible(status_icon_, show ? TRUE : FALSE);
  G_GNUC_END_IGNORE_DEPRECATIONS
}

void LinuxTray::rebuild_gtk_menu() {
  if (gtk_menu_ != nullptr) gtk_widget_destroy(gtk_menu_);
  gtk_menu_ = gtk_menu_new();
  g_object_ref_sink(gtk_menu_);
  for (const TrayMenuItem& entry : items_) {
    GtkWidget* widget = nullptr;
    if (entry.separator) {
      widget = gtk_separator_menu_item_new();
    } else {
      widget = menu_item_with_accelerator(entry.label, entry.accelerator);
      auto* id = new std::string(entry.id);
      g_object_set_data_full(G_OBJECT(widget), "tesmo-item", id, [](gpointer p) { delete static_cast<std::string*>(p); });
      g_signal_connect(widget, "activate", G_CALLBACK(on_menu_item_activate), this);
    }
    gtk_widget_show(widget);
    gtk_menu_shell_append(GTK_MENU_SHELL(gtk_menu_), widget);
  }
}

void LinuxTray::popup_menu(int x, int y, bool at_status_icon) {
  if (gdk_display_get_default() == nullptr) return;
  if (gtk_menu_ == nullptr) rebuild_gtk_menu();
  static int point[2];
  point[0] = x;
  point[1] = y;
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  if (at_status_icon && status_icon_ != nullptr) {
    gtk_menu_popup(GTK_MENU(gtk_menu_), nullptr, nullptr, gtk_status_icon_position_menu, status_icon_, 0,
                   gtk_get_current_event_time());
  } else {
    // A host asked at a screen point: the menu opens there.
    gtk_menu_popup(GTK_MENU(gtk_menu_), nullptr, nullptr, position_at_point, point, 0, gtk_get_current_event_time());
  }
  G_GNUC_END_IGNORE_DEPRECATIONS
}

gboolean LinuxTray::on_status_icon_release(GtkStatusIcon* icon, GdkEventButton* event, gpointer self) {
  auto* tray = static_cast<LinuxTray*>(self);
  if (event->button != 1 || !tray->handlers_.icon_clicked) return FALSE;
  GdkRectangle area{0, 0, 0, 0};
  GdkScreen* screen = nullptr;
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  const gboolean known = gtk_status_icon_get_geometry(icon, &screen, &area, nullptr);
  G_GNUC_END_IGNORE_DEPRECATIONS
  if (!known) area = {static_cast<int>(event->x_root), static_cast<int>(event->y_root), 0, 0};
  tray->handlers_.icon_clicked(area.x, area.y, area.width, area.height);
  return TRUE;
}

void LinuxTray::on_status_icon_embedded(GObject* icon, GParamSpec*, gpointer self) {
  auto* tray = static_cast<LinuxTray*>(self);
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  auto* status_icon = reinterpret_cast<GtkStatusIcon*>(icon);
  if (gtk_status_icon_is_embedded(status_icon)) gtk_status_icon_set_tooltip_text(status_icon, tray->tooltip_.c_str());
  G_GNUC_END_IGNORE_DEPRECATIONS
}

void LinuxTray::on_status_icon_menu(GtkStatusIcon*, guint, guint, gpointer self) {
  static_cast<LinuxTray*>(self)->popup_menu(0, 0, true);
}

void LinuxTray::on_menu_item_activate(GtkMenuItem* item, gpointer self) {
  auto* tray = static_cast<LinuxTray*>(self);
  auto* item_id = static_cast<std::string*>(g_object_get_data(G_OBJECT(item), "tesmo-item"));
  if (item_id != nullptr && tray->handlers_.menu_activated) tray->handlers_.menu_activated(*item_id);
}

void LinuxTray::position_at_point(GtkMenu*, gint* x, gint* y, gboolean* push_in, gpointer data) {
  auto* p = static_cast<int*>(data);
  *x = p[0];
  *y = p[1];
  *push_in = TRUE;
}

}  // namespace tesmo::linux_platform
