// The pointer ring's timing in the desktop's screen, over a stand-in ring window: flashes keep it
// up until their time after the last, a capture hides it first and holds flashes back until its
// picture is taken, and its timers own what they use.
#include "desktop_screen.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "tests/fake_ring.hpp"

namespace orvanta::shell {
namespace {

using namespace std::chrono_literals;
using testing::FakeRing;

template <typename Check>
bool eventually(Check check, std::chrono::milliseconds limit = 10s) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!check()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

// No X server answers there: the ring is placed from the origin (0, 0).
constexpr const char* kNoDisplay = ":987";

TEST(DesktopScreenRing, BeforeTheRingWindowExistsFlashesDoNothing) {
  auto screen = std::make_shared<DesktopScreen>(kNoDisplay);
  screen->show_pointer_at(10, 10);
  screen->hide_pointer();
  EXPECT_EQ(screen->flash_count(), 0u);
  EXPECT_EQ(screen->pointer_ring(), nullptr);
}

TEST(DesktopScreenRing, FlashesKeepTheRingUpUntilTheTimeAfterTheLast) {
  auto screen = std::make_shared<DesktopScreen>(kNoDisplay);
  auto ring = std::make_shared<FakeRing>();
  screen->set_pointer_ring(ring);
  screen->set_pointer_ring(std::make_shared<FakeRing>());  // set once: the first ring stays
  EXPECT_EQ(screen->pointer_ring(), ring);

  screen->show_pointer_at(100, 50);
  screen->show_pointer_at(300, 200);
  screen->show_pointer_at(-5, 0);
  EXPECT_EQ(screen->flash_count(), 3u);
  EXPECT_EQ(ring->shows(),
            (std::vector<std::pair<std::int32_t, std::int32_t>>{{68, 18}, {268, 168}, {-37, -32}}));
  ASSERT_TRUE(eventually([&] { return ring->asked() == 1; }));
  std::this_thread::sleep_for(300ms);
  // Only the last flash's timer hid it; the earlier two found a newer flash.
  EXPECT_EQ(ring->asked(), 1);
  EXPECT_EQ(ring->hidden(), 1);
}

TEST(DesktopScreenRing, ACaptureHidesTheRingFirstAndWaitsForItOnlyWhenItJustLeftTheScreen) {
  auto screen = std::make_shared<DesktopScreen>(kNoDisplay);
  auto ring = std::make_shared<FakeRing>();
  screen->set_pointer_ring(ring);
  ring->acknowledge(false);
  EXPECT_EQ(screen->capture_screen().error(),
            "The screen could not be captured: the pointer ring could not be hidden in time.");
  ring->acknowledge(true);
  // A ring that has just left the screen: what lay beneath it gets its moment to be drawn.
  const auto before = std::chrono::steady_clock::now();
  ring->left_screen(before);
  const Result<screen::ScreenCapture> capture = screen->capture_screen();
  EXPECT_EQ(capture.error().substr(0, 31), "The screen could not be found: ");
  EXPECT_GE(std::chrono::steady_clock::now() - before, DesktopScreen::kCaptureSettle);
  EXPECT_EQ(ring->waited(), 2);
}

TEST(DesktopScreenRing, AFlashAskedForDuringACaptureShowsOnlyOnceThePictureIsTaken) {
  auto screen = std::make_shared<DesktopScreen>(kNoDisplay);
  auto ring = std::make_shared<FakeRing>();
  screen->set_pointer_ring(ring);
  ring->hold_hiding(true);
  std::thread capture([&] { (void)screen->capture_screen(); });
  ASSERT_TRUE(eventually([&] { return ring->waited() == 1; }));
  screen->show_pointer_at(100, 50);
  screen->show_pointer_at(300, 200);  // of the flashes held back, the last one is shown
  EXPECT_TRUE(ring->shows().empty());
  EXPECT_EQ(screen->flash_count(), 0u);
  ring->hold_hiding(false);
  capture.join();
  EXPECT_EQ(ring->shows(), (std::vector<std::pair<std::int32_t, std::int32_t>>{{268, 168}}));
  EXPECT_EQ(screen->flash_count(), 1u);
}

TEST(DesktopScreenRing, TheTimerOwnsTheScreenSoItMayBeLetGoWhileTheRingFlashes) {
  auto ring = std::make_shared<FakeRing>();
  std::weak_ptr<DesktopScreen> watched;
  {
    auto screen = std::make_shared<DesktopScreen>(kNoDisplay);
    screen->set_pointer_ring(ring);
    watched = screen;
    screen->show_pointer_at(1, 1);
  }
  EXPECT_FALSE(watched.expired());  // the timer still holds it
  ASSERT_TRUE(eventually([&] { return watched.expired(); }));
  EXPECT_EQ(ring->hidden(), 1);
}

}  // namespace
}  // namespace orvanta::shell
