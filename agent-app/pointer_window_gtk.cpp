#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <string>

#include "app.hpp"
#include "app_origin.hpp"
#include "desktop_screen.hpp"
#include "page_scheme.hpp"
#include "pointer_ring.hpp"
#include "pointer_ring_shape.hpp"
#include "pointer_window.hpp"
#include "queued_pointer_ring.hpp"

namespace orvanta::shell {

namespace {

constexpr const char* kRingPage = "orvanta://app/pointer.html";
constexpr const char* kFlashScript = "window.flash && window.flash()";

// The ring's outline as a region of whole pixels, for a window that cannot be see-through.
cairo_region_t* ring_region() {
  cairo_region_t* region = cairo_region_create();
  for (const PixelRun& run : ring_outline_runs()) {
    const cairo_rectangle_int_t pixels{run.left, run.y, run.right - run.left, 1};
    cairo_region_union_rectangle(region, &pixels);
  }
  return region;
}

// See-through where a compositor draws the desktop; otherwise cut to the ring's outline.
void fit_shape(GtkWidget* window) {
  if (gdk_screen_is_composited(gtk_widget_get_screen(window))) {
    gtk_widget_shape_combine_region(window, nullptr);
    return;
  }
  cairo_region_t* region = ring_region();
  gtk_widget_shape_combine_region(window, region);
  cairo_region_destroy(region);
}

void on_composited_changed(GdkScreen*, gpointer window) { fit_shape(GTK_WIDGET(window)); }

// The ring page only; nothing else is ever loaded or opened in its view.
gboolean keep_to_ring_page(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                           gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (uri != nullptr && std::string_view(uri) == kRingPage) return FALSE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

// The window, owned on the UI thread.
class GtkPointerRing final : public QueuedPointerRing {
 public:
  // Holds a reference on `context`, for the view made at the first flash.
  GtkPointerRing(GtkWidget* window, WebKitWebContext* context)
      : window_(window), context_(WEBKIT_WEB_CONTEXT(g_object_ref(context))) {}

  ~GtkPointerRing() override {
    GtkWidget* window = window_;
    WebKitWebContext* context = context_;
    run_on_ui([window, context] {
      gtk_widget_destroy(window);
      g_object_unref(context);
    });
  }

 private:
  void show_window(std::int32_t left, std::int32_t top) override {
    // GTK places windows in its own units: physical pixels divided by the scale factor.
    const int scale = std::max(1, gtk_widget_get_scale_factor(window_));
    gtk_window_resize(GTK_WINDOW(window_), kRingSize / scale, kRingSize / scale);
    gtk_window_move(GTK_WINDOW(window_), left / scale, top / scale);
    if (view_ == nullptr) view_ = make_view();
    gtk_widget_show(window_);
    if (GdkWindow* surface = gtk_widget_get_window(window_)) gdk_window_raise(surface);
    webkit_web_view_evaluate_javascript(view_, kFlashScript, -1, nullptr, nullptr, nullptr, nullptr, nullptr);
  }

  // The ring page's view, made with the first flash rather than with the program: a second web
  // view and its web process started beside the main window's can hold the UI thread up for long
  // seconds while the desktop's accessibility bus is still being brought up.
  WebKitWebView* make_view() {
    GtkWidget* view_widget = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, nullptr));
    WebKitWebView* view = WEBKIT_WEB_VIEW(view_widget);
    const GdkRGBA transparent{0, 0, 0, 0};
    webkit_web_view_set_background_color(view, &transparent);
    gtk_widget_set_can_focus(view_widget, FALSE);
    gtk_widget_set_size_request(view_widget, kRingSize, kRingSize);
    g_signal_connect(view, "decide-policy", G_CALLBACK(keep_to_ring_page), nullptr);
    gtk_container_add(GTK_CONTAINER(window_), view_widget);
    gtk_widget_show(view_widget);
    webkit_web_view_load_uri(view, kRingPage);
    return view;
  }

  bool hide_window() override {
    const bool showing = gtk_widget_get_visible(window_) != 0;
    gtk_widget_hide(window_);
    // The X server has carried the unmap out once this returns.
    gdk_display_sync(gtk_widget_get_display(window_));
    return showing;
  }

  GtkWidget* window_;
  WebKitWebContext* context_;
  WebKitWebView* view_ = nullptr;  // UI thread only; made with the first flash
};

}  // namespace

Status<> create_pointer_window(DesktopScreen& screen, App& app) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_POPUP);  // override-redirect: no frame, no taskbar entry
  if (window == nullptr) return fail("The pointer window could not be made.");
  GtkWindow* ring = GTK_WINDOW(window);
  gtk_window_set_title(ring, "Orvanta pointer");
  gtk_window_set_default_size(ring, kRingSize, kRingSize);
  gtk_window_set_resizable(ring, FALSE);
  gtk_window_set_decorated(ring, FALSE);
  gtk_window_set_keep_above(ring, TRUE);
  gtk_window_set_skip_taskbar_hint(ring, TRUE);
  gtk_window_set_skip_pager_hint(ring, TRUE);
  gtk_window_set_accept_focus(ring, FALSE);
  gtk_window_set_focus_on_map(ring, FALSE);
  gtk_window_set_type_hint(ring, GDK_WINDOW_TYPE_HINT_TOOLTIP);
  GdkScreen* gdk_screen = gtk_widget_get_screen(window);
  if (GdkVisual* see_through = gdk_screen_get_rgba_visual(gdk_screen))
    gtk_widget_set_visual(window, see_through);
  gtk_widget_set_app_paintable(window, TRUE);

  // The main window's web context (and so its page scheme) when there is one, else a new one.
  WebKitWebContext* context = app.view != nullptr ? webkit_web_view_get_context(app.view) : nullptr;
  WebKitWebContext* own_context = nullptr;
  if (context == nullptr) {
    own_context = webkit_web_context_new_ephemeral();
    register_page_scheme(own_context);
    context = own_context;
  }
  // Clicks pass through to whatever lies below: an empty input shape.
  gtk_widget_realize(window);
  cairo_region_t* nothing = cairo_region_create();
  gtk_widget_input_shape_combine_region(window, nothing);
  cairo_region_destroy(nothing);
  fit_shape(window);
  g_signal_connect_object(gdk_screen, "composited-changed", G_CALLBACK(on_composited_changed), window,
                          static_cast<GConnectFlags>(0));

  screen.set_pointer_ring(std::make_shared<GtkPointerRing>(window, context));
  if (own_context != nullptr) g_object_unref(own_context);
  return done;
}

}  // namespace orvanta::shell
