// On POSIX a path is the bytes of its text.
#include "platform/path_text.hpp"

namespace orvanta::platform {

std::filesystem::path path_from_utf8(std::string_view text) {
  return std::filesystem::path(std::string(text));
}

std::string utf8_from_path(const std::filesystem::path& path) { return path.string(); }

}  // namespace orvanta::platform
