// On Windows a path is UTF-16; the agent's text is UTF-8.
#include "base/wide_text_windows.hpp"
#include "platform/path_text.hpp"

namespace orvanta::platform {

std::filesystem::path path_from_utf8(std::string_view text) {
  return std::filesystem::path(wide_from_utf8(text));
}

std::string utf8_from_path(const std::filesystem::path& path) { return utf8_from_wide(path.native()); }

}  // namespace orvanta::platform
