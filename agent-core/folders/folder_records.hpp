// Shared folders: checking what the person typed into a new Folder record, checking the fields an
// edit may change, and the JSON form of a Folder reported to the cloud.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "base/result.hpp"
#include "state/state.hpp"

namespace orvanta::folders {

inline constexpr std::size_t kMaxFolders = 20;
inline constexpr std::size_t kMaxFolderPathChars = 1000;
inline constexpr std::size_t kMaxFolderNameChars = 60;
inline constexpr std::size_t kMaxFolderDescriptionChars = 1000;

// A new Folder from the typed path, name, permission and description, checked against the
// folders already shared; the caller appends it. It looks at the file system, changes nothing.
Result<state::Folder> new_folder(const std::vector<state::Folder>& folders, std::string_view path,
                                 std::string_view name, std::string_view mode, std::string_view description);

// The folder's own name: the last component of its (trimmed) path, or the whole path when it has
// none (a root); bytes that are not UTF-8 read as U+FFFD.
std::string folder_own_name(std::string_view path);

// The trimmed typed name, or when it is empty the own name made printable (or "Folder").
Result<std::string> check_folder_name(std::string_view typed, std::string_view own_name);

// "read" or "write", after trimming; case counts.
Result<state::Mode> parse_folder_mode(std::string_view typed);

// The trimmed description, at most 1000 characters.
Result<std::string> check_folder_description(std::string_view typed);

// {"id", "name", "path", "mode", "description"}, in this order.
json::Json folder_json(const state::Folder& folder);

}  // namespace orvanta::folders
