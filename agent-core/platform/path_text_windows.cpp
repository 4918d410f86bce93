// On Windows a path is UTF-16; the agent's text is UTF-8.
#include <windows.h>

#include <climits>

#include "platform/path_text.hpp"
#include "platform/wide_text_windows.hpp"

namespace orvanta::platform {

std::wstring wide_from_utf8(std::string_view text) {
  if (text.empty() || text.size() > static_cast<std::size_t>(INT_MAX)) return {};
  const int size = static_cast<int>(text.size());
  const int wide_size = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(wide_size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), wide_size);
  return wide;
}

std::string utf8_from_wide(std::wstring_view text) {
  if (text.empty() || text.size() > static_cast<std::size_t>(INT_MAX)) return {};
  const int size = static_cast<int>(text.size());
  const int narrow_size = WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<std::size_t>(narrow_size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), size, narrow.data(), narrow_size, nullptr, nullptr);
  return narrow;
}

std::filesystem::path path_from_utf8(std::string_view text) {
  return std::filesystem::path(wide_from_utf8(text));
}

std::string utf8_from_path(const std::filesystem::path& path) { return utf8_from_wide(path.native()); }

}  // namespace orvanta::platform
