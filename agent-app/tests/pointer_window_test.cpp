// The pointer ring's real window (GTK and WebKitGTK) on Xvfb beside the desktop's screen: the
// ring shows where the mouse acts and hides after its time, never appears in a capture, and may
// be let go while it flashes; typed text reaches a GTK text view.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "app.hpp"
#include "desktop_screen.hpp"
#include "pointer_window.hpp"
#include "tests/x_test_server.hpp"

// Last: Xlib's headers define macros (Status among them) that would break the ones above.
#include <gdk/gdkx.h>
#undef Status

namespace orvanta::shell {
namespace {

using screen::Move;
using screen::StopCheck;
using screen::Type;
using testing::TestXServer;
using namespace std::chrono_literals;

const std::string kArtifacts = SCREEN_TEST_ARTIFACTS;
// A ring page's first load starts a web process: a wide margin for a busy machine.
constexpr std::chrono::milliseconds kPageLoads{60'000};
const StopCheck kGoOn = []() -> std::optional<std::string> { return std::nullopt; };

// One X server with a primary display at (1920, 0) beside a display on its left, and GTK on it,
// for the whole binary (GTK starts once a process).
class GtkOnXvfb : public ::testing::Environment {
 public:
  void SetUp() override {
    server = std::make_unique<TestXServer>(3840, 1080);
    if (!server->ok()) return;
    server->show_known_picture();
    server->set_monitors({{"left", false, 0, 0, 1920, 1080}, {"main", true, 1920, 0, 1920, 1080}});
    ::setenv("DISPLAY", server->name().c_str(), 1);
    ::setenv("GDK_BACKEND", "x11", 1);
    ::setenv("NO_AT_BRIDGE", "1", 1);
    ::unsetenv("WAYLAND_DISPLAY");
    gtk_ready = gtk_init_check(nullptr, nullptr) != 0;
  }
  void TearDown() override { server.reset(); }

  static inline std::unique_ptr<TestXServer> server;
  static inline bool gtk_ready = false;
};
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new GtkOnXvfb);

// Runs the main loop until `done` holds or `limit` passes.
template <typename Check>
bool pump_until(Check done, std::chrono::milliseconds limit = 20s) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    while (gtk_events_pending() != 0) gtk_main_iteration_do(FALSE);
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// Runs `work` on a thread of its own (as the blocking pool does) while the main loop runs.
template <typename Work>
auto on_worker(Work work) {
  auto result = std::async(std::launch::async, std::move(work));
  pump_until([&] { return result.wait_for(0ms) == std::future_status::ready; }, 30s);
  return result.get();
}

struct Placed {
  std::int16_t x, y;
  std::uint16_t width, height;
};

// The ring's window while the X server shows it: a mapped override-redirect window of the ring's size.
std::optional<Placed> shown_ring() {
  xcb_connection_t* connection = GtkOnXvfb::server->connection();
  std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> tree(
      xcb_query_tree_reply(connection, xcb_query_tree(connection, GtkOnXvfb::server->root()), nullptr),
      &std::free);
  if (!tree) return std::nullopt;
  const xcb_window_t* children = xcb_query_tree_children(tree.get());
  for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
    std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> attributes(
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, children[i]),
                                        nullptr),
        &std::free);
    if (!attributes || attributes->override_redirect == 0 || attributes->map_state != XCB_MAP_STATE_VIEWABLE)
      continue;
    std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> geometry(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, children[i]), nullptr), &std::free);
    if (geometry && geometry->width == kRingSize && geometry->height == kRingSize) {
      return Placed{geometry->x, geometry->y, geometry->width, geometry->height};
    }
  }
  return std::nullopt;
}

// Pixels of the ring's red (230, 30, 60) in a picture, red first.
int red_pixels(const images::Picture& picture) {
  int count = 0;
  for (std::size_t i = 0; i + 2 < picture.pixels.size(); i += picture.channels) {
    const std::uint8_t* p = picture.pixels.data() + i;
    const std::uint8_t r = picture.bgr ? p[2] : p[0];
    const std::uint8_t b = picture.bgr ? p[0] : p[2];
    if (r > 180 && p[1] < 90 && b < 120) ++count;
  }
  return count;
}

class RingWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!GtkOnXvfb::server || !GtkOnXvfb::server->ok() || !GtkOnXvfb::gtk_ready) {
      GTEST_SKIP() << "Xvfb or GTK did not start";
    }
    screen = std::make_shared<DesktopScreen>(GtkOnXvfb::server->name());
    ASSERT_TRUE(create_pointer_window(*screen, app));
    std::filesystem::create_directories(kArtifacts);
  }

  App app;
  std::shared_ptr<DesktopScreen> screen;
};

TEST_F(RingWindow, TheRingShowsWhereTheMouseActsAndHidesAfterItsTime) {
  TestXServer& server = *GtkOnXvfb::server;
  ASSERT_TRUE(on_worker([&] { return screen->perform_input(Move{100, 50}, kGoOn); }));
  EXPECT_EQ(server.pointer(), (std::pair<std::int16_t, std::int16_t>{2020, 50}));
  std::optional<Placed> ring;
  ASSERT_TRUE(pump_until([&] { return (ring = shown_ring()).has_value(); }));
  EXPECT_EQ(ring->x, 1988);
  EXPECT_EQ(ring->y, 18);
  // The page draws the ring in red once it has loaded.
  ASSERT_TRUE(pump_until([&] { return red_pixels(server.grab(1988, 18, 64, 64)) > 100; }, kPageLoads));
  testing::write_png(kArtifacts + "/pointer-ring.png", server.grab(1940, 0, 160, 120));
  ASSERT_TRUE(pump_until([] { return !shown_ring(); }, 10s));
}

