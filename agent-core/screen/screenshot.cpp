#include "screen/screenshot.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <memory>
#include <string>

#include "base/digest.hpp"

namespace orvanta::screen {

using images::Picture;
using images::resize_to_rgb_into;

namespace {

constexpr double kPixelBudget = 1'150'000.0;
constexpr double kLongestSide = 1568.0;
constexpr int kJpegQuality = 75;
constexpr std::uint8_t kMarkRed = 230;
constexpr std::uint8_t kMarkGreen = 30;
constexpr std::uint8_t kMarkBlue = 60;

// Rounded half away from zero, saturated into the signed 32-bit range.
std::int32_t round_saturated(double value) {
  const double rounded = std::round(value);
  if (!(rounded > static_cast<double>(std::numeric_limits<std::int32_t>::min()))) {
    return std::numeric_limits<std::int32_t>::min();
  }
  if (rounded >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) {
    return std::numeric_limits<std::int32_t>::max();
  }
  return static_cast<std::int32_t>(rounded);
}

std::uint32_t scaled_side(std::uint32_t side, double scale) {
  return std::max<std::uint32_t>(1,
                                 static_cast<std::uint32_t>(std::round(static_cast<double>(side) * scale)));
}

}  // namespace

ScreenSize screenshot_size(std::uint32_t width, std::uint32_t height) {
  const double w = static_cast<double>(std::max<std::uint32_t>(width, 1));
  const double h = static_cast<double>(std::max<std::uint32_t>(height, 1));
  const double scale = std::min({std::sqrt(kPixelBudget / (w * h)), kLongestSide / std::max(w, h), 1.0});
  return {scaled_side(static_cast<std::uint32_t>(w), scale),
          scaled_side(static_cast<std::uint32_t>(h), scale)};
}

Point picture_position(Point on_screen, ScreenSize screen, ScreenSize picture) {
  return {round_saturated(static_cast<double>(on_screen.x) * picture.width / screen.width),
          round_saturated(static_cast<double>(on_screen.y) * picture.height / screen.height)};
}

void draw_cursor_mark(Picture& rgb, Point at) {
  for (std::int64_t dy = -10; dy <= 10; ++dy) {
    for (std::int64_t dx = -10; dx <= 10; ++dx) {
      const std::int64_t d = dx * dx + dy * dy;
      if (d > 4 && (d < 64 || d > 100)) continue;
      const std::int64_t x = at.x + dx;
      const std::int64_t y = at.y + dy;
      if (x < 0 || y < 0 || x >= rgb.width || y >= rgb.height) continue;
      std::uint8_t* pixel =
          rgb.pixels.data() + (static_cast<std::size_t>(y) * rgb.width + static_cast<std::size_t>(x)) * 3;
      pixel[0] = kMarkRed;
      pixel[1] = kMarkGreen;
      pixel[2] = kMarkBlue;
    }
  }
}

Result<json::Json> encode_screenshot(const ScreenCapture& capture) {
  const Picture& picture = capture.picture;
  if (picture.channels != 4 || picture.pixels.size() != std::size_t{picture.width} * picture.height * 4) {
    return fail("The screen's picture could not be read.");
  }
  // A display that is off or gone can hand over no pixels at all; there is nothing to scale.
  if (picture.width == 0 || picture.height == 0) {
    return fail("The screen's picture is empty: the display may be off or disconnected.");
  }
  const ScreenSize screen{picture.width, picture.height};
  const ScreenSize size = screenshot_size(picture.width, picture.height);
  // The screen's kept buffers when it lent them to the capture, else ones for this picture alone.
  std::unique_ptr<ScreenshotBuffers> own;
  ScreenshotBuffers* buffers = capture.buffers.get();
  if (buffers == nullptr) buffers = (own = std::make_unique<ScreenshotBuffers>()).get();
  Picture& rgb = buffers->scaled;
  resize_to_rgb_into(picture, size.width, size.height, rgb);
  json::Json cursor = nullptr;
  if (capture.cursor) {
    const Point at = picture_position(*capture.cursor, screen, size);
    draw_cursor_mark(rgb, at);
    cursor = json::Json::array({at.x, at.y});
  }
  Result<std::string_view> jpeg = buffers->jpeg.encode(rgb, kJpegQuality);
  if (!jpeg) return fail("The screen's picture could not be made: " + jpeg.error());
  json::Json result = json::Json::object();
  result["image"] = base64_encode(*jpeg);
  result["mime"] = "image/jpeg";
  result["width"] = size.width;
  result["height"] = size.height;
  result["screen_width"] = picture.width;
  result["screen_height"] = picture.height;
  result["cursor"] = std::move(cursor);
  return result;
}

}  // namespace orvanta::screen
