/*
 * Asks before a write whether the agent's user may write the file to be replaced, notes its owner
 * and group, and gives them to the new file. file_to_replace goes by a name below an open folder,
 * and a missing entry is a success with no value. keep_owner works on the open new file and
 * reports no failure, so the write goes on with whatever ownership the system allowed.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "folders/replaced_file.hpp"
#include "platform/file_posix.hpp"
#include "platform/host_fs.hpp"

namespace orvanta::folders {

Result<std::optional<ReplacedFile>> file_to_replace(const platform::Folder& folder, std::string_view name) {
  const int folder_fd = platform::descriptor_of(folder);
  const std::string entry(name);
  struct stat info {};
  if (::fstatat(folder_fd, entry.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return std::optional<ReplacedFile>();
    return fail(platform::os_error_text(errno));
  }
  // The effective user's rights, as an open for writing checks them.
  if (::faccessat(folder_fd, entry.c_str(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0) {
    return fail(platform::os_error_text(errno));
  }
  return std::optional<ReplacedFile>(
      ReplacedFile{static_cast<std::uint32_t>(info.st_uid), static_cast<std::uint32_t>(info.st_gid)});
}

void keep_owner(platform::File& file, const ReplacedFile& replaced) {
  const int fd = platform::descriptor_of(file);
  struct stat fresh {};
  if (::fstat(fd, &fresh) != 0 || (fresh.st_uid == static_cast<uid_t>(replaced.owner) &&
                                   fresh.st_gid == static_cast<gid_t>(replaced.group)))
    return;
  // Giving a file to another user commonly needs privileges, so the group is tried alone next; -1
  // leaves the owner unchanged.
  if (::fchown(fd, static_cast<uid_t>(replaced.owner), static_cast<gid_t>(replaced.group)) != 0 &&
      ::fchown(fd, static_cast<uid_t>(-1), static_cast<gid_t>(replaced.group)) != 0) {
    return;
  }
  // The new owner is part of what the rename is to put in place.
  ::fsync(fd);
}

}  // namespace orvanta::folders
