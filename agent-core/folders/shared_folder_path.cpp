/*
 * Decides whether a full path lies in a shared folder and whether it may be written.
 * path_in_shared_folders resolves the links first, then judges the result against each folder's
 * canonical form, the agent's own files and, for writing only, the read-only folders. A folder
 * whose canonical form cannot be taken is passed over: it neither admits a path nor forbids a
 * write.
 */
#include "folders/shared_folder_path.hpp"

#include "platform/host_fs.hpp"

namespace orvanta::folders {

using state::Folder;
using state::Mode;

namespace {

std::size_t depth_of(std::string_view canonical) { return platform::root_and_names(canonical).names.size(); }

}  // namespace

std::string read_only_text(const Folder& folder) {
  return folder.path + " is read only: the person did not let Orvanta write there.";
}

const Folder* read_only_folder_over(const std::vector<Folder>& folders, std::string_view canonical_path) {
  const Folder* deciding_read_only = nullptr;
  std::size_t deepest = 0;
  bool any = false;
  for (const Folder& folder : folders) {
    const Result<std::string> root = platform::canonical_path(folder.path);
    if (!root || !platform::lies_within(canonical_path, *root)) continue;
    const std::size_t depth = depth_of(*root);
    if (any && depth < deepest) continue;
    // The deepest folder decides. With /a for writing and /a/b read only, /a/b/c meets depths 1
    // and 2 and is refused; with the modes swapped, the deeper folder clears the earlier finding
    // and the write is allowed. At equal depth read only wins.
    if (!any || depth > deepest) deciding_read_only = nullptr;
    any = true;
    deepest = depth;
    if (folder.mode == Mode::Read && deciding_read_only == nullptr) deciding_read_only = &folder;
  }
  return deciding_read_only;
}

Result<std::string> path_in_shared_folders(const std::vector<Folder>& folders, const AgentFiles& own_files,
                                           std::string_view path, FolderAccess access) {
  if (!platform::is_absolute_path(path)) return fail("Give a full path on this PC.");
  ASSIGN_OR_RETURN(const ResolvedPath resolved, resolve_following_links(path));
  const std::string full = resolved.full();
  bool inside = false;
  for (const Folder& folder : folders) {
    const Result<std::string> root = platform::canonical_path(folder.path);
    if (root && platform::lies_within(full, *root)) inside = true;
  }
  if (!inside) return fail("That path is not inside a folder the person shared with Orvanta.");
  if (OwnFiles(own_files).contains(full)) return fail(std::string(kOwnFilesText));
  if (access == FolderAccess::Write) {
    if (const Folder* read_only = read_only_folder_over(folders, full))
      return fail(read_only_text(*read_only));
  }
  return full;
}

}  // namespace orvanta::folders
