// The system's side of the desktop's screen, as DesktopScreen works it: the primary display's
// area, its pixels and the pointer (screen_x11.cpp over the X server, desktop_screen_windows.cpp
// over GDI), and synthetic input over a connection of its own. Failures are short reasons ("the
// X server went away"), for the caller's sentence.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "base/result.hpp"
#include "images/picture.hpp"
#include "screen/screen_backend.hpp"

namespace orvanta::shell {

// A display's rectangle in the desktop's pixels (the X root window, the Windows virtual desktop).
struct DisplayArea {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const DisplayArea&) const = default;
};

// One input connection. Whatever it still holds pressed when it ends is released.
class ScreenInput {
 public:
  using Clock = std::chrono::steady_clock;
  virtual ~ScreenInput() = default;

  // Desktop coordinates.
  virtual Status<> move_to(std::int32_t x, std::int32_t y) = 0;
  virtual Status<> press_button(screen::MouseButton button) = 0;
  virtual Status<> release_button(screen::MouseButton button) = 0;
  // `notches` wheel notches on one axis: positive scrolls down, or right when `horizontal`.
  virtual Status<> scroll(bool horizontal, std::int32_t notches) = 0;
  // Presses the key of a canonical key name; gives what release_key takes to let it go.
  virtual Result<std::uint32_t> press_key(std::string_view name) = 0;
  virtual Status<> release_key(std::uint32_t key) = 0;
  // Types one character; `upcoming` holds the characters to be typed next. When the character
  // cannot be typed yet, nothing is typed and the answer is the moment to try again.
  virtual Result<std::optional<Clock::time_point>> type_character(char32_t c,
                                                                  std::u32string_view upcoming) = 0;
};

// The screen itself. One caller at a time for the area, the pixels and the pointer; open_input
// and input_done may be called from any thread at any time.
class ScreenDevice {
 public:
  virtual ~ScreenDevice() = default;

  // The primary display's area.
  virtual Result<DisplayArea> primary_area() = 0;
  // The area's pixels into `picture`, 4 bytes each (blue first where `picture.bgr` says so),
  // its memory reused when it is about the right size.
  virtual Status<> grab_into(const DisplayArea& area, images::Picture& picture) = 0;
  // The pointer's position on the desktop, when it can be read.
  virtual std::optional<screen::Point> pointer() = 0;

  virtual Result<std::unique_ptr<ScreenInput>> open_input() = 0;
  // Told after each action, once its input connection has ended.
  virtual void input_done() {}
};

}  // namespace orvanta::shell
