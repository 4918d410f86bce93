// Reading where a Windows link leads: the target that a symbolic link or a junction holds in its
// reparse data.
#pragma once

#include <string>
#include <string_view>

#include "base/result.hpp"

namespace orvanta::platform {

// The target of the link at `path` as it holds it: a full path ("\??\C:\x" given as "C:\x"), or
// for a relative symbolic link the relative text. The error is the Windows error code; an entry
// that is no symbolic link or junction gives ERROR_NOT_A_REPARSE_POINT.
Result<std::string, int> read_link_target(std::string_view path);

}  // namespace orvanta::platform
