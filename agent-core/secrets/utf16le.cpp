#include "secrets/utf16le.hpp"

#include <cstddef>

#include "base/text.hpp"

namespace orvanta::secrets {

namespace {

// Calls `emit` with each scalar value of `utf8`; false, before any call, when it is not UTF-8.
template <typename Emit>
bool for_each_utf8_scalar(std::string_view utf8, Emit emit) {
  if (!text::is_valid_utf8(utf8)) {
    return false;
  }
  std::size_t i = 0;
  while (i < utf8.size()) {
    emit(text::next_char(utf8, i));
  }
  return true;
}

// Calls `emit` with each scalar value of the UTF-16 little-endian `bytes`; false for an odd
// number of bytes or an unpaired surrogate.
template <typename Emit>
bool for_each_utf16le_scalar(std::string_view bytes, Emit emit) {
  if (bytes.size() % 2 != 0) {
    return false;
  }
  const auto unit_at = [&bytes](std::size_t i) {
    return static_cast<char32_t>(static_cast<unsigned char>(bytes[i]) |
                                 (static_cast<unsigned>(static_cast<unsigned char>(bytes[i + 1])) << 8U));
  };
  std::size_t i = 0;
  while (i < bytes.size()) {
    const char32_t unit = unit_at(i);
    i += 2;
    if (unit >= 0xDC00 && unit <= 0xDFFF) {
      return false;
    }
    if (unit < 0xD800 || unit > 0xDBFF) {
      emit(unit);
      continue;
    }
    if (i == bytes.size()) {
      return false;
    }
    const char32_t low = unit_at(i);
    if (low < 0xDC00 || low > 0xDFFF) {
      return false;
    }
    i += 2;
    emit(0x10000 + ((unit - 0xD800) << 10U) + (low - 0xDC00));
  }
  return true;
}

}  // namespace

// The UTF-16 little-endian form of UTF-8 text, made in one allocation of the exact size so
// that no copy is left behind by growth; nullopt when the text is not valid UTF-8.
std::optional<std::string> encode_utf16le(std::string_view utf8) {
  std::size_t size = 0;
  if (!for_each_utf8_scalar(utf8, [&size](char32_t c) { size += c < 0x10000 ? 2 : 4; })) {
    return std::nullopt;
  }
  std::optional<std::string> out(std::in_place, size, '\0');
  std::size_t at = 0;
  const auto put_unit = [&out, &at](char32_t unit) {
    (*out)[at++] = static_cast<char>(unit & 0xFFU);
    (*out)[at++] = static_cast<char>((unit >> 8U) & 0xFFU);
  };
  for_each_utf8_scalar(utf8, [&put_unit](char32_t c) {
    if (c < 0x10000) {
      put_unit(c);
    } else {
      put_unit(0xD800 + ((c - 0x10000) >> 10U));
      put_unit(0xDC00 + ((c - 0x10000) & 0x3FFU));
    }
  });
  return out;
}

// UTF-8 text from UTF-16 little-endian bytes, in one allocation of the exact size; nullopt for
// an odd number of bytes or an invalid sequence.
std::optional<std::string> decode_utf16le(std::string_view bytes) {
  std::size_t size = 0;
  const auto utf8_length = [](char32_t c) -> std::size_t {
    return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
  };
  if (!for_each_utf16le_scalar(bytes, [&](char32_t c) { size += utf8_length(c); })) {
    return std::nullopt;
  }
  std::optional<std::string> out(std::in_place, size, '\0');
  std::size_t at = 0;
  for_each_utf16le_scalar(bytes, [&](char32_t c) {
    const std::size_t length = utf8_length(c);
    static constexpr unsigned char lead_bits[] = {0x00, 0x00, 0xC0, 0xE0, 0xF0};
    for (std::size_t k = length - 1; k > 0; --k) {
      (*out)[at + k] = static_cast<char>(0x80U | (c & 0x3FU));
      c >>= 6U;
    }
    (*out)[at] = static_cast<char>(lead_bits[length] | c);
    at += length;
  });
  return out;
}

}  // namespace orvanta::secrets
