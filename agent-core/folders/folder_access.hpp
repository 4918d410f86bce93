// How a path that the AI gives becomes a path that provably lies inside a shared folder:
// resolve_in_folder, and the agent's own files, which no folder tool ever reaches.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "folders/confined_fs.hpp"
#include "folders/file_places.hpp"
#include "folders/folder_path_rules.hpp"

namespace orvanta::folders {

// The agent's own files: the state folder (state.json, the skills and their cache, the log, the
// lock, the wake file), the start-at-sign-in entry and the agent's programs (the running program
// and the PDF reader it starts). A folder tool that reached them could widen the AI's own rights
// or run code as the person, so they are refused even inside a shared folder.
struct AgentFiles {
  std::string state_dir;
  std::optional<std::string> autostart_entry;
  std::vector<std::string> programs;
};

inline constexpr std::string_view kOwnFilesText =
    "That is one of Orvanta Agent's own files, which the folder tools never touch.";
inline constexpr std::string_view kOutsideText = "That path leads outside the folder.";

// The agent's own files with their links followed, taken once for one call. They are told by
// file identity, so no other spelling of them (another case, a bind mount, a hard link) passes.
class OwnFiles {
 public:
  explicit OwnFiles(const AgentFiles& files);
  // True when the path is the state folder, lies inside it, or is the sign-in entry or one of
  // the agent's programs. `canonical_path` has no links on its way; the parts that do not exist
  // yet count as they would once made.
  bool contains(std::string_view canonical_path) const;
  bool contains(const PathChain& chain) const;
  // The identities of the own files and folders that exist, for a walk that meets them by
  // identity rather than by path.
  std::vector<platform::FileIdentity> existing() const;
  // The canonical state folder; empty when there is none.
  const std::string& state_dir() const { return state_dir_; }
  const std::optional<std::string>& autostart_entry() const { return autostart_entry_; }

 private:
  std::string state_dir_;
  std::optional<std::string> autostart_entry_;
  std::vector<Place> places_;
};

// A folder that the person may share: none that is the state folder `state_dir` or lies inside
// it (by file identity), since every folder tool would refuse everything in it. Refuses with
// kOwnFolderText.
Status<> check_shareable_folder(std::string_view path, std::string_view state_dir);

inline constexpr std::string_view kOwnFolderText =
    "Orvanta Agent keeps its own files in that folder, and the folder tools never touch them: pick "
    "another folder.";

// The path `text` inside the folder stored as `folder_path`: refused when it is not a path inside
// a folder (split_folder_path), "The folder {} is not there now." when the folder cannot be
// found, "There is no {} in that folder." when `must_exist` and it cannot be looked up (for
// whatever reason, or when it ends in a separator and is no folder), kOutsideText when it leads outside the folder once every link is followed, kOwnFilesText when
// it is one of the agent's own files, or the OS error text.
Result<ResolvedPath> resolve_in_folder(std::string_view folder_path, std::string_view text, bool must_exist,
                                       const OwnFiles& own_files, PathRules rules = host_path_rules());

}  // namespace orvanta::folders
