#include <windows.h>

#include <string>
#include <utility>

#include "android/sent_file.hpp"
#include "base/error_text_windows.hpp"
#include "base/wide_text_windows.hpp"
#include "platform/file_windows.hpp"
#include "platform/windows_paths.hpp"

namespace orvanta::android {
namespace {

std::string could_not_open(DWORD error) {
  return "The file could not be opened for adb: " + windows_error_text(error);
}

HANDLE as_handle(std::intptr_t file) { return reinterpret_cast<HANDLE>(file); }

}  // namespace

SentFile::~SentFile() {
  if (file_ != -1) CloseHandle(as_handle(file_));
}

int SentFile::descriptor() const { return -1; }

Result<SentFile> SentFile::open(std::string_view canonical_path, std::string_view /*name*/,
                                std::string_view not_a_file) {
  if (canonical_path.empty() || canonical_path.find('\0') != std::string_view::npos) {
    return fail(std::string(not_a_file));
  }
  // Shared for reading only: until it is closed the file can be neither written, renamed nor
  // deleted, and the folders above it cannot be renamed. A link at the end is opened itself.
  const HANDLE file = CreateFileW(wide_from_utf8(canonical_path).c_str(), GENERIC_READ, FILE_SHARE_READ,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return fail(std::string(not_a_file));
    return fail(could_not_open(error));
  }
  SentFile sent(reinterpret_cast<std::intptr_t>(file), std::string(), std::string(canonical_path));
  const Result<platform::FileInfo, int> info = platform::info_of_handle(file);
  if (!info) return fail(could_not_open(static_cast<DWORD>(info.error())));
  if (info->kind != platform::EntryKind::File || info->is_link) return fail(std::string(not_a_file));
  // A folder on the way swapped for a junction before the open: the file opened is elsewhere.
  const Result<std::string, int> now = platform::final_path_of(file);
  if (!now || !platform::windows_path::flavor().same_path(*now, canonical_path)) {
    return fail(could_not_open(ERROR_CANT_RESOLVE_FILENAME));
  }
  return sent;
}

}  // namespace orvanta::android
