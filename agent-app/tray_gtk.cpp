// GtkStatusIcon is the tray icon GTK 3 has on every X11 desktop; GTK marks it deprecated in
// favour of desktop-specific services, so this one file turns that warning off.
#include <chrono>
#include <string>

#include "agent/results.hpp"
#include "agent_shutdown.hpp"
#include "app.hpp"
#include "base/async.hpp"
#include "main_window.hpp"
#include "tray.hpp"
#include "tray_icon.hpp"
#include "tray_view.hpp"
#include "ui_thread.hpp"

#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace orvanta::shell {

using agent::AgentPtr;
using agent::apply_paused;

struct Tray {
  GtkStatusIcon* icon = nullptr;
  GtkWidget* menu = nullptr;
  GtkWidget* pause_item = nullptr;
};

namespace {

// The tray's id on the desktop.
constexpr const char* kTrayId = "orvanta-agent";

void show_tray_texts(Tray& tray, bool paused, const std::string& tooltip) {
  gtk_menu_item_set_label(GTK_MENU_ITEM(tray.pause_item), std::string(pause_item_text(paused)).c_str());
  gtk_status_icon_set_tooltip_text(tray.icon, tooltip.c_str());
}

// Once a second: the status's tooltip and pause state, carried to the UI thread when changed.
async::Task<void> tray_refresh_loop(AgentPtr agent, Tray* tray, TrayView shown) {
  std::string tooltip = tray_tooltip(shown.state, shown.paused, shown.waiting);
  for (;;) {
    co_await async::sleep_for(std::chrono::seconds(1));
    const TrayView now = tray_view(*agent);
    std::string text = tray_tooltip(now.state, now.paused, now.waiting);
    if (now.paused == shown.paused && text == tooltip) continue;
    post_to_ui([tray, paused = now.paused, text] { show_tray_texts(*tray, paused, text); });
    shown = now;
    tooltip = std::move(text);
  }
}

async::Task<void> toggle_pause_from_tray(AgentPtr agent) {
  const bool paused = tray_view(*agent).paused;
  co_await apply_paused(agent, !paused);
}

void on_open(GtkMenuItem*, gpointer data) { show_main_window(*static_cast<App*>(data)); }

void on_pause(GtkMenuItem*, gpointer data) {
  App& app = *static_cast<App*>(data);
  async::spawn(app.agent->executor, toggle_pause_from_tray(app.agent));
}

void on_quit(GtkMenuItem*, gpointer data) { quit_program(*static_cast<App*>(data)->agent); }

// A left click shows the window when the button is released; nothing else does.
gboolean on_icon_release(GtkStatusIcon*, GdkEventButton* event, gpointer data) {
  if (event->type == GDK_BUTTON_RELEASE && event->button == GDK_BUTTON_PRIMARY) {
    show_main_window(*static_cast<App*>(data));
  }
  return TRUE;
}

// The menu opens on a right click only.
void on_popup(GtkStatusIcon* icon, guint button, guint time, gpointer data) {
  Tray& tray = *static_cast<App*>(data)->tray;
  gtk_menu_popup(GTK_MENU(tray.menu), nullptr, nullptr, gtk_status_icon_position_menu, icon, button, time);
}

GtkWidget* menu_item(GtkWidget* menu, const char* text, GCallback handler, App& app) {
  GtkWidget* item = gtk_menu_item_new_with_label(text);
  g_signal_connect(item, "activate", handler, &app);
  gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
  return item;
}

}  // namespace

Status<> build_tray(App& app) {
  const TrayView view = tray_view(*app.agent);
  auto* tray = new Tray;  // lives as long as the program
  tray->menu = gtk_menu_new();
  if (tray->menu == nullptr) return fail("The tray menu could not be made.");
  menu_item(tray->menu, "Open Orvanta Agent", G_CALLBACK(on_open), app);
  tray->pause_item =
      menu_item(tray->menu, std::string(pause_item_text(view.paused)).c_str(), G_CALLBACK(on_pause), app);
  gtk_menu_shell_append(GTK_MENU_SHELL(tray->menu), gtk_separator_menu_item_new());
  menu_item(tray->menu, "Quit Orvanta Agent", G_CALLBACK(on_quit), app);
  gtk_widget_show_all(tray->menu);

  GdkPixbuf* picture = decode_tray_picture();
  if (picture == nullptr) return fail("The tray icon's picture could not be decoded.");
  tray->icon = gtk_status_icon_new_from_pixbuf(picture);
  g_object_unref(picture);
  if (tray->icon == nullptr) return fail("The tray icon could not be made.");
  gtk_status_icon_set_name(tray->icon, kTrayId);
  gtk_status_icon_set_title(tray->icon, "Orvanta Agent");
  gtk_status_icon_set_tooltip_text(tray->icon, tray_tooltip(view.state, view.paused, view.waiting).c_str());
  app.tray = tray;
  g_signal_connect(tray->icon, "button-release-event", G_CALLBACK(on_icon_release), &app);
  g_signal_connect(tray->icon, "popup-menu", G_CALLBACK(on_popup), &app);
  gtk_status_icon_set_visible(tray->icon, TRUE);

  async::spawn(app.agent->executor, tray_refresh_loop(app.agent, tray, view));
  return done;
}

}  // namespace orvanta::shell
