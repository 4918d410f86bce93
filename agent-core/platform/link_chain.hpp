// The names a path goes by on its way to the file it leads to: every symbolic link that the
// system follows in its last component, then the file's canonical path. Programs are judged by
// these names, since a link runs whatever it leads to.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace orvanta::platform {

// The system gives up after this many links on one path (ELOOP); so does link_chain.
inline constexpr std::size_t kMaxLinkHops = 40;

// `path` itself, then the target of each link met in turn (a relative target taken from the
// link's folder), then the canonical path when it can be made and differs from the last entry.
// A link that cannot be read ends the walk where it stands; nothing here fails.
std::vector<std::string> link_chain(std::string_view path);

}  // namespace orvanta::platform
