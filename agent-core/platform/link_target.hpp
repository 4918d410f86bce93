// Reading where a link leads: the target that a symbolic link (on Windows also a junction) holds.
#pragma once

#include <string>
#include <string_view>

#include "base/result.hpp"

namespace orvanta::platform {

// The target of the link at `path` as it holds it: on POSIX its text; on Windows a full path
// ("\??\C:\x" given as "C:\x"), or for a relative symbolic link the relative text. The error is
// the system's error number; an entry that is no link gives EINVAL on POSIX and
// ERROR_NOT_A_REPARSE_POINT on Windows.
Result<std::string, int> read_link_target(std::string_view path);

}  // namespace orvanta::platform
