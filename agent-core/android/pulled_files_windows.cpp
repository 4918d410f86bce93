/*
 * The Windows side of pulled files, with the same results as its POSIX counterpart: reserving and
 * removing a name, checking and renaming what adb wrote, and reading it back. Paths are UTF-8 and
 * are widened for each system call.
 */
#include <windows.h>

#include <string>

#include "android/pulled_files.hpp"
#include "android/pulled_files_system.hpp"
#include "base/error_text_windows.hpp"
#include "base/wide_text_windows.hpp"
#include "platform/file_windows.hpp"

namespace orvanta::android {
namespace {

// The file `path` opened for reading without following a link at its end; none when it cannot
// be opened.
platform::UniqueHandle open_for_reading(std::string_view path) {
  // Opening the link itself, not its target, is what lets regular_file_size see and refuse it.
  return platform::UniqueHandle(CreateFileW(wide_from_utf8(path).c_str(), GENERIC_READ,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                            FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
}

// The size of the open file when it is a regular file (no folder, no link), else none.
std::optional<std::uint64_t> regular_file_size(const platform::UniqueHandle& file) {
  if (!file) return std::nullopt;
  const Result<platform::FileInfo, int> info = platform::info_of_handle(file.get());
  if (!info || info->kind != platform::EntryKind::File || info->is_link) return std::nullopt;
  return info->size;
}

}  // namespace

namespace pulled_system {

Result<bool> create_exclusively(const std::string& path) {
  // CREATE_NEW fails when the name exists, so the check and the creation are one step.
  const HANDLE made = CreateFileW(wide_from_utf8(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (made != INVALID_HANDLE_VALUE) {
    // The handle shares nothing, so it must be closed here or keep() could not replace the file
    // later.
    CloseHandle(made);
    return true;
  }
  const DWORD error = GetLastError();
  if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) return false;
  return fail(windows_error_text(error));
}

void remove_file(const std::string& path) { DeleteFileW(wide_from_utf8(path).c_str()); }

}  // namespace pulled_system

bool PulledFile::temporary_is_file() const {
  // The handle is a temporary that closes at the end of this statement. It does not share
  // deletion, so left open it would block the rename in keep().
  return regular_file_size(open_for_reading(temporary_)).has_value();
}

Status<> PulledFile::keep() {
  // Without the replace flag the move would fail, because the reserved file is already there.
  // After a failure kept_ stays false and the destructor removes both files.
  if (MoveFileExW(wide_from_utf8(temporary_).c_str(), wide_from_utf8(path_).c_str(),
                  MOVEFILE_REPLACE_EXISTING) == 0) {
    return fail(windows_error_text(GetLastError()));
  }
  kept_ = true;
  return done;
}

std::optional<std::uint64_t> file_size(std::string_view path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (GetFileAttributesExW(wide_from_utf8(path).c_str(), GetFileExInfoStandard, &data) == 0)
    return std::nullopt;
  // The high half is widened before the shift, as a 32-bit value cannot be shifted by 32: high 1
  // and low 5 give 4294967301.
  return static_cast<std::uint64_t>(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
}

std::optional<std::string> read_file_up_to(std::string_view path, std::uint64_t max_bytes) {
  const platform::UniqueHandle file = open_for_reading(path);
  const std::optional<std::uint64_t> size = regular_file_size(file);
  // A folder, a link or a file that could not be opened has no size here, so this one test covers
  // them and the limit.
  if (!size || *size > max_bytes) return std::nullopt;
  std::string bytes;
  char buffer[64 * 1024];
  for (;;) {
    DWORD got = 0;
    if (ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr) == 0) return std::nullopt;
    // A successful read of 0 bytes marks the end of the file.
    if (got == 0) break;
    bytes.append(buffer, got);
    if (bytes.size() > max_bytes) return std::nullopt;  // it grew while being read
  }
  return bytes;
}

}  // namespace orvanta::android
