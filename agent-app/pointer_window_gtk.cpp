#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <cmath>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "app.hpp"
#include "app_origin.hpp"
#include "desktop_screen.hpp"
#include "page_scheme.hpp"
#include "pointer_ring.hpp"
#include "pointer_window.hpp"
#include "ui_thread.hpp"

namespace orvanta::shell {

namespace {

constexpr const char* kRingPage = "orvanta://app/pointer.html";
constexpr const char* kFlashScript = "window.flash && window.flash()";
// Where the ring is drawn inside the window when the desktop cannot show see-through windows:
// the red border and its white outline, and the dot.
constexpr double kRingInner = 20.0;
constexpr double kRingOuter = 26.0;
constexpr double kDotRadius = 3.0;

// The ring's outline as a region of whole pixels, for a window that cannot be see-through.
cairo_region_t* ring_region() {
  cairo_region_t* region = cairo_region_create();
  const double centre = kRingSize / 2.0;
  for (int y = 0; y < kRingSize; ++y) {
    for (int x = 0; x < kRingSize; ++x) {
      const double d = std::hypot(x + 0.5 - centre, y + 0.5 - centre);
      if (d <= kDotRadius || (d >= kRingInner && d <= kRingOuter)) {
        const cairo_rectangle_int_t pixel{x, y, 1, 1};
        cairo_region_union_rectangle(region, &pixel);
      }
    }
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

// The window, owned on the UI thread; every request from another thread is a queued job that
// holds the ring itself, so a job that runs late still finds it.
class GtkPointerRing : public PointerRing, public std::enable_shared_from_this<GtkPointerRing> {
 public:
  using Clock = std::chrono::steady_clock;

  // Holds a reference on `context`, for the view made at the first flash.
  GtkPointerRing(GtkWidget* window, WebKitWebContext* context)
      : window_(window),
        context_(WEBKIT_WEB_CONTEXT(g_object_ref(context))),
        ui_thread_(std::this_thread::get_id()) {}

  ~GtkPointerRing() override {
    GtkWidget* window = window_;
    WebKitWebContext* context = context_;
    const auto destroy = [window, context] {
      gtk_widget_destroy(window);
      g_object_unref(context);
    };
    if (std::this_thread::get_id() == ui_thread_) {
      destroy();
    } else {
      post_to_ui(destroy);
    }
  }

  void show(std::int32_t left, std::int32_t top) override {
    ++shows_asked_;
    post_to_ui([self = shared_from_this(), left, top] {
      self->show_now(left, top);
      ++self->shows_done_;
    });
  }

  void hide_if(std::function<bool()> still_wanted) override {
    post_to_ui([self = shared_from_this(), still_wanted = std::move(still_wanted)] {
      if (still_wanted()) self->hide_now();
    });
  }

  std::optional<Clock::time_point> hide_and_wait(std::chrono::milliseconds limit) override {
    if (std::this_thread::get_id() == ui_thread_) {
      hide_now();
      return left_screen();
    }
    {
      // Hidden by then, and no show asked for since: the ring is off the screen already.
      std::lock_guard lock(mutex_);
      if (hidden_after_ == shows_asked_.load()) return left_screen_;
    }
    auto hidden = std::make_shared<std::promise<void>>();
    std::future<void> acknowledged = hidden->get_future();
    post_to_ui([self = shared_from_this(), hidden] {
      self->hide_now();
      hidden->set_value();
    });
    if (acknowledged.wait_for(limit) != std::future_status::ready) return std::nullopt;
    return left_screen();
  }

 private:
  void show_now(std::int32_t left, std::int32_t top) {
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

  void hide_now() {
    const bool showing = gtk_widget_get_visible(window_) != 0;
    gtk_widget_hide(window_);
    // The X server has carried the unmap out once this returns.
    gdk_display_sync(gtk_widget_get_display(window_));
    std::lock_guard lock(mutex_);
    if (showing) left_screen_ = Clock::now();
    hidden_after_ = shows_done_;
  }

  Clock::time_point left_screen() {
    std::lock_guard lock(mutex_);
    return left_screen_;
  }

  GtkWidget* window_;
  WebKitWebContext* context_;
  WebKitWebView* view_ = nullptr;  // UI thread only; made with the first flash
  const std::thread::id ui_thread_;
  std::atomic<std::uint64_t> shows_asked_{0};  // shows asked for, from any thread
  std::uint64_t shows_done_ = 0;               // UI thread only: shows carried out
  std::mutex mutex_;                           // held only to read or change the two below
  std::uint64_t hidden_after_ = 0;             // the shows done when the window was last hidden
  Clock::time_point left_screen_{};            // when a showing ring was last hidden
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
