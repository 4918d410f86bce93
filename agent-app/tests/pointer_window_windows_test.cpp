// The pointer ring's window on Windows, on a real display, over the stand-in web view runtime
// (whose view of the ring page paints all of its window red): a flash shows the ring's outline,
// and only that, over a window of the test's own without taking the focus from it; a click on the
// ring reaches that window; no capture of the screen ever holds the ring.
#include <winsock2.h>

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app_windows.hpp"
#include "desktop_screen.hpp"
#include "pointer_ring_shape.hpp"
#include "pointer_window.hpp"
#include "testing/temp_dir.hpp"
#include "tests/test_window_windows.hpp"
#include "tray_windows.hpp"
#include "ui_loop_windows.hpp"
#include "ui_thread.hpp"
#include "webview_host_windows.hpp"

namespace orvanta::shell {

namespace {

using namespace std::chrono_literals;
using testing::Received;
using testing::TestWindow;

struct Rgb {
  int r, g, b;
  bool operator==(const Rgb&) const = default;
};

// The colour of the test's window below the ring, and the red of the ring page's stand-in.
constexpr Rgb kBelow{40, 60, 200};
constexpr COLORREF kBelowColour = RGB(40, 60, 200);
constexpr Rgb kPageRed{255, 0, 0};
// Where the tests flash the ring, relative to the primary display, and the ring's window then.
constexpr std::int32_t kAtX = 400;
constexpr std::int32_t kAtY = 300;
constexpr std::int32_t kRingLeft = kAtX - kRingSize / 2;
constexpr std::int32_t kRingTop = kAtY - kRingSize / 2;
constexpr RECT kBelowArea{200, 150, 600, 450};

// The program's UI thread: the message loop and its jobs, on the test's desktop.
class UiThread {
 public:
  UiThread()
      : thread_([] {
          if (testing::join_test_desktop()) run_ui_loop();
        }) {}
  ~UiThread() {
    stop_ui_loop();
    thread_.join();
  }
  UiThread(const UiThread&) = delete;
  UiThread& operator=(const UiThread&) = delete;

 private:
  std::thread thread_;
};

// Runs `work` on the UI thread and gives its result, or nothing when it did not run in time.
template <typename Work>
auto on_ui(Work work) -> std::optional<decltype(work())> {
  auto result = std::make_shared<std::promise<decltype(work())>>();
  std::future<decltype(work())> ran = result->get_future();
  post_to_ui([result, work = std::move(work)]() mutable { result->set_value(work()); });
  if (ran.wait_for(20s) != std::future_status::ready) return std::nullopt;
  return ran.get();
}

// The application the rings are made for, kept for the whole run: the web views hold on to it.
App& test_app() {
  static orvanta::testing::TempDir state;
  static App app = [] {
    App made;
    made.state_dir = state.str();
    return made;
  }();
  return app;
}

std::shared_ptr<DesktopScreen> screen_with_ring() {
  auto screen = std::make_shared<DesktopScreen>();
  const std::optional<Status<>> made = on_ui([&] { return create_pointer_window(*screen, test_app()); });
  if (!made || !*made) {
    ADD_FAILURE() << "the ring's window was not made: "
                  << (made ? made->error() : "the UI thread did not run");
    return nullptr;
  }
  return screen;
}

// The screen's pixels of the ring's square as the display shows them, through GDI.
std::vector<Rgb> screen_square() {
  std::vector<Rgb> pixels;
  const HDC screen = ::GetDC(nullptr);
  const HDC memory = ::CreateCompatibleDC(screen);
  BITMAPINFO format{};
  format.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  format.bmiHeader.biWidth = kRingSize;
  format.bmiHeader.biHeight = -kRingSize;  // top row first
  format.bmiHeader.biPlanes = 1;
  format.bmiHeader.biBitCount = 32;
  format.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  const HBITMAP bitmap = ::CreateDIBSection(memory, &format, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (bitmap != nullptr) {
    const HGDIOBJ before = ::SelectObject(memory, bitmap);
    if (::BitBlt(memory, 0, 0, kRingSize, kRingSize, screen, kRingLeft, kRingTop, SRCCOPY) != 0) {
      const auto* p = static_cast<const std::uint8_t*>(bits);
      for (std::int32_t i = 0; i < kRingSize * kRingSize; ++i, p += 4)
        pixels.push_back(Rgb{p[2], p[1], p[0]});
    }
    ::SelectObject(memory, before);
    ::DeleteObject(bitmap);
  }
  ::DeleteDC(memory);
  ::ReleaseDC(nullptr, screen);
  return pixels;
}

// The ring's square of a capture of the primary display.
std::vector<Rgb> captured_square(const images::Picture& picture) {
  std::vector<Rgb> pixels;
  for (std::int32_t y = kRingTop; y < kRingTop + kRingSize; ++y) {
    for (std::int32_t x = kRingLeft; x < kRingLeft + kRingSize; ++x) {
      const std::uint8_t* p = picture.pixels.data() + (std::size_t(y) * picture.width + std::size_t(x)) * 4;
      pixels.push_back(picture.bgr ? Rgb{p[2], p[1], p[0]} : Rgb{p[0], p[1], p[2]});
    }
  }
  return pixels;
}

// How many pixels of the square differ from the ring's outline in the page's red over kBelow.
int off_the_ring(const std::vector<Rgb>& square) {
  if (square.size() != std::size_t{kRingSize} * kRingSize) return kRingSize * kRingSize;
  int off = 0;
  for (std::int32_t y = 0; y < kRingSize; ++y) {
    for (std::int32_t x = 0; x < kRingSize; ++x) {
      const Rgb expected = is_ring_pixel(x, y) ? kPageRed : kBelow;
      off += square[std::size_t(y) * kRingSize + std::size_t(x)] == expected ? 0 : 1;
    }
  }
  return off;
}

// How many pixels of the square are not kBelow.
int not_below(const std::vector<Rgb>& square) {
  int off = 0;
  for (const Rgb& pixel : square) off += pixel == kBelow ? 0 : 1;
  return static_cast<int>(kRingSize * kRingSize - square.size()) + off;
}

// Waits until the display shows the test window's colour in the ring's square.
bool below_drawn() {
  for (int tries = 0; tries < 200; ++tries) {
    if (not_below(screen_square()) == 0) return true;
    std::this_thread::sleep_for(25ms);
  }
  return false;
}

// Flashes the ring at (kAtX, kAtY) again and again until the display shows it drawn by its page.
bool flash_until_drawn(DesktopScreen& screen) {
  int off = 0;
  for (int tries = 0; tries < 300; ++tries) {
    if (tries % 10 == 0) screen.show_pointer_at(kAtX, kAtY);
    if ((off = off_the_ring(screen_square())) == 0) return true;
    std::this_thread::sleep_for(50ms);
  }
  ADD_FAILURE() << off << " pixels of the ring's square never showed the ring over the window";
  return false;
}

// The screen and its ring for the whole run: a ring's window is made once by set-up.
DesktopScreen* shared_screen = nullptr;

class RingWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(shared_screen, nullptr);
    ASSERT_TRUE(below.ok());
    ASSERT_TRUE(below_drawn());
  }
  void TearDown() override { shared_screen->hide_pointer(); }

