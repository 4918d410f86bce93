// The descriptor-level open under the folder tools' confinement, for the POSIX backends alone.
#pragma once

#include <string_view>

#include "base/result.hpp"
#include "platform/unique_fd.hpp"

namespace orvanta::folders {

// Opens a canonical path (one without links) component by component without following a link
// anywhere; `flags` are those of the last open. The error is the OS error text (a component that
// became a link gives the system's text for a link).
Result<platform::UniqueFd> open_no_follow(std::string_view canonical_path, int flags);

}  // namespace orvanta::folders
