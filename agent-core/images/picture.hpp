// A decoded picture in memory and the work done on pictures: decoding PNG and JPEG files,
// resizing with a triangle (linear) filter, and encoding JPEG at a chosen quality.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace orvanta::images {

// Pixels row by row from the top, `channels` bytes per pixel: 3 (red, green, blue) or 4 (red,
// green, blue, alpha). `pixels` holds exactly width * height * channels bytes. With `bgr` the
// first and third byte of each pixel are swapped (blue, green, red), as X servers keep them; the
// work below reads either order and gives red, green, blue.
struct Picture {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint8_t channels = 4;
  bool bgr = false;
  std::vector<std::uint8_t> pixels;
};

// The most pixels a decoded picture may hold; a larger one is refused before memory is taken.
inline constexpr std::uint64_t kMaxDecodedPixels = 100'000'000;

// A PNG or JPEG picture, the format recognised from the content, as 4-channel RGBA; a text that
// says why when the bytes are neither, are broken, or describe a picture over kMaxDecodedPixels.
Result<Picture> decode_picture(std::string_view bytes);

// The picture resized to exactly width x height (each at least 1) with the triangle filter of
// support 1 (widened by the scale factor when shrinking), as 3-channel RGB: an alpha channel is
// dropped. A picture of zero width or height gives a black one.
Picture resize_to_rgb(const Picture& picture, std::uint32_t width, std::uint32_t height);

// The same into `out`, whose memory is reused: a picture resized again and again to the same
// size takes no fresh memory.
void resize_to_rgb_into(const Picture& picture, std::uint32_t width, std::uint32_t height, Picture& out);

// The picture as 3-channel RGB (alpha dropped), its size unchanged.
Picture to_rgb(const Picture& picture);

// The picture (3 or 4 channels; alpha is ignored) as a baseline JPEG at `quality` (1 to 100), or
// the encoder's text. A picture of zero width or height cannot be encoded.
Result<std::string> encode_jpeg(const Picture& picture, int quality);

// A JPEG encoder that keeps its state and its output buffer (large enough for the largest
// picture it has encoded) from one picture to the next.
class JpegEncoder {
 public:
  JpegEncoder() = default;
  ~JpegEncoder();
  JpegEncoder(const JpegEncoder&) = delete;
  JpegEncoder& operator=(const JpegEncoder&) = delete;

  // As encode_jpeg; the bytes stay valid until the next encode or the encoder's end.
  Result<std::string_view> encode(const Picture& picture, int quality);

 private:
  void* handle_ = nullptr;
  unsigned char* buffer_ = nullptr;
  unsigned long capacity_ = 0;
};

}  // namespace orvanta::images
