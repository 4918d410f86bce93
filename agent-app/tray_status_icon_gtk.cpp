// GtkStatusIcon is GTK 3's XEmbed tray icon; GTK marks it deprecated in favour of desktop
// services (the StatusNotifierItem), so this one file turns that warning off.
#include "tray_status_icon.hpp"

#include "main_window.hpp"
#include "tray_icon.hpp"

#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace orvanta::shell {

namespace {

GtkStatusIcon* as_icon(void* icon) { return static_cast<GtkStatusIcon*>(icon); }

// A left click shows the window when the button is released; nothing else does.
gboolean on_icon_release(GtkStatusIcon*, GdkEventButton* event, gpointer data) {
  if (event->type == GDK_BUTTON_RELEASE && event->button == GDK_BUTTON_PRIMARY) {
    show_main_window(*static_cast<App*>(data));
  }
  return TRUE;
}

// The menu opens on a right click only.
void on_popup(GtkStatusIcon* icon, guint button, guint time, gpointer data) {
  gtk_menu_popup(GTK_MENU(data), nullptr, nullptr, gtk_status_icon_position_menu, icon, button, time);
}

}  // namespace

Result<StatusIconTray*> StatusIconTray::make(App& app, GtkWidget* menu, const std::string& tooltip) {
  GdkPixbuf* picture = decode_tray_picture();
  if (picture == nullptr) return fail("The tray icon's picture could not be decoded.");
  g_object_unref(picture);
  return new StatusIconTray(app, menu, tooltip);  // lives as long as the program
}

void StatusIconTray::set_tooltip(const std::string& tooltip) {
  tooltip_ = tooltip;
  if (icon_ != nullptr) gtk_status_icon_set_tooltip_text(as_icon(icon_), tooltip.c_str());
}

bool StatusIconTray::is_embedded() const {
  return icon_ != nullptr && gtk_status_icon_is_embedded(as_icon(icon_)) != FALSE;
}

void StatusIconTray::set_visible(bool visible) {
  if (icon_ == nullptr) {
    if (!visible) return;
    GdkPixbuf* picture = decode_tray_picture();
    if (picture == nullptr) return;
    GtkStatusIcon* icon = gtk_status_icon_new_from_pixbuf(picture);
    g_object_unref(picture);
    if (icon == nullptr) return;
    // The icon's window takes the tray's id, "orvanta-agent", from the program's name. Naming it
    // again here (gtk_status_icon_set_name) would unrealize and remake the icon's window that
    // GTK has just put up, which leaves GDK's count of frozen updates one short once a tray
    // docks the icon.
    gtk_status_icon_set_title(icon, "Orvanta Agent");
    gtk_status_icon_set_tooltip_text(icon, tooltip_.c_str());
    g_signal_connect(icon, "button-release-event", G_CALLBACK(on_icon_release), &app_);
    g_signal_connect(icon, "popup-menu", G_CALLBACK(on_popup), menu_);
    icon_ = icon;
  }
  gtk_status_icon_set_visible(as_icon(icon_), visible);
}

}  // namespace orvanta::shell
