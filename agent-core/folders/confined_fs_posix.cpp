/*
 * Opens files and folders one path component at a time, each relative to the descriptor of the
 * folder before it, so that a link in place of a component makes the open fail. open_no_follow()
 * does this walk for the functions that open, which choose the flags for the last component and
 * wrap the descriptor they get.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "folders/confined_fs.hpp"
#include "folders/confined_fs_posix.hpp"
#include "folders/link_walk.hpp"
#include "platform/file_posix.hpp"
#include "platform/host_fs.hpp"

namespace orvanta::folders {

using platform::UniqueFd;

// Without links on the way, a path is spelled as the system spells it.
Result<ResolvedPath> resolve_following_links(std::string_view absolute_path) {
  return walk_links(absolute_path);
}

// The path must hold no "..", because openat would climb to the parent on one.
Result<UniqueFd> open_no_follow(std::string_view canonical_path, int flags) {
  const std::vector<std::string> names = platform::root_and_names(canonical_path).names;
  UniqueFd folder(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!folder) return fail(platform::os_error_text(errno));
  if (names.empty()) {
    UniqueFd root(::open("/", flags | O_CLOEXEC));
    if (!root) return fail(platform::os_error_text(errno));
    return root;
  }
  for (std::size_t i = 0; i + 1 < names.size(); ++i) {
    // O_PATH asks only for search permission on the folders along the way, not for read
    // permission.
    UniqueFd next(::openat(folder.get(), names[i].c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!next) return fail(platform::os_error_text(errno));
    folder = std::move(next);
  }
  UniqueFd last(::openat(folder.get(), names.back().c_str(), flags | O_NOFOLLOW | O_CLOEXEC));
  if (!last) return fail(platform::os_error_text(errno));
  return last;
}

Result<platform::File> open_file_no_follow(std::string_view canonical_path) {
  ASSIGN_OR_RETURN(UniqueFd fd, open_no_follow(canonical_path, O_RDONLY | O_NONBLOCK | O_NOCTTY));
  return platform::adopt_file(std::move(fd));
}

Result<platform::Folder> open_folder_no_follow(std::string_view canonical_path) {
  ASSIGN_OR_RETURN(UniqueFd fd, open_no_follow(canonical_path, O_RDONLY | O_DIRECTORY));
  return platform::adopt_folder(std::move(fd));
}

// With `existing` "/srv/a" and `missing` {"b", "c"}, "b" is made and opened within "a", then "c"
// within "b". Folders already made stay when a later step fails.
Result<platform::Folder> open_or_make_folders(std::string_view existing,
                                              const std::vector<std::string>& missing) {
  ASSIGN_OR_RETURN(UniqueFd folder, open_no_follow(existing, O_RDONLY | O_DIRECTORY));
  for (const std::string& name : missing) {
    // The folder may have been made since the path was resolved, so EEXIST goes on; the openat
    // below still refuses a file or a link of that name.
    if (::mkdirat(folder.get(), name.c_str(), 0777) != 0 && errno != EEXIST) {
      return fail(platform::os_error_text(errno));
    }
    UniqueFd next(::openat(folder.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!next) return fail(platform::os_error_text(errno));
    folder = std::move(next);
  }
  return platform::adopt_folder(std::move(folder));
}

}  // namespace orvanta::folders
