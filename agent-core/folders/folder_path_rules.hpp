// The rule for the paths the AI gives inside a shared folder, as pure text logic for both
// flavours of path: split at '\' and '/', never absolute, never a drive, a root or "..". The
// Windows flavour also refuses what Windows would not take as a plain file: device names (CON,
// NUL, COM1, LPT1, CONIN$ and the like, with any extension, trailing points or blanks) and ':'
// streams.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace orvanta::folders {

enum class PathRules { Posix, Windows };

inline constexpr std::string_view kInsidePathText =
    "Give a path inside the folder, like reports/q3.pdf: no full paths and no '..'.";

// The names of a path inside a folder, trimmed of Unicode white space, in order ("." dropped);
// empty for the folder itself. Refuses with kInsidePathText, or for the Windows rules with the
// device or stream text.
Result<std::vector<std::string>> split_folder_path(std::string_view text, PathRules rules);

// True when the path, trimmed, ends in a separator or in "." (like reports/ or reports/.): as
// the file system takes such a path, it names a folder, never a file.
bool names_a_folder(std::string_view text);

// True for a name that Windows opens as a device wherever it stands.
bool is_windows_device_name(std::string_view name);

// The rules of the host this build runs on.
PathRules host_path_rules();

}  // namespace orvanta::folders
