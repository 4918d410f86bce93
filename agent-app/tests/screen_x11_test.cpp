// The desktop's screen on a real X server (Xvfb): screenshots of a known picture scaled as the
// screen tools give them, coordinates mapped back, and every action observed through the server.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "agent/screen_call.hpp"
#include "base/digest.hpp"
#include "desktop_screen.hpp"
#include "images/picture.hpp"
#include "key_lending.hpp"
#include "screen/screen_actions.hpp"
#include "screen/screenshot.hpp"
#include "tests/x_test_server.hpp"

#define XK_MISCELLANY
#define XK_LATIN1
#include <X11/keysymdef.h>

namespace orvanta::shell {
namespace {

using json::Json;
using screen::Click;
using screen::Drag;
using screen::Key;
using screen::MouseButton;
using screen::Move;
using screen::ScreenAction;
using screen::Scroll;
using screen::StopCheck;
using screen::Type;
using testing::EventWindow;
using testing::SeenEvent;
using testing::TestMonitor;
using testing::TestXServer;
using namespace std::chrono_literals;

// The directory comes from the build and is made when the first screenshot is kept.
const std::string kArtifacts = SCREEN_TEST_ARTIFACTS;
// Never stops an action; the tests of stopping pass a check of their own.
const StopCheck kGoOn = []() -> std::optional<std::string> { return std::nullopt; };

// The screenshot's picture, decoded, kept as an artefact under `name`.
images::Picture decoded_screenshot(const Json& shot, const std::string& name) {
  // The call's result carries the picture as base64 text of a JPEG. A step that fails is recorded
  // as a test failure, and the caller then gets an empty picture.
  const Result<std::string> jpeg = base64_decode(shot.at("image").get<std::string>());
  EXPECT_TRUE(jpeg);
  std::filesystem::create_directories(kArtifacts);
  // Written before it is decoded, so that a JPEG the decoder refuses can still be looked at.
  std::ofstream(kArtifacts + "/" + name + ".jpg", std::ios::binary) << (jpeg ? *jpeg : std::string());
  Result<images::Picture> picture = images::decode_picture(jpeg ? *jpeg : std::string());
  EXPECT_TRUE(picture);
  if (picture) testing::write_png(kArtifacts + "/" + name + ".png", *picture);
  return picture ? std::move(*picture) : images::Picture{};
}

// The known picture's colour under a screenshot pixel, and the screenshot's own there.
void expect_known_colour(const images::Picture& shot, std::uint32_t px, std::uint32_t py,
                         std::uint32_t screen_x, std::uint32_t screen_y, std::uint32_t width,
                         std::uint32_t height) {
  std::uint8_t want[3];
  // The colour is worked out from the place on the whole X screen and that screen's size, not from
  // the screenshot's scaled pixels.
  testing::known_pixel(screen_x, screen_y, width, height, want);
  const std::uint8_t* got = shot.pixels.data() + (std::size_t{py} * shot.width + px) * 4;
  // Scaling and JPEG both shift colours a little, so each channel may be off by up to 14.
  for (int c = 0; c < 3; ++c)
    EXPECT_NEAR(got[c], want[c], 14) << "channel " << c << " at " << px << ", " << py;
}

class DesktopScreenX11 : public ::testing::Test {
 protected:
  // Called by each test with the size it needs, which is why this is not done in SetUp. The known
  // picture is put up before the screen is made, so every capture finds it there.
  void start(std::uint32_t width, std::uint32_t height) {
    server = std::make_unique<TestXServer>(width, height);
    if (!server->ok()) GTEST_SKIP() << "Xvfb is not installed or did not start";
    server->show_known_picture();
    screen = std::make_shared<DesktopScreen>(server->name());
  }

  // Goes through the same call as the screen tool, so its coordinates are those of a screenshot
  // and are scaled up. Tests that use perform_input directly give the display's own pixels
  // instead.
  Result<Json> act(const Json& args) { return agent::run_screen_call(args, *screen, 0ms, kGoOn); }

