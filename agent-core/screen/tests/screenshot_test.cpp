#include "screen/screenshot.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "base/digest.hpp"
#include "images/picture.hpp"

namespace orvanta::screen {
namespace {

using images::Picture;
using json::Json;

ScreenCapture flat_capture(std::uint32_t width, std::uint32_t height, std::vector<std::uint8_t> pixel,
                           bool bgr = false) {
  ScreenCapture capture;
  capture.picture = Picture{width, height, 4, bgr, {}};
  capture.picture.pixels.reserve(std::size_t{width} * height * 4);
  for (std::size_t i = 0; i < std::size_t{width} * height; ++i) {
    capture.picture.pixels.insert(capture.picture.pixels.end(), pixel.begin(), pixel.end());
  }
  return capture;
}

Picture decoded(const Json& shot) {
  const Result<std::string> jpeg = base64_decode(shot.at("image").get<std::string>());
  EXPECT_TRUE(jpeg);
  Result<Picture> picture = images::decode_picture(jpeg ? *jpeg : std::string());
  EXPECT_TRUE(picture) << (picture ? "" : picture.error());
  return picture ? *picture : Picture{};
}

const std::uint8_t* rgba_at(const Picture& picture, std::uint32_t x, std::uint32_t y) {
  return picture.pixels.data() + (std::size_t{y} * picture.width + x) * 4;
}

TEST(ScreenshotSize, FitsThePixelBudgetAndTheLongSideAndNeverEnlarges) {
  struct Case {
    std::uint32_t width, height, want_width, want_height;
  };
  for (const Case& c : {Case{1920, 1080, 1430, 804}, Case{2560, 1440, 1430, 804}, Case{3840, 2160, 1430, 804},
                        Case{1920, 1200, 1356, 848}, Case{1280, 1024, 1199, 959}, Case{5120, 1440, 1568, 441},
                        Case{1280, 720, 1280, 720}, Case{1366, 768, 1366, 768}, Case{0, 0, 1, 1},
                        Case{0, 500, 1, 500}, Case{100000, 1, 1568, 1}, Case{1, 1, 1, 1}}) {
    EXPECT_EQ(screenshot_size(c.width, c.height), (ScreenSize{c.want_width, c.want_height}))
        << c.width << " x " << c.height;
  }
}

TEST(Screenshot, PositionsAndTheCursorMark) {
  const ScreenSize screen{1920, 1080};
  const ScreenSize picture{1430, 804};
  EXPECT_EQ(picture_position({960, 540}, screen, picture), (Point{715, 402}));
  EXPECT_EQ(picture_position({-100, 5}, screen, picture), (Point{-74, 4}));
  EXPECT_EQ(picture_position({std::numeric_limits<std::int32_t>::min(), 0}, {1, 1}, {2, 2}),
            (Point{std::numeric_limits<std::int32_t>::min(), 0}));

  Picture rgb{30, 30, 3, false, std::vector<std::uint8_t>(30 * 30 * 3, 0)};
  draw_cursor_mark(rgb, {12, 12});
  const auto red_at = [&](int x, int y) {
    const std::uint8_t* p = rgb.pixels.data() + (std::size_t(y) * 30 + std::size_t(x)) * 3;
    return p[0] == 230 && p[1] == 30 && p[2] == 60;
  };
  struct Offset {
    int dx, dy;
    bool red;
  };
  // The dot to radius 2, a gap, the ring from radius 8 to 10, nothing beyond.
  for (const Offset& o :
       {Offset{0, 0, true}, Offset{2, 0, true}, Offset{1, 1, true}, Offset{2, 1, false}, Offset{5, 0, false},
        Offset{8, 0, true}, Offset{6, 6, true}, Offset{10, 0, true}, Offset{7, 7, true}, Offset{8, 7, false},
        Offset{0, -9, true}, Offset{11, 0, false}}) {
    EXPECT_EQ(red_at(12 + o.dx, 12 + o.dy), o.red) << o.dx << ", " << o.dy;
  }
  // At the corner and far outside: only the pixels inside are drawn.
  Picture corner{30, 30, 3, false, std::vector<std::uint8_t>(30 * 30 * 3, 0)};
  draw_cursor_mark(corner, {0, 0});
  EXPECT_EQ(corner.pixels[0], 230);
  draw_cursor_mark(corner,
                   {std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()});
}

TEST(Screenshot, AFullHdScreenBecomesA1430By804JpegWithTheCursorMarked) {
  ScreenCapture capture = flat_capture(1920, 1080, {40, 90, 200, 255});
  capture.cursor = Point{960, 540};
  const Result<Json> shot = encode_screenshot(capture);
  ASSERT_TRUE(shot) << shot.error();
  std::vector<std::string> keys;
  for (const auto& item : shot->items()) keys.push_back(item.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"image", "mime", "width", "height", "screen_width",
                                            "screen_height", "cursor"}));
  EXPECT_EQ(shot->at("mime"), "image/jpeg");
  EXPECT_EQ(shot->at("width"), 1430);
  EXPECT_EQ(shot->at("height"), 804);
  EXPECT_EQ(shot->at("screen_width"), 1920);
  EXPECT_EQ(shot->at("screen_height"), 1080);
  EXPECT_EQ(shot->at("cursor"), Json::array({715, 402}));

