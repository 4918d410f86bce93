// Whether a path of this PC lies inside one of the shared folders: the one answer for every tool
// that takes PC paths within the person's shared folders (the folder tools' writes and the
// Android tools' pushes alike). Paths are compared with every link followed.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "folders/folder_access.hpp"
#include "state/state.hpp"

namespace orvanta::folders {

enum class FolderAccess { Read, Write };

// The read-only folder that forbids writing `canonical_path`, or null: the deepest shared
// folders that hold the path decide (one shared read only among equally deep ones wins), so a
// folder shared read only stays unwritten even through a write folder that contains it, while a
// write folder inside a read-only one may be written.
const state::Folder* read_only_folder_over(const std::vector<state::Folder>& folders,
                                           std::string_view canonical_path);

// The absolute path `path`, with its links followed (it need not exist), when it lies inside one
// of the shared folders, is none of the agent's own files and, for writing, lies in no folder
// shared read only (read_only_folder_over). Refusals: "Give a full path on this PC.", "That path
// is not inside a folder the person shared with Orvanta.", kOwnFilesText, the read-only text of
// a folder ("{} is read only: the person did not let Orvanta write there."), or an OS error text.
Result<std::string> path_in_shared_folders(const std::vector<state::Folder>& folders,
                                           const AgentFiles& own_files, std::string_view path,
                                           FolderAccess access);

// "{} is read only: the person did not let Orvanta write there." for that folder.
std::string read_only_text(const state::Folder& folder);

}  // namespace orvanta::folders
