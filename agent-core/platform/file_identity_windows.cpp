/*
 * Opens the path through its links and takes the identity that info_of_handle reads from the
 * handle, dropping the error code.
 */
#include "platform/file_identity.hpp"

#include "platform/file_windows.hpp"

namespace orvanta::platform {

std::optional<FileIdentity> file_identity(std::string_view path) {
  Result<std::wstring, int> wide = wide_path(path);
  if (!wide) return std::nullopt;
  // Without FILE_FLAG_BACKUP_SEMANTICS CreateFileW would refuse to open a folder.
  UniqueHandle handle(::CreateFileW(wide->c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!handle) return std::nullopt;
  Result<FileInfo, int> info = info_of_handle(handle.get());
  if (!info) return std::nullopt;
  return info->identity;
}

}  // namespace orvanta::platform
