#include <windows.h>

#include <string>
#include <system_error>
#include <utility>

#include "android/sent_file.hpp"
#include "base/error_text.hpp"
#include "base/wide_text_windows.hpp"
#include "platform/windows_paths.hpp"

namespace orvanta::android {
namespace {

std::string could_not_open(DWORD error) {
  return "The file could not be opened for adb: " +
         error_text(std::error_code(static_cast<int>(error), std::system_category()));
}

HANDLE handle_of(std::intptr_t file) { return reinterpret_cast<HANDLE>(file); }

// The path the open file has now, without the "\\?\" prefix the system gives it; empty when the
// system cannot tell.
std::string final_path(HANDLE file) {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetFinalPathNameByHandleW(file, path.data(), static_cast<DWORD>(path.size()),
                                                   FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0) return {};
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(length);  // too small: `length` counts the terminator too
  }
  std::wstring_view text = path;
  if (text.starts_with(L"\\\\?\\UNC\\")) return "\\\\" + utf8_from_wide(text.substr(8));
  if (text.starts_with(L"\\\\?\\")) text.remove_prefix(4);
  return utf8_from_wide(text);
}

}  // namespace

SentFile::~SentFile() {
  if (file_ != -1) CloseHandle(handle_of(file_));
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
  FILE_ATTRIBUTE_TAG_INFO info{};
  if (GetFileInformationByHandleEx(file, FileAttributeTagInfo, &info, sizeof info) == 0) {
    return fail(could_not_open(GetLastError()));
  }
  if ((info.FileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0 ||
      GetFileType(file) != FILE_TYPE_DISK) {
    return fail(std::string(not_a_file));
  }
  // A folder on the way swapped for a junction before the open: the file opened is elsewhere.
  if (!platform::windows_path::flavor().same_path(final_path(file), canonical_path)) {
    return fail(could_not_open(ERROR_CANT_RESOLVE_FILENAME));
  }
  return sent;
}

}  // namespace orvanta::android
