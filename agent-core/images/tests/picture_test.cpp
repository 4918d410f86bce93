/*
 * Checks decoding, JPEG encoding, resizing and channel order against values worked out here by
 * other means. Inputs are flat or seeded-noise pictures, PNG bytes come straight from libpng, and
 * resize output is held against a slow filter in doubles. The last test instead compares the calls
 * that reuse a picture or an encoder with those that return new results.
 */
#include "images/picture.hpp"

#include <gtest/gtest.h>
#include <png.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace orvanta::images {
namespace {

// Widening the first factor to size_t keeps the product out of 32-bit arithmetic; a zero side
// gives an empty pixel buffer.
Picture filled(std::uint32_t width, std::uint32_t height, std::uint8_t channels, std::uint8_t value) {
  Picture picture{width, height, channels, false, {}};
  picture.pixels.assign(std::size_t{width} * height * channels, value);
  return picture;
}

// The standard fixes the sequence of mt19937, so a seed gives the same bytes on every run and a
// failure can be repeated.
Picture noise(std::uint32_t width, std::uint32_t height, std::uint8_t channels, unsigned seed) {
  Picture picture = filled(width, height, channels, 0);
  std::mt19937 random(seed);
  for (auto& byte : picture.pixels) byte = static_cast<std::uint8_t>(random());
  return picture;
}

// Expects four channels in red, green, blue, alpha order with no row padding, since a row stride
// of 0 makes libpng derive it from the width.
std::string png_of(const Picture& rgba) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = rgba.width;
  image.height = rgba.height;
  image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  // With a null buffer libpng only reports the size needed; the second call does the writing and
  // sets size to the bytes used.
  EXPECT_NE(png_image_write_to_memory(&image, nullptr, &size, 0, rgba.pixels.data(), 0, nullptr), 0);
  std::string bytes(size, '\0');
  EXPECT_NE(png_image_write_to_memory(&image, bytes.data(), &size, 0, rgba.pixels.data(), 0, nullptr), 0);
  bytes.resize(size);
  return bytes;
}

// The same filter in doubles, for comparison: rows first, then columns, as the resize does.
std::vector<double> reference_weights(std::uint32_t in, std::uint32_t out, std::uint32_t i,
                                      std::uint32_t& first) {
  // For in 5, out 1, i 0: ratio and scale are 5, centre is 2.5, the range clips to 0..5, and the
  // raw weights 0.6, 0.8, 1, 0.8, 0.6 are divided by their sum, 3.8.
  const double ratio = double(in) / out;
  // When enlarging, the triangle still reaches one source pixel to each side; a narrower one could
  // miss every pixel centre and leave a sum of zero.
  const double scale = std::max(ratio, 1.0);
  const double centre = (i + 0.5) * ratio;
  const auto left = std::max<long>(0, long(std::floor(centre - scale)));
  const auto right = std::min<long>(long(in), std::max<long>(left + 1, long(std::ceil(centre + scale))));
  std::vector<double> weights;
  double sum = 0;
  for (long p = left; p < right; ++p) {
    const double x = std::fabs((static_cast<double>(p) + 0.5 - centre) / scale);
    weights.push_back(x < 1 ? 1 - x : 0);
    sum += weights.back();
  }
  for (double& w : weights) w /= sum;
  first = std::uint32_t(left);
  return weights;
}

// Takes the first three channels in stored order and ignores the bgr flag, so it suits only
// red-first input. The row pass stays in doubles, which leaves a single rounding at the end.
Picture reference_resize(const Picture& in, std::uint32_t w, std::uint32_t h) {
  std::vector<double> rows(std::size_t{in.width} * h * 3);
  for (std::uint32_t y = 0; y < h; ++y) {
    std::uint32_t first = 0;
    const auto weights = reference_weights(in.height, h, y, first);
    for (std::uint32_t x = 0; x < in.width; ++x) {
      for (int c = 0; c < 3; ++c) {
        double sum = 0;
        for (std::size_t k = 0; k < weights.size(); ++k) {
          sum += weights[k] * in.pixels[((first + k) * in.width + x) * in.channels + std::size_t(c)];
        }
        rows[(std::size_t{y} * in.width + x) * 3 + std::size_t(c)] = sum;
      }
    }
  }
  Picture out = filled(w, h, 3, 0);
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      std::uint32_t first = 0;
      const auto weights = reference_weights(in.width, w, x, first);
      for (int c = 0; c < 3; ++c) {
        double sum = 0;
        for (std::size_t k = 0; k < weights.size(); ++k) {
          sum += weights[k] * rows[(std::size_t{y} * in.width + first + k) * 3 + std::size_t(c)];
        }
        out.pixels[(std::size_t{y} * w + x) * 3 + std::size_t(c)] =
            std::uint8_t(std::clamp(std::lround(sum), 0L, 255L));
      }
    }
  }
  return out;
}

