// The file probe of a Windows host: an entry's own attributes from GetFileAttributesExW and its
// reparse tag from FindFirstFileExW; what a path leads to from a handle opened through every link.
#include <string>

#include "platform/file_probe.hpp"
#include "platform/file_windows.hpp"

namespace orvanta::platform {
namespace {

std::uint64_t ticks_of(const FILETIME& time) {
  return (std::uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime;
}

EntryMetadata metadata_of(DWORD attributes, std::uint32_t tag, std::uint64_t size, const FILETIME& written) {
  EntryMetadata metadata;
  metadata.attributes = attributes;
  metadata.reparse_tag = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? tag : 0;
  metadata.kind = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? EntryKind::Folder : EntryKind::File;
  metadata.is_link = metadata.reparse_tag != 0 && is_name_surrogate(metadata.reparse_tag);
  metadata.size = metadata.kind == EntryKind::File ? size : 0;
  metadata.last_write = time_of_file_time(ticks_of(written));
  return metadata;
}

// A path the probe takes: a wildcard would make FindFirstFileExW match other names.
Result<std::wstring, int> probe_path(std::string_view path) {
  if (path.find_first_of("*?") != std::string_view::npos) return fail(static_cast<int>(ERROR_INVALID_NAME));
  return wide_path(path);
}

class WindowsFileProbe final : public FileProbe {
 public:
  ProbeResult metadata(std::string_view path) const override {
    ASSIGN_OR_RETURN(const std::wstring wide, probe_path(path));
    // Opening through every link; an app execution alias cannot be opened through (error 1920).
    UniqueHandle handle(::CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!handle) return fail(last_error_code());
    BY_HANDLE_FILE_INFORMATION data{};
    if (!::GetFileInformationByHandle(handle.get(), &data)) return fail(last_error_code());
    return metadata_of(data.dwFileAttributes, reparse_tag_of(handle.get()),
                       (std::uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow, data.ftLastWriteTime);
  }

  ProbeResult link_metadata(std::string_view path) const override {
    ASSIGN_OR_RETURN(const std::wstring wide, probe_path(path));
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!::GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data)) return fail(last_error_code());
    std::uint32_t tag = 0;
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
      // The listing of the entry's own name carries its tag.
      WIN32_FIND_DATAW found{};
      const HANDLE search =
          ::FindFirstFileExW(wide.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
      if (search == INVALID_HANDLE_VALUE) return fail(last_error_code());
      ::FindClose(search);
      tag = found.dwReserved0;
    }
    return metadata_of(data.dwFileAttributes, tag,
                       (std::uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow, data.ftLastWriteTime);
  }

  Result<bool, int> starts_with_hash_bang(std::string_view path) const override {
    ASSIGN_OR_RETURN(File file, File::open_for_reading(path));
    char head[2] = {};
    std::size_t filled = 0;
    while (filled < sizeof head) {
      ASSIGN_OR_RETURN(const std::size_t got, file.read(head + filled, sizeof head - filled));
      if (got == 0) break;
      filled += got;
    }
    return filled == 2 && head[0] == '#' && head[1] == '!';
  }
};

}  // namespace

const FileProbe& host_file_probe() {
  static const WindowsFileProbe probe;
  return probe;
}

}  // namespace orvanta::platform