  const Picture picture = decoded(*shot);
  ASSERT_EQ(picture.width, 1430u);
  ASSERT_EQ(picture.height, 804u);
  const std::uint8_t* mark = rgba_at(picture, 715, 402);
  EXPECT_GT(mark[0], 180);
  EXPECT_LT(mark[2], 120);
  const std::uint8_t* away = rgba_at(picture, 100, 100);
  EXPECT_NEAR(away[0], 40, 6);
  EXPECT_NEAR(away[1], 90, 6);
  EXPECT_NEAR(away[2], 200, 6);
}

TEST(Screenshot, XStylePixelsAndAPointerOnAnotherDisplay) {
  // Blue first, as X servers keep pixels: this one is blue.
  ScreenCapture capture = flat_capture(1280, 720, {230, 20, 10, 0}, true);
  capture.cursor = Point{-300, 200};
  const Result<Json> shot = encode_screenshot(capture);
  ASSERT_TRUE(shot) << shot.error();
  EXPECT_EQ(shot->at("width"), 1280);  // never enlarged, and this one not shrunk
  EXPECT_EQ(shot->at("height"), 720);
  EXPECT_EQ(shot->at("cursor"), Json::array({-300, 200}));
  const Picture picture = decoded(*shot);
  for (std::uint32_t x = 0; x < picture.width; x += 7) {
    const std::uint8_t* pixel = rgba_at(picture, x, 200);
    ASSERT_GT(pixel[2], 200) << x;  // blue everywhere: no mark was drawn
    ASSERT_LT(pixel[0], 40) << x;
  }

  capture.cursor.reset();
  EXPECT_EQ(encode_screenshot(capture)->at("cursor"), nullptr);
}

TEST(Screenshot, PicturesThatCannotBeShownAreRefusedInWords) {
  ScreenCapture short_pixels = flat_capture(20, 10, {1, 2, 3, 4});
  short_pixels.picture.pixels.pop_back();
  EXPECT_EQ(encode_screenshot(short_pixels).error(), "The screen's picture could not be read.");
  // A display that is off or gone: no pixels, and no division by its zero size.
  for (const ScreenSize size : {ScreenSize{0, 0}, ScreenSize{0, 1080}, ScreenSize{1920, 0}}) {
    ScreenCapture empty = flat_capture(size.width, size.height, {1, 2, 3, 4});
    empty.cursor = Point{5, 5};
    EXPECT_EQ(encode_screenshot(empty).error(),
              "The screen's picture is empty: the display may be off or disconnected.");
  }
}

}  // namespace
}  // namespace orvanta::screen
