// The walk behind resolve_following_links, the same on every system.
#pragma once

#include <string_view>

#include "base/result.hpp"
#include "folders/confined_fs.hpp"

namespace orvanta::folders {

// Looks the names of an absolute path up one by one from its root, never following a link, and
// puts each link met in its place by its target (a link whose target is missing included); the
// names from the first missing one on are kept as written, ".." taking the name before it away.
// `existing` is spelled as the path and its links spell it (the system may know it by another
// spelling). The error is the OS error text of a step that failed for another reason than a
// missing name.
Result<ResolvedPath> walk_links(std::string_view absolute_path);

}  // namespace orvanta::folders
