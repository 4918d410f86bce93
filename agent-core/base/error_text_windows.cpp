// On Windows an errno is described by the C runtime, a Windows error code by FormatMessageW.
#include <windows.h>

#include <string>
#include <string_view>

#include "base/error_text.hpp"
#include "base/wide_text_windows.hpp"

namespace orvanta {
namespace {

// The system's message for a Windows error code, without the line break it ends with.
std::string system_message(int code) {
  wchar_t* buffer = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  if (length == 0 || buffer == nullptr) return "Unknown error";
  std::wstring_view message(buffer, length);
  while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' ')) {
    message.remove_suffix(1);
  }
  std::string text = utf8_from_wide(message);
  LocalFree(buffer);
  return text;
}

}  // namespace

std::string error_text(const std::error_code& error) {
  std::string text;
  if (error.category() == std::system_category()) {
    text = system_message(error.value());
  } else if (error.category() == std::generic_category()) {
    text = std::generic_category().message(error.value());
  } else {
    return error.message();
  }
  text += " (os error ";
  text += std::to_string(error.value());
  text += ')';
  return text;
}

}  // namespace orvanta
