#include <windows.h>

#include <string>
#include <system_error>

#include "android/pulled_files.hpp"
#include "android/pulled_files_system.hpp"
#include "base/error_text.hpp"
#include "base/wide_text_windows.hpp"

namespace orvanta::android {
namespace {

std::string system_text(DWORD error) {
  return error_text(std::error_code(static_cast<int>(error), std::system_category()));
}

// A file opened for reading without following a link at its end, closed with the object.
class ReadHandle {
 public:
  explicit ReadHandle(std::string_view path)
      : handle_(CreateFileW(wide_from_utf8(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr)) {}
  ReadHandle(const ReadHandle&) = delete;
  ReadHandle& operator=(const ReadHandle&) = delete;
  ~ReadHandle() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }

  // The file's size when it is a regular file (no folder, no link), else none.
  std::optional<std::uint64_t> regular_file_size() const {
    FILE_ATTRIBUTE_TAG_INFO tags{};
    FILE_STANDARD_INFO standard{};
    if (handle_ == INVALID_HANDLE_VALUE ||
        GetFileInformationByHandleEx(handle_, FileAttributeTagInfo, &tags, sizeof tags) == 0 ||
        GetFileInformationByHandleEx(handle_, FileStandardInfo, &standard, sizeof standard) == 0 ||
        (tags.FileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
      return std::nullopt;
    }
    return static_cast<std::uint64_t>(standard.EndOfFile.QuadPart);
  }

  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

}  // namespace

namespace pulled_system {

Result<bool> create_exclusively(const std::string& path) {
  const HANDLE made = CreateFileW(wide_from_utf8(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (made != INVALID_HANDLE_VALUE) {
    CloseHandle(made);
    return true;
  }
  const DWORD error = GetLastError();
  if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) return false;
  return fail(system_text(error));
}

void remove_file(const std::string& path) { DeleteFileW(wide_from_utf8(path).c_str()); }

}  // namespace pulled_system

bool PulledFile::temporary_is_file() const { return ReadHandle(temporary_).regular_file_size().has_value(); }

Status<> PulledFile::keep() {
  if (MoveFileExW(wide_from_utf8(temporary_).c_str(), wide_from_utf8(path_).c_str(),
                  MOVEFILE_REPLACE_EXISTING) == 0) {
    return fail(system_text(GetLastError()));
  }
  kept_ = true;
  return done;
}

std::optional<std::uint64_t> file_size(std::string_view path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (GetFileAttributesExW(wide_from_utf8(path).c_str(), GetFileExInfoStandard, &data) == 0)
    return std::nullopt;
  return static_cast<std::uint64_t>(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
}

std::optional<std::string> read_file_up_to(std::string_view path, std::uint64_t max_bytes) {
  const ReadHandle file(path);
  const std::optional<std::uint64_t> size = file.regular_file_size();
  if (!size || *size > max_bytes) return std::nullopt;
  std::string bytes;
  char buffer[64 * 1024];
  for (;;) {
    DWORD got = 0;
    if (ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr) == 0) return std::nullopt;
    if (got == 0) break;
    bytes.append(buffer, got);
    if (bytes.size() > max_bytes) return std::nullopt;  // it grew while being read
  }
  return bytes;
}

}  // namespace orvanta::android
