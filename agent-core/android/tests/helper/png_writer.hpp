// A PNG picture of one colour, for the stand-in adb and the tests of phone pictures.
#pragma once

#include <png.h>

#include <cstdint>
#include <string>
#include <vector>

namespace orvanta::testing {

// The PNG bytes of a width x height picture filled with one RGBA colour; empty when libpng fails.
inline std::string png_of(std::uint32_t width, std::uint32_t height, std::uint32_t rgba = 0xC82828FF) {
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4);
  for (std::size_t i = 0; i < pixels.size(); i += 4) {
    for (std::size_t k = 0; k < 4; ++k) pixels[i + k] = static_cast<std::uint8_t>(rgba >> (24 - 8 * k));
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = width;
  image.height = height;
  image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  if (png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr) == 0) return {};
  std::string bytes(size, '\0');
  if (png_image_write_to_memory(&image, bytes.data(), &size, 0, pixels.data(), 0, nullptr) == 0) return {};
  bytes.resize(size);
  return bytes;
}

}  // namespace orvanta::testing
