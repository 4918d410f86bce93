// The tray: one menu (Open, Pause or Resume, Quit) behind two icons, the StatusNotifierItem that
// today's panels show and the XEmbed status icon for desktops without one; which of them is shown
// follows the session bus. The tooltip and the pause item follow the window's status once a
// second.
#include <optional>
#include <string>

#include "agent_shutdown.hpp"
#include "app.hpp"
#include "base/async.hpp"
#include "base/log.hpp"
#include "main_window.hpp"
#include "platform/host_fs.hpp"
#include "status_notifier_host.hpp"
#include "tray.hpp"
#include "tray_indicator.hpp"
#include "tray_kind.hpp"
#include "tray_pause.hpp"
#include "tray_status_icon.hpp"
#include "tray_view.hpp"
#include "ui_thread.hpp"

namespace orvanta::shell {

using agent::AgentPtr;

// UI thread only.
struct Tray {
  GtkWidget* menu = nullptr;
  GtkWidget* open_item = nullptr;
  GtkWidget* pause_item = nullptr;
  StatusIconTray* status_icon = nullptr;
  IndicatorTray* indicator = nullptr;
  TrayFacts facts;
  std::optional<TrayKind> shown;
  AgentPtr agent;
  TrayView shown_view;  // what the tooltip and the pause item show
  std::string shown_tooltip;
};

namespace {

// How long the StatusNotifierItem may take to be registered, where a host is there, before the
// status icon stands in (a start at sign-in can be slow). Without a host the icon comes at once.
constexpr guint kGraceMilliseconds = 10000;

void show_chosen_kind(Tray& tray) {
  const std::optional<TrayKind> kind = choose_tray_kind(tray.facts);
  if (!kind || kind == tray.shown) return;
  tray.status_icon->set_visible(*kind == TrayKind::StatusIcon);
  tray.shown = kind;
  log::info(log::kShell, "tray_chosen", {log::text("kind", tray_kind_name(*kind))});
}

gboolean end_grace(gpointer data) {
  Tray& tray = *static_cast<Tray*>(data);
  tray.facts.grace_over = true;
  show_chosen_kind(tray);
  return G_SOURCE_REMOVE;
}

void show_pause_item(Tray& tray, bool paused) {
  gtk_menu_item_set_label(GTK_MENU_ITEM(tray.pause_item), std::string(pause_item_text(paused)).c_str());
}

void show_tooltip(Tray& tray, const std::string& tooltip) {
  tray.status_icon->set_tooltip(tooltip);
  tray.indicator->set_title(tooltip);
}

// Once a second, on the UI thread's own timer (no worker of the runtime wakes for it): the
// status's tooltip and pause state. Only a text that changed touches GTK, so that an idle second
// touches neither GTK nor the panel's item (each title set is a D-Bus signal to the panel, each
// label set a menu update).
gboolean refresh_tray(gpointer data) {
  Tray& tray = *static_cast<Tray*>(data);
  TrayView now = tray_view(*tray.agent);
  if (now == tray.shown_view) return G_SOURCE_CONTINUE;
  if (now.paused != tray.shown_view.paused) show_pause_item(tray, now.paused);
  std::string text = tray_tooltip(now.state, now.paused, now.waiting);
  if (text != tray.shown_tooltip) show_tooltip(tray, text);
  tray.shown_view = std::move(now);
  tray.shown_tooltip = std::move(text);
  return G_SOURCE_CONTINUE;
}

void on_open(GtkMenuItem*, gpointer data) { show_main_window(*static_cast<App*>(data)); }

void on_pause(GtkMenuItem*, gpointer data) {
  App& app = *static_cast<App*>(data);
  async::spawn(app.agent->executor, toggle_pause_from_tray(app.agent));
}

void on_quit(GtkMenuItem*, gpointer data) { quit_program(*static_cast<App*>(data)->agent); }

GtkWidget* menu_item(GtkWidget* menu, const char* text, GCallback handler, App& app) {
  GtkWidget* item = gtk_menu_item_new_with_label(text);
  g_signal_connect(item, "activate", handler, &app);
  gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
  return item;
}

}  // namespace

bool tray_icon_is_shown(const App& app) {
  if (app.tray == nullptr || !app.tray->shown) return false;
  if (*app.tray->shown == TrayKind::StatusNotifier) return true;
  return app.tray->status_icon->is_embedded();
}

Status<> build_tray(App& app) {
  const TrayView view = tray_view(*app.agent);
  const std::string tooltip = tray_tooltip(view.state, view.paused, view.waiting);
  auto* tray = new Tray;  // lives as long as the program
  tray->menu = gtk_menu_new();
  if (tray->menu == nullptr) return fail("The tray menu could not be made.");
  tray->open_item = menu_item(tray->menu, "Open Orvanta Agent", G_CALLBACK(on_open), app);
  tray->pause_item =
      menu_item(tray->menu, std::string(pause_item_text(view.paused)).c_str(), G_CALLBACK(on_pause), app);
  gtk_menu_shell_append(GTK_MENU_SHELL(tray->menu), gtk_separator_menu_item_new());
  menu_item(tray->menu, "Quit Orvanta Agent", G_CALLBACK(on_quit), app);
  gtk_widget_show_all(tray->menu);

  ASSIGN_OR_RETURN(StatusIconTray * status_icon, StatusIconTray::make(app, tray->menu, tooltip));
  tray->status_icon = status_icon;
  tray->indicator =
      new IndicatorTray(tray->menu, tray->open_item, platform::join_path(app.state_dir, "icons"), tooltip,
                        [tray](bool registered) {
                          tray->facts.item_registered = registered;
                          show_chosen_kind(*tray);
                        });
  watch_status_notifier_host([tray](bool registered) {
    tray->facts.host_known = true;
    tray->facts.host_registered = registered;
    show_chosen_kind(*tray);
  });
  g_timeout_add(kGraceMilliseconds, end_grace, tray);
  tray->agent = app.agent;
  tray->shown_view = view;
  tray->shown_tooltip = tooltip;
  app.tray = tray;

  g_timeout_add_seconds(1, refresh_tray, tray);
  return done;
}

}  // namespace orvanta::shell
