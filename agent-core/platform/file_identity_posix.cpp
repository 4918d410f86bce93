/*
 * Looks the path up with stat, which follows links, and gives its device and inode numbers; the
 * errno of a failure is dropped.
 */
#include <sys/stat.h>

#include <string>

#include "platform/file_identity.hpp"

namespace orvanta::platform {

std::optional<FileIdentity> file_identity(std::string_view path) {
  const std::string text(path);
  struct stat info {};
  if (::stat(text.c_str(), &info) != 0) return std::nullopt;
  return FileIdentity{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

}  // namespace orvanta::platform
