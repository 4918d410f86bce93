// Pictures from a phone (a screenshot, or a picture file pulled to the PC) as the picture block
// the AI receives: a JPEG at most 1280 pixels on each side.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/json.hpp"

namespace orvanta::android {

inline constexpr std::uint32_t kMaxPictureSide = 1280;
inline constexpr int kPictureJpegQuality = 80;

struct PhonePicture {
  json::Json block;         // {"media_type": "image/jpeg", "data": base64 of the JPEG}
  std::uint32_t width = 0;  // the decoded picture's size, before any scaling
  std::uint32_t height = 0;
};

// The size a picture of width x height is scaled to: unchanged when both sides are at most 1280,
// else fitted into 1280 x 1280 keeping its proportions (each side rounded, at least 1).
std::pair<std::uint32_t, std::uint32_t> fitted_size(std::uint32_t width, std::uint32_t height);

// The PNG or JPEG bytes as a phone picture; none when they cannot be decoded or encoded.
std::optional<PhonePicture> phone_picture(std::string_view bytes);

// phone_picture of a pulled file's bytes; none when the file was not read.
std::optional<PhonePicture> pulled_picture(const std::optional<std::string>& bytes);

}  // namespace orvanta::android
