/*
 * Both searches let glibc scan the memory and turn the pointer it returns into an offset from the
 * start of `text`, not from `from`.
 */
#include <cstring>

#include "base/byte_search.hpp"

namespace orvanta::bytes {

std::size_t find(std::string_view text, std::string_view needle, std::size_t from) {
  // Comes before the subtraction below: the sizes are unsigned, so a `from` past the end would
  // wrap to a huge length.
  if (from > text.size()) return std::string_view::npos;
  const void* hit = ::memmem(text.data() + from, text.size() - from, needle.data(), needle.size());
  if (hit == nullptr) return std::string_view::npos;
  return static_cast<std::size_t>(static_cast<const char*>(hit) - text.data());
}

std::size_t find_last(std::string_view text, char byte, std::size_t from, std::size_t to) {
  const void* hit = ::memrchr(text.data() + from, byte, to - from);
  if (hit == nullptr) return std::string_view::npos;
  return static_cast<std::size_t>(static_cast<const char*>(hit) - text.data());
}

}  // namespace orvanta::bytes
