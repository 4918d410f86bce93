// The picture the cloud's AI sees of the screen: scaled to a fixed pixel budget, the pointer
// drawn on it as a red mark, encoded as JPEG and carried in base64.
#pragma once

#include <cstdint>

#include "base/json.hpp"
#include "base/result.hpp"
#include "images/picture.hpp"
#include "screen/screen_backend.hpp"

namespace orvanta::screen {

// The scaled picture's size for a screen of width x height (each taken as 1 when 0): at most
// about 1.15 million pixels and 1568 on the long side, never enlarged, each side at least 1.
// 1920 x 1080 gives 1430 x 804.
ScreenSize screenshot_size(std::uint32_t width, std::uint32_t height);

// A screen position mapped onto a picture of `picture` size scaled from `screen` size (neither
// empty), rounded half away from zero and saturated to 32 bits.
Point picture_position(Point on_screen, ScreenSize screen, ScreenSize picture);

// Draws the pointer's mark centred on `at` into a 3-channel picture: a dot of radius 2 and a ring
// between radius 8 and 10, in red 230, green 30, blue 60; pixels outside the picture are skipped.
void draw_cursor_mark(images::Picture& rgb, Point at);

// The screenshot object for the cloud: `image` (JPEG at quality 75, base64), `mime`, `width`,
// `height` (the scaled size), `screen_width`, `screen_height` (the capture's size) and `cursor`
// ([x, y] on the scaled picture, also when outside it, or null). Fails with a sentence when the
// pixels do not fill the picture, when the picture is empty, or when the encoder fails.
Result<json::Json> encode_screenshot(const ScreenCapture& capture);

}  // namespace orvanta::screen
