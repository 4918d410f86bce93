// How a path that the AI gives becomes a path that provably lies inside a shared folder:
// resolve_in_folder, and the agent's own files, which no folder tool ever reaches.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "folders/confined_fs.hpp"
#include "folders/folder_path_rules.hpp"

namespace orvanta::folders {

// The agent's own files: the state folder (state.json, the skills and their cache, the log, the
// lock, the wake file) and the start-at-sign-in entry. A folder tool that reached them could widen
// the AI's own rights, so they are refused even inside a shared folder.
struct AgentFiles {
  std::string state_dir;
  std::optional<std::string> autostart_entry;
};

inline constexpr std::string_view kOwnFilesText =
    "That is one of Orvanta Agent's own files, which the folder tools never touch.";
inline constexpr std::string_view kOutsideText = "That path leads outside the folder.";

// The agent's own files with their links followed, taken once for one call.
class OwnFiles {
 public:
  explicit OwnFiles(const AgentFiles& files);
  // True when `canonical_path` is the state folder, lies inside it, or is the sign-in entry.
  bool contains(std::string_view canonical_path) const;
  // The canonical state folder; empty when there is none.
  const std::string& state_dir() const { return state_dir_; }
  const std::optional<std::string>& autostart_entry() const { return autostart_entry_; }

 private:
  std::string state_dir_;
  std::optional<std::string> autostart_entry_;
};

// The path `text` inside the folder stored as `folder_path`: refused when it is not a path inside
// a folder (split_folder_path), "The folder {} is not there now." when the folder cannot be
// found, "There is no {} in that folder." when `must_exist` and it does not exist,
// kOutsideText when it leads outside the folder once every link is followed, kOwnFilesText when
// it is one of the agent's own files, or the OS error text.
Result<ResolvedPath> resolve_in_folder(std::string_view folder_path, std::string_view text, bool must_exist,
                                       const OwnFiles& own_files, PathRules rules = host_path_rules());

}  // namespace orvanta::folders
