// The screen interface that the desktop shell builds and hands to the Agent, and what passes
// through it: one mouse or keyboard action in screen pixels, and a picture of the primary display
// with the pointer's position.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "base/result.hpp"
#include "images/picture.hpp"
#include "screen/screenshot_buffers.hpp"

namespace orvanta::screen {

enum class MouseButton : std::uint8_t { Left = 0, Right = 1, Middle = 2 };

// Coordinates are screen pixels relative to the primary display's top-left corner.
struct Move {
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool operator==(const Move&) const = default;
};
struct Click {
  std::uint8_t count = 1;  // 1 or 2
  MouseButton button = MouseButton::Left;
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool operator==(const Click&) const = default;
};
// The left button pressed at (x, y), moved to (to_x, to_y) and released there.
struct Drag {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t to_x = 0;
  std::int32_t to_y = 0;
  bool operator==(const Drag&) const = default;
};
// Wheel notches: vertical positive scrolls down, horizontal positive scrolls right.
struct Scroll {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t horizontal = 0;
  std::int32_t vertical = 0;
  bool operator==(const Scroll&) const = default;
};
struct Type {
  std::string text;
  bool operator==(const Type&) const = default;
};
// 1 to 5 canonical key names (see parse_key_name), pressed together in this order.
struct Key {
  std::vector<std::string> names;
  bool operator==(const Key&) const = default;
};
using ScreenAction = std::variant<Move, Click, Drag, Scroll, Type, Key>;

struct Point {
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool operator==(const Point&) const = default;
};

// The primary display's picture, 4 bytes a pixel (red, green, blue and a fourth byte that is not
// looked at; blue first where `picture.bgr` says so, as X servers keep pixels), and the pointer's
// position relative to the display's top-left corner: it may lie outside the picture (the
// pointer on another display), and is absent when it could not be read.
struct ScreenCapture {
  images::Picture picture;
  std::optional<Point> cursor;
  // The screen's buffers lent to this capture (its pixels go back with them when it ends), for
  // the screenshot made of it; none for a capture made without.
  LentBuffers buffers;

  ScreenCapture() = default;
  ~ScreenCapture() {
    if (ScreenshotBuffers* kept = buffers.get()) kept->pixels = std::move(picture.pixels);
  }
  ScreenCapture(ScreenCapture&&) noexcept = default;
  ScreenCapture& operator=(ScreenCapture&&) noexcept = default;
};

struct ScreenSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const ScreenSize&) const = default;
};

// Asked between the characters of a typed text: the sentence to stop with when the work must
// end (the call was stopped, the agent paused, screen control turned off), else nothing.
using StopCheck = std::function<std::optional<std::string>()>;

// The screen, shared by reference counting and callable from any thread. Failures are the
// sentences the call answers with.
class ScreenBackend {
 public:
  virtual ~ScreenBackend() = default;

  virtual Result<ScreenCapture> capture_screen() = 0;
  // The primary display's width and height in pixels.
  virtual Result<ScreenSize> screen_size() = 0;
  virtual Status<> perform_input(const ScreenAction& action, const StopCheck& stop) = 0;
};

}  // namespace orvanta::screen