  // Declared before the screen so that it is destroyed after it: members go in reverse order, and
  // the fixture lets go of the screen while its server still runs.
  std::unique_ptr<TestXServer> server;
  std::shared_ptr<DesktopScreen> screen;
};

TEST_F(DesktopScreenX11, AFullHdScreenIsPicturedAt1430By804WithThePointerMarked) {
  start(1920, 1080);
  server->warp_pointer(960, 540);
  // Without arguments the call carries out no action and only gives a screenshot.
  const Result<Json> shot = agent::run_screen_call(std::nullopt, *screen, 0ms, kGoOn);
  ASSERT_TRUE(shot) << shot.error();
  EXPECT_EQ(shot->at("width"), 1430);
  EXPECT_EQ(shot->at("height"), 804);
  EXPECT_EQ(shot->at("screen_width"), 1920);
  EXPECT_EQ(shot->at("screen_height"), 1080);
  // The pointer is scaled like the picture: 960 * 1430 / 1920 = 715 and 540 * 804 / 1080 = 402.
  EXPECT_EQ(shot->at("cursor"), Json::array({715, 402}));
  const images::Picture picture = decoded_screenshot(*shot, "screenshot-1920x1080");
  // The size is checked fatally because the reads below index the pixels by it.
  ASSERT_EQ(picture.width, 1430u);
  ASSERT_EQ(picture.height, 804u);
  // Away from the grid lines and the mark, the colours of the screen under each pixel.
  struct Sample {
    std::uint32_t px, py;
  };
  // Each sample is taken back to the screen point it shows, (30, 30) to (40, 40) for one, and
  // compared with the known colour there.
  for (const Sample& s :
       {Sample{30, 30}, Sample{400, 700}, Sample{1400, 60}, Sample{1000, 500}, Sample{700, 300}}) {
    const auto sx = static_cast<std::uint32_t>(screen::screen_coordinate(s.px, 1920, 1430));
    const auto sy = static_cast<std::uint32_t>(screen::screen_coordinate(s.py, 1080, 804));
    expect_known_colour(picture, s.px, s.py, sx, sy, 1920, 1080);
  }
  // The first byte of a pixel is its red and the second its green: the mark at the pointer is
  // strongly red.
  const std::uint8_t* mark = picture.pixels.data() + (std::size_t{402} * 1430 + 715) * 4;
  EXPECT_GT(mark[0], 170);
  EXPECT_LT(mark[1], 90);
}

TEST_F(DesktopScreenX11, CapturesReuseTheScreensBuffersAndTwoAtOnceEachHaveTheirOwn) {
  start(800, 600);
  // Keeps the pointer in one place, so that the screenshots compared below can be equal to the
  // byte.
  server->warp_pointer(100, 100);
  const std::uint8_t* kept = nullptr;
  Json first;
  {
    // The block ends the first capture, which gives its buffers back; its screenshot is kept to
    // compare with the later ones.
    const Result<screen::ScreenCapture> capture = screen->capture_screen();
    ASSERT_TRUE(capture) << capture.error();
    kept = capture->picture.pixels.data();
    first = *screen::encode_screenshot(*capture);
  }
  const Result<screen::ScreenCapture> again = screen->capture_screen();
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(again->picture.pixels.data(), kept);  // the same memory, not fresh
  // A second capture while the first holds the buffers gets buffers of its own.
  const Result<screen::ScreenCapture> beside = screen->capture_screen();
  ASSERT_TRUE(beside) << beside.error();
  // The capture named again is still alive here, so the two must not share memory, though they
  // show the same pixels.
  EXPECT_NE(beside->picture.pixels.data(), kept);
  EXPECT_EQ(beside->picture.pixels, again->picture.pixels);
  // A capture without the screen's buffers makes the same screenshot.
  screen::ScreenCapture plain;
  // Copies the pixels and the pointer only, so this capture carries none of the screen's buffers
  // for the encoder to use.
  plain.picture = again->picture;
  plain.cursor = again->cursor;
  // Encoding with buffers used before must leave no trace of the earlier picture in the result.
  EXPECT_EQ(*screen::encode_screenshot(*again), first);
  EXPECT_EQ(*screen::encode_screenshot(*beside), first);
  EXPECT_EQ(*screen::encode_screenshot(plain), first);
}

TEST_F(DesktopScreenX11, ThePrimaryDisplayIsCapturedAndActedOnFromItsOwnCorner) {
  start(3000, 1200);
  // A display left of the primary one: the primary starts at x 1080.
  server->set_monitors({{"left", false, 0, 0, 1080, 1200}, {"main", true, 1080, 0, 1920, 1080}});
  // The display's area is given in the whole X screen's coordinates; the screen's size is that of
  // the primary display alone, not 3000 by 1200.
  EXPECT_EQ(*screen->primary_monitor(), (DisplayArea{1080, 0, 1920, 1080}));
  EXPECT_EQ(*screen->screen_size(), (screen::ScreenSize{1920, 1080}));

  server->warp_pointer(500, 600);  // on the left display
  const Result<Json> shot = agent::run_screen_call(std::nullopt, *screen, 0ms, kGoOn);
  ASSERT_TRUE(shot) << shot.error();
  EXPECT_EQ(shot->at("screen_width"), 1920);
  // A pointer left of the primary display gets a negative place and is not moved to the edge: -580
  // * 1430 / 1920 is about -432, and 600 * 804 / 1080 about 447.
  EXPECT_EQ(shot->at("cursor"), Json::array({-432, 447}));  // (500 - 1080, 600) scaled
  const images::Picture picture = decoded_screenshot(*shot, "screenshot-primary-of-two");
  // The known picture spans both displays, so the primary's corner is added: screenshot pixel 30
  // is 40 on the display and 1120 on the X screen.
  expect_known_colour(picture, 30, 30, 1080 + 40, 40, 3000, 1200);

  // The picture's pixels map back onto the primary display's own.
  const Result<Json> moved = act({{"action", "move"}, {"x", 714.6}, {"y", 401.7}, {"screenshot", false}});
  ASSERT_TRUE(moved) << moved.error();
  // The sentence counts from the primary display's corner, while the server's pointer below counts
  // from the whole X screen's, 1080 further left.
  EXPECT_EQ(moved->at("done"), "Moved the pointer to 960, 540 on the screen.");
  EXPECT_EQ(server->pointer(), (std::pair<std::int16_t, std::int16_t>{1080 + 960, 540}));
  ASSERT_TRUE(screen->perform_input(Move{100, 50}, kGoOn));
  // Given directly, the point is not scaled, only moved by the display's corner: 100 + 1080 =
  // 1180.
  EXPECT_EQ(server->pointer(), (std::pair<std::int16_t, std::int16_t>{1180, 50}));
}

TEST_F(DesktopScreenX11, MouseActionsReachAWindowAsTheXServerDeliversThem) {
  start(1920, 1080);
  EventWindow window(server->name(), 100, 100, 400, 300);
  // Takes away what came while the window was made. Each later call gives the events since the one
  // before, so every check below sees its own action only.
  window.events();
  // Leaves out the pointer's motion and keeps the order of the button events.
  const auto presses = [](const std::vector<SeenEvent>& events) {
    std::vector<std::pair<std::uint8_t, std::uint8_t>> seen;  // (type, button)
    for (const SeenEvent& e : events) {
      if (e.type == XCB_BUTTON_PRESS || e.type == XCB_BUTTON_RELEASE) seen.emplace_back(e.type, e.detail);
    }
    return seen;
  };
  using Seen = std::vector<std::pair<std::uint8_t, std::uint8_t>>;
  constexpr std::uint8_t kPress = XCB_BUTTON_PRESS;
  constexpr std::uint8_t kRelease = XCB_BUTTON_RELEASE;

  ASSERT_TRUE(screen->perform_input(Click{1, MouseButton::Left, 200, 150}, kGoOn));
  std::vector<SeenEvent> events = window.events();
  EXPECT_EQ(presses(events), (Seen{{kPress, 1}, {kRelease, 1}}));
  for (const SeenEvent& e : events) {
    if (e.type == kPress) {
      // The server reports places relative to the window, whose corner is at (100, 100): (200,
      // 150) becomes (100, 50).
      EXPECT_EQ(std::pair(e.x, e.y), (std::pair<std::int16_t, std::int16_t>{100, 50}));
    }
  }
  ASSERT_TRUE(screen->perform_input(Click{2, MouseButton::Left, 200, 150}, kGoOn));
  // X has no event for a double click; it is two presses and releases in a row, which the program
  // itself takes together.
  EXPECT_EQ(presses(window.events()), (Seen{{kPress, 1}, {kRelease, 1}, {kPress, 1}, {kRelease, 1}}));
  ASSERT_TRUE(screen->perform_input(Click{1, MouseButton::Right, 200, 150}, kGoOn));
  // X numbers the buttons left 1, middle 2 and right 3.
  EXPECT_EQ(presses(window.events()), (Seen{{kPress, 3}, {kRelease, 3}}));
  ASSERT_TRUE(screen->perform_input(Click{1, MouseButton::Middle, 200, 150}, kGoOn));
  EXPECT_EQ(presses(window.events()), (Seen{{kPress, 2}, {kRelease, 2}}));

  // Wheel notches: up is button 4, down 5, left 6, right 7; vertical first.
  ASSERT_TRUE(screen->perform_input(Scroll{200, 150, 2, -3}, kGoOn));
  // X gives each wheel notch as a press and release of its button. The vertical -3 makes three
  // notches up, and the horizontal 2 makes two to the right.
  EXPECT_EQ(presses(window.events()), (Seen{{kPress, 4},
                                            {kRelease, 4},
                                            {kPress, 4},
                                            {kRelease, 4},
                                            {kPress, 4},
                                            {kRelease, 4},
                                            {kPress, 7},
                                            {kRelease, 7},
                                            {kPress, 7},
                                            {kRelease, 7}}));
  ASSERT_TRUE(screen->perform_input(Scroll{200, 150, -1, 0}, kGoOn));
  EXPECT_EQ(presses(window.events()), (Seen{{kPress, 6}, {kRelease, 6}}));
  ASSERT_TRUE(screen->perform_input(Scroll{200, 150, 0, 1}, kGoOn));
  EXPECT_EQ(presses(window.events()), (Seen{{kPress, 5}, {kRelease, 5}}));

  // A drag: pressed at its start, ten steps, released at its end.
  ASSERT_TRUE(screen->perform_input(Drag{120, 120, 135, 113}, kGoOn));
  events = window.events();
  EXPECT_EQ(presses(events), (Seen{{kPress, 1}, {kRelease, 1}}));
  std::vector<std::pair<int, int>> path;
  // Motion before the press is the pointer on its way to the start and is not part of the drag;
  // the press itself adds the start to the path.
  bool held = false;
  for (const SeenEvent& e : events) {
    if (e.type == kPress) {
      held = true;
      // The window's corner is at 100 and the drag starts at 120, so taking off 20 gives places
      // relative to the drag's start.
      path.emplace_back(e.x - 20, e.y - 20);
    }
    if (e.type == XCB_MOTION_NOTIFY && held) path.emplace_back(e.x - 20, e.y - 20);
    if (e.type == kRelease) {
      EXPECT_EQ(std::pair(e.x - 20, e.y - 20), (std::pair<int, int>{15, -7}));
      held = false;
    }
  }
  // The start and ten steps of (1.5, -0.7), each rounded toward zero: the first step (1.5, -0.7)
  // becomes (1, 0), the third (4.5, -2.1) becomes (4, -2), and the last lands exactly on (15, -7).
  EXPECT_EQ(path, (std::vector<std::pair<int, int>>{{0, 0},
                                                    {1, 0},
                                                    {3, -1},
                                                    {4, -2},
                                                    {6, -2},
                                                    {7, -3},
                                                    {9, -4},
                                                    {10, -4},
                                                    {12, -5},
                                                    {13, -6},
                                                    {15, -7}}));
}

TEST_F(DesktopScreenX11, KeysAndTypedTextReachTheFocusedWindow) {
  start(1280, 720);
  EventWindow window(server->name(), 0, 0, 300, 200);
  window.events();
  // Names each key by its symbol without shift, so the S of a combination with shift still reads
  // as XK_s.
  const auto keys = [&](const std::vector<SeenEvent>& events) {
    std::vector<std::pair<std::uint8_t, std::uint32_t>> seen;  // (type, plain symbol)
    for (const SeenEvent& e : events) {
      if (e.type == XCB_KEY_PRESS || e.type == XCB_KEY_RELEASE)
        seen.emplace_back(e.type, server->key_symbol(e.detail));
    }
    return seen;
  };
  using Seen = std::vector<std::pair<std::uint8_t, std::uint32_t>>;
  constexpr std::uint8_t kPress = XCB_KEY_PRESS;
  constexpr std::uint8_t kRelease = XCB_KEY_RELEASE;

  ASSERT_TRUE(screen->perform_input(Key{{"ctrl", "shift", "s"}}, kGoOn));
  // The keys held go down in the order given and come up in reverse, so the s is pressed and
  // released while both are down.
  EXPECT_EQ(keys(window.events()), (Seen{{kPress, XK_Control_L},
                                         {kPress, XK_Shift_L},
                                         {kPress, XK_s},
                                         {kRelease, XK_s},
                                         {kRelease, XK_Shift_L},
                                         {kRelease, XK_Control_L}}));
  ASSERT_TRUE(screen->perform_input(Key{{"f5"}}, kGoOn));
  EXPECT_EQ(keys(window.events()), (Seen{{kPress, XK_F5}, {kRelease, XK_F5}}));
  ASSERT_TRUE(screen->perform_input(Key{{"win", "pagedown"}}, kGoOn));
  // The win key is the left Super key in X, and Page Down has the symbol XK_Next.
  EXPECT_EQ(keys(window.events()),
            (Seen{{kPress, XK_Super_L}, {kPress, XK_Next}, {kRelease, XK_Next}, {kRelease, XK_Super_L}}));

  // Typed text: each character its key, shifted where the keyboard has it shifted.
  ASSERT_TRUE(screen->perform_input(Type{"Hi, you!\r\n"}, kGoOn));
  std::string typed;
  for (const SeenEvent& e : window.events()) {
    if (e.type != XCB_KEY_PRESS) continue;
    // The shift bit in the event's state picks the key's second symbol, so the h key pressed with
    // shift counts as H.
    const std::uint32_t symbol = server->key_symbol(e.detail, (e.state & XCB_MOD_MASK_SHIFT) != 0 ? 1 : 0);
    // The press of shift itself is an event too, but no character of the text.
    if (symbol == XK_Shift_L) continue;
    // The symbols of ASCII characters equal their codes, so a cast gives the character. The \r\n
    // in the text is a single Return, read here as \n.
    typed += symbol == XK_Return ? '\n' : static_cast<char>(symbol);
  }
  EXPECT_EQ(typed, "Hi, you!\n");

  // Typing stops between characters when asked to, with the stop's sentence.
  int asked = 0;
  const StopCheck stop_after_three = [&]() -> std::optional<std::string> {
    // Asked before each character: three askings go through, and the fourth stops the typing
    // before d.
    if (++asked > 3) return std::string("Screen control is off.");
    return std::nullopt;
  };
  EXPECT_EQ(screen->perform_input(Type{"abcdefgh"}, stop_after_three).error(), "Screen control is off.");
  int pressed = 0;
  // Small letters need no shift, so the presses count the characters typed.
  for (const SeenEvent& e : window.events()) pressed += e.type == XCB_KEY_PRESS ? 1 : 0;
  EXPECT_EQ(pressed, 3);

  // A character the keyboard lacks is typed on a spare key, which stays lent while programs may
  // still be reading its press, and is given back once it has been quiet.
  ASSERT_TRUE(screen->perform_input(Type{"\u20ac"}, kGoOn));
  const std::vector<SeenEvent> events = window.events(100ms);
  ASSERT_EQ(events.size(), 2u);
  // X writes a symbol for a Unicode character as 0x1000000 plus its code point, here 0x20ac for
  // the euro sign.
  EXPECT_EQ(server->key_symbol(events[0].detail), 0x10020acu);
  // The key is given back some time after the typing has returned, so its symbol is asked for
  // again and again, for up to ten seconds, until it is 0, meaning no symbol.
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (server->key_symbol(events[0].detail) != 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(50ms);
  EXPECT_EQ(server->key_symbol(events[0].detail), 0u);
}

// The text a program that reads the keyboard through Xlib took from its keys: as long as
// `expected`, or what came until none came for a few seconds.
std::string text_read_through_xlib(testing::ChildProgram& client, const std::string& expected) {
  // The lengths are compared in bytes of UTF-8. When nothing comes for three seconds the shorter
  // text is returned, and the caller's comparison shows what is missing.
  std::string text;
  while (text.size() < expected.size()) {
    const std::optional<std::string> line = client.read_line(3s);
    if (!line) break;
    text += *line;
  }
  return text;
}

// Fills every key code that has no symbol but `keep` of them with a symbol, so the keyboard has
// only `keep` spare keys.
void leave_spare_keys(TestXServer& server, std::size_t keep) {
  const xcb_setup_t* setup = xcb_get_setup(server.connection());
  std::vector<std::uint8_t> empty;
  for (int code = setup->min_keycode; code <= setup->max_keycode; ++code) {
    // A key counts as spare only when all of its first four symbols are empty.
    bool none = true;
    for (int level = 0; level < 4; ++level)
      none = none && server.key_symbol(static_cast<std::uint8_t>(code), level) == 0;
    if (none) empty.push_back(static_cast<std::uint8_t>(code));
  }
  ASSERT_GT(empty.size(), keep);
  // The first `keep` spare keys are passed over and the rest are filled.
  for (std::size_t i = keep; i < empty.size(); ++i) {
    // XCB hands over a reply that the caller must release with free.
    std::unique_ptr<xcb_get_keyboard_mapping_reply_t, decltype(&std::free)> mapping(
        xcb_get_keyboard_mapping_reply(server.connection(),
                                       xcb_get_keyboard_mapping(server.connection(), empty[i], 1), nullptr),
        &std::free);
    // The server expects as many symbols as the key's mapping has places; setting just the first
    // is enough for the key to count as taken.
    std::vector<xcb_keysym_t> symbols(mapping->keysyms_per_keycode, 0);
    symbols[0] = XK_F35;
    xcb_change_keyboard_mapping(server.connection(), 1, empty[i], mapping->keysyms_per_keycode,
                                symbols.data());
  }
  // Makes sure the server has taken in the new mapping before a test goes on to type with the
  // spare keys left.
  server.sync();
}

TEST_F(DesktopScreenX11, TextTheKeyboardLacksReachesAProgramThatReadsKeysThroughXlib) {
  start(1280, 720);
  // The program takes its time over every key, so that keys wait in its queue while more come.
  testing::ChildProgram client({XLIB_TYPING_CLIENT, server->name(), "10"}, {});
  // Keys typed before the program reads the keyboard would not reach it, so the test waits until
  // it says it is ready.
  ASSERT_EQ(client.read_line(10s), "ready");
  // The texts use one window and one screen in turn: a few letters, 26 different ones in a row, a
  // mix with characters the keyboard has, and the first letters once more while their keys may
  // still hold them.
  for (const std::string text : {
           "\u0416\u0417\u0418\u0419",
           "\u0430\u0431\u0432\u0433\u0434\u0435\u0436\u0437\u0438\u0439\u043a\u043b\u043c\u043d"
           "\u043e\u043f\u0440\u0441\u0442\u0443\u0444\u0445\u0446\u0447\u0448\u0449",
           "Mixed: caf\u00e9 \u0416\u0443\u043a \u2014 \u6771\u4eac \u20ac5",
           "\u0416\u0417\u0418\u0419 again, on the keys still lent",
       }) {
    ASSERT_TRUE(screen->perform_input(Type{text}, kGoOn));
    // Reading the whole text back before the next is typed shows that no key changed its symbol
    // while a press of it was still waiting in the program's queue.
    EXPECT_EQ(text_read_through_xlib(client, text), text);
  }
}

TEST_F(DesktopScreenX11, WithFewSpareKeysEachIsLentAgainOnlyOnceQuiet) {
  start(640, 480);
  // Done before the program starts and the screen types, so both work with just the three spare
  // keys.
  leave_spare_keys(*server, 3);
  testing::ChildProgram client({XLIB_TYPING_CLIENT, server->name(), "10"}, {});
  ASSERT_EQ(client.read_line(10s), "ready");
  // Seven different characters on three keys: two waits of a quiet time.
  const std::string text = "\u0416\u0417\u0418\u0419\u041a\u041b\u041c\u0416";
  const auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(screen->perform_input(Type{text}, kGoOn));
  // The first three letters take the three keys and the fourth has to wait until they are quiet;
  // the fourth to sixth take them again, and the seventh waits once more. The last letter repeats
  // the first, whose key has by then been lent to another.
  EXPECT_GE(std::chrono::steady_clock::now() - started, 2 * KeyLending::kQuiet);
  EXPECT_EQ(text_read_through_xlib(client, text), text);

  // A wait for a key ends when the call is stopped.
  int asked = 0;
  const StopCheck stop_soon = [&]() -> std::optional<std::string> {
    // Four letters would ask only four times, once before each, so the sixth asking falls in a
    // wait for a key; the typing must go on asking while it waits.
    if (++asked > 5) return std::string("The screen call was stopped.");
    return std::nullopt;
  };
  EXPECT_EQ(screen->perform_input(Type{"\u0410\u0411\u0412\u0413"}, stop_soon).error(),
            "The screen call was stopped.");
}

TEST_F(DesktopScreenX11, ADisplayThatWentAwayIsASentenceNotACrash) {
  start(800, 600);
  // The screen works first, so that what follows is the loss of a server that had answered.
  ASSERT_TRUE(screen->screen_size());
  server->stop();
  const std::string gone = "The screen could not be found: ";
  const Result<screen::ScreenCapture> capture = screen->capture_screen();
  ASSERT_FALSE(capture);
  // Only the beginning of the sentence is compared here, since the rest tells the cause.
  EXPECT_EQ(capture.error().substr(0, gone.size()), gone) << capture.error();
  EXPECT_EQ(screen->screen_size().error().substr(0, gone.size()), gone);
  EXPECT_EQ(screen->perform_input(Move{1, 1}, kGoOn).error().substr(0, gone.size()), gone);
  // The tool's call passes the same sentence on as its error.
  EXPECT_EQ(act({{"action", "move"}, {"x", 1}, {"y", 1}}).error().substr(0, gone.size()), gone);

  // A display that was not there from the start gives the same kind of sentence, compared here in
  // full, with the display's name in it.
  DesktopScreen nowhere(":987");
  EXPECT_EQ(
      nowhere.screen_size().error(),
      "The screen could not be found: the X display ':987' could not be reached: the connection to the X "
      "server broke (the server may have gone away)");
}

}  // namespace
}  // namespace orvanta::shell
