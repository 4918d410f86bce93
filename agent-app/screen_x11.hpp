// The X server as the screen tools see it, through XCB (which reports a broken connection or a
// refused request as a value, where Xlib would end the process): the primary display's area,
// its pixels, the pointer, and synthetic mouse and keyboard input through XTEST.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/result.hpp"
#include "images/picture.hpp"
#include "key_lending.hpp"
#include "screen/screen_backend.hpp"
#include "screen_device.hpp"

namespace orvanta::shell {

// One connection to an X server. Failures are short reasons ("the X server went away"), for the
// caller's sentence.
class XDisplay {
 public:
  // `name` is a display name such as ":1"; empty takes $DISPLAY.
  static Result<std::unique_ptr<XDisplay>> connect(const std::string& name);
  ~XDisplay();
  XDisplay(const XDisplay&) = delete;
  XDisplay& operator=(const XDisplay&) = delete;

  // True once the connection has failed; a new one must be made.
  bool broken() const;

  // The RandR primary monitor, else the first monitor, else the whole root window.
  Result<DisplayArea> primary_area();

  // The area's pixels into `picture`, 4 bytes each (blue first where the server keeps them so),
  // through shared memory when the server offers it. The picture's memory is reused when it is
  // about the right size, so grabs of one screen take no fresh memory.
  Status<> grab_into(const DisplayArea& area, images::Picture& picture);

  // The pointer's position in the root window, when it is on this screen.
  std::optional<screen::Point> pointer();

  struct Parts;  // the connection and what was learnt of the server

 private:
  explicit XDisplay(std::unique_ptr<Parts> parts);
  friend class XInput;
  std::unique_ptr<Parts> parts_;
};

// Synthetic input over a connection of its own. Whatever it still holds pressed when it ends is
// released. Characters the keyboard lacks are typed on spare keys lent to them through `lending`,
// which outlives the connection: the keys are given back by give_back_quiet_keys once quiet.
class XInput {
 public:
  using Clock = KeyLending::Clock;

  static Result<std::unique_ptr<XInput>> open(const std::string& name, std::shared_ptr<KeyLending> lending);
  ~XInput();
  XInput(const XInput&) = delete;
  XInput& operator=(const XInput&) = delete;

  // Root-window coordinates.
  Status<> move_to(std::int32_t x, std::int32_t y);
  // X buttons: 1 left, 2 middle, 3 right, 4 to 7 the wheel up, down, left and right.
  Status<> press_button(std::uint8_t button);
  Status<> release_button(std::uint8_t button);
  // The key that carries `symbol` (lent to a spare key when the keyboard has none); gives its
  // key code for release_key.
  Result<std::uint8_t> press_key(std::uint32_t symbol);
  Status<> release_key(std::uint8_t keycode);
  // Types one character: its key, with Shift where the character is on the key's shifted level.
  // A character the keyboard lacks is typed on a spare key lent to it; `upcoming` (the characters
  // to be typed next) lets the missing ones among them be lent at the same time. When every
  // spare key was pressed too recently to be lent again, nothing is typed and the answer is the
  // moment to try again.
  Result<std::optional<Clock::time_point>> type_character(char32_t c, std::u32string_view upcoming = {});

  // Gives the lent keys that have been quiet long enough back to the X server of display `name`.
  static void give_back_quiet_keys(const std::string& name, KeyLending& lending);

 private:
  struct Keys;
  XInput(std::unique_ptr<XDisplay> display, std::unique_ptr<Keys> keys, std::shared_ptr<KeyLending> lending);
  Status<> fake(std::uint8_t type, std::uint8_t detail, std::int16_t x = 0, std::int16_t y = 0);
  // The key for a symbol the keyboard lacks, lent now (with those of `upcoming`), or the moment
  // to try again.
  Result<std::variant<std::uint8_t, Clock::time_point>> lend_keys(std::uint32_t symbol,
                                                                  std::u32string_view upcoming);
  Status<> tap(std::uint8_t keycode);

  std::unique_ptr<XDisplay> display_;
  std::unique_ptr<Keys> keys_;
  std::shared_ptr<KeyLending> lending_;
};

}  // namespace orvanta::shell
