// The texts of the errors that tests provoke, as this host gives them: on POSIX strerror's texts
// as written here; on Windows the system's own wording of the Windows error, which Windows and
// Wine word differently.
#pragma once

#include <string>

#ifdef _WIN32
#include <windows.h>

#include <system_error>

#include "base/error_text.hpp"
#endif

namespace orvanta::testing {

#ifdef _WIN32
inline std::string windows_error_text(DWORD code) {
  return error_text(std::error_code(static_cast<int>(code), std::system_category()));
}
// The file itself is not there.
inline std::string no_such_file_text() { return windows_error_text(ERROR_FILE_NOT_FOUND); }
// A folder on the way is not there.
inline std::string no_such_path_text() { return windows_error_text(ERROR_PATH_NOT_FOUND); }
// A file stands where a folder is needed.
inline std::string not_a_folder_text() { return windows_error_text(ERROR_DIRECTORY); }
#else
inline std::string no_such_file_text() { return "No such file or directory (os error 2)"; }
inline std::string no_such_path_text() { return "No such file or directory (os error 2)"; }
inline std::string not_a_folder_text() { return "Not a directory (os error 20)"; }
#endif

}  // namespace orvanta::testing
