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
  if (platform::is_absolute_path(files.state_dir)) {
    state_dir_ = followed(files.state_dir);
    places_.emplace_back(files.state_dir);
  }
  if (files.autostart_entry && platform::is_absolute_path(*files.autostart_entry)) {
    autostart_entry_ = followed(*files.autostart_entry);
    places_.emplace_back(*files.autostart_entry);
  }
  for (const std::string& program : files.programs) {
    if (platform::is_absolute_path(program)) places_.emplace_back(program);
  }
}

bool OwnFiles::contains(std::string_view canonical_path) const {
  return !places_.empty() && contains(path_chain(canonical_path));
}

bool OwnFiles::contains(const PathChain& chain) const {
  for (const Place& place : places_) {
    if (place.holds(chain)) return true;
  }
  return false;
}

std::vector<platform::FileIdentity> OwnFiles::existing() const {
  std::vector<platform::FileIdentity> found;
  for (const Place& place : places_) {
    if (const std::optional<platform::FileIdentity> identity = place.existing()) found.push_back(*identity);
  }
  return found;
}

Status<> check_shareable_folder(std::string_view path, std::string_view state_dir) {
  if (!platform::is_absolute_path(state_dir)) return done;
  const Result<ResolvedPath> resolved = resolve_following_links(text::trim(path));
  if (resolved && Place(state_dir).holds(path_chain(resolved->full())))
    return fail(std::string(kOwnFolderText));
  return done;
}

Result<ResolvedPath> resolve_in_folder(std::string_view folder_path, std::string_view text, bool must_exist,
                                       const OwnFiles& own_files, PathRules rules) {
  ASSIGN_OR_RETURN(const std::vector<std::string> names, split_folder_path(text, rules));
  Result<std::string> folder = platform::canonical_path(folder_path);
  if (!folder) return fail("The folder " + std::string(folder_path) + " is not there now.");
  std::string candidate = *folder;
  for (const std::string& name : names) candidate = platform::join_path(candidate, name);
  // A path that must exist and cannot be looked up is not there for the AI, whatever the reason
  // (a name missing, a file where a folder should be, a folder it may not enter).
  const auto not_there = [&] {
    return fail("There is no " + std::string(text::trim(text)) + " in that folder.");
  };
  Result<ResolvedPath> resolved = resolve_following_links(candidate);
  if (!resolved) {
    if (must_exist) return not_there();
    return fail(std::move(resolved).error());
  }
  if (must_exist &&
      (!resolved->exists() || (names_a_folder(text) && !platform::is_folder(resolved->existing)))) {
    return not_there();
  }
  const std::string full = resolved->full();
  if (!platform::lies_within(full, *folder)) return fail(std::string(kOutsideText));
  if (own_files.contains(path_chain(full))) return fail(std::string(kOwnFilesText));
  return std::move(*resolved);
}

}  // namespace orvanta::folders