TEST_F(RingWindow, ACaptureNeverShowsTheRing) {
  TestXServer& server = *GtkOnXvfb::server;
  on_worker([&] {
    screen->show_pointer_at(300, 300);
    return 0;
  });
  ASSERT_TRUE(pump_until([&] { return red_pixels(server.grab(1920 + 268, 268, 64, 64)) > 100; }, kPageLoads));
  const Result<screen::ScreenCapture> capture = on_worker([&] { return screen->capture_screen(); });
  ASSERT_TRUE(capture) << capture.error();
  EXPECT_FALSE(shown_ring());
  // The ring's square of the capture holds the known picture again, no red.
  images::Picture around{64, 64, 4, capture->picture.bgr, {}};
  for (std::uint32_t y = 268; y < 332; ++y) {
    const std::uint8_t* row =
        capture->picture.pixels.data() + (std::size_t{y} * capture->picture.width + 268) * 4;
    around.pixels.insert(around.pixels.end(), row, row + 64 * 4);
  }
  EXPECT_EQ(red_pixels(around), 0);
}

TEST_F(RingWindow, AHiddenRingIsLeftAloneAndTellsWhenItLeftTheScreen) {
  const std::shared_ptr<PointerRing> ring = screen->pointer_ring();
  using Moment = std::optional<std::chrono::steady_clock::time_point>;
  // Never shown: never on the screen, and nothing asked of the UI thread (no main loop runs here).
  EXPECT_EQ(std::async(std::launch::async, [&] { return ring->hide_and_wait(2s); }).get(),
            Moment(std::chrono::steady_clock::time_point{}));
  const auto asked = std::chrono::steady_clock::now();
  ring->show(100, 100);
  ASSERT_TRUE(pump_until([] { return shown_ring().has_value(); }));
  const Moment left = on_worker([&] { return ring->hide_and_wait(10s); });
  ASSERT_TRUE(left);
  EXPECT_GE(*left, asked);
  EXPECT_FALSE(shown_ring());
  // Hidden, and no show asked for since: the same moment, again without the UI thread.
  EXPECT_EQ(std::async(std::launch::async, [&] { return ring->hide_and_wait(2s); }).get(), left);
}

TEST_F(RingWindow, TheScreenMayBeLetGoWhileTheRingFlashes) {
  std::weak_ptr<DesktopScreen> watched = screen;
  on_worker([&] {
    screen->show_pointer_at(500, 500);
    return 0;
  });
  screen.reset();  // as at Quit: nothing of the shell holds it any more
  EXPECT_FALSE(watched.expired());
  ASSERT_TRUE(pump_until([&] { return watched.expired(); }, 10s));
  // The window went with its last owner, on the UI thread.
  ASSERT_TRUE(pump_until([] { return !shown_ring(); }, 10s));
}

TEST_F(RingWindow, TypedTextReachesAGtkTextView) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWidget* view = gtk_text_view_new();
  gtk_container_add(GTK_CONTAINER(window), view);
  gtk_window_set_default_size(GTK_WINDOW(window), 400, 200);
  gtk_widget_show_all(window);
  ASSERT_TRUE(pump_until([&] { return gtk_widget_get_mapped(window) != 0; }));
  gtk_widget_grab_focus(view);
  // The keyboard's focus on the window once the X server shows it, and GTK told of it.
  xcb_connection_t* connection = GtkOnXvfb::server->connection();
  const auto xid = static_cast<xcb_window_t>(gdk_x11_window_get_xid(gtk_widget_get_window(window)));
  ASSERT_TRUE(pump_until([&] {
    std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> attributes(
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, xid), nullptr),
        &std::free);
    return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
  }));
  xcb_set_input_focus(connection, XCB_INPUT_FOCUS_POINTER_ROOT, xid, XCB_CURRENT_TIME);
  GtkOnXvfb::server->sync();
  ASSERT_TRUE(pump_until([&] { return gtk_widget_has_focus(view) != 0; }));

  // Characters of the keyboard's plain and shifted levels and line breaks, and characters the
  // keyboard lacks (typed on lent keys), many of them different.
  GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(view));
  for (const std::string text : {
           "Hello, World! (1 + 2) = 3; {ok}\n\tnext line: ~done~",
           "\u0416\u0417\u0418\u0419",
           "\u0421\u044a\u0435\u0448\u044c \u0436\u0435 \u0435\u0449\u0451 \u044d\u0442\u0438\u0445 "
           "\u043c\u044f\u0433\u043a\u0438\u0445 \u0444\u0440\u0430\u043d\u0446\u0443\u0437\u0441\u043a"
           "\u0438\u0445 \u0431\u0443\u043b\u043e\u043a",
           "caf\u00e9 \u2014 \u6771\u4eac \u20ac5 \u0416",
       }) {
    gtk_text_buffer_set_text(buffer, "", 0);
    ASSERT_TRUE(on_worker([&] { return screen->perform_input(Type{text}, kGoOn); }));
    std::string shown;
    const bool arrived = pump_until(
        [&] {
          GtkTextIter start;
          GtkTextIter end;
          gtk_text_buffer_get_bounds(buffer, &start, &end);
          char* all = gtk_text_buffer_get_text(buffer, &start, &end, FALSE);
          shown = all;
          g_free(all);
          return shown == text;
        },
        5s);
    EXPECT_TRUE(arrived) << shown;
  }
  gtk_widget_destroy(window);
}

}  // namespace
}  // namespace orvanta::shell
