// The path rule of the developer tools for paths on this PC, shared with the Android tools:
// a path the AI gives is taken from the person's home folder.
#pragma once

#include <string>
#include <string_view>

#include "base/result.hpp"
#include "platform/path_flavor.hpp"

namespace orvanta::dev {

// The text trimmed of Unicode white space; nothing left fails with "Give the 'path'."; a full
// path is kept as it is; anything else is taken from `home` by the flavour's rule (on Windows
// "\temp\a.txt" keeps only the home folder's drive and "D:notes.txt" replaces it).
Result<std::string> resolve_dev_path(std::string_view home, std::string_view text,
                                     const platform::PathFlavor& flavor);
// The same with the rules of the host this build runs on.
Result<std::string> resolve_dev_path(std::string_view home, std::string_view text);

// A folder for a tool: blank text gives `home`; anything else goes through resolve_dev_path.
// The result must be an existing folder (links followed), else "There is no folder {}." with
// the resolved path.
Result<std::string> resolve_dev_folder(std::string_view home, std::string_view text);

}  // namespace orvanta::dev
