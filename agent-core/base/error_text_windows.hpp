// The text of a Windows error code, and of the calling thread's last one, as error_text words an
// error of the operating system.
#pragma once

#include <windows.h>

#include <string>
#include <system_error>

#include "base/error_text.hpp"

namespace orvanta {

inline std::string windows_error_text(DWORD code) {
  return error_text(std::error_code(static_cast<int>(code), std::system_category()));
}

// GetLastError's text: called before anything else that may set the thread's last error.
inline std::string last_error_text() { return windows_error_text(::GetLastError()); }

}  // namespace orvanta
