#include <string>

#include "app.hpp"
#include "app_origin.hpp"
#include "bridge.hpp"
#include "main_window.hpp"
#include "page_scheme.hpp"
#include "platform/host_fs.hpp"
#include "system_appearance.hpp"
#include "test_script.hpp"
#include "tray.hpp"
#include "tray_icon.hpp"

namespace orvanta::shell {

namespace {

constexpr int kWidth = 920;
constexpr int kHeight = 700;
constexpr int kMinWidth = 600;
constexpr int kMinHeight = 480;

// Closing hides the window: it keeps its page, its state and its place. While the desktop shows
// no tray icon (a desktop with neither a StatusNotifier host nor a system tray), a hidden window
// could be reached by nothing: closing then minimises it instead.
gboolean hide_on_close(GtkWidget* window, GdkEvent*, gpointer data) {
  if (tray_icon_is_shown(*static_cast<const App*>(data))) {
    gtk_widget_hide(window);
  } else {
    gtk_window_iconify(GTK_WINDOW(window));
  }
  return TRUE;
}

gboolean clear_urgency(GtkWidget* window, GdkEvent*, gpointer) {
  gtk_window_set_urgency_hint(GTK_WINDOW(window), FALSE);
  return FALSE;
}

// Only the app's own pages may be shown: every other navigation, redirect or new window is
// refused.
gboolean decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                       gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (uri == nullptr || !is_app_uri(uri)) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    WebKitURIResponse* response =
        webkit_response_policy_decision_get_response(WEBKIT_RESPONSE_POLICY_DECISION(decision));
    const char* uri = webkit_uri_response_get_uri(response);
    if (uri == nullptr || !is_app_uri(uri)) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
  }
  return FALSE;  // the default: use it
}

// The web view's storage (the page's local storage) lives in the state folder, so that it is
// kept from one launch to the next and each state folder has its own.
WebKitWebContext* make_web_context(const std::string& state_dir) {
  const std::string data = platform::join_path(state_dir, "webview");
  const std::string cache = platform::join_path(data, "cache");
  WebKitWebsiteDataManager* storage = webkit_website_data_manager_new(
      "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(storage);
  g_object_unref(storage);
  register_page_scheme(context);
  return context;
}

}  // namespace

Status<> create_main_window(App& app, bool visible) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  if (window == nullptr) return fail("The main window could not be made.");
  GtkWindow* main = GTK_WINDOW(window);
  gtk_window_set_title(main, "Orvanta Agent");
  gtk_window_set_default_size(main, kWidth, kHeight);
  GdkGeometry limits{};
  limits.min_width = kMinWidth;
  limits.min_height = kMinHeight;
  gtk_window_set_geometry_hints(main, nullptr, &limits, GDK_HINT_MIN_SIZE);
  gtk_window_set_position(main, GTK_WIN_POS_CENTER);
  if (GdkPixbuf* icon = decode_tray_picture()) {
    gtk_window_set_icon(main, icon);
    g_object_unref(icon);
  }
  g_signal_connect(window, "delete-event", G_CALLBACK(hide_on_close), &app);
  g_signal_connect(window, "focus-in-event", G_CALLBACK(clear_urgency), nullptr);
  follow_desktop_appearance(gtk_widget_get_settings(window));

  WebKitWebContext* context = make_web_context(app.state_dir);
  WebKitUserContentManager* content = make_bridge(app);
  GtkWidget* view_widget = GTK_WIDGET(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content, nullptr));
  g_object_unref(content);
  g_object_unref(context);
  WebKitWebView* view = WEBKIT_WEB_VIEW(view_widget);
  g_signal_connect(view, "decide-policy", G_CALLBACK(decide_policy), nullptr);
  prepare_test_script(view);

  gtk_container_add(GTK_CONTAINER(window), view_widget);
  app.main_window = main;
  app.view = view;
  const std::string page(kAppPageUri);
  webkit_web_view_load_uri(view, page.c_str());
  gtk_widget_show(view_widget);
  if (visible) gtk_window_present(main);
  return done;
}

void show_main_window(App& app) {
  if (app.main_window == nullptr) return;
  gtk_window_deiconify(app.main_window);
  gtk_widget_show(GTK_WIDGET(app.main_window));
  gtk_window_present(app.main_window);
}

void bring_window_forward(App& app) {
  show_main_window(app);
  if (app.main_window != nullptr && !gtk_window_is_active(app.main_window)) {
    gtk_window_set_urgency_hint(app.main_window, TRUE);
  }
}

Status<> set_window_theme(App& app, Theme theme) {
  GtkSettings* settings = app.main_window == nullptr ? gtk_settings_get_default()
                                                     : gtk_widget_get_settings(GTK_WIDGET(app.main_window));
  if (settings == nullptr) return fail("The window has no settings to change.");
  choose_appearance(settings, theme);
  return done;
}

}  // namespace orvanta::shell