TEST(Picture, PngDecodesToRgbaAndBrokenBytesAreRefused) {
  // The noise covers alpha too, so colours altered by their alpha would show up as a mismatch.
  Picture picture = noise(7, 5, 4, 1);
  const std::string png = png_of(picture);
  const Result<Picture> decoded = decode_picture(png);
  ASSERT_TRUE(decoded) << decoded.error();
  EXPECT_EQ(decoded->width, 7u);
  EXPECT_EQ(decoded->height, 5u);
  EXPECT_EQ(decoded->channels, 4);
  EXPECT_EQ(decoded->pixels, picture.pixels);

  // In turn: nothing, a foreign signature, a PNG cut off just after its 33 bytes of signature and
  // IHDR, and a JPEG start followed by text.
  for (const std::string& broken : {std::string(), std::string("GIF89a"), png.substr(0, 40),
                                    std::string("\xFF\xD8\xFF\xE0 not really", 15)}) {
    EXPECT_FALSE(decode_picture(broken)) << broken.size();
  }
}

TEST(Picture, APngClaimingAHugeSizeIsRefusedBeforeMemoryIsTaken) {
  std::string png = png_of(filled(1, 1, 4, 9));
  // The IHDR chunk's width and height sit at bytes 16..23: refused for its size (or for the
  // checksum the change broke), never decoded into 40 GB.
  const unsigned char huge[8] = {0x00, 0x01, 0x86, 0xA0, 0x00, 0x01, 0x86, 0xA0};  // 100000 x 100000
  std::memcpy(png.data() + 16, huge, sizeof huge);
  EXPECT_FALSE(decode_picture(png));
}

TEST(Picture, JpegEncodesAndDecodesBack) {
  const Picture grey = filled(64, 48, 3, 128);
  const Result<std::string> jpeg = encode_jpeg(grey, 75);
  ASSERT_TRUE(jpeg) << jpeg.error();
  ASSERT_GE(jpeg->size(), 3u);
  EXPECT_EQ(static_cast<unsigned char>((*jpeg)[0]), 0xFF);
  EXPECT_EQ(static_cast<unsigned char>((*jpeg)[1]), 0xD8);
  const Result<Picture> back = decode_picture(*jpeg);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(back->width, 64u);
  EXPECT_EQ(back->height, 48u);
  // Decoding gives four channels, hence the step of 4, which looks at red alone; JPEG is lossy, so
  // a difference of 2 is allowed.
  for (std::size_t i = 0; i < back->pixels.size(); i += 4) EXPECT_NEAR(back->pixels[i], 128, 2);

  EXPECT_FALSE(encode_jpeg(filled(0, 10, 3, 0), 75));
  Picture short_pixels = filled(4, 4, 4, 0);
  // Leaves 63 bytes where 4 x 4 x 4 needs 64.
  short_pixels.pixels.pop_back();
  EXPECT_FALSE(encode_jpeg(short_pixels, 75));
}

TEST(Picture, ResizeMatchesTheTriangleFilterWithinOneStep) {
  struct Case {
    std::uint32_t in_w, in_h, out_w, out_h;
    std::uint8_t channels = 4;
  };
  // Covers shrinking, enlarging, a width changed by one pixel, an unchanged height, a single
  // output pixel, and sources of three as well as four channels.
  for (const Case& c : {Case{192, 108, 143, 80}, Case{100, 100, 37, 61}, Case{13, 7, 40, 21},
                        Case{1281, 3, 1280, 3}, Case{5, 5, 1, 1}, Case{640, 360, 477, 268}, Case{3, 2, 2, 2},
                        Case{192, 108, 143, 80, 3}, Case{13, 7, 40, 21, 3}}) {
    const Picture in = noise(c.in_w, c.in_h, c.channels, c.in_w);
    const Picture fast = resize_to_rgb(in, c.out_w, c.out_h);
    const Picture slow = reference_resize(in, c.out_w, c.out_h);
    ASSERT_EQ(fast.pixels.size(), slow.pixels.size());
    int worst = 0;
    for (std::size_t i = 0; i < fast.pixels.size(); ++i) {
      worst = std::max(worst, std::abs(int(fast.pixels[i]) - int(slow.pixels[i])));
    }
    EXPECT_LE(worst, 1) << c.in_w << "x" << c.in_h << " -> " << c.out_w << "x" << c.out_h << " with "
                        << int(c.channels) << " channels";
  }
}

