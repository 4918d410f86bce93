/*
 * Decodes picture bytes, shrinks them when a side is over the limit and encodes the result as a
 * base64 JPEG block. Every failure gives none, without a reason.
 */
#include "android/phone_picture.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "base/digest.hpp"
#include "images/picture.hpp"

namespace orvanta::android {

std::pair<std::uint32_t, std::uint32_t> fitted_size(std::uint32_t width, std::uint32_t height) {
  if (width <= kMaxPictureSide && height <= kMaxPictureSide) return {width, height};
  // The smaller ratio makes both sides fit: 1080 x 2400 gives 0.533 and so 576 x 1280.
  const double ratio =
      std::min(static_cast<double>(kMaxPictureSide) / width, static_cast<double>(kMaxPictureSide) / height);
  const auto side = [ratio](std::uint32_t length) {
    // A very thin picture could round to 0: 10000 x 2 has a ratio of 0.128, so its height of 0.256
    // is raised to 1.
    return static_cast<std::uint32_t>(std::max(1L, std::lround(length * ratio)));
  };
  return {side(width), side(height)};
}

std::optional<PhonePicture> phone_picture(std::string_view bytes) {
  Result<images::Picture> decoded = images::decode_picture(bytes);
  if (!decoded) return std::nullopt;
  const auto [width, height] = fitted_size(decoded->width, decoded->height);
  // A picture that fits is only converted to RGB, not resampled.
  const images::Picture rgb = width == decoded->width && height == decoded->height
                                  ? images::to_rgb(*decoded)
                                  : images::resize_to_rgb(*decoded, width, height);
  Result<std::string> jpeg = images::encode_jpeg(rgb, kPictureJpegQuality);
  if (!jpeg) return std::nullopt;
  PhonePicture picture;
  picture.block = json::Json::object();
  picture.block["media_type"] = "image/jpeg";
  picture.block["data"] = base64_encode(*jpeg);
  picture.width = decoded->width;
  picture.height = decoded->height;
  return picture;
}

std::optional<PhonePicture> pulled_picture(const std::optional<std::string>& bytes) {
  if (!bytes) return std::nullopt;
  return phone_picture(*bytes);
}

}  // namespace orvanta::android
