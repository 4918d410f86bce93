#include "platform/link_target.hpp"

// clang-format off
#include "platform/file_windows.hpp"  // windows.h before winioctl.h
#include <winioctl.h>
// clang-format on

#include <cstring>
#include <vector>

#include "base/wide_text_windows.hpp"
#include "platform/file_probe.hpp"

namespace orvanta::platform {
namespace {

// The reparse data of a symbolic link or a junction, as the system's reference lays it out (user
// programs get no header that declares it).
struct LinkReparseHeader {
  std::uint32_t tag;
  std::uint16_t data_length;
  std::uint16_t reserved;
  std::uint16_t substitute_offset;  // in bytes, from the start of the path buffer
  std::uint16_t substitute_length;
  std::uint16_t print_offset;
  std::uint16_t print_length;
};
constexpr std::uint32_t kSymlinkRelative = 1;  // the symbolic link's flags: a relative target

// The NT form of a full path as a Win32 path: "\??\C:\x" is "C:\x", "\??\UNC\s\x" is "\\s\x".
std::wstring win32_form(std::wstring path) {
  if (path.rfind(L"\\??\\UNC\\", 0) == 0) return L"\\\\" + path.substr(8);
  if (path.rfind(L"\\??\\", 0) == 0) return path.substr(4);
  return path;
}

}  // namespace

Result<std::string, int> read_link_target(std::string_view path) {
  ASSIGN_OR_RETURN(const std::wstring wide, wide_path(path));
  UniqueHandle handle(::CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!handle) return fail(last_error_code());
  std::vector<unsigned char> data(MAXIMUM_REPARSE_DATA_BUFFER_SIZE);
  DWORD got = 0;
  if (!::DeviceIoControl(handle.get(), FSCTL_GET_REPARSE_POINT, nullptr, 0, data.data(),
                         static_cast<DWORD>(data.size()), &got, nullptr))
    return fail(last_error_code());
  LinkReparseHeader header{};
  if (got < sizeof header) return fail(static_cast<int>(ERROR_NOT_A_REPARSE_POINT));
  std::memcpy(&header, data.data(), sizeof header);
  std::size_t buffer_at = sizeof header;
  std::uint32_t flags = 0;
  if (header.tag == kReparseTagSymlink) {
    if (got < buffer_at + sizeof flags) return fail(static_cast<int>(ERROR_NOT_A_REPARSE_POINT));
    std::memcpy(&flags, data.data() + buffer_at, sizeof flags);
    buffer_at += sizeof flags;
  } else if (header.tag != kReparseTagMountPoint) {
    return fail(static_cast<int>(ERROR_NOT_A_REPARSE_POINT));
  }
  const std::size_t start = buffer_at + header.substitute_offset;
  if (start + header.substitute_length > got) return fail(static_cast<int>(ERROR_NOT_A_REPARSE_POINT));
  std::wstring target(header.substitute_length / sizeof(wchar_t), L'\0');
  std::memcpy(target.data(), data.data() + start, target.size() * sizeof(wchar_t));
  if ((flags & kSymlinkRelative) == 0) target = win32_form(std::move(target));
  return utf8_from_wide(target);
}

}  // namespace orvanta::platform
