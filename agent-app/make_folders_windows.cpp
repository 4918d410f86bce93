#include <windows.h>

#include "base/wide_text_windows.hpp"
#include "make_folders.hpp"
#include "platform/host_fs.hpp"
#include "platform/windows_paths.hpp"

namespace orvanta::shell {

namespace {

std::string error_text(DWORD error) { return platform::os_error_text(static_cast<int>(error)); }

}  // namespace

// New folders take the access rules of their parent, which under the profile are this account's.
Status<> make_folders(const std::string& path) {
  if (path.empty()) return fail(error_text(ERROR_PATH_NOT_FOUND));
  const platform::windows_path::PathParts parts = platform::windows_path::parse(path);
  // The drive, share or device and the root exist or not on their own: only names are made.
  std::string prefix(parts.prefix);
  if (parts.rooted) prefix += '\\';
  for (const std::string_view name : parts.names) {
    if (!prefix.empty() && prefix.back() != '\\' && prefix.back() != ':') prefix += '\\';
    prefix += name;
    const std::wstring wide = wide_from_utf8(prefix);
    if (::CreateDirectoryW(wide.c_str(), nullptr)) continue;
    const DWORD error = ::GetLastError();
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) continue;
    // A name on the way that exists but is not a folder cannot hold the rest.
    return fail(error_text(error == ERROR_ALREADY_EXISTS ? ERROR_DIRECTORY : error));
  }
  return done;
}

}  // namespace orvanta::shell