  DesktopScreen& screen = *shared_screen;
  TestWindow below{kBelowArea, kBelowColour, kBelowColour};
};

TEST_F(RingWindow, AFlashShowsTheRingsOutlineOverTheWindowBelowAndLeavesItTheFocus) {
  const HWND foreground = ::GetForegroundWindow();
  ASSERT_NE(foreground, nullptr);
  ASSERT_TRUE(flash_until_drawn(screen));
  EXPECT_EQ(::GetForegroundWindow(), foreground);
}

TEST_F(RingWindow, AClickOnTheRingReachesTheWindowBelow) {
  ASSERT_TRUE(flash_until_drawn(screen));
  // The dot at the ring's centre is a pixel of the ring's window.
  ASSERT_TRUE(is_ring_pixel(kRingSize / 2, kRingSize / 2));
  ASSERT_TRUE(::SetCursorPos(kAtX, kAtY));
  INPUT click[2]{};
  click[0].type = click[1].type = INPUT_MOUSE;
  click[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
  click[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
  ASSERT_EQ(::SendInput(2, click, sizeof(INPUT)), 2u);
  const std::string at = std::to_string(kAtX) + "," + std::to_string(kAtY);
  EXPECT_TRUE(below.wait_for([&](const Received& r) {
    return r.events == std::vector<std::string>{"down L " + at, "up L " + at};
  })) << below.received().events.size()
      << " events";
  // The ring was on the screen all the while.
  EXPECT_EQ(off_the_ring(screen_square()), 0);
}

TEST_F(RingWindow, NoCaptureHoldsTheRing) {
  struct Case {
    const char* name;
    std::function<void()> alongside;  // runs while the capture is taken, on a thread of its own
  };
  const Case cases[] = {
      {"right after a flash", [] {}},
      {"while the ring flashes again and again",
       [this] {
         for (int i = 0; i < 20; ++i) {
           screen.show_pointer_at(kAtX, kAtY);
           std::this_thread::sleep_for(10ms);
         }
       }},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(flash_until_drawn(screen)) << c.name;
    screen.show_pointer_at(kAtX, kAtY);
    std::thread alongside(c.alongside);
    const Result<screen::ScreenCapture> capture = screen.capture_screen();
    alongside.join();
    ASSERT_TRUE(capture) << c.name << ": " << capture.error();
    EXPECT_EQ(not_below(captured_square(capture->picture)), 0) << c.name;
  }
}

TEST(RingWindowMade, NeverShownIsHiddenWithoutAskingTheUiThread) {
  const std::shared_ptr<DesktopScreen> screen = screen_with_ring();
  ASSERT_NE(screen, nullptr);
  const std::shared_ptr<PointerRing> ring = screen->pointer_ring();
  ASSERT_NE(ring, nullptr);
  // The UI thread is held until the ring has answered.
  std::promise<void> answered;
  std::shared_future<void> let_go = answered.get_future().share();
  post_to_ui([let_go] { let_go.wait(); });
  const std::optional<std::chrono::steady_clock::time_point> left = ring->hide_and_wait(200ms);
  answered.set_value();
  EXPECT_EQ(left, std::optional(std::chrono::steady_clock::time_point{}));
}

}  // namespace
}  // namespace orvanta::shell

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (!orvanta::shell::testing::join_test_desktop_from_main()) return 1;
  const orvanta::shell::UiThread ui;
  const std::shared_ptr<orvanta::shell::DesktopScreen> screen = orvanta::shell::screen_with_ring();
  if (screen == nullptr) return 1;
  orvanta::shell::shared_screen = screen.get();
  return RUN_ALL_TESTS();
}
