// The environment's UTF-16 values, so that a value outside the ANSI code page arrives whole.
#include <windows.h>

#include <string>

#include "base/environment.hpp"
#include "base/wide_text_windows.hpp"

namespace orvanta {

std::optional<std::string> environment_variable(const char* name) {
  const std::wstring wide_name = wide_from_utf8(name);
  std::wstring value(64, L'\0');
  while (true) {
    SetLastError(ERROR_SUCCESS);
    const DWORD length =
        GetEnvironmentVariableW(wide_name.c_str(), value.data(), static_cast<DWORD>(value.size()));
    if (length == 0) {
      if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::string();
    }
    // Too small: `length` is the size needed, its terminator included.
    if (length >= value.size()) {
      value.resize(length);
      continue;
    }
    value.resize(length);
    return utf8_from_wide(value);
  }
}

}  // namespace orvanta
