// The C runtime of Windows has no memmem or memrchr.
#include "base/byte_search.hpp"

namespace orvanta::bytes {

std::size_t find(std::string_view text, std::string_view needle, std::size_t from) {
  return text.find(needle, from);
}

std::size_t find_last(std::string_view text, char byte, std::size_t from, std::size_t to) {
  if (to == from) return std::string_view::npos;
  const std::size_t hit = text.substr(0, to).rfind(byte);
  if (hit == std::string_view::npos || hit < from) return std::string_view::npos;
  return hit;
}

}  // namespace orvanta::bytes
