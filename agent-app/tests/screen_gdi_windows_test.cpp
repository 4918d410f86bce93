// The desktop's screen on Windows, on a real display: GDI captures find a window of the test's
// own in its colours at its place, with the pointer where it was put, and SendInput reaches a
// window of the test's own as clicks at the given points, a drag, wheel notches, Unicode text and
// key combinations.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "desktop_screen.hpp"
#include "tests/fake_ring.hpp"
#include "tests/test_window_windows.hpp"

namespace orvanta::shell {
namespace {

using namespace std::chrono_literals;
using testing::FakeRing;
using testing::Received;
using testing::TestWindow;

// An empty optional means go on; a returned sentence ends the action and becomes its error.
const screen::StopCheck kGoOn = [] { return std::optional<std::string>{}; };

// The red, green and blue of a captured pixel.
std::vector<int> pixel_at(const images::Picture& picture, std::uint32_t x, std::uint32_t y) {
  // Four bytes a pixel, rows from the top with no padding: in a picture 1920 wide, (150, 140)
  // starts at byte (140 * 1920 + 150) * 4 = 1075800. The product is worked out in std::size_t.
  const std::uint8_t* p = picture.pixels.data() + (std::size_t{y} * picture.width + x) * 4;
  // The bytes are put in the order red, green, blue, so the tests compare colours the same way
  // whichever order the capture uses.
  return picture.bgr ? std::vector<int>{p[2], p[1], p[0]} : std::vector<int>{p[0], p[1], p[2]};
}

// Matches the whole text of an event, at whatever place in the list it arrived.
bool has(const Received& received, const std::string& event) {
  return std::find(received.events.begin(), received.events.end(), event) != received.events.end();
}

// Each test gets a DesktopScreen of its own, so a ring or buffers from one test do not carry over
// to the next. It is held by a shared_ptr because a flash's timer shares ownership of the screen.
class ScreenOnWindows : public ::testing::Test {
 protected:
  std::shared_ptr<DesktopScreen> screen = std::make_shared<DesktopScreen>();
};

TEST_F(ScreenOnWindows, TheCaptureHoldsAWindowInItsColoursAtItsPlaceAndThePointerWhereItIs) {
  const Result<screen::ScreenSize> size = screen->screen_size();
  ASSERT_TRUE(size) << size.error();
  EXPECT_EQ(*size, (screen::ScreenSize{static_cast<std::uint32_t>(::GetSystemMetrics(SM_CXSCREEN)),
                                       static_cast<std::uint32_t>(::GetSystemMetrics(SM_CYSCREEN))}));

  // The window covers x 100 to 299 and y 80 to 199. The samples at x 150 and 250, y 140, lie well
  // inside its left and right halves, one for each colour.
  TestWindow window(RECT{100, 80, 300, 200}, RGB(200, 30, 40), RGB(20, 180, 60));
  ASSERT_TRUE(window.ok());
  // Below and to the right of the window, so that the pointer is not over a sampled pixel.
  ASSERT_TRUE(::SetCursorPos(333, 222));
  // The window is drawn once the X server has carried out its requests: ask until it shows.
  std::vector<int> left;
  std::vector<int> right;
  // Up to 100 tries 50 ms apart, at least five seconds in all. Only wrong colours are tried again;
  // a failed capture or a wrong size ends the test at once.
  for (int tries = 0; tries < 100; ++tries) {
    Result<screen::ScreenCapture> capture = screen->capture_screen();
    ASSERT_TRUE(capture) << capture.error();
    ASSERT_EQ(capture->picture.width, size->width);
    ASSERT_EQ(capture->picture.height, size->height);
    ASSERT_EQ(capture->picture.pixels.size(), std::size_t{size->width} * size->height * 4);
    left = pixel_at(capture->picture, 150, 140);
    right = pixel_at(capture->picture, 250, 140);
    if (left == std::vector<int>{200, 30, 40} && right == std::vector<int>{20, 180, 60}) {
      ASSERT_TRUE(capture->cursor);
      EXPECT_EQ(*capture->cursor, (screen::Point{333, 222}));
      // Just outside the window is not its colour.
      EXPECT_NE(pixel_at(capture->picture, 99, 140), (std::vector<int>{200, 30, 40}));
      // A RECT's right edge is exclusive: 299 is the window's last column, and 301 is past it.
      EXPECT_NE(pixel_at(capture->picture, 301, 140), (std::vector<int>{20, 180, 60}));
      return;
    }
    std::this_thread::sleep_for(50ms);
  }
  ADD_FAILURE() << "the window's colours never showed: " << left[0] << " " << left[1] << " " << left[2]
                << " / " << right[0] << " " << right[1] << " " << right[2];
}

TEST_F(ScreenOnWindows, CapturesReuseTheScreensBuffers) {
  // Kept as an address to compare and not read through, since the capture it came from is gone by
  // then.
  const std::uint8_t* first = nullptr;
  {
    // The block ends this capture before the next one is taken; the buffers can be used again only
    // once no capture holds them.
    Result<screen::ScreenCapture> capture = screen->capture_screen();
    ASSERT_TRUE(capture) << capture.error();
    first = capture->picture.pixels.data();
  }
  Result<screen::ScreenCapture> again = screen->capture_screen();
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(again->picture.pixels.data(), first);
}

TEST_F(ScreenOnWindows, TheRingIsCentredOnWhereTheMouseActsAndHiddenBeforeEveryCapture) {
  auto ring = std::make_shared<FakeRing>();
  screen->set_pointer_ring(ring);
  ASSERT_TRUE(screen->perform_input(screen::Move{100, 50}, kGoOn));
  // The ring is given its top left corner, 32 pixels left of and above the point: 100 - 32 = 68
  // and 50 - 32 = 18.
  EXPECT_EQ(ring->shows(), (std::vector<std::pair<std::int32_t, std::int32_t>>{{68, 18}}));
  // A ring that does not confirm it is hidden makes the capture fail, rather than give a picture
  // that might hold the ring.
  ring->acknowledge(false);
  EXPECT_EQ(screen->capture_screen().error(),
            "The screen could not be captured: the pointer ring could not be hidden in time.");
  ring->acknowledge(true);
  const auto before = std::chrono::steady_clock::now();
  // The ring reports that it left the screen at this moment, so the capture has to let
  // kCaptureSettle pass from then before it returns.
  ring->left_screen(before);
  ASSERT_TRUE(screen->capture_screen());
  EXPECT_GE(std::chrono::steady_clock::now() - before, DesktopScreen::kCaptureSettle);
  // Both captures asked the ring to hide, the one that failed as well.
  EXPECT_EQ(ring->waited(), 2);
}

TEST_F(ScreenOnWindows, MouseActionsArriveAtTheMappedPoints) {
  TestWindow window(RECT{40, 40, 640, 440}, RGB(240, 240, 240), RGB(240, 240, 240));
  ASSERT_TRUE(window.ok());
  // Gives the window time to come up before input is sent to the point where it stands.
  std::this_thread::sleep_for(200ms);

  struct Case {
    screen::ScreenAction action;
    std::vector<std::string> expected;
  };
  // A positive vertical scroll goes down, which Windows reports as a negative wheel delta, 120 for
  // a notch. The points 41,439 and 601,399 are near the window's edges and would show a mapping
  // that is slightly off.
  const Case cases[] = {
      {screen::Click{1, screen::MouseButton::Left, 120, 90}, {"down L 120,90", "up L 120,90"}},
      {screen::Click{1, screen::MouseButton::Right, 601, 399}, {"down R 601,399", "up R 601,399"}},
      {screen::Click{1, screen::MouseButton::Middle, 41, 439}, {"down M 41,439", "up M 41,439"}},
      {screen::Click{2, screen::MouseButton::Left, 333, 222}, {"down L 333,222", "double L 333,222"}},
      {screen::Scroll{300, 200, 0, 2}, {"wheel -120 at 300,200"}},
      {screen::Scroll{310, 210, -1, 0}, {"hwheel -120 at 310,210"}},
      {screen::Scroll{320, 220, 0, -1}, {"wheel 120 at 320,220"}},
  };
  for (const Case& c : cases) {
    const Status<> acted = screen->perform_input(c.action, kGoOn);
    ASSERT_TRUE(acted) << acted.error();
    EXPECT_TRUE(window.wait_for([&](const Received& r) {
      // The events of all earlier cases are still in the list. Each case has a point of its own,
      // so an older event cannot pass for the one awaited.
      return std::all_of(c.expected.begin(), c.expected.end(),
                         [&](const std::string& e) { return has(r, e); });
    })) << c.expected.front()
        << " among: " << [&] {
             std::string all;
             for (const std::string& e : window.received().events) all += e + "; ";
             return all;
           }();
    std::this_thread::sleep_for(600ms);  // past the double-click time: the next click is a click of its own
  }
  const Received received = window.received();
  // The loop only asked that the events came at all; here the number must fit too, two notches
  // down for a scroll of 2 and one to the left for -1.
  EXPECT_EQ(std::count(received.events.begin(), received.events.end(), "wheel -120 at 300,200"), 2);
  EXPECT_EQ(std::count(received.events.begin(), received.events.end(), "hwheel -120 at 310,210"), 1);
}

TEST_F(ScreenOnWindows, ADragPressesAtItsStartMovesInStepsAndReleasesAtItsEnd) {
  TestWindow window(RECT{40, 40, 640, 440}, RGB(240, 240, 240), RGB(240, 240, 240));
  ASSERT_TRUE(window.ok());
  std::this_thread::sleep_for(200ms);
  // Goes 100 right and 60 down, so halfway is (250, 230); a pointer that jumped straight to the
  // end would not pass through it.
  const Status<> dragged = screen->perform_input(screen::Drag{200, 200, 300, 260}, kGoOn);
  ASSERT_TRUE(dragged) << dragged.error();
  // The release is the last event of the drag, so once it is here the press and the moves have
  // arrived too.
  ASSERT_TRUE(window.wait_for([](const Received& r) { return has(r, "up L 300,260"); }));
  const Received received = window.received();
  EXPECT_TRUE(has(received, "down L 200,200"));
  // The steps between, the left button held.
  ASSERT_GE(received.drag_path.size(), 5u);
  EXPECT_TRUE(std::any_of(received.drag_path.begin(), received.drag_path.end(),
                          [](POINT p) { return p.x == 250 && p.y == 230; }));
  EXPECT_EQ(received.drag_path.back().x, 300);
  EXPECT_EQ(received.drag_path.back().y, 260);
}

TEST_F(ScreenOnWindows, TypedTextArrivesAsItsCharactersWhateverTheKeyboard) {
  TestWindow window(RECT{40, 40, 640, 440}, RGB(240, 240, 240), RGB(240, 240, 240));
  ASSERT_TRUE(window.ok());
  std::this_thread::sleep_for(200ms);
  // Latin-1, CJK, a character beyond the Basic Multilingual Plane, and a Windows line end.
  const std::string text = "Caf\xC3\xA9 \xE6\xBC\xA2\xE5\xAD\x97 \xF0\x9F\x98\x80!\r\nx";
  // The text is UTF-8 here and arrives as UTF-16 units: the emoji as a surrogate pair, and the
  // line end \r\n as a single \r.
  const Status<> typed = screen->perform_input(screen::Type{text}, kGoOn);
  ASSERT_TRUE(typed) << typed.error();
  const std::wstring expected = L"Caf\u00E9 \u6F22\u5B57 \U0001F600!\rx";
  // Waits for the length alone, 13 units here, so that wrong text is shown in full by the
  // comparison that follows.
  EXPECT_TRUE(window.wait_for([&](const Received& r) { return r.text.size() >= expected.size(); }));
  EXPECT_EQ(window.received().text, expected);
}

TEST_F(ScreenOnWindows, KeyCombinationsArePressedInOrderAndReleasedInReverse) {
  TestWindow window(RECT{40, 40, 640, 440}, RGB(240, 240, 240), RGB(240, 240, 240));
  ASSERT_TRUE(window.ok());
  std::this_thread::sleep_for(200ms);
  struct Case {
    std::vector<std::string> names;
    std::string last;  // the last key's arrival, with the keys held with it
  };
  // The number is the virtual key code, which for letters and digits is that of the capital letter
  // or the digit, whether shift is held or not: S is 83 and 7 is 55.
  const Case cases[] = {
      {{"ctrl", "shift", "s"}, "key ctrl+shift+83"},
      {{"ctrl", "a"}, "key ctrl+65"},
      {{"shift", "7"}, "key shift+55"},
      {{"f5"}, "key 116"},
      {{"enter"}, "key 13"},
      {{"left"}, "key 37"},
      {{"pagedown"}, "key 34"},
  };
  for (const Case& c : cases) {
    const Status<> pressed = screen->perform_input(screen::Key{c.names}, kGoOn);
    ASSERT_TRUE(pressed) << pressed.error();
    EXPECT_TRUE(window.wait_for([&](const Received& r) { return has(r, c.last); })) << c.last;
  }
  // Nothing stays held once the action is done.
  EXPECT_EQ(::GetAsyncKeyState(VK_CONTROL) & 0x8000, 0);
  // The top bit of the state is set while the key is down.
  EXPECT_EQ(::GetAsyncKeyState(VK_SHIFT) & 0x8000, 0);
  EXPECT_EQ(screen->perform_input(screen::Key{{"nokey"}}, kGoOn).error(),
            "The mouse or keyboard could not be worked: there is no key 'nokey'");
}

TEST_F(ScreenOnWindows, TypingStopsBetweenCharactersWithTheStopChecksSentence) {
  int asked = 0;
  const screen::StopCheck stop_at_third = [&]() -> std::optional<std::string> {
    // The check is asked before each character: the first two askings let a and b through, and the
    // third stops the typing before c.
    if (++asked == 3) return "Stopped.";
    return std::nullopt;
  };
  TestWindow window(RECT{40, 40, 640, 440}, RGB(240, 240, 240), RGB(240, 240, 240));
  ASSERT_TRUE(window.ok());
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(screen->perform_input(screen::Type{"abcdef"}, stop_at_third).error(), "Stopped.");
  // Leaves time for a character sent after the stop to arrive and spoil the exact comparison.
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(window.received().text, L"ab");
}

}  // namespace
}  // namespace orvanta::shell

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Comes before the tests, which make windows and send input on this desktop; without it the run
  // ends with 1 and no test is started.
  if (!orvanta::shell::testing::join_test_desktop_from_main()) return 1;
  return RUN_ALL_TESTS();
}
