#include "webview_text_windows.hpp"

#include <objbase.h>

#include <cstdio>
#include <system_error>

#include "base/error_text.hpp"
#include "base/wide_text_windows.hpp"

namespace orvanta::shell {

std::string take_webview_text(LPWSTR text) {
  if (text == nullptr) return {};
  std::string utf8 = utf8_from_wide(text);
  ::CoTaskMemFree(text);
  return utf8;
}

std::string webview_failure_text(std::string_view what, HRESULT result) {
  // The system's text of an HRESULT, without the signed decimal number error_text ends with:
  // an HRESULT is read in hexadecimal.
  const int code = static_cast<int>(result);
  std::string reason = error_text(std::error_code(code, std::system_category()));
  const std::string number = " (os error " + std::to_string(code) + ")";
  if (reason.ends_with(number)) reason.resize(reason.size() - number.size());
  char hex[16];
  std::snprintf(hex, sizeof(hex), "0x%08lX", static_cast<unsigned long>(result));
  std::string text(what);
  text += ": ";
  text += reason;
  text += " (HRESULT ";
  text += hex;
  text += ')';
  return text;
}

}  // namespace orvanta::shell