TEST(Picture, BlueGreenRedPixelsComeOutAsRedGreenBlue) {
  Picture bgra{2, 1, 4, true, {10, 20, 30, 255, 40, 50, 60, 255}};
  EXPECT_EQ(to_rgb(bgra).pixels, (std::vector<std::uint8_t>{30, 20, 10, 60, 50, 40}));
  // Both source pixels lie equally far from the centre, so each weighs one half: red (30 + 60) / 2
  // = 45, green 35, blue 25.
  const Picture one = resize_to_rgb(bgra, 1, 1);
  EXPECT_EQ(one.pixels, (std::vector<std::uint8_t>{45, 35, 25}));
  // An unchanged size must still swap the channels.
  const Picture same = resize_to_rgb(bgra, 2, 1);
  EXPECT_EQ(same.pixels, to_rgb(bgra).pixels);
}

TEST(Picture, ResizeKeepsFlatColoursAndTheSameSizeIsACopy) {
  const Picture flat = filled(300, 200, 4, 77);
  const Picture smaller = resize_to_rgb(flat, 143, 91);
  // Weights that did not add up to one after rounding would shift 77 somewhere.
  for (const std::uint8_t byte : smaller.pixels) ASSERT_EQ(byte, 77);

  const Picture in = noise(9, 4, 4, 3);
  const Picture same = resize_to_rgb(in, 9, 4);
  EXPECT_EQ(same.pixels, to_rgb(in).pixels);
  // An empty source still gives a full picture of zeros: 3 x 2 x 3 = 18 bytes.
  EXPECT_EQ(resize_to_rgb(filled(0, 0, 4, 0), 3, 2).pixels, std::vector<std::uint8_t>(18, 0));
}

TEST(Picture, KeptBuffersGiveWhatFreshOnesGiveWhateverTheyHeldBefore) {
  // One target picture and one encoder through pictures of other sizes, channels and orders.
  struct Case {
    Picture in;
    std::uint32_t out_w, out_h;
  };
  Picture bgr = noise(90, 50, 4, 11);
  bgr.bgr = true;
  // The order matters: the target shrinks and grows between rounds, and the empty source follows a
  // filled picture, so stale bytes would show in place of zeros.
  const Case cases[] = {{noise(192, 108, 4, 1), 143, 80},  {noise(40, 30, 3, 2), 17, 9},
                        {noise(400, 300, 4, 3), 300, 200}, {bgr, 90, 50},
                        {filled(0, 0, 4, 9), 5, 4},        {noise(192, 108, 4, 4), 143, 80}};
  // Starts with the wrong size, channel count, order and contents, so a field the resize forgot to
  // set is noticed in the first round.
  Picture kept{7, 7, 4, true, std::vector<std::uint8_t>(7 * 7 * 4, 200)};
  JpegEncoder encoder;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.in.width) + "x" + std::to_string(c.in.height));
    resize_to_rgb_into(c.in, c.out_w, c.out_h, kept);
    const Picture fresh = resize_to_rgb(c.in, c.out_w, c.out_h);
    EXPECT_EQ(kept.width, fresh.width);
    EXPECT_EQ(kept.height, fresh.height);
    EXPECT_EQ(kept.channels, 3);
    EXPECT_FALSE(kept.bgr);
    EXPECT_EQ(kept.pixels, fresh.pixels);
    const Result<std::string_view> jpeg = encoder.encode(kept, 75);
    ASSERT_TRUE(jpeg) << jpeg.error();
    EXPECT_EQ(std::string(*jpeg), *encode_jpeg(fresh, 75));
  }
  // After successful rounds, a zero width must be refused rather than answered with the previous
  // JPEG.
  EXPECT_FALSE(encoder.encode(filled(0, 3, 3, 0), 75));
}

}  // namespace
}  // namespace orvanta::images
