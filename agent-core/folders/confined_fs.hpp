// The file-system side of keeping the folder tools inside the shared folders: paths resolved with
// every link followed, for paths that exist and paths that do not yet (a dangling link is
// followed to where it points), and files and folders opened without following any link on the
// way, so that a folder swapped for a link between the check and the use fails instead of
// leading elsewhere.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "platform/file.hpp"

namespace orvanta::folders {

// A path with its links followed: `existing` is the canonical form of its deepest part that
// exists, `missing` the names below it that do not exist (empty when the whole path exists).
struct ResolvedPath {
  std::string existing;
  std::vector<std::string> missing;

  bool exists() const { return missing.empty(); }
  // The whole path: `existing` joined with the missing names.
  std::string full() const;
};

// Resolves an absolute path, following every link, those whose target is missing included. The
// error is the OS error text of a step that failed for another reason than a missing name.
Result<ResolvedPath> resolve_following_links(std::string_view absolute_path);

// Opens the file at a canonical path (one without links, like `ResolvedPath::existing`) component
// by component without following a link anywhere, for reading and never waiting for a writer (a
// pipe opens at once). The error is the OS error text (a component that became a link gives the
// system's text for a link).
Result<platform::File> open_file_no_follow(std::string_view canonical_path);

// Opens the folder at a canonical path as open_file_no_follow opens a file.
Result<platform::Folder> open_folder_no_follow(std::string_view canonical_path);

// Opens the folder `missing` below the existing canonical folder `existing`, making each missing
// folder on the way without following any link.
Result<platform::Folder> open_or_make_folders(std::string_view existing,
                                              const std::vector<std::string>& missing);

}  // namespace orvanta::folders
