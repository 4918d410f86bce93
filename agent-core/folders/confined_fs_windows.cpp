// The folder tools' confinement on Windows: paths resolved through their symbolic links and
// junctions (whose targets the reparse data gives, so that a link whose target is missing is
// followed too), made canonical by the system, and entries opened one component at a time below the handle of
// the folder before them, never following a reparse point that stands for another name.
#include "folders/confined_fs.hpp"
#include "folders/link_walk.hpp"
#include "platform/file_windows.hpp"
#include "platform/host_fs.hpp"

namespace orvanta::folders {

using platform::BelowFolder;
using platform::UniqueHandle;

Result<ResolvedPath> resolve_following_links(std::string_view absolute_path) {
  ASSIGN_OR_RETURN(ResolvedPath resolved, walk_links(absolute_path));
  // The names walked are spelled as they were written (another case, a short 8.3 name): the
  // system's canonical form spells them as the disk keeps them.
  ASSIGN_OR_RETURN(resolved.existing, platform::canonical_path(resolved.existing));
  return resolved;
}

namespace {

// Opens the folders of `canonical_path` from its root one below the other, without following a
// link; the last one as `last` asks.
Result<UniqueHandle> open_no_follow(std::string_view canonical_path, BelowFolder last, ACCESS_MASK access) {
  const platform::RootAndNames path = platform::root_and_names(canonical_path);
  Result<platform::Folder, int> root = platform::Folder::open(path.root, true);
  if (!root) return fail(platform::os_error_text(root.error()));
  if (path.names.empty()) return platform::release_folder_handle(*root);
  UniqueHandle folder = platform::release_folder_handle(*root);
  for (std::size_t i = 0; i + 1 < path.names.size(); ++i) {
    Result<UniqueHandle, int> next = platform::open_below(
        folder.get(), path.names[i], BelowFolder::OpenFolder, FILE_LIST_DIRECTORY | FILE_TRAVERSE);
    if (!next) return fail(platform::os_error_text(next.error()));
    folder = std::move(*next);
  }
  Result<UniqueHandle, int> opened = platform::open_below(folder.get(), path.names.back(), last, access);
  if (!opened) return fail(platform::os_error_text(opened.error()));
  return std::move(*opened);
}

}  // namespace

Result<platform::File> open_file_no_follow(std::string_view canonical_path) {
  ASSIGN_OR_RETURN(UniqueHandle handle, open_no_follow(canonical_path, BelowFolder::OpenFile, GENERIC_READ));
  return platform::adopt_file(std::move(handle));
}

Result<platform::Folder> open_folder_no_follow(std::string_view canonical_path) {
  ASSIGN_OR_RETURN(UniqueHandle handle, open_no_follow(canonical_path, BelowFolder::OpenFolder,
                                                       FILE_LIST_DIRECTORY | FILE_TRAVERSE));
  return platform::adopt_folder(std::move(handle));
}

Result<platform::Folder> open_or_make_folders(std::string_view existing,
                                              const std::vector<std::string>& missing) {
  ASSIGN_OR_RETURN(platform::Folder folder, open_folder_no_follow(existing));
  for (const std::string& name : missing) {
    if (Status<int> made = folder.make_folder(name);
        !made && made.error() != ERROR_ALREADY_EXISTS && made.error() != ERROR_FILE_EXISTS) {
      return fail(platform::os_error_text(made.error()));
    }
    Result<platform::Folder, int> next = folder.open_folder(name);
    if (!next) return fail(platform::os_error_text(next.error()));
    folder = std::move(*next);
  }
  return folder;
}

}  // namespace orvanta::folders
