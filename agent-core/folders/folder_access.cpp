#include "folders/folder_access.hpp"

#include "base/text.hpp"
#include "platform/host_fs.hpp"

namespace orvanta::folders {
namespace {

// The path with links followed whether or not it exists yet; the path itself when even that
// fails, so that a comparison with it still holds.
std::string followed(std::string_view path) {
  Result<ResolvedPath> resolved = resolve_following_links(path);
  return resolved ? resolved->full() : std::string(path);
}

}  // namespace

OwnFiles::OwnFiles(const AgentFiles& files) {
  if (platform::is_absolute_path(files.state_dir)) state_dir_ = followed(files.state_dir);
  if (files.autostart_entry && platform::is_absolute_path(*files.autostart_entry)) {
    autostart_entry_ = followed(*files.autostart_entry);
  }
}

bool OwnFiles::contains(std::string_view canonical_path) const {
  if (!state_dir_.empty() && platform::lies_within(canonical_path, state_dir_)) return true;
  return autostart_entry_ && platform::same_path(canonical_path, *autostart_entry_);
}

Result<ResolvedPath> resolve_in_folder(std::string_view folder_path, std::string_view text, bool must_exist,
                                       const OwnFiles& own_files, PathRules rules) {
  ASSIGN_OR_RETURN(const std::vector<std::string> names, split_folder_path(text, rules));
  Result<std::string> folder = platform::canonical_path(folder_path);
  if (!folder) return fail("The folder " + std::string(folder_path) + " is not there now.");
  std::string candidate = *folder;
  for (const std::string& name : names) candidate = platform::join_path(candidate, name);
  ASSIGN_OR_RETURN(ResolvedPath resolved, resolve_following_links(candidate));
  if (must_exist && !resolved.exists()) {
    return fail("There is no " + std::string(text::trim(text)) + " in that folder.");
  }
  const std::string full = resolved.full();
  if (!platform::lies_within(full, *folder)) return fail(std::string(kOutsideText));
  if (own_files.contains(full)) return fail(std::string(kOwnFilesText));
  return resolved;
}

}  // namespace orvanta::folders
